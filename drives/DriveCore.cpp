#include "drives/DriveCore.h"

#include "platform/Device.h"

namespace df {

DriveCore::DriveCore(std::shared_ptr<platform::Platform> platform) : platform_(std::move(platform)) {}
DriveCore::~DriveCore() { CloseDriveHandle(); }

bool DriveCore::HandleIsOpen() const { return device_ != nullptr; }

bool DriveCore::OpenDriveHandle() { return false; }
bool DriveCore::CloseDriveHandle() {
  device_.reset();
  return false;
}

bool DriveCore::CallDriveSMART(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, int, std::uint32_t,
                               std::uint8_t, std::uint8_t, int) { return false; }
bool DriveCore::CallDriveATAPassThrough(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, int, std::uint8_t,
                                        std::uint8_t, bool, std::uint8_t) { return false; }
bool DriveCore::CallDrivePassThrough(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, int, std::uint32_t,
                                     std::uint8_t, std::uint8_t, std::uint8_t) { return false; }
bool DriveCore::CallDriveSCSIMiniport(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, int, std::uint32_t,
                                      std::uint8_t, std::uint8_t, int, bool) { return false; }
bool DriveCore::CallDriveSCSIThrough(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, int, std::uint8_t,
                                     std::uint8_t) { return false; }
bool DriveCore::IdentifyOverBridge(int, std::uint8_t) { return false; }
bool DriveCore::InquirySCSI() { return false; }

}  // namespace df
