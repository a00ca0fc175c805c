// The sector view: the dump of a sector, its characters, navigation, the pop-up menu and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "partitions/SectorView.h"
#include "Util.h"

namespace df {
namespace {

using namespace sectorview;

// Builds a 512-byte sector: three code bytes, text ending in an escape sequence, a partition entry
// with flag 0x80 at 0x1BE and type 0x83 at 0x1C2, and the 55 AA signature; the literal has no NUL,
// so strlen copies all of it.
std::vector<std::uint8_t> CraftedMbr() {
  std::vector<std::uint8_t> s(512, 0);
  const char* code = "\xFA\x33\xC0" "Boot code\x1B[2J";
  std::memcpy(s.data(), code, std::strlen(code));
  s[0x1BE] = 0x80;
  s[0x1C2] = 0x83;
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

TEST(SectorDump, CraftedMbrShowsSignatureAtLine01F0AndDotsForNul) {
  // 512 bytes at 16 per line make 32 lines, each offset four hex digits.
  const auto lines = Lines(CraftedMbr());
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0].offset, "0000");
  EXPECT_EQ(lines[1].offset, "0010");
  const Line& last = lines[31];
  EXPECT_EQ(last.offset, "01F0");
  EXPECT_EQ(last.hex[14], "55");
  EXPECT_EQ(last.hex[15], "AA");
  EXPECT_EQ(last.hex[0], "00");
  // 0x55 is "U"; 0xAA is the feminine ordinal in Windows-1252.
  EXPECT_EQ(last.chars, std::string(14, '.') + "U\xC2\xAA");
  // Boot code: FA is "ú", 33 "3", C0 "À"; the escape sequence cannot reach a terminal.
  EXPECT_EQ(lines[0].hex[0], "FA");
  EXPECT_EQ(lines[0].chars, "\xC3\xBA" "3\xC3\x80" "Boot code.[2J");
  EXPECT_EQ(lines[1].chars.substr(0, 2), "..");
}

// C0 controls, 0x7F and the five undefined Windows-1252 positions 0x81, 0x8D, 0x8F, 0x90, 0x9D all
// show as '.'; 0xA0 stays a no-break space in UTF-8.
TEST(SectorDump, CharactersFollowWindows1252) {
  const struct {
    std::uint8_t byte;
    const char* shown;
  } cases[] = {
      {0x00, "."},          {0x09, "."},          {0x1B, "."},          {0x7F, "."},
      {0x20, " "},          {0x41, "A"},          {0x7E, "~"},          {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x81, "."},          {0x8D, "."},          {0x8F, "."},          {0x90, "."},
      {0x9D, "."},          {0x99, "\xE2\x84\xA2"},  // trade mark
      {0x9F, "\xC5\xB8"},   {0xA0, "\xC2\xA0"},   {0xE9, "\xC3\xA9"},   {0xFF, "\xC3\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(CharOf(c.byte), c.shown) << std::hex << int(c.byte);
}

TEST(SectorDump, HeaderCellsAndTextForm) {
  const auto h = HeaderCells();
  // "Offset", sixteen column digits 0 to F, and a blank cell over the character column make 18
  // cells.
  ASSERT_EQ(h.size(), 18u);
  EXPECT_EQ(h.front(), "Offset");
  EXPECT_EQ(h[1], "0");
  EXPECT_EQ(h[16], "F");
  EXPECT_EQ(h.back(), " ");
  SectorDump d;
  d.read = true;
  d.lines = Lines(CraftedMbr());
  const std::string text = Text(d);
  EXPECT_NE(text.find("01F0    00 00 00 00 00 00 00 00 00 00 00 00 00 00 55 AA  ..............U\xC2\xAA\n"),
            std::string::npos)
      << text;
  // One header line plus the 32 dump lines, each ending in a newline, give 33.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 33);
}

TEST(SectorNavigation, ButtonsAndTypedNumbers) {
  // Back stops at 0 and Forward stops at UINT64_MAX instead of wrapping.
  EXPECT_EQ(Back(0), 0u);
  EXPECT_EQ(Back(1), 0u);
  EXPECT_EQ(Back(2048), 2047u);
  EXPECT_EQ(Forward(0), 1u);
  EXPECT_EQ(Forward(UINT64_MAX), UINT64_MAX);
  const struct {
    const char* typed;
    std::optional<std::uint64_t> sector;
  } cases[] = {
      {"2048", 2048}, {" 63 ", 63},      {"0", 0},      {"abc", std::nullopt}, {"", std::nullopt},
      {"  ", std::nullopt}, {"-1", std::nullopt}, {"12a", std::nullopt}, {"1.5", std::nullopt},
      {"0x10", std::nullopt}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt},
  };
  // Only plain decimal digits, with surrounding spaces trimmed, are accepted; 18446744073709551616
  // is 2^64 and overflows, so it gives nullopt like signs, fractions, hex and trailing letters.
  for (const auto& c : cases) EXPECT_EQ(Typed(c.typed), c.sector) << c.typed;
}

TEST(SectorSave, FileNamesGetBinOnce) {
  // ".bin" is added unless the name already ends in ".bin" in any letter case; a bare "bin" has no
  // dot and gets the suffix.
  EXPECT_EQ(BinFileName("dump"), "dump.bin");
  EXPECT_EQ(BinFileName("DUMP.BIN"), "DUMP.BIN");
  EXPECT_EQ(BinFileName("a.Bin"), "a.Bin");
  EXPECT_EQ(BinFileName("dump.bi"), "dump.bi.bin");
  EXPECT_EQ(BinFileName("bin"), "bin.bin");
}

TEST(SectorSave, SavingOverALongerFileLeavesExactlyTheSector) {
  test::Tmp tmp("save");
  test::DemoDrive demo("hdd-sata");
  const std::string path = tmp.File("mbr.bin");
  // The file is first filled with 4096 bytes of 0xEE, so a save that did not truncate would leave
  // 3584 of them after the sector.
  test::WriteAll(path, std::vector<std::uint8_t>(4096, 0xEE));
  // An empty string from SaveSector means success; otherwise it holds the reason.
  ASSERT_EQ(SaveSector(*demo.drive, 0, path), "");
  const auto bytes = test::ReadAll(path);
  ASSERT_EQ(bytes.size(), 512u);
  std::vector<std::uint8_t> sector;
  ASSERT_TRUE(demo.drive->Drive_ReadSector(0, sector));
  EXPECT_EQ(bytes, sector);
  EXPECT_EQ(bytes[510], 0x55);
  EXPECT_EQ(bytes[511], 0xAA);
}

TEST(SectorSave, UnreadableSectorWritesNoFileAndUnwritablePlaceIsNamed) {
  test::Tmp tmp("save2");
  test::DemoDrive demo("hdd-sata");
  const std::string path = tmp.File("far.bin");
  // A sector 5 past 1953525168 cannot be read, and no file may be created for it.
  EXPECT_NE(SaveSector(*demo.drive, 1953525168ull + 5, path), "");
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::string why = SaveSector(*demo.drive, 0, tmp.File("no/such/folder.bin"));
  EXPECT_NE(why.find("no/such/folder.bin"), std::string::npos) << why;
}

TEST(SectorView, BuildReadsTheDriveAndGivesAnEmptyDumpBeyondTheEnd) {
  test::DemoDrive demo("hdd-sata");
  const auto mbr = Build(*demo.drive, 0);
  ASSERT_TRUE(mbr.read);
  ASSERT_EQ(mbr.lines.size(), 32u);
  EXPECT_EQ(mbr.lines[31].hex[14], "55");
  // A sector that cannot be read gives read false, no lines and a message naming the sector.
  const auto beyond = Build(*demo.drive, 1953525168ull);
  EXPECT_FALSE(beyond.read);
  EXPECT_TRUE(beyond.lines.empty());
  EXPECT_NE(beyond.message.find("1953525168"), std::string::npos);
}

TEST(SectorView, PopUpMenuAndToolSixFollowThePartitions) {
  test::DemoDrive demo("ssd-sata");
  const auto& d = *demo.drive;
  ASSERT_GT(d.Partition_Count(), 0);
  // The menu lists partition entries first, then a separator, then an area entry for each NTFS
  // (MFT) or FAT32 (FAT Root) partition; every non-separator entry uses a partition number from 1.
  const auto menu = PartitionMenu(d);
  int partitions = 0;
  bool separatorSeen = false;
  for (const auto& e : menu) {
    if (e.kind == MenuEntry::Kind::Separator) {
      separatorSeen = true;
      continue;
    }
    ASSERT_GE(e.partition, 1);
    if (e.kind == MenuEntry::Kind::Partition) {
      EXPECT_FALSE(separatorSeen) << "partition entries come before the separator";
      ++partitions;
      EXPECT_EQ(e.sector, d.Partition_StartSector(e.partition));
      EXPECT_EQ(e.caption, d.Partition_DriveChar(e.partition) + " (" + d.Partition_Label(e.partition) + ")");
    } else {
      EXPECT_TRUE(separatorSeen);
      const bool ntfs = d.Partition_Is_NTFS(e.partition);
      EXPECT_TRUE(ntfs || d.Partition_Is_FAT32(e.partition));
      EXPECT_EQ(e.caption, d.Partition_DriveChar(e.partition) + (ntfs ? " (MFT)" : " (FAT Root)"));
      EXPECT_EQ(std::optional<std::uint64_t>(e.sector), AreaSector(d, e.partition));
    }
  }
  int withId = 0;
  for (int p = 1; p <= d.Partition_Count(); ++p) withId += d.Partition_FilesystemID(p) != 0;
  // Partition entries appear exactly for the partitions with a nonzero filesystem ID.
  EXPECT_EQ(partitions, withId);
  // The demo disk's first partition is FAT32: its root directory has an entry of its own.
  EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [](const MenuEntry& e) {
    return e.kind == MenuEntry::Kind::Area && e.caption.ends_with(" (FAT Root)");
  }));
  // Tool 6 leads nowhere on a partition that is neither NTFS nor FAT32, nor outside the table.
  for (int p = 1; p <= d.Partition_Count(); ++p)
    if (!d.Partition_Is_NTFS(p) && !d.Partition_Is_FAT32(p)) {
      EXPECT_FALSE(AreaSector(d, p)) << p;
    }
  // Partition numbers run from 1 to Partition_Count, so 0 and Count + 1 give no sector.
  EXPECT_FALSE(AreaSector(d, 0));
  EXPECT_FALSE(AreaSector(d, d.Partition_Count() + 1));
}

}  // namespace
}  // namespace df
