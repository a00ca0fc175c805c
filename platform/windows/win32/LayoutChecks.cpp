// The byte layouts of WinLayouts.h against the platform's own declarations: a wrong number stops the
// Windows build.
#include <windows.h>
// (windows.h first)
#include <ntddscsi.h>
#include <winioctl.h>

#include <cstddef>

#include "platform/windows/WinLayouts.h"

namespace df::platform::win {

// ATA_PASS_THROUGH_EX and SCSI_PASS_THROUGH keep their data offset in a pointer-sized field, so
// their offsets and sizes change in a 32-bit build and every number below holds only for 64 bits.
static_assert(sizeof(void*) == 8, "the layouts are those of a 64-bit program");

// The control codes the byte builders send are compared with the SDK's macros, so a wrong constant
// cannot send the driver a different request than the one built.
static_assert(kIoctlAtaPassThrough == IOCTL_ATA_PASS_THROUGH);
static_assert(kIoctlScsiPassThrough == IOCTL_SCSI_PASS_THROUGH);
static_assert(kIoctlStorageQueryProperty == IOCTL_STORAGE_QUERY_PROPERTY);
static_assert(kIoctlStorageGetDeviceNumber == IOCTL_STORAGE_GET_DEVICE_NUMBER);
static_assert(kIoctlDiskGetDriveGeometryEx == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX);
static_assert(kIoctlDiskGetDriveLayoutEx == IOCTL_DISK_GET_DRIVE_LAYOUT_EX);
static_assert(kIoctlVolumeGetVolumeDiskExtents == IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS);

// Each position at which the ATA request is written and the returned task files are read back must
// match the SDK's structure.
static_assert(offsetof(ATA_PASS_THROUGH_EX, AtaFlags) == apt::kAtaFlags);
static_assert(offsetof(ATA_PASS_THROUGH_EX, DataTransferLength) == apt::kDataTransferLength);
static_assert(offsetof(ATA_PASS_THROUGH_EX, TimeOutValue) == apt::kTimeOutValue);
static_assert(offsetof(ATA_PASS_THROUGH_EX, ReservedAsUlong) == apt::kReservedAsUlong);
static_assert(offsetof(ATA_PASS_THROUGH_EX, DataBufferOffset) == apt::kDataBufferOffset);
static_assert(offsetof(ATA_PASS_THROUGH_EX, PreviousTaskFile) == apt::kPreviousTaskFile);
static_assert(offsetof(ATA_PASS_THROUGH_EX, CurrentTaskFile) == apt::kCurrentTaskFile);
// The whole size is checked as well, so trailing padding that the field offsets alone would not
// reveal is caught.
static_assert(sizeof(ATA_PASS_THROUGH_EX) == apt::kSize);
static_assert(ATA_FLAGS_DATA_IN == apt::kFlagDataIn && ATA_FLAGS_DATA_OUT == apt::kFlagDataOut &&
              ATA_FLAGS_48BIT_COMMAND == apt::kFlag48Bit && ATA_FLAGS_DRDY_REQUIRED == apt::kFlagDrdyRequired);

// In the SCSI request buffer the header is followed by 32 bytes of sense and then the data,
// located through SenseInfoOffset and DataBufferOffset, whose own positions are checked here.
static_assert(offsetof(SCSI_PASS_THROUGH, ScsiStatus) == spt::kScsiStatus);
static_assert(offsetof(SCSI_PASS_THROUGH, CdbLength) == spt::kCdbLength);
static_assert(offsetof(SCSI_PASS_THROUGH, SenseInfoLength) == spt::kSenseInfoLength);
static_assert(offsetof(SCSI_PASS_THROUGH, DataIn) == spt::kDataIn);
static_assert(offsetof(SCSI_PASS_THROUGH, DataTransferLength) == spt::kDataTransferLength);
static_assert(offsetof(SCSI_PASS_THROUGH, TimeOutValue) == spt::kTimeOutValue);
static_assert(offsetof(SCSI_PASS_THROUGH, DataBufferOffset) == spt::kDataBufferOffset);
static_assert(offsetof(SCSI_PASS_THROUGH, SenseInfoOffset) == spt::kSenseInfoOffset);
// Cdb is a 16-byte array, the longest command block BuildScsiPassThrough accepts.
static_assert(offsetof(SCSI_PASS_THROUGH, Cdb) == spt::kCdb);
static_assert(sizeof(SCSI_PASS_THROUGH) == spt::kSize);
static_assert(SCSI_IOCTL_DATA_OUT == spt::kDataOut && SCSI_IOCTL_DATA_IN == spt::kDataInDir &&
              SCSI_IOCTL_DATA_UNSPECIFIED == spt::kDataUnspecified);

// The query is two four-byte enums and one byte of AdditionalParameters: 4 + 4 + 1 = 9, padded to
// 12, the size of the array BuildStoragePropertyQuery returns.
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == spq::kSize);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, QueryType) == spq::kQueryType);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) == spq::kAdditionalParameters);
// The property ids select the device and adapter descriptors and the two protocol-specific
// properties through which an NVMe admin request is asked.
static_assert(StorageDeviceProperty == spq::kStorageDeviceProperty);
static_assert(StorageAdapterProperty == spq::kStorageAdapterProperty);
static_assert(StorageAdapterProtocolSpecificProperty == spq::kStorageAdapterProtocolSpecificProperty);
static_assert(StorageDeviceProtocolSpecificProperty == spq::kStorageDeviceProtocolSpecificProperty);

static_assert(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == pspd::kSize);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType) == pspd::kDataType);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue) == pspd::kProtocolDataRequestValue);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue) ==
              pspd::kProtocolDataRequestSubValue);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset) == pspd::kProtocolDataOffset);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataLength) == pspd::kProtocolDataLength);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData) == pspd::kFixedProtocolReturnData);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue2) ==
              pspd::kProtocolDataRequestSubValue2);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue3) ==
              pspd::kProtocolDataRequestSubValue3);
// The protocol-specific block sits inside STORAGE_PROTOCOL_DATA_DESCRIPTOR at this offset, and
// FinishNvmeProtocolQuery reads the data location and FixedProtocolReturnData from it.
static_assert(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) == pspd::kInDescriptor);
// Identify and log page are the two NVMe data types, matching the admin commands
// BuildNvmeProtocolQuery turns into queries.
static_assert(ProtocolTypeNvme == pspd::kProtocolTypeNvme);
static_assert(NVMeDataTypeIdentify == pspd::kNvmeDataTypeIdentify && NVMeDataTypeLogPage == pspd::kNvmeDataTypeLogPage);

static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) == sdd::kRemovableMedia);
// The Offset fields hold byte positions of NUL-terminated texts counted from the start of the
// descriptor, which is why only their positions, not the texts, are checked.
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == sdd::kVendorIdOffset);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == sdd::kProductIdOffset);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset) == sdd::kProductRevisionOffset);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == sdd::kSerialNumberOffset);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == sdd::kBusType);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties) == sdd::kRawDeviceProperties);
static_assert(BusTypeNvme == 17, "the program's NVMe bus code is the platform's");

static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, MaximumTransferLength) == sad::kMaximumTransferLength);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, BusType) == sad::kBusType);

// STORAGE_DEVICE_NUMBER is three DWORDs, 12 bytes, with DeviceType first at offset 0.
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == sdn::kSize);
static_assert(offsetof(STORAGE_DEVICE_NUMBER, DeviceNumber) == sdn::kDeviceNumber);

// BytesPerSector lies inside the nested DISK_GEOMETRY, so its position is the sum of both offsets;
// the nested MBR and GPT members below are summed the same way.
static_assert(offsetof(DISK_GEOMETRY_EX, Geometry) + offsetof(DISK_GEOMETRY, BytesPerSector) == dgx::kBytesPerSector);
static_assert(offsetof(DISK_GEOMETRY_EX, DiskSize) == dgx::kDiskSize);
static_assert(offsetof(DISK_GEOMETRY_EX, Data) == dgx::kData);

static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionCount) == dlx::kPartitionCount);
// The Mbr union member begins with its Signature, so the member's offset is the signature's.
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Mbr) == dlx::kMbrSignature);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Gpt) + offsetof(DRIVE_LAYOUT_INFORMATION_GPT, StartingUsableOffset) ==
              dlx::kGptStartingUsableOffset);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Gpt) + offsetof(DRIVE_LAYOUT_INFORMATION_GPT, MaxPartitionCount) ==
              dlx::kGptMaxPartitionCount);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == dlx::kPartitionEntry);
// Entries form the PartitionEntry array, so entry i starts at dlx::kPartitionEntry + i *
// pix::kSize and this size is the stride between them.
static_assert(sizeof(PARTITION_INFORMATION_EX) == pix::kSize);
static_assert(offsetof(PARTITION_INFORMATION_EX, StartingOffset) == pix::kStartingOffset);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionLength) == pix::kPartitionLength);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionNumber) == pix::kPartitionNumber);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr) + offsetof(PARTITION_INFORMATION_MBR, BootIndicator) ==
              pix::kMbrBootIndicator);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr) + offsetof(PARTITION_INFORMATION_MBR, HiddenSectors) ==
              pix::kMbrHiddenSectors);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt) + offsetof(PARTITION_INFORMATION_GPT, PartitionId) ==
              pix::kGptPartitionId);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt) + offsetof(PARTITION_INFORMATION_GPT, Attributes) ==
              pix::kGptAttributes);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt) + offsetof(PARTITION_INFORMATION_GPT, Name) == pix::kGptName);

// Extents follows a DWORD count padded to eight bytes, and each DISK_EXTENT is 4 + 4 padding + 8 +
// 8 = 24 bytes, so an answer with 3 extents takes 8 + 3 * 24 = 80 bytes.
static_assert(offsetof(VOLUME_DISK_EXTENTS, Extents) == vde::kExtents);
static_assert(sizeof(DISK_EXTENT) == vde::kExtentSize);
static_assert(offsetof(DISK_EXTENT, StartingOffset) == vde::kExtentStartingOffset);
static_assert(offsetof(DISK_EXTENT, ExtentLength) == vde::kExtentLength);

}  // namespace df::platform::win
