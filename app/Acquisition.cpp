// The acquisition of one drive: reset, descriptors, power mode, partitions, IDENTIFY, S.M.A.R.T., then
// manufacturer detection and the S.M.A.R.T. evaluation.
#include "app/clsDiskFacts.h"

bool clsDiskFacts::GetDiskFacts() {
  // 1. Start values. The native maximum address read when the drive was added stays, so the
  //    host protected area can be told (see ResetIdentityData).
  ResetIdentityData();
  ResetSmartData();
  ResetPartitionData();
  ResetNvmeData();
  partitionsAsleep_ = false;
  const bool raid = rec_.Drive_Bus == 8;

  // 2. A RAID volume is never sent a command; its size, given when the catalogue found it, stays.
  if (raid) {
    rec_.Drive_Type = df::kDriveTypeRaid;
    return false;
  }

  // 3. Open the device and read the storage descriptor.
  const bool physical = rec_.Drive_Type == df::kDriveTypePhysical;
  const bool snapshot = rec_.Drive_Type == df::kDriveTypeSnapshot;
  if (OpenDriveHandle()) {
    if (auto d = QueryStorageDescriptor()) rec_.StorageBusType = d->busType;
  } else if (!snapshot) {
    // The descriptor comes from the system's device tree, not from the device, so a disk this
    // process may not open still shows its bus, adapter and identity strings. What the drive would
    // say is unknown: a failed read, not a drive without S.M.A.R.T.
    if (physical) {
      rec_.IdentifyFailure = "The drive could not be opened (" + LastSystemError() + ")";
      MarkReadFailed();
      if (auto d = QueryStorageDescriptor()) {
        rec_.StorageBusType = d->busType;
        rec_.Drive_Bus = d->busType;
      }
      if (QueryAdapterDescriptor()) FillStringsFromDescriptor();
      // Sectors are read through their own read-only handle, which may open where this one did not.
      ReadPartitions();
    }
    return false;
  }

  // 4. CHECK POWER MODE goes first: a drive in standby is sent nothing else unless the user asked for
  //    it, not even a sector read; its identity then comes from what the system holds, and the
  //    S.M.A.R.T. values stay those of the last read (if any).
  const bool asleep = physical && !IsNvme() && StaysAsleep();
  partitionsAsleep_ = asleep;

  // 5. Partitions: the partition table, the volumes' mount points, boot records and MFT facts.
  if (physical && !asleep) ReadPartitions();

  // 6. Identity, power mode and S.M.A.R.T.
  // 5a. An NVMe drive takes NVMe admin commands only: Identify Controller, Identify Namespace and the
  //     health log; it has no standby an ATA command could find.
  if (physical && IsNvme()) {
    if (auto d = QueryStorageDescriptor()) rec_.StorageBusType = rec_.Drive_Bus = d->busType;
    const bool adapterOk = QueryAdapterDescriptor();
    ReadNvmeFacts();
    if (adapterOk) FillStringsFromDescriptor();
    CloseDriveHandle();
    DetectManufacturer();
    ApplyNvmeProfile();
    EvaluateSMART();
    // No answer is a failed read, not "no S.M.A.R.T."; nor is a controller whose health log did not come.
    if (!rec_.nvme.healthRead) MarkReadFailed();
    return true;
  }

  if (physical || snapshot) {
    bool adapterOk = false;
    if (physical) {
      if (auto d = QueryStorageDescriptor()) {
        rec_.StorageBusType = d->busType;
        rec_.Drive_Bus = d->busType;
      }
      adapterOk = QueryAdapterDescriptor();
      if (asleep) {
        const std::string powerState = rec_.Drive_PowerState;
        ReadIdentityWithoutDrive();
        if (adapterOk) FillStringsFromDescriptor();
        rec_.Drive_PowerState = powerState;
        CloseDriveHandle();
        DetectManufacturer();
        if (SmartValuesKnown()) EvaluateSMART();  // the values of the last read, shown as such
        return true;
      }
      if (hiddenAreasSkipped_) {
        // The drive slept when it was added; now that it may be woken, read what was skipped.
        hiddenAreasSkipped_ = false;
        ReadDCOIdentify();
        ReadNativeMaxAddress();
      }
    }
    ReadIdentify();
    if (physical && adapterOk) FillStringsFromDescriptor();
    if (IDENTIFY_IS_OK()) {
      ReadPowerMode();
      if (df::identify::SmartSupported(df::identify::Words(rec_.IdentifyData))) {
        GetSMART(false);
        ReadSMARTStatus();
      }
    }
  }

  // 7. Close, then judge the drive. A drive that did not answer IDENTIFY is a failed read, not a drive
  //    without S.M.A.R.T.
  CloseDriveHandle();
  DetectManufacturer();
  EvaluateSMART();
  if (IdentityUnanswered()) MarkReadFailed();
  return true;
}
