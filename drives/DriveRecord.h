// The per-drive data record every part of the program reads through the drive object.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drives/NvmeRecord.h"
#include "smart/SmartRecord.h"

namespace df {

// Drive type codes.
inline constexpr int kDriveTypePhysical = 3;
inline constexpr int kDriveTypeSnapshot = 101;
inline constexpr int kDriveTypeRaid = 102;

// Drive number ranges.
inline constexpr int kMaxPhysicalDrives = 256;   // 0..255 are the only drives sent commands
inline constexpr int kFirstSnapshotNumber = 1000;
inline constexpr int kFirstRaidNumber = 5000;

// Booleans in the record are 16-bit 0 / -1.
inline constexpr std::int16_t kTrue16 = -1;
inline constexpr std::int16_t kFalse16 = 0;

struct DriveRecord {
  std::int32_t Drive_Number = 0;
  std::array<std::uint8_t, 3> ScsiAddress{};  // path, target, lun; always 0
  std::string Drive_InstanceID;
  std::int64_t Drive_LengthBytes = 0;
  std::int16_t Drive_IsSSD = 0;
  std::string Drive_ProductID;
  std::string Drive_Firmware;
  std::string Drive_VendorID;
  std::string SerialNumber;
  std::array<std::uint8_t, 35> USBConnectionInfo{};
  std::string USBDeviceInstanceID;
  std::string USBHubPath;
  std::array<std::uint8_t, 80> USBHubInfo{};
  std::int16_t Drive_IsUSBConnected = 0;
  std::string Drive_USBManufacturer;
  std::string Drive_USBDeviceName;
  std::string USBSerialNumber;
  std::int16_t AdapterInfoOK = 0;
  std::string ControllerDeviceID;
  std::string ChannelDeviceID;
  std::int32_t Drive_Type = 0;
  std::int32_t BridgeType = 0;
  std::uint8_t BridgeDevice = 0;
  std::int32_t StorageBusType = 0;
  std::array<std::uint8_t, 29> AdapterDescriptor{};
  std::int32_t Drive_Bus = 0;
  std::vector<std::string> DriveLetters;  // on Linux: mount points of the drive's volumes
  std::int32_t Drives_PartitionCount = 0;
  std::array<std::uint16_t, 256> IdentifyData{};
  std::int16_t IDENTIFY_IS_OK = 0;
  // Why a physical drive could not be asked who it is, as the start of a sentence: it could not be
  // opened (no rights, a helper gone, the disk removed), or IDENTIFY DEVICE brought nothing back (the
  // request failed below the drive, or a transfer reported complete held only zeros). Empty when the
  // drive answered, refusing included.
  std::string IdentifyFailure;
  std::array<std::uint16_t, 256> DcoData{};
  std::int16_t DCO_IS_OK = 0;
  std::int32_t NativeMaxAddress = 0;
  std::int16_t NativeMaxOK = 0;
  std::int16_t InquiryOK = 0;
  std::string Drive_PowerState;
  SmartRecord smart;
  NvmeRecord nvme;
};

}  // namespace df
