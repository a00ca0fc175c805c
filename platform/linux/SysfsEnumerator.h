// Finds whole-disk block devices and mounted volumes through sysfs and /proc/self/mountinfo.
//
// Disk numbers (and so catalogue keys) stay with a disk for as long as it is present: the first
// enumeration of a process numbers the disks from 0 in device-name order; later enumerations by the
// same enumerator give each disk it has seen before (same sysfs device path and serial number) its
// old number, and a new disk the next number never given out in this process (the lowest free one
// once 255 is reached). So removing a disk renumbers no other disk within a process. Across
// processes the numbers follow the device-name order of the disks present at that moment, which
// changes when a disk with a lower name is removed or added between two runs.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace df::platform {

// Where the enumeration looks; tests point these into a fake tree.
struct SysfsPaths {
  std::string sysRoot = "/sys";  // holds block/, dev/block/, devices/
  std::string mountInfo = "/proc/self/mountinfo";
  std::string devRoot = "/dev";
  bool includeLoop = false;  // list attached loop devices (disk images) as disks
};

class SysfsEnumerator final : public IDiskEnumerator {
 public:
  explicit SysfsEnumerator(SysfsPaths paths = {}) : paths_(std::move(paths)) {}
  std::vector<DiskEntry> EnumerateDisks() override;
  std::vector<VolumeEntry> EnumerateVolumes() override;

 private:
  int BusType(const std::string& devicePath) const;
  bool IsListedDisk(const std::string& name) const;
  // major:minor of the block device a mount source such as /dev/sda2 names; empty when none.
  std::string SourceDevice(const std::string& source) const;
  SysfsPaths paths_;
  std::map<std::string, int> numbers_;  // disk identity (sysfs path and serial) -> number given
  int nextNumber_ = 0;
};

// How the link of an ATA port runs, from its sysfs facts.
enum class AtaLink { Unknown, Serial, Parallel };

// The link of the libata port above a disk (its resolved sysfs path): serial when the link reports a
// SATA speed; parallel when the link reports none and the cached IDENTIFY words (word 76) name no
// serial ATA capability; Unknown when the disk is on no ATA port or nothing can be read.
AtaLink AtaLinkOf(const std::string& devicePath);

// Order of block device names: letter runs by length then alphabet (sdz before sdaa), digit runs by value.
bool BlockNameLess(std::string_view a, std::string_view b);

// Storage bus type of a block device from its resolved sysfs device path. For an ATA port the link
// decides between 3 (parallel ATA) and 11 (SATA); when the link is unknown, the name of the host
// driver does (a "pata_" driver means a parallel port).
int BusTypeFromSysfsPath(const std::string& devicePath, std::string_view ataHostDriver = {},
                         AtaLink link = AtaLink::Unknown);

// One line of /proc/self/mountinfo: device number, mount point (octal escapes undone), source.
struct MountInfoLine {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mountPoint;
  std::string fsType;
  std::string source;
};
std::vector<MountInfoLine> ParseMountInfo(std::string_view text);

}  // namespace df::platform
