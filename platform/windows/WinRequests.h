// The request buffers of the Windows storage requests, filled from a command, and the answers read
// back: pure functions over bytes (see WinLayouts.h), shared by the Windows back end and its tests.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/DeviceInfo.h"
#include "platform/NvmeCommand.h"

namespace df::platform::win {

// IOCTL_ATA_PASS_THROUGH: ATA_PASS_THROUGH_EX with the data area behind it (sent and received in the
// same buffer). Data-in commands carry the caller's bytes in the data area (so a marker the caller
// set stays visible when the driver delivers nothing); data-out commands carry the data to write.
std::vector<std::uint8_t> BuildAtaPassThroughEx(const AtaRequest& request);
// Reads the answer: the returned task files, the transferred length, the data into request.data.
// `ioctlOk` and `winError` are the result of DeviceIoControl and GetLastError.
AtaReply FinishAtaPassThroughEx(std::span<const std::uint8_t> buffer, const AtaRequest& request, bool ioctlOk,
                                std::uint32_t winError);

// IOCTL_SCSI_PASS_THROUGH: SCSI_PASS_THROUGH, 32 bytes of sense, the data. Empty when the command
// block is shorter than 6 or longer than 16 bytes (no such request is sent).
std::vector<std::uint8_t> BuildScsiPassThrough(const ScsiRequest& request);
ScsiReply FinishScsiPassThrough(std::span<const std::uint8_t> buffer, const ScsiRequest& request, bool ioctlOk,
                                std::uint32_t winError);

// IOCTL_STORAGE_QUERY_PROPERTY, standard query of one property (12 bytes).
std::array<std::uint8_t, 12> BuildStoragePropertyQuery(std::uint32_t propertyId);
// STORAGE_DEVICE_DESCRIPTOR: identification texts (NUL-terminated at the offsets given, blanks at
// both ends removed; offset 0 or outside the answer: empty) and the bus type.
struct DeviceDescriptor {
  std::string vendor, product, revision, serial;
  int busType = 0;
  bool removable = false;
};
std::optional<DeviceDescriptor> DecodeStorageDeviceDescriptor(std::span<const std::uint8_t> answer);
// STORAGE_ADAPTER_DESCRIPTOR: the adapter's maximum transfer length and bus type.
struct AdapterDescriptor {
  std::uint32_t maximumTransferLength = 0;
  int busType = 0;
};
std::optional<AdapterDescriptor> DecodeStorageAdapterDescriptor(std::span<const std::uint8_t> answer);

// An NVMe admin command as a protocol-specific property query: Identify (controller or namespace) and
// Get Log Page are what the storage stack answers. Nothing (and *why says so) for any other command.
std::optional<std::vector<std::uint8_t>> BuildNvmeProtocolQuery(const NvmeAdminRequest& request, std::string* why);
// Reads STORAGE_PROTOCOL_DATA_DESCRIPTOR: the data into request.data, FixedProtocolReturnData as the
// completion's dword 0.
NvmeAdminReply FinishNvmeProtocolQuery(std::span<const std::uint8_t> answer, std::size_t bytesReturned,
                                       const NvmeAdminRequest& request, bool ioctlOk, std::uint32_t winError);

// STORAGE_DEVICE_NUMBER.
struct DeviceNumber {
  std::uint32_t deviceType = 0, deviceNumber = 0, partitionNumber = 0;
};
std::optional<DeviceNumber> DecodeStorageDeviceNumber(std::span<const std::uint8_t> answer);

// DISK_GEOMETRY_EX.
struct DiskGeometry {
  std::uint32_t bytesPerSector = 0;
  std::uint64_t diskSize = 0;
};
std::optional<DiskGeometry> DecodeDiskGeometryEx(std::span<const std::uint8_t> answer);

// DRIVE_LAYOUT_INFORMATION_EX with its PARTITION_INFORMATION_EX entries (entries of partition type 0 on
// an MBR disk are empty slots and left out).
struct LayoutPartition {
  std::uint32_t number = 0;
  std::uint64_t startingOffset = 0, length = 0;
  std::uint8_t mbrType = 0;
  bool bootIndicator = false;
  std::array<std::uint8_t, 16> gptType{}, gptId{};
  std::uint64_t gptAttributes = 0;
  std::string gptName;  // UTF-8
};
struct DriveLayout {
  std::uint32_t style = 0;  // 0 MBR, 1 GPT, 2 raw
  std::uint32_t mbrSignature = 0;
  std::array<std::uint8_t, 16> gptDiskId{};
  std::vector<LayoutPartition> partitions;
};
std::optional<DriveLayout> DecodeDriveLayoutEx(std::span<const std::uint8_t> answer);

// VOLUME_DISK_EXTENTS; `needed` is the size an answer with every extent takes.
struct DiskExtent {
  std::uint32_t diskNumber = 0;
  std::uint64_t startingOffset = 0, length = 0;
};
std::vector<DiskExtent> DecodeVolumeDiskExtents(std::span<const std::uint8_t> answer, std::size_t* needed = nullptr);

// The device instance identifier in a disk interface path: "#" becomes "\", the first four characters
// ("\\?\") go, and the text ends before the "\" that precedes the "{" of the interface class.
std::string InstanceIdFromInterfacePath(const std::string& devicePath);

// The devices above a disk, nearest first, as the configuration manager names them, and what they say
// about the disk's adapter. `classOf` answers the registry value "Class" of a device identifier.
struct AdapterChain {
  bool ok = false;               // at least one parent was read
  std::string usbDeviceId;       // the highest parent with "VID_"
  std::string rootHubId;         // the parent with "ROOT_HUB"
  std::string usbHubPath;        // "\\.\" + that id with "\" as "#" + "#{f18a0e88-c30c-11d0-8815-00a0c906bed8}"
  std::string channelId;         // a parent beginning with "PCIIDE\"
  std::string controllerId;      // the highest "PCI\" parent whose class is not "System"
};
template <typename ClassOf>
AdapterChain ClassifyParents(const std::vector<std::string>& parentIds, ClassOf classOf);
AdapterChain ClassifyParentsWith(const std::vector<std::string>& parentIds,
                                 const std::vector<std::string>& parentClasses);

// The errno value closest to a Windows error code, and the text both are reported with.
int ErrnoFromWinError(std::uint32_t winError);
std::string WinErrorText(std::uint32_t winError);

template <typename ClassOf>
AdapterChain ClassifyParents(const std::vector<std::string>& parentIds, ClassOf classOf) {
  std::vector<std::string> classes;
  for (const auto& id : parentIds) classes.push_back(id.rfind("PCI\\", 0) == 0 ? classOf(id) : std::string());
  return ClassifyParentsWith(parentIds, classes);
}

}  // namespace df::platform::win
