// Maker, bus, USB and controller members of the drive object, and the device-tree walks run when a
// drive is added.
#include <fmt/format.h>

#include <algorithm>

#include "drives/BusText.h"
#include "drives/Bytes.h"
#include "drives/ControllerText.h"
#include "drives/DebugLog.h"
#include "drives/IdNames.h"
#include "drives/IdentityFacts.h"

namespace df {

// ---------------------------------------------------------------- maker and bus

std::string IdentityFacts::Drive_Manufactor() const { return maker::MakerText(MakerCode); }
// Reads Manufactor, the code that DetectManufacturer stores and ResetIdentityData clears to 0,
// whereas Drive_Manufactor and the URL read MakerCode.
std::string IdentityFacts::Drive_ManufactorController() const { return maker::MakerText(Manufactor); }
std::string IdentityFacts::Drive_ManufactorURL() const { return maker::MakerUrl(MakerCode); }

// Byte offset 6 holds bcdUSB and byte 23 holds the speed, as ReadUSBDescriptors writes them; any
// non-zero Long asks for the long form.
std::string IdentityFacts::USB_Speed(int Long) const {
  return bus::UsbSpeedText(le16(rec_.USBConnectionInfo, 6), rec_.USBConnectionInfo[23], Long != 0);
}

std::string IdentityFacts::Drive_BusType(int Long) const {
  return bus::BusTypeText(rec_.Drive_Bus, rec_.StorageBusType, USB_Speed(Long));
}

std::string IdentityFacts::Drive_USBManufacturer() const {
  return rec_.Drive_USBManufacturer.empty() ? "n/a" : rec_.Drive_USBManufacturer;
}

std::string IdentityFacts::Drive_USBCaseManufacturer() const {
  // Bytes 12-13 hold idVendor. The cast produces the signed key the USB vendor table expects, so
  // 0xFFFF looks up -1.
  return USBVendorName(static_cast<std::int16_t>(le16(rec_.USBConnectionInfo, 12)));
}

// ---------------------------------------------------------------- controller and adapter

std::string IdentityFacts::Drives_Controller() const { return controller_.driver; }
std::string IdentityFacts::Drives_Controller_Version() const { return controller_.driverVersion; }

std::string IdentityFacts::Drives_Controller_VendorID() const {
  auto v = controller::VendorPart(rec_.ControllerDeviceID);
  return v ? "0x" + *v : std::string();
}

// This method is not const because a found name sets vendorIdOk_, which only ResetIdentityData
// clears again. An id with no vendor part gives an empty text.
std::string IdentityFacts::Drives_Controller_Vendor() {
  auto v = controller::VendorPart(rec_.ControllerDeviceID);
  if (!v) return {};
  std::string name = PCIVendorName(*v);
  if (!name.empty()) vendorIdOk_ = true;
  return name;
}

std::string IdentityFacts::Drives_Controller_ChipID() const {
  auto d = controller::DevicePart(rec_.ControllerDeviceID);
  return d ? "0x" + *d : std::string();
}

// Needs both the vendor part and the device part. As with the vendor look-up, a found name sets
// deviceIdOk_.
std::string IdentityFacts::Drives_Controller_Chip() {
  auto v = controller::VendorPart(rec_.ControllerDeviceID);
  auto d = controller::DevicePart(rec_.ControllerDeviceID);
  if (!v || !d) return {};
  std::string name = PCIDeviceName(*v, *d);
  if (!name.empty()) deviceIdOk_ = true;
  return name;
}

// A USB drive shows the 32-bit connection index from bytes 0-3 and the hub's port count from
// USBHubInfo[6], e.g. "Port 2 of 4". Bus 1 uses the disk location. Any other bus shows the channel
// location only when GetAdapterInfo found a channel id.
std::string IdentityFacts::Drives_Channel() const {
  if (rec_.Drive_IsUSBConnected)
    return fmt::format("Port {} of {}", le32(rec_.USBConnectionInfo, 0), rec_.USBHubInfo[6]);
  if (rec_.Drive_Bus == 1) return controller_.diskLocation;
  return rec_.ChannelDeviceID.empty() ? std::string() : controller_.channelLocation;
}

std::string IdentityFacts::Adapter_Controller() const { return bus::AdapterControllerText(rec_.BridgeType); }
std::string IdentityFacts::Adapter_Target() const { return bus::AdapterTargetText(rec_.BridgeDevice); }

// ---------------------------------------------------------------- walks when the drive is added

void IdentityFacts::GetAdapterInfo() {
  // Needs an instance id and a platform info source. A root hub id marks the drive as bus 7 and
  // sets USBHubPath, which ReadUSBDescriptors requires, so this method must run first.
  if (rec_.Drive_InstanceID.empty() || !platform_ || !platform_->info) return;
  try {
    usb_ = platform_->info->Usb(rec_.Drive_InstanceID);
    if (usb_) {
      if (!usb_->deviceId.empty()) rec_.USBDeviceInstanceID = usb_->deviceId;
      if (!usb_->rootHubId.empty()) {
        rec_.Drive_Bus = 7;
        rec_.USBHubPath = usb_->rootHubId;
      }
      rec_.AdapterInfoOK = kTrue16;
    }
    if (auto c = platform_->info->Controller(rec_.Drive_InstanceID)) {
      controller_ = *c;
      rec_.ControllerDeviceID = c->controllerId;
      rec_.ChannelDeviceID = c->channelId;
      rec_.AdapterInfoOK = kTrue16;
    }
  } catch (const std::exception& e) {
    // Fields set before the exception stay set; the error is only logged.
    DebugLog(fmt::format("Error 5 ({}) in line 2 in procedure GetAdapterInfo of Klassenmodul clsDiskFacts", e.what()));
  }
}

void IdentityFacts::ReadUSBDescriptors() {
  // Cleared first so that every early return leaves the drive marked as not USB-connected.
  rec_.Drive_IsUSBConnected = kFalse16;
  if (rec_.USBHubPath.empty() || !usb_) return;
  const auto& u = *usb_;
  auto& c = rec_.USBConnectionInfo;
  c.fill(0);
  auto put16 = [&c](std::size_t off, std::uint32_t v) {
    c[off] = static_cast<std::uint8_t>(v);
    c[off + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  // The 32-bit port is split into two 16-bit halves so that le32 at offset 0 in Drives_Channel
  // reads it back whole.
  put16(0, static_cast<std::uint32_t>(u.port) & 0xFFFF);  // connection index (bytes 0-3)
  put16(2, static_cast<std::uint32_t>(u.port) >> 16);
  c[4] = 18;  // device descriptor: length, type
  c[5] = 1;
  put16(6, u.bcdUSB);
  put16(12, u.idVendor);
  put16(14, u.idProduct);
  // A string index is set only when that string is non-empty; 0 means there is none.
  c[18] = u.manufacturer.empty() ? 0 : 1;  // string indexes
  c[19] = u.product.empty() ? 0 : 2;
  c[20] = u.serial.empty() ? 0 : 3;
  c[23] = u.speed;
  c[31] = 1;  // connection status: device connected
  rec_.USBHubInfo.fill(0);
  // Port counts outside 0-255 are clamped to fit the byte, e.g. 300 becomes 255.
  rec_.USBHubInfo[6] = static_cast<std::uint8_t>(std::clamp(u.hubPorts, 0, 255));
  rec_.Drive_USBManufacturer = u.manufacturer;
  rec_.Drive_USBDeviceName = u.product;
  rec_.USBSerialNumber = u.serial;
  rec_.Drive_IsUSBConnected = kTrue16;
}

}  // namespace df
