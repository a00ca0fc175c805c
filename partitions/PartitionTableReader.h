// Reads a disk's partition tables: MBR with the extended chain, GPT behind a protective MBR, or a
// superfloppy (a file system from sector 0). Everything is decoding of byte spans; the only input
// from outside is a reader of sectors, so the whole reader can run over an image in memory.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "partitions/PartitionRecord.h"
#include "partitions/PartitionTables.h"

namespace df::parts {

using Bytes = std::span<const std::uint8_t>;

// Fills `out` with the bytes starting at logical block `lba`; false when they cannot all be read.
using SectorSource = std::function<bool(std::uint64_t lba, std::span<std::uint8_t> out)>;

struct DiskGeometry {
  std::uint32_t sectorSize = 512;
  std::uint64_t sectors = 0;  // the disk's size in logical blocks; 0 = unknown
};

// --- single-sector decoders ---
struct MbrEntry {
  std::uint8_t boot = 0;
  std::uint8_t type = 0;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
};
bool HasBootSignature(Bytes sector);                 // 0x55 0xAA at 510
std::array<MbrEntry, 4> DecodeMbrEntries(Bytes sector);
// Sector 0 holds a file system's boot sector rather than a partition table.
bool IsSuperfloppy(Bytes sector0);
// The partition type a superfloppy's boot sector implies (0x07, 0x100007, 0x200007, 0x0B, 0x01, 0x06, 0).
std::uint32_t SuperfloppyType(Bytes sector0);

struct GptHeader {
  bool valid = false;
  std::string problem;  // why it is not valid
  std::uint64_t currentLba = 0, backupLba = 0, firstUsable = 0, lastUsable = 0, entriesLba = 0;
  std::uint32_t entryCount = 0, entrySize = 0, entriesCrc = 0;
  Guid diskGuid{};
};
// Checks the signature, the header size and the header CRC and the sanity of the entry array (its
// entries' size and number, and that it neither begins at sector 0 nor overlaps the header).
GptHeader DecodeGptHeader(Bytes sector);
// Why an entry array cannot be where the header says (at sector 0, or over the header at `headerLba`);
// empty when it can.
std::string GptArrayOverlap(const GptHeader& h, std::uint64_t headerLba, std::uint32_t sectorSize);
std::uint32_t Crc32(Bytes data);

// The largest GPT entry array taken (bytes); larger arrays are refused as hostile.
inline constexpr std::uint64_t kMaxGptArrayBytes = 4u << 20;
// The longest extended chain followed.
inline constexpr int kMaxExtendedLinks = 1024;

// --- the reader ---
PartitionTable ReadPartitionTable(const SectorSource& read, const DiskGeometry& geometry);
// The same over a disk image held in memory (bytes past its end do not exist).
PartitionTable ReadPartitionTableFromImage(Bytes image, std::uint32_t sectorSize = 512);

// Where a record lies: first block and number of blocks (GPT records from their entry).
std::uint64_t FirstSector(const PartitionRecord& r);
std::uint64_t SizeInSectors(const PartitionRecord& r);

}  // namespace df::parts
