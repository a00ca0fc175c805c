/*
 * Holds the fixed name tables for GPT type GUIDs, MBR partition type codes and boot-code
 * signatures, and the lookups that search them in row order. GPT GUIDs are kept as text and
 * converted during each lookup by GuidFromText into the mixed-endian 16-byte on-disk layout, which
 * GuidToText turns back into text. PartitionTypeName first settles the codes whose name depends on
 * other facts, then falls back to the plain table. RecogniseBootLoader tests every signature row,
 * so the last matching row in the table decides the name.
 */
#include "partitions/PartitionTables.h"

#include <fmt/format.h>

#include <cctype>

#include "drives/Bytes.h"
#include "partitions/PartitionRecord.h"

namespace df::parts {

namespace {

using namespace std::string_view_literals;

// GUIDs are stored as canonical text, not bytes; GptTypeName converts each row with GuidFromText
// when it compares, so a row with malformed text simply never matches.
constexpr GptTypeRow kGptTypes[] = {
    {"024DEE41-33E7-11D3-9D69-0008C781F39F", "MBR"},
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI System Partition"},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Windows Reserved Partition"},
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Windows/Linux Data Partition"},
    {"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", "Logical Disk Manager Partition for Meta-Data"},
    {"AF9B60A0-1431-4F62-BC68-3311714A69AD", "Logical Disk Manager Partition for Data"},
    {"75894C1E-3AEB-11D3-B7C1-7B03A0000000", "HP-UX-LVM"},
    {"E2A1E728-32E3-11D6-A682-7B03A0000000", "HP Service Partition"},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID Partition"},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux Swap Partition"},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux-LVM"},
    {"8DA63339-0007-60C0-C436-083AC8230908", "Linux Reserved Partition"},
    {"516E7CB4-6ECF-11D6-8FF8-00022D09712B", "FreeBSD Data partition"},
    {"516E7CB5-6ECF-11D6-8FF8-00022D09712B", "FreeBSD Swap partition"},
    {"516E7CB6-6ECF-11D6-8FF8-00022D09712B", "FreeBSD UFS partition"},
    {"516E7CB8-6ECF-11D6-8FF8-00022D09712B", "FreeBSD-LVM (Vinum)"},
    {"516E7CBA-6ECF-11D6-8FF8-00022D09712B", "FreeBSD ZFS partition"},
    {"48465300-0000-11AA-AA11-00306543ECAC", "Mac OS X HFS+"},
    {"55465300-0000-11AA-AA11-00306543ECAC", "Mac OS X UFS"},
    {"52414944-0000-11AA-AA11-00306543ECAC", "Mac OS X Software-RAID"},
    {"5265636F-7665-11AA-AA11-00306543ECAC", "Mac OS X Apple TV Recovery"},
    {"6A82CB45-1DD2-11B2-99A6-080020736631", "Solaris Boot partition"},
    {"6A85CF4D-1DD2-11B2-99A6-080020736631", "Solaris Root partition"},
    {"6A87C46F-1DD2-11B2-99A6-080020736631", "Solaris Swap partition"},
    {"6A8B642B-1DD2-11B2-99A6-080020736631", "Solaris Backup partition"},
    {"6A898CC3-1DD2-11B2-99A6-080020736631", "Solaris /usr partition"},
    {"6A8EF2E9-1DD2-11B2-99A6-080020736631", "Solaris /var partition"},
    {"6A90BA39-1DD2-11B2-99A6-080020736631", "Solaris /home partition"},
    {"6A9283A5-1DD2-11B2-99A6-080020736631", "Solaris EFI_ALTSCTR"},
    {"49F48D32-B10E-11DC-B99B-0019D1879648", "NetBSD Swap partition"},
    {"49F48D5A-B10E-11DC-B99B-0019D1879648", "NetBSD FFS partition"},
    {"49F48D82-B10E-11DC-B99B-0019D1879648", "NetBSD LFS partition"},
    {"49F48DAA-B10E-11DC-B99B-0019D1879648", "NetBSD RAID partition"},
    {"2DB519C4-B10F-11DC-B99B-0019D1879648", "NetBSD Concatenated partition"},
    {"2DB519EC-B10F-11DC-B99B-0019D1879648", "NetBSD Encrypted partition"},
    {"FE3A2A5D-4F32-41A7-B725-ACCC3285A309", "ChromeOS kernel"},
    {"3CB8E202-3B7E-47DD-8A3C-7FF2A13CFCEC", "ChromeOS rootfs"},
    {"2E0A753D-9E48-43B0-8337-B15192CB1B5E", "ChromeOS reserved"},
    // The types today's Linux partitioning tools write by default.
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux Filesystem Data"},
    {"4F68BCE3-E8CD-4DB1-96E7-FBCAF984B709", "Linux Root Partition (x86-64)"},
    {"933AC7E1-2EB4-4F13-B844-0E14E2AEF915", "Linux Home Partition"},
    {"21686148-6449-6E6F-744E-656564454649", "BIOS Boot Partition"},
};

// Codes 0x07, 0x17, 0x82, 0x83, 0x8E and 0xEE are named by PartitionTypeName before this table is
// searched, so they need no row here; for a code listed twice the first row would win.
constexpr PartTypeRow kPartTypes[] = {
    {0x00, "unused"},
    {0x01, "FAT12"},
    {0x02, "XENIX root"},
    {0x03, "XENIX /usr"},
    {0x04, "FAT16"},
    {0x05, "extended"},
    {0x06, "FAT16"},
    {0x0B, "FAT32"},
    {0x0C, "FAT32 & BIOS-Extensions"},
    {0x0E, "FAT16 & BIOS-Extensions"},
    {0x0F, "extended & BIOS-Extensions"},
    {0x11, "FAT12 Hidden"},
    {0x12, "OEM"},
    {0x14, "FAT16 Hidden"},
    {0x16, "FAT16 Hidden"},
    {0x1E, "FAT16 Hidden"},
    {0x1B, "FAT32 Hidden"},
    {0x1C, "FAT32 Hidden"},
    {0x27, "Windows RE (NTFS)"},
    {0x2A, "AFS"},
    {0x42, "dynamic"},
    {0x63, "SCO UNIX"},
    {0xA1, "Singlix"},
    {0xA5, "FreeBSD"},
    {0xA6, "OpenBSD"},
    {0xA9, "NetBSD"},
    {0xDE, "Dell PowerEdge Server utilities (FAT fs)"},
    {0xEF, "EFI File System"},
    {kTypeHpfs, "HPFS"},
    {kTypeExfat, "ExFAT (FAT64)"},
};

// Offset is the byte position in sector 0 where the bytes must appear. Every matching row
// overwrites the result, so a later row wins: a text signature at offset 6 or 374..379 replaces a
// jump-code match at offset 0. A row with an empty name is resolved from byte 437 instead.
constexpr BootLoaderRow kBootLoaders[] = {
    {0, "\x00\x00"sv, "non"},
    {0, "\x33\xFF"sv, "HP/Gateway"},
    {0, "\xB8\x00"sv, "PloP"},
    {0, "\xEA\x05"sv, "XOSL"},
    {0, "\xEA\x1E"sv, "Truecrypt"},
    {0, "\xEB\x04"sv, "Solaris"},
    {0, "\xEB\x31"sv, "Paragon"},
    {0, "\xEB\x48"sv, "Grub"},
    {0, "\xEB\x4C"sv, "Grub2 (v1.96)"},
    {0, "\xEB\x63"sv, "Grub2 (v1.97)"},
    {0, "\xFA\x33\xC0"sv, "DOS/Win9x"},
    {0, "\xFA\xFC\x31"sv, "FREEDOS"},
    {0, "\x0E\xBE"sv, "ThinkPad"},
    {0, "\x31\xC0"sv, "Acer 3"},
    {0, "\x33\xC0\x90"sv, "DiskCryptor"},
    {0, "\x33\xC0\xFA"sv, "Syslinux"},
    {0, "\x33\xED"sv, "Syslinux ISOhybrid"},
    {0, "\xFC\xEB"sv, "BootIT NG"},
    {0, "\xFC\x33"sv, "GAG"},
    {0, "\xFC\x31"sv, "Testdisk"},
    {0, "\xFA\xEB"sv, "LILO"},
    {0, "\xFA\xB8"sv, "FreeDOS (eXtended FDisk)"},
    {0, "\xFA\x31\xC0"sv, "Syslinux"},
    {0, "\xFA\x31\xC9"sv, "Master Boot LoaDeR"},
    {0, "\xEB\x5E\x00"sv, "fbinst"},
    {0, "\xEB\x5E\x80"sv, "Grub4Dos"},
    {0, "\xEB\x5E\x90"sv, "WEE"},
    {0, "\x33\xC0\x8E"sv, ""},  // Windows: by byte 437
    {6, "LILO"sv, "LILO"},      // plus the version word at 12 when it is not 0
    {374, "GRUB"sv, "GRUB 0.92/0.93"},
    {377, "GRUB"sv, "GRUB 0.94/0.95"},
    {379, "GRUB"sv, "GRUB 0.94 on SuSE 9.1"},
};

// Value of one hexadecimal digit in either case, or -1 for any other character; the cast to
// unsigned char keeps toupper defined for bytes above 0x7F.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Each span views a static constexpr array, so it stays valid for the whole run.
std::span<const GptTypeRow> GptTypeTable() { return kGptTypes; }
std::span<const PartTypeRow> PartTypeTable() { return kPartTypes; }
std::span<const BootLoaderRow> BootLoaderTable() { return kBootLoaders; }

// Example: "C12A7328-F81F-11D2-BA4B-00A0C93EC93B" first fills be with C1 2A 73 28 F8 1F 11 D2 BA
// 4B 00 A0 C9 3E C9 3B, then yields 28 73 2A C1 1F F8 D2 11 BA 4B 00 A0 C9 3E C9 3B.
std::optional<Guid> GuidFromText(std::string_view t) {
  // With exactly 36 characters and hyphens at 8, 13, 18 and 23, the groups have even lengths (8,
  // 4, 4, 4, 12), so digit pairs never straddle a hyphen.
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return std::nullopt;
  std::array<std::uint8_t, 16> be{};  // in text order
  std::size_t k = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    const int hi = HexDigit(t[i]);
    // Guards the read of the second digit; a missing or non-hex digit rejects the whole text.
    const int lo = i + 1 < t.size() ? HexDigit(t[i + 1]) : -1;
    if (hi < 0 || lo < 0 || k >= 16) return std::nullopt;
    be[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
    // Steps past the low digit, which was consumed together with the high one.
    ++i;
  }
  // Only 32 digits filling all 16 bytes count as a GUID.
  if (k != 16) return std::nullopt;
  // First field 32-bit, second and third 16-bit, all little-endian on disk; the last 8 bytes as written.
  Guid g{be[3], be[2], be[1], be[0], be[5], be[4], be[7], be[6],
         be[8], be[9], be[10], be[11], be[12], be[13], be[14], be[15]};
  return g;
}

// Reading the first three fields with le32/le16 undoes the byte swap GuidFromText applies, so text
// to bytes to text gives the same upper-case text. Fewer than 16 bytes give an empty string.
std::string GuidToText(std::span<const std::uint8_t> b) {
  if (b.size() < 16) return {};
  return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", le32(b, 0), le16(b, 4),
                     le16(b, 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// Only the first 16 bytes of guid are compared; the first equal row wins, and a span shorter than
// 16 bytes or an unlisted GUID gives an empty name.
std::string GptTypeName(std::span<const std::uint8_t> guid) {
  if (guid.size() < 16) return {};
  for (const auto& row : kGptTypes) {
    auto g = GuidFromText(row.guid);
    if (g && std::equal(g->begin(), g->end(), guid.begin())) return std::string(row.name);
  }
  return {};
}

// Example: partType 0x83 with fsCode kFsExt4 gives "Linux Ext4"; with any other fsCode it gives
// "Linux Native". An unlisted 0x99 gives "unknown (0x99)".
std::string PartitionTypeName(std::uint32_t partType, std::uint32_t fsCode, const std::string& ntfsVersion,
                              bool isGpt, const std::string& gptType) {
  // Appends the ext version to prefix when fsCode names one, otherwise returns plain unchanged.
  auto ext = [fsCode](const char* prefix, const char* plain) -> std::string {
    switch (fsCode) {
      case kFsExt2: return std::string(prefix) + " Ext2";
      case kFsExt3: return std::string(prefix) + " Ext3";
      case kFsExt4: return std::string(prefix) + " Ext4";
      default: return plain;
    }
  };
  switch (partType) {
    case 0x07: return "NTFS " + ntfsVersion;
    case 0x17: return "NTFS Hidden " + ntfsVersion;
    case 0x82: return ext("Linux Swap", "Linux Swap");
    case 0x83: return ext("Linux", "Linux Native");
    case 0x8E: return ext("Linux LVM", "Linux LVM");
    // A protective 0xEE record on a GPT takes the caller's GPT type name; on a plain MBR it is
    // "EFI Header".
    case 0xEE: return isGpt ? gptType : "EFI Header";
    default: break;
  }
  for (const auto& row : kPartTypes)
    if (row.code == partType) return std::string(row.name);
  return fmt::format("unknown (0x{:X})", partType);
}

// Returns the name from the last matching row, with the Windows and LILO rows refined from further
// bytes; empty when no row matches.
std::string RecogniseBootLoader(std::span<const std::uint8_t> s) {
  std::string name;
  for (const auto& row : kBootLoaders) {
    // Rows whose signature would reach past the end of s are skipped, so a short buffer never
    // matches them.
    if (row.offset + row.bytes.size() > s.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < row.bytes.size() && match; ++i)
      match = s[row.offset + i] == static_cast<std::uint8_t>(row.bytes[i]);
    if (!match) continue;
    if (row.name.empty()) {
      switch (u8(s, 437)) {
        case 0x2C: name = "Win 2000/XP"; break;
        case 0x62: name = "Win Vista"; break;
        case 0x63: name = "Win 7"; break;
        default: name = "Win NT/2000/XP/Vista/7/2003/2008"; break;
      }
    } else if (row.bytes == "LILO"sv) {
      // The version word is read as signed 16-bit; a word of 0x0016, for example, gives "LILO 22",
      // and 0 leaves plain "LILO".
      const auto v = static_cast<std::int16_t>(le16(s, 12));
      name = v != 0 ? fmt::format("LILO {}", v) : std::string("LILO");
    } else {
      name = std::string(row.name);
    }
  }
  return name;
}

}  // namespace df::parts
