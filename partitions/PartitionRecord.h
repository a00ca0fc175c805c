// One partition of a drive and the decoded volume boot record. Sector numbers are unsigned 64-bit
// and count logical blocks of the drive's own size (512 unless the device says otherwise).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace df {

// File-system codes kept in VBRSummary::FSCode and the extended partition-type codes.
inline constexpr std::uint32_t kFsExt2 = 0x100083;
inline constexpr std::uint32_t kFsExt3 = 0x100084;
inline constexpr std::uint32_t kFsExt4 = 0x100085;
inline constexpr std::uint32_t kTypeHpfs = 0x100007;
inline constexpr std::uint32_t kTypeExfat = 0x200007;
inline constexpr std::uint32_t kNtfsGptMarker = 0x200EE;

struct VBRSummary {
  std::uint32_t FSCode = 0;
  std::uint16_t SectorSize = 0;
  std::uint8_t SectorsPerCluster = 0;
  std::uint16_t ReservedSectors = 0;
  std::uint32_t HiddenSectors = 0;
  std::uint64_t TotalSectors = 0;
  std::uint64_t MFTCluster = 0;
  std::uint64_t MFTMirrorCluster = 0;
  std::uint64_t MFTSize = 0;
  std::uint64_t MFTMirrorSize = 0;
  double MFTRecordSize = 0;
  std::string NTFSVersion;
  std::uint16_t NTFSFlags = 0;
  std::string InstalledOS;
  std::uint8_t FATCount = 0;
  std::uint32_t FATVolumeId = 0;
  std::array<std::uint8_t, 8> FATTypeText{};
  std::uint32_t SectorsPerFAT = 0;
  std::uint16_t FATFlags = 0;
  std::uint16_t FATVersion = 0;
  std::uint32_t RootCluster = 0;
  std::uint32_t FATRootStart = 0;
  std::uint16_t FSInfoSector = 0;
  std::uint16_t BootCopySector = 0;
  // Beyond the boot sector's own fields: the MFT's extents as decoded from record 0 (byte offset
  // relative to the partition start, byte length), and what went wrong while decoding.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> MFTExtents;
  std::string Problem;  // empty when the boot record decoded cleanly
};

struct PartitionRecord {
  std::uint64_t StartSector = 0;   // MBR/EBR/superfloppy: absolute first sector; GPT: 0 (see GptEntry)
  std::uint64_t SectorCount = 0;   // MBR/EBR: the entry's count; superfloppy: the disk's size
  std::uint8_t BootIndicator = 0;
  std::uint32_t PartType = 0;
  std::string DriveChar;           // on Linux the volume's mount point, empty when not mounted
  bool InExtended = false;
  bool IsGPT = false;
  std::array<std::uint8_t, 128> GptEntry{};
  VBRSummary VBR;
  std::string VolumeLabel;
  std::string FileSystemName;
  std::string OemName;
  std::uint32_t VolumeSerial = 0;
  std::uint32_t FileSystemFlags = 0;
  std::uint32_t MaxComponentLength = 0;
  std::uint64_t FreeBytes = 0;
  std::uint64_t TotalBytes = 0;
  std::uint64_t FreeBytesAvailable = 0;
  std::int32_t MaxReadsPerSecond = 0;
  std::int32_t MaxWritesPerSecond = 0;
  // Beyond the record's documented fields.
  std::uint32_t GptIndex = 0;      // 1-based slot in the GPT entry array (0 for MBR records)
  std::string DevNode;             // the volume's block device (/dev/sda1), when mounted
  std::string VolumeUuid;          // the file system's UUID as blkid reports it
  std::string Problem;             // e.g. "extends beyond the end of the disk"
};

// What the table reader found on one disk.
struct PartitionTable {
  int Scheme = 0;                      // 0 none, 1 MBR, 2 GPT, 3 superfloppy
  std::uint32_t DiskIdMbr = 0xFFFFFFFF;
  bool DiskIdRead = false;
  bool Sector0Unread = false;          // the disk or its sector 0 could not be read: nothing is known
  std::string BootLoader;
  std::vector<PartitionRecord> Partitions;
  std::vector<std::string> Notes;      // faults met while reading (bad CRC, loops, overlaps ...)
};

}  // namespace df
