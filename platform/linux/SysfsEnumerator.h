// Finds whole-disk block devices and mounted volumes through sysfs and /proc/self/mountinfo.
#pragma once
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
};

class SysfsEnumerator final : public IDiskEnumerator {
 public:
  explicit SysfsEnumerator(SysfsPaths paths = {}) : paths_(std::move(paths)) {}
  std::vector<DiskEntry> EnumerateDisks() override;
  std::vector<VolumeEntry> EnumerateVolumes() override;

 private:
  int BusType(const std::string& devicePath) const;
  SysfsPaths paths_;
};

// Order of block device names: letter runs by length then alphabet (sdz before sdaa), digit runs by value.
bool BlockNameLess(std::string_view a, std::string_view b);

// Storage bus type of a block device from its resolved sysfs device path (and, for an ATA port, the
// name of the host driver: a "pata_" driver means a parallel port).
int BusTypeFromSysfsPath(const std::string& devicePath, std::string_view ataHostDriver = {});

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
