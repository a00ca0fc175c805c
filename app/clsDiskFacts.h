// The drive object: one per catalogue entry. Its member families live with their subjects;
// this class joins them and adds the catalogue members.
#pragma once
#include <memory>
#include <string>

#include "drives/IdentityFacts.h"
#include "drives/NvmeFacts.h"
#include "partitions/PerformanceFacts.h"
#include "smart/SmartFacts.h"
#include "smart/SmartLogs.h"

class clsDiskFacts final : public df::IdentityFacts,
                           public df::SmartFacts,
                           public df::SmartLogFacts,
                           public df::PerformanceFacts,
                           public df::NvmeFacts {
 public:
  explicit clsDiskFacts(std::shared_ptr<df::platform::Platform> platform = nullptr);

  void AddDisk(int Number, const std::string& InstanceID, int Type);
  void AddRAID(const std::string& ProductID, const std::string& VendorID, int Index);
  void AddVirtualDrive(const std::string& FileName);
  // The acquisition of one drive; true when it ran to its end.
  bool GetDiskFacts();
  // After an AAM or APM change the whole IDENTIFY read runs again (words, strings, bridge, interface),
  // on the handle the control command holds open.
  bool RereadIdentify() override;
  // Periodic reads: asks the power mode with CHECK POWER MODE only (it never spins a disk up) and
  // answers true, with Drive_Sleeping set, when the drive is in standby or sleep. A drive that cannot
  // be asked (not a physical disk, no answer) counts as awake.
  bool InStandbyNow();
  // Periodic reads: re-reads the attribute page, for an NVMe drive the health log (the whole
  // acquisition when no page was ever read, e.g. the drive slept at start); false when the drive cannot
  // be read, and then its values stop being shown as current (SmartValuesKnown false, no temperature).
  bool RefreshForMonitor();
  // Periodic reads away from the window's thread. MonitorProbe makes a drive object of its own that
  // sends the same commands as this one through the same machine (its own handle, its own standby
  // guard) and shares nothing with it; InStandbyNow and RefreshForMonitor run on the probe, and
  // AdoptMonitorRead, back on the thread that owns this object, takes the probe's answers over.
  // A drive whose refresh is the whole acquisition (no page ever read) has no probe: nullptr.
  std::unique_ptr<clsDiskFacts> MonitorProbe() const;
  void AdoptMonitorRead(const clsDiskFacts& probe);
  // The drive was found in standby and the user did not ask to wake it: it is sent CHECK POWER MODE
  // and nothing else (no command, no sector read) until it is read with consent or wakes by itself.
  bool LeftAsleep() const { return sleeping_ && !mayWake_; }
  // The last acquisition left the drive asleep: its partition table and boot records were not read.
  bool PartitionsLeftUnread() const { return partitionsAsleep_; }
  // The drive-level partition texts; "drive asleep — not read" while the table was left unread (an
  // unread table is no "non" scheme with a standard boot loader).
  std::string Drive_Partitioning_Scheme() const;
  std::string Drive_DiskIDMBR() const;
  std::string Drive_Bootloader() const;
  // Appends a volume (on Linux: a mount point) to the drive's letter list.
  void AddPartition(const std::string& Letter);

  int Drive_Number() const { return rec_.Drive_Number; }
  int Drive_Type() const { return rec_.Drive_Type; }
  int Drive_Bus() const { return rec_.Drive_Bus; }
  const std::string& Drive_InstanceID() const { return rec_.Drive_InstanceID; }
  std::string Drives_Caption() const;
  int Drives_PartitionCount() const { return static_cast<int>(rec_.DriveLetters.size()); }
  std::string Drives_PartitionChar(int index) const;  // 1-based; empty outside the list

  int Row() const { return row_; }
  void SetRow(int r) { row_ = r; }

  // The device node the command layer opens (kept from the enumeration).
  const std::string& DevNode() const { return devNode_; }
  void SetDevNode(std::string node) { devNode_ = std::move(node); }

 private:
  int row_ = 0;
  std::shared_ptr<df::platform::Platform> machine_;  // the platform as given, without this drive's guard
  std::string devNode_;
  bool partitionsAsleep_ = false;
};
