#include "platform/Platform.h"
#include "platform/linux/LinuxSectors.h"
#include "platform/linux/SgDevice.h"
#include "platform/linux/SysfsDeviceInfo.h"
#include "platform/linux/SysfsEnumerator.h"

namespace df::platform {

std::shared_ptr<Platform> MakeLinuxPlatform() {
  auto p = std::make_shared<Platform>();
  p->disks = std::make_shared<SysfsEnumerator>();
  p->devices = std::make_shared<LinuxDeviceOpener>(p->disks);
  p->info = std::make_shared<SysfsDeviceInfo>();
  p->sectors = std::make_shared<LinuxSectorOpener>(p->disks);
  p->volumes = std::make_shared<LinuxVolumeInfo>();
  return p;
}

}  // namespace df::platform
