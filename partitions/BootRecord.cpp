#include "partitions/BootRecord.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "drives/Bytes.h"

namespace df::parts {

namespace {

bool Is(Bytes b, std::size_t off, const char* text) {
  const std::size_t n = std::strlen(text);
  return off + n <= b.size() && std::memcmp(b.data() + off, text, n) == 0;
}

bool IsPow2(std::uint64_t v) { return v && (v & (v - 1)) == 0; }

// A FAT boot sector says so: its type text, or (before DOS 4, without one) a jump instruction in front
// of a parameter block and the boot signature.
bool ClaimsFat(Bytes b) {
  if (Is(b, 54, "FAT") || Is(b, 82, "FAT32")) return true;
  const bool jump = (u8(b, 0) == 0xEB && u8(b, 2) == 0x90) || u8(b, 0) == 0xE9;
  return jump && u8(b, 510) == 0x55 && u8(b, 511) == 0xAA;
}

}  // namespace

bool IdIsFat12(std::uint32_t id) { return id == 0x01 || id == 0x11; }
bool IdIsFat16(std::uint32_t id) {
  return id == 0x04 || id == 0x06 || id == 0x0E || id == 0x14 || id == 0x16 || id == 0x1E || id == 0xDE;
}
bool IdIsFat32(std::uint32_t id) { return id == 0x0B || id == 0x0C || id == 0x1B || id == 0x1C; }
bool IdIsFat(std::uint32_t id) { return IdIsFat12(id) || IdIsFat16(id) || IdIsFat32(id); }
bool IdIsNtfs(std::uint32_t id) { return id == 0x07 || id == 0x17 || id == 0x27 || id == kNtfsGptMarker; }
bool IdIsLinux(std::uint32_t id) { return id == 0x82 || id == 0x83 || id == 0x8E; }

std::string InstalledOsFromNtfsBoot(Bytes b) {
  switch (u8(b, 504)) {
    case 0x83: return "MS Windows 2000 or XP (?)";
    case 0x80: return "MS Windows Vista (?)";
    case 0x8C: return "MS Windows 7 or higher";
    default: break;
  }
  if (u8(b, 502) == 0x8A) return "MS Windows 8";
  return fmt::format("unknown OS {:X} {:X}", u8(b, 502), u8(b, 504));
}

BootDecode DecodeBootSector(Bytes b, std::uint32_t partType, bool isGpt) {
  BootDecode d;
  d.PartType = partType;
  for (std::size_t i = 3; i <= 13 && i < b.size() && b[i] != 0; ++i) d.OemName += static_cast<char>(b[i]);
  VBRSummary& v = d.VBR;
  // Only the boot sector's own signature makes a volume NTFS: a partition typed 0x07 (the type is
  // shared with HPFS and exFAT, and hybrid MBRs give it to any GPT data partition) may hold anything.
  // HPFS writes its name at 54, where FAT writes its type text; "HPFS" at 3 is understood too.
  const bool ntfs = Is(b, 3, "NTFS");
  if (ntfs) {
    d.PartType = 0x07;
  } else if (Is(b, 3, "HPFS") || Is(b, 54, "HPFS    ")) {
    d.PartType = kTypeHpfs;
    d.OemName += " / HPFS";
  } else if (Is(b, 3, "EXFA")) {
    d.PartType = kTypeExfat;
  }
  v.SectorSize = le16(b, 11);
  v.SectorsPerCluster = u8(b, 13);
  v.ReservedSectors = le16(b, 14);
  v.HiddenSectors = le32(b, 28);
  // FAT: by the table's type, or for a GPT record, an unknown type or a type that claims NTFS, by the
  // boot sector's own type text.
  bool fat = !ntfs && IdIsFat(partType);
  bool fat32 = fat && IdIsFat32(partType);
  const bool retypes = isGpt || partType == 0 || IdIsNtfs(partType);
  if (!ntfs && !fat && retypes && d.PartType != kTypeExfat && d.PartType != kTypeHpfs) {
    if (Is(b, 82, "FAT32")) {
      fat = fat32 = true;
      d.PartType = 0x0B;
    } else if (Is(b, 54, "FAT12")) {
      fat = true;
      d.PartType = 0x01;
    } else if (Is(b, 54, "FAT16")) {
      fat = true;
      d.PartType = 0x06;
    }
  }
  // A boot sector is checked as NTFS or FAT only when it says it is one: exFAT, ext, swap, LVM, BSD
  // labels and empty partitions have no such geometry to get wrong.
  if ((ntfs || (fat && ClaimsFat(b))) && (v.SectorSize == 0 || v.SectorsPerCluster == 0))
    v.Problem = fmt::format("the boot sector gives {} bytes per sector and {} sectors per cluster", v.SectorSize,
                            v.SectorsPerCluster);
  if (ntfs) {
    d.Ntfs = true;
    d.BootSerial = le32(b, 76);
    v.TotalSectors = le64(b, 40);
    v.MFTCluster = le64(b, 48);
    v.MFTMirrorCluster = le64(b, 56);
    const std::uint32_t r = le32(b, 64);
    v.MFTRecordSize = (r >= 128 && r <= 255) ? std::ldexp(1.0, static_cast<int>(256 - r)) : static_cast<double>(r);
    v.InstalledOS = InstalledOsFromNtfsBoot(b);
    return d;
  }
  if (!fat) return d;
  d.Fat = true;
  d.Fat32 = fat32;
  v.FATCount = u8(b, 16);
  if (fat32) {
    v.SectorsPerFAT = le32(b, 36);
    v.FATFlags = le16(b, 40);
    v.FATVersion = le16(b, 42);
    v.RootCluster = le32(b, 44);
    v.FSInfoSector = le16(b, 48);
    v.BootCopySector = le16(b, 50);
    v.FATVolumeId = le32(b, 67);
    for (std::size_t i = 0; i < 8; ++i) v.FATTypeText[i] = u8(b, 82 + i);
    v.FATRootStart = static_cast<std::uint32_t>(v.ReservedSectors + static_cast<std::uint64_t>(v.SectorsPerFAT) * v.FATCount);
    d.BootSerial = v.FATVolumeId;
  } else {
    v.FATVolumeId = le32(b, 39);
    for (std::size_t i = 0; i < 8; ++i) v.FATTypeText[i] = u8(b, 54 + i);
    d.BootSerial = v.FATVolumeId;
  }
  return d;
}

std::uint32_t DecodeExtSuperblock(Bytes sb) {
  if (u8(sb, 56) != 0x53 || u8(sb, 57) != 0xEF) return 0;
  if ((u8(sb, 92) & 0x04) == 0) return kFsExt2;
  return le32(sb, 96) < 64 ? kFsExt3 : kFsExt4;
}

std::uint64_t ClusterBytes(const VBRSummary& v) {
  if (v.SectorSize == 0 || v.SectorsPerCluster == 0) return 0;
  if (v.SectorsPerCluster > 0x80) {
    // NTFS with clusters above 64 KiB (of 512-byte sectors): 2^n sectors, n = 256 - byte 13.
    const int shift = 256 - v.SectorsPerCluster;
    return shift <= 24 ? static_cast<std::uint64_t>(v.SectorSize) << shift : 0;
  }
  return static_cast<std::uint64_t>(v.SectorSize) * v.SectorsPerCluster;
}

std::uint32_t MftRecordBytes(const VBRSummary& v) {
  const double r = v.MFTRecordSize;
  if (r >= 256 && r <= 65536 && IsPow2(static_cast<std::uint64_t>(r)) && r == std::floor(r))
    return static_cast<std::uint32_t>(r);
  if (r >= 1 && r < 128) {  // clusters per record
    const std::uint64_t bytes = ClusterBytes(v) * static_cast<std::uint64_t>(r);
    if (bytes >= 256 && bytes <= 65536 && IsPow2(bytes)) return static_cast<std::uint32_t>(bytes);
  }
  return 0;
}

std::string NtfsFlagsText(std::uint16_t flags) {
  if (flags == 0) return "Volume is OK";
  static constexpr std::pair<int, const char*> kBits[] = {{0, "dirty flag"},          {1, "Resize LogFile"},
                                                          {2, "Upgrade on Mount"},    {3, "Mounted on NT4"},
                                                          {4, "Delete USN underway"}, {5, "Repair ObjectIds"},
                                                          {15, "Modified by chkdsk"}};
  std::string names;
  for (const auto& [bit, name] : kBits)
    if (flags & (1u << bit)) names += std::string(" / ") + name;
  if (!names.empty()) names.erase(0, 3);
  return fmt::format("({:X}) {}", flags, names);
}

std::string MftSizeText(double x) {
  if (x <= 1024) return fmt::format("{:.1f} Bytes", x);
  x /= 1024;
  if (x <= 1024) return fmt::format("{:.1f} kB", x);
  return fmt::format("{:.1f} MB", x / 1024);
}

}  // namespace df::parts
