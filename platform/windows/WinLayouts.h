// The Windows storage requests as bytes: control codes, and the sizes and field offsets of the
// structures they carry, as a 64-bit Windows program lays them out. The request code fills and reads
// buffers through these numbers only (never through the platform's own headers), so it can be tested
// byte for byte on any system; the Windows build checks every number against the platform headers
// (win32/LayoutChecks.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

namespace df::platform::win {

// CTL_CODE(DeviceType, Function, Method, Access).
constexpr std::uint32_t CtlCode(std::uint32_t type, std::uint32_t function, std::uint32_t method, std::uint32_t access) {
  return (type << 16) | (access << 14) | (function << 2) | method;
}
inline constexpr std::uint32_t kIoctlAtaPassThrough = CtlCode(0x04, 0x040B, 0, 3);          // 0x4D02C
inline constexpr std::uint32_t kIoctlScsiPassThrough = CtlCode(0x04, 0x0401, 0, 3);         // 0x4D004
inline constexpr std::uint32_t kIoctlStorageQueryProperty = CtlCode(0x2D, 0x0500, 0, 0);    // 0x2D1400
inline constexpr std::uint32_t kIoctlStorageGetDeviceNumber = CtlCode(0x2D, 0x0420, 0, 0);  // 0x2D1080
inline constexpr std::uint32_t kIoctlDiskGetDriveGeometryEx = CtlCode(0x07, 0x0028, 0, 0);  // 0x700A0
inline constexpr std::uint32_t kIoctlDiskGetDriveLayoutEx = CtlCode(0x07, 0x0014, 0, 0);    // 0x70050
inline constexpr std::uint32_t kIoctlVolumeGetVolumeDiskExtents = CtlCode(0x56, 0, 0, 0);   // 0x560000

// ATA_PASS_THROUGH_EX (ntddscsi.h). DataBufferOffset is a ULONG_PTR: 8 bytes at offset 24 after 4 bytes
// of padding, which makes the structure 48 bytes (40 in a 32-bit program).
namespace apt {
inline constexpr std::size_t kLength = 0;              // USHORT
inline constexpr std::size_t kAtaFlags = 2;            // USHORT
inline constexpr std::size_t kPathId = 4;
inline constexpr std::size_t kTargetId = 5;
inline constexpr std::size_t kLun = 6;
inline constexpr std::size_t kDataTransferLength = 8;  // ULONG
inline constexpr std::size_t kTimeOutValue = 12;       // ULONG, seconds
inline constexpr std::size_t kReservedAsUlong = 16;
inline constexpr std::size_t kDataBufferOffset = 24;   // ULONG_PTR
inline constexpr std::size_t kPreviousTaskFile = 32;   // UCHAR[8]
inline constexpr std::size_t kCurrentTaskFile = 40;    // UCHAR[8]
inline constexpr std::size_t kSize = 48;
// The data follow the structure directly.
inline constexpr std::size_t kDataOffset = kSize;
inline constexpr std::uint16_t kFlagDrdyRequired = 0x01;
inline constexpr std::uint16_t kFlagDataIn = 0x02;
inline constexpr std::uint16_t kFlagDataOut = 0x04;
inline constexpr std::uint16_t kFlag48Bit = 0x08;
}  // namespace apt

// SCSI_PASS_THROUGH (ntddscsi.h): 56 bytes (44 in a 32-bit program). The request area is the structure,
// 32 bytes of sense data and the data.
namespace spt {
inline constexpr std::size_t kLength = 0;              // USHORT
inline constexpr std::size_t kScsiStatus = 2;
inline constexpr std::size_t kPathId = 3;
inline constexpr std::size_t kTargetId = 4;
inline constexpr std::size_t kLun = 5;
inline constexpr std::size_t kCdbLength = 6;
inline constexpr std::size_t kSenseInfoLength = 7;
inline constexpr std::size_t kDataIn = 8;
inline constexpr std::size_t kDataTransferLength = 12;  // ULONG
inline constexpr std::size_t kTimeOutValue = 16;        // ULONG, seconds
inline constexpr std::size_t kDataBufferOffset = 24;    // ULONG_PTR
inline constexpr std::size_t kSenseInfoOffset = 32;     // ULONG
inline constexpr std::size_t kCdb = 36;                 // UCHAR[16]
inline constexpr std::size_t kSize = 56;
inline constexpr std::size_t kSenseOffset = kSize;      // sense data area
inline constexpr std::size_t kSenseBytes = 32;
inline constexpr std::size_t kDataOffset = kSenseOffset + kSenseBytes;  // 88
inline constexpr std::uint8_t kDataOut = 0;             // SCSI_IOCTL_DATA_OUT
inline constexpr std::uint8_t kDataInDir = 1;           // SCSI_IOCTL_DATA_IN
inline constexpr std::uint8_t kDataUnspecified = 2;     // SCSI_IOCTL_DATA_UNSPECIFIED
}  // namespace spt

// STORAGE_PROPERTY_QUERY (winioctl.h): PropertyId, QueryType, AdditionalParameters[1]; 12 bytes.
namespace spq {
inline constexpr std::size_t kPropertyId = 0;
inline constexpr std::size_t kQueryType = 4;
inline constexpr std::size_t kAdditionalParameters = 8;
inline constexpr std::size_t kSize = 12;
inline constexpr std::uint32_t kStorageDeviceProperty = 0;
inline constexpr std::uint32_t kStorageAdapterProperty = 1;
inline constexpr std::uint32_t kStorageAdapterProtocolSpecificProperty = 49;
inline constexpr std::uint32_t kStorageDeviceProtocolSpecificProperty = 50;
inline constexpr std::uint32_t kPropertyStandardQuery = 0;
}  // namespace spq

// STORAGE_PROTOCOL_SPECIFIC_DATA (winioctl.h): ten 32-bit fields, 40 bytes. In a query it starts at the
// query's AdditionalParameters (byte 8); in the answer (STORAGE_PROTOCOL_DATA_DESCRIPTOR: Version, Size,
// then this structure) at byte 8 too. ProtocolDataOffset counts from the start of this structure.
namespace pspd {
inline constexpr std::size_t kProtocolType = 0;
inline constexpr std::size_t kDataType = 4;
inline constexpr std::size_t kProtocolDataRequestValue = 8;
inline constexpr std::size_t kProtocolDataRequestSubValue = 12;
inline constexpr std::size_t kProtocolDataOffset = 16;
inline constexpr std::size_t kProtocolDataLength = 20;
inline constexpr std::size_t kFixedProtocolReturnData = 24;
inline constexpr std::size_t kProtocolDataRequestSubValue2 = 28;
inline constexpr std::size_t kProtocolDataRequestSubValue3 = 32;
inline constexpr std::size_t kProtocolDataRequestSubValue4 = 36;
inline constexpr std::size_t kSize = 40;
inline constexpr std::size_t kInQuery = spq::kAdditionalParameters;  // 8
inline constexpr std::size_t kInDescriptor = 8;                       // after Version and Size
inline constexpr std::uint32_t kProtocolTypeNvme = 3;
inline constexpr std::uint32_t kNvmeDataTypeIdentify = 1;
inline constexpr std::uint32_t kNvmeDataTypeLogPage = 2;
// The controller's data are at least this long.
inline constexpr std::uint32_t kMinProtocolDataLength = 512;
}  // namespace pspd

// STORAGE_DEVICE_DESCRIPTOR (winioctl.h).
namespace sdd {
inline constexpr std::size_t kVersion = 0;
inline constexpr std::size_t kSize = 4;
inline constexpr std::size_t kDeviceType = 8;
inline constexpr std::size_t kRemovableMedia = 10;
inline constexpr std::size_t kVendorIdOffset = 12;
inline constexpr std::size_t kProductIdOffset = 16;
inline constexpr std::size_t kProductRevisionOffset = 20;
inline constexpr std::size_t kSerialNumberOffset = 24;
inline constexpr std::size_t kBusType = 28;
inline constexpr std::size_t kRawPropertiesLength = 32;
inline constexpr std::size_t kRawDeviceProperties = 36;
}  // namespace sdd

// STORAGE_ADAPTER_DESCRIPTOR (winioctl.h): 32 bytes.
namespace sad {
inline constexpr std::size_t kMaximumTransferLength = 8;
inline constexpr std::size_t kMaximumPhysicalPages = 12;
inline constexpr std::size_t kBusType = 24;  // BYTE
inline constexpr std::size_t kSize = 32;
}  // namespace sad

// STORAGE_DEVICE_NUMBER (winioctl.h): DeviceType, DeviceNumber, PartitionNumber; 12 bytes.
namespace sdn {
inline constexpr std::size_t kDeviceType = 0;
inline constexpr std::size_t kDeviceNumber = 4;
inline constexpr std::size_t kPartitionNumber = 8;
inline constexpr std::size_t kSize = 12;
}  // namespace sdn

// DISK_GEOMETRY_EX (winioctl.h): DISK_GEOMETRY (24 bytes), DiskSize, then variable data.
namespace dgx {
inline constexpr std::size_t kCylinders = 0;          // LARGE_INTEGER
inline constexpr std::size_t kMediaType = 8;
inline constexpr std::size_t kTracksPerCylinder = 12;
inline constexpr std::size_t kSectorsPerTrack = 16;
inline constexpr std::size_t kBytesPerSector = 20;
inline constexpr std::size_t kDiskSize = 24;          // LARGE_INTEGER
inline constexpr std::size_t kData = 32;
}  // namespace dgx

// DRIVE_LAYOUT_INFORMATION_EX (winioctl.h): style, count, the MBR or GPT part (40 bytes), then
// PARTITION_INFORMATION_EX entries of 144 bytes from byte 48.
namespace dlx {
inline constexpr std::size_t kPartitionStyle = 0;
inline constexpr std::size_t kPartitionCount = 4;
inline constexpr std::size_t kMbrSignature = 8;
inline constexpr std::size_t kGptDiskId = 8;
inline constexpr std::size_t kGptStartingUsableOffset = 24;
inline constexpr std::size_t kGptUsableLength = 32;
inline constexpr std::size_t kGptMaxPartitionCount = 40;
inline constexpr std::size_t kPartitionEntry = 48;
inline constexpr std::uint32_t kStyleMbr = 0;
inline constexpr std::uint32_t kStyleGpt = 1;
inline constexpr std::uint32_t kStyleRaw = 2;
}  // namespace dlx

// PARTITION_INFORMATION_EX (winioctl.h).
namespace pix {
inline constexpr std::size_t kPartitionStyle = 0;
inline constexpr std::size_t kStartingOffset = 8;     // LARGE_INTEGER
inline constexpr std::size_t kPartitionLength = 16;   // LARGE_INTEGER
inline constexpr std::size_t kPartitionNumber = 24;
inline constexpr std::size_t kRewritePartition = 28;
inline constexpr std::size_t kUnion = 32;
inline constexpr std::size_t kMbrPartitionType = kUnion + 0;
inline constexpr std::size_t kMbrBootIndicator = kUnion + 1;
inline constexpr std::size_t kMbrRecognizedPartition = kUnion + 2;
inline constexpr std::size_t kMbrHiddenSectors = kUnion + 4;
inline constexpr std::size_t kGptPartitionType = kUnion + 0;  // GUID
inline constexpr std::size_t kGptPartitionId = kUnion + 16;   // GUID
inline constexpr std::size_t kGptAttributes = kUnion + 32;    // DWORD64
inline constexpr std::size_t kGptName = kUnion + 40;          // WCHAR[36]
inline constexpr std::size_t kGptNameChars = 36;
inline constexpr std::size_t kSize = 144;
}  // namespace pix

// VOLUME_DISK_EXTENTS (winioctl.h): the count, then DISK_EXTENT entries of 24 bytes from byte 8.
namespace vde {
inline constexpr std::size_t kNumberOfDiskExtents = 0;
inline constexpr std::size_t kExtents = 8;
inline constexpr std::size_t kExtentDiskNumber = 0;
inline constexpr std::size_t kExtentStartingOffset = 8;  // LARGE_INTEGER
inline constexpr std::size_t kExtentLength = 16;         // LARGE_INTEGER
inline constexpr std::size_t kExtentSize = 24;
}  // namespace vde

}  // namespace df::platform::win
