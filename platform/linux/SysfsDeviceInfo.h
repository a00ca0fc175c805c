// Storage descriptor, USB and controller facts of a disk, read from sysfs above its block device.
#pragma once
#include <string>

#include "platform/DeviceInfo.h"

namespace df::platform {

struct SysfsInfoPaths {
  std::string sysRoot = "/sys";  // holds devices/ and module/
  std::string kernelRelease;     // empty: read from /proc/sys/kernel/osrelease
};

class SysfsDeviceInfo final : public IDeviceInfo {
 public:
  explicit SysfsDeviceInfo(SysfsInfoPaths paths = {}) : paths_(std::move(paths)) {}
  // `instanceId` is the disk's sysfs path (the block device directory, resolved or not).
  std::optional<StorageDescriptor> Storage(const std::string& instanceId) override;
  std::optional<UsbFacts> Usb(const std::string& instanceId) override;
  std::optional<ControllerFacts> Controller(const std::string& instanceId) override;

 private:
  std::string KernelRelease() const;
  SysfsInfoPaths paths_;
};

// The serial number sysfs reports for a disk (its block device directory): the disk's or its device's
// `serial` file, else the unit serial number VPD page; empty when none is readable.
std::string SysfsDiskSerial(const std::string& diskDir);

// USB speed file value (Mbit/s: "1.5", "12", "480", "5000", …) as 0 low, 1 full, 2 high, 3 super.
int UsbSpeedCode(const std::string& speedFile);
// USB version file value (" 2.10") as bcdUSB (0x0210); 0 when unreadable.
unsigned UsbVersionBcd(const std::string& versionFile);

}  // namespace df::platform
