// Finds whole-disk block devices and mounted volumes through sysfs and /proc/self/mountinfo.
#pragma once
#include <string>

#include "platform/Platform.h"

namespace df::platform {

struct SysfsPaths {
  std::string sysRoot = "/sys";                          // holds class/block, block/, dev/block
  std::string mountInfo = "/proc/self/mountinfo";
  std::string devRoot = "/dev";
};

class SysfsEnumerator final : public IDiskEnumerator {
 public:
  explicit SysfsEnumerator(SysfsPaths paths = {}) : paths_(std::move(paths)) {}
  std::vector<DiskEntry> EnumerateDisks() override;
  std::vector<VolumeEntry> EnumerateVolumes() override;

 private:
  SysfsPaths paths_;
};

// Storage bus type of a block device from its resolved sysfs device path.
int BusTypeFromSysfsPath(const std::string& devicePath);

}  // namespace df::platform
