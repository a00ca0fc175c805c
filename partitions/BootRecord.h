// Volume boot records: NTFS, FAT12/16/32, exFAT, HPFS and the ext2/3/4 superblock, decoded from
// byte spans.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "partitions/PartitionRecord.h"

namespace df::parts {

using Bytes = std::span<const std::uint8_t>;

bool IdIsFat12(std::uint32_t id);
bool IdIsFat16(std::uint32_t id);
bool IdIsFat32(std::uint32_t id);
bool IdIsFat(std::uint32_t id);
bool IdIsNtfs(std::uint32_t id);
bool IdIsLinux(std::uint32_t id);

struct BootDecode {
  VBRSummary VBR;
  std::string OemName;
  std::uint32_t PartType = 0;       // the partition's type after the boot sector's signature (re-typed or not)
  std::uint32_t BootSerial = 0;     // the serial number the boot sector carries (NTFS 76, FAT32 67, FAT12/16 39)
  bool Ntfs = false;
  bool Fat = false;
  bool Fat32 = false;
};

// Decodes the first sector of a partition whose table gives `partType` (0xEE for GPT records).
BootDecode DecodeBootSector(Bytes boot, std::uint32_t partType, bool isGpt);

// The installed-system guess from an NTFS boot sector's code (bytes 502 and 504).
std::string InstalledOsFromNtfsBoot(Bytes boot);

// The ext file-system code from the 1024-byte superblock (read at byte 1024 of the partition):
// kFsExt2/3/4, or 0 when it is no ext superblock.
std::uint32_t DecodeExtSuperblock(Bytes superblock);

// Bytes per cluster of an NTFS/FAT boot sector (0 when the sector gives 0 bytes per sector or sectors
// per cluster); NTFS's byte 13 above 0x80 for clusters above 64 KiB (2^(256 - n) sectors) is understood.
std::uint64_t ClusterBytes(const VBRSummary& vbr);
// The MFT record size in bytes for reading (a power of two, 256..65536), 0 when the boot sector's value
// gives none.
std::uint32_t MftRecordBytes(const VBRSummary& vbr);

// Texts of the boot-record properties.
std::string NtfsFlagsText(std::uint16_t flags);
std::string MftSizeText(double bytes);  // "1024.0 Bytes", "256.0 kB", "12.5 MB"

}  // namespace df::parts
