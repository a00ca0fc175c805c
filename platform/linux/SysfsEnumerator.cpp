#include "platform/linux/SysfsEnumerator.h"

namespace df::platform {

std::vector<DiskEntry> SysfsEnumerator::EnumerateDisks() { return {}; }
std::vector<VolumeEntry> SysfsEnumerator::EnumerateVolumes() { return {}; }
int BusTypeFromSysfsPath(const std::string&) { return 0; }

}  // namespace df::platform
