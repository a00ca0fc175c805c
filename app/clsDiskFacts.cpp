#include "app/clsDiskFacts.h"

#include <algorithm>

#include "platform/StandbyGuard.h"
#include "smart/DeviceLease.h"

namespace {

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string WithoutNul(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

// The drive reaches the machine through a platform that obeys the standby rule for it: while it is left
// asleep, every command but CHECK POWER MODE and every sector read is refused before it is sent.
clsDiskFacts::clsDiskFacts(std::shared_ptr<df::platform::Platform> platform)
    : df::DriveCore(df::platform::WithStandbyGuard(platform, [this] { return LeftAsleep(); })), machine_(platform) {}

void clsDiskFacts::AddDisk(int Number, const std::string& InstanceID, int Type) {
  rec_.Drive_Number = Number;
  rec_.Drive_Type = Type;
  rec_.Drive_InstanceID = InstanceID;
  SMART_NotRead = true;
  GetAdapterInfo();
  ReadUSBDescriptors();
}

void clsDiskFacts::AddRAID(const std::string& ProductID, const std::string& VendorID, int Index) {
  rec_.Drive_ProductID = WithoutNul(ProductID);
  rec_.Drive_VendorID = WithoutNul(VendorID);
  rec_.Drive_Type = df::kDriveTypeRaid;
  rec_.Drive_Bus = 8;
  rec_.Drive_Number = Index + df::kFirstRaidNumber;
  SMART_NotRead = true;
}

void clsDiskFacts::AddVirtualDrive(const std::string& /*FileName*/) {}

void clsDiskFacts::AddPartition(const std::string& Letter) {
  rec_.DriveLetters.push_back(Letter);
  rec_.Drives_PartitionCount = static_cast<int>(rec_.DriveLetters.size());
}

std::string clsDiskFacts::Drives_PartitionChar(int index) const {
  if (index < 1 || index > static_cast<int>(rec_.DriveLetters.size())) return {};
  return rec_.DriveLetters[static_cast<std::size_t>(index - 1)];
}

std::string clsDiskFacts::Drives_Caption() const {
  const auto& vendor = rec_.Drive_VendorID;
  const auto& product = rec_.Drive_ProductID;
  const std::string caption = product.find(vendor) != std::string::npos ? Trim(product) : Trim(vendor + " " + product);
  // A disk that names neither vendor nor model (virtio) goes by the system's name for it.
  if (caption.empty() && !KeptDisk().name.empty()) return KeptDisk().name;
  return caption;
}

std::string clsDiskFacts::Drive_Partitioning_Scheme() const {
  return partitionsAsleep_ ? df::platform::kAsleepNotRead : df::PartitionFacts::Drive_Partitioning_Scheme();
}
std::string clsDiskFacts::Drive_DiskIDMBR() const {
  return partitionsAsleep_ ? df::platform::kAsleepNotRead : df::PartitionFacts::Drive_DiskIDMBR();
}
std::string clsDiskFacts::Drive_Bootloader() const {
  return partitionsAsleep_ ? df::platform::kAsleepNotRead : df::PartitionFacts::Drive_Bootloader();
}

bool clsDiskFacts::RereadIdentify() {
  if (rec_.Drive_Type != df::kDriveTypePhysical || !HandleIsOpen()) return false;
  ReadIdentify();
  return rec_.IDENTIFY_IS_OK != 0;
}

bool clsDiskFacts::InStandbyNow() {
  // An NVMe drive takes no ATA command, CHECK POWER MODE included: it is never found asleep this way.
  if (rec_.Drive_Type != df::kDriveTypePhysical || IsNvme()) return false;
  df::DeviceLease lease(*this);
  if (!lease.ok()) return false;
  const auto mode = CheckPowerMode();
  sleeping_ = mode && (*mode == 0x00 || *mode == 0x01);
  return sleeping_;
}

bool clsDiskFacts::RefreshForMonitor() {
  if (rec_.Drive_Type != df::kDriveTypePhysical) return true;  // snapshots and arrays: nothing to read
  if (IdentityUnanswered()) {
    // The drive did not answer its identification: the whole acquisition again, read only when it
    // answers now.
    return GetDiskFacts() && !IdentityUnanswered() && (!SMART_Available() || SmartValuesKnown());
  }
  if (!SMART_Available()) return true;  // nothing to read; the drive is there
  if (!SmartValuesKnown() && !SmartPageEverRead()) {
    // No page was ever read (the drive slept at start): the whole acquisition, now that it is awake.
    return GetDiskFacts() && SmartValuesKnown();
  }
  sleeping_ = false;
  if (IsNvme()) {
    // The health log is the NVMe drive's attribute page: read again, or the reading failed.
    if (!RereadNvmeHealth()) {
      MarkReadFailed();
      return false;
    }
    EvaluateSMART();
    return true;
  }
  // A failed read is a failed reading: the values of the last page are no longer shown as current.
  return UpdateSMART();
}

std::unique_ptr<clsDiskFacts> clsDiskFacts::MonitorProbe() const {
  if (rec_.Drive_Type == df::kDriveTypePhysical && SMART_Available() && !SmartValuesKnown() && !SmartPageEverRead())
    return nullptr;
  auto p = std::make_unique<clsDiskFacts>(machine_);
  p->rec_ = rec_;
  p->KeepDisk(KeptDisk());
  p->devNode_ = devNode_;
  p->mayWake_ = mayWake_;
  p->sleeping_ = sleeping_;
  p->Manufactor = Manufactor;
  p->MakerCode = MakerCode;
  p->CopySmartStateFrom(*this);
  return p;
}

void clsDiskFacts::AdoptMonitorRead(const clsDiskFacts& probe) {
  if (IdentityUnanswered()) {
    // The probe tried the whole acquisition of a drive that had not answered (a slow failure stays off
    // the caller's thread). Answering now, the drive is read whole here, which is quick again; still
    // silent, it keeps the probe's reason.
    if (!probe.IdentityUnanswered()) {
      GetDiskFacts();
      return;
    }
    rec_.IdentifyFailure = probe.rec_.IdentifyFailure;
  }
  // What InStandbyNow and RefreshForMonitor change: the power state, the S.M.A.R.T. and NVMe parts of
  // the record, the reading state and the last error.
  rec_.Drive_PowerState = probe.rec_.Drive_PowerState;
  rec_.smart = probe.rec_.smart;
  rec_.nvme = probe.rec_.nvme;
  sleeping_ = probe.sleeping_;
  lastError_ = probe.lastError_;
  lastSystemError_ = probe.lastSystemError_;
  CopySmartStateFrom(probe);
}
