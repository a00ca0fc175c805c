// Facts about a disk that come from the system rather than from commands: storage descriptor, USB, controller.
// A disk is named by its instance id (on Linux its sysfs device path, for simulated drives the fixture folder).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace df::platform {

// What the system's storage stack reports about the disk and the adapter it hangs on.
struct StorageDescriptor {
  std::string vendor, product, revision, serial;
  int busType = 0;                     // storage bus type code 0..17
  std::uint32_t maxTransferLength = 0; // bytes the adapter moves in one request (saturated at 32 bits)
};

// The USB device above the disk and the hub port it is plugged into.
struct UsbFacts {
  std::string deviceId;    // USB\VID_xxxx&PID_xxxx\<serial or port path>
  std::string rootHubId;   // USB\ROOT_HUBxx\<bus>, empty when no root hub was found
  std::uint16_t idVendor = 0, idProduct = 0, bcdUSB = 0;
  std::uint8_t speed = 0;  // 0 low, 1 full, 2 high, 3 super (and faster)
  std::string manufacturer, product, serial;
  int port = 0;            // port number on its hub
  int hubPorts = 0;        // that hub's number of ports
};

// The storage controller and the channel the disk hangs on.
struct ControllerFacts {
  std::string controllerId;     // PCI\VEN_xxxx&DEV_xxxx&…, empty when none was found
  std::string channelId;        // the ATA port (channel) above the disk, empty when none
  std::string driver;           // kernel driver of the controller
  std::string driverVersion;    // module version, else the kernel release
  std::string channelLocation;  // where the channel is ("ATA Port 3"), empty without a channel
  std::string diskLocation;     // SCSI address of the disk ("Bus Number 0, Target Id 0, LUN 0")
};

class IDeviceInfo {
 public:
  virtual ~IDeviceInfo() = default;
  virtual std::optional<StorageDescriptor> Storage(const std::string& instanceId) = 0;
  // Nothing when the disk is not below a USB device.
  virtual std::optional<UsbFacts> Usb(const std::string& instanceId) = 0;
  // Nothing when the disk's device chain cannot be read.
  virtual std::optional<ControllerFacts> Controller(const std::string& instanceId) = 0;
};

}  // namespace df::platform
