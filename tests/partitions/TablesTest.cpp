// The name tables: every row is reachable (no row shadows another) and the documented names come out.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "partitions/PartitionTables.h"

namespace df::parts {
namespace {

// Each text GUID must parse, appear once, and print back as the same text, so the table's strings
// are in canonical form.
TEST(GptTypeTable, EveryGuidParsesAndNoneRepeats) {
  std::set<Guid> seen;
  for (const auto& row : GptTypeTable()) {
    auto g = GuidFromText(row.guid);
    ASSERT_TRUE(g) << row.guid;
    // A repeated GUID would let a lookup reach only one of the two rows.
    EXPECT_TRUE(seen.insert(*g).second) << "repeated GUID " << row.guid << " would hide " << row.name;
    EXPECT_EQ(GuidToText(*g), std::string(row.guid));
  }
  // A lower bound on the row count, so rows cannot be dropped silently.
  EXPECT_GE(GptTypeTable().size(), 38u);
}

TEST(GptTypeTable, GuidsCompareInTheGptByteLayout) {
  // EFI System Partition as it stands on disk: 28 73 2A C1 1F F8 D2 11 BA 4B 00 A0 C9 3E C9 3B.
  const std::vector<std::uint8_t> esp = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                         0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  EXPECT_EQ(GptTypeName(esp), "EFI System Partition");
  auto other = esp;
  // Flipping one bit of the last byte must miss, so all 16 bytes take part in the match.
  other[15] ^= 1;
  EXPECT_EQ(GptTypeName(other), "");
  // One hex digit short, then a non-hex last digit: both are rejected.
  EXPECT_FALSE(GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93"));
  EXPECT_FALSE(GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93G"));
}

TEST(PartTypeTable, NoCodeRepeats) {
  std::set<std::uint32_t> seen;
  for (const auto& row : PartTypeTable()) EXPECT_TRUE(seen.insert(row.code).second) << row.code;
}

TEST(PartTypeTable, Names) {
  struct Case {
    // The expected names show codes above 0xFF, such as 0x100007 and 0x200007, selecting variants
    // of type 0x07, and fs refining types 0x83 and 0x82.
    std::uint32_t type, fs;
    bool gpt;
    const char* want;
  } cases[] = {
      {0x00, 0, false, "unused"},
      {0x07, 0, false, "NTFS 3.1"},
      {0x17, 0, false, "NTFS Hidden 3.1"},
      {0x0C, 0, false, "FAT32 & BIOS-Extensions"},
      {0x0D, 0, false, "unknown (0xD)"},
      {0x83, 0x100085, false, "Linux Ext4"},
      {0x83, 0x100083, false, "Linux Ext2"},
      {0x83, 0, false, "Linux Native"},
      {0x82, 0x100084, false, "Linux Swap Ext3"},
      {0x8E, 0, false, "Linux LVM"},
      {0xEE, 0, false, "EFI Header"},
      {0xEE, 0, true, "Some GPT type"},
      {0x100007, 0, false, "HPFS"},
      {0x200007, 0, false, "ExFAT (FAT64)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PartitionTypeName(c.type, c.fs, "3.1", c.gpt, "Some GPT type"), c.want) << c.type;
}

// A row is unreachable when a later row at the same offset matches every sector it matches.
TEST(BootLoaderTable, NoRowIsShadowedByALaterRow) {
  const auto t = BootLoaderTable();
  for (std::size_t i = 0; i < t.size(); ++i)
    for (std::size_t j = i + 1; j < t.size(); ++j) {
      if (t[i].offset != t[j].offset) continue;
      // substr clamps to row i's length, so a later row longer than row i never counts as its
      // prefix.
      const bool laterIsPrefix = t[i].bytes.substr(0, t[j].bytes.size()) == t[j].bytes;
      EXPECT_FALSE(laterIsPrefix) << "row " << i + 1 << " (" << t[i].name << ") is hidden by row " << j + 1;
    }
}

TEST(BootLoaderTable, Recognition) {
  auto sector = [](std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> at) {
    // 0x90 fills every byte that the case does not set.
    std::vector<std::uint8_t> s(512, 0x90);
    for (auto& [o, b] : at) std::copy(b.begin(), b.end(), s.begin() + static_cast<std::ptrdiff_t>(o));
    return s;
  };
  struct Case {
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> at;
    const char* want;
  } cases[] = {
      {{{0, {0x00, 0x00}}}, "non"},
      {{{0, {0x33, 0xC0, 0xFA}}}, "Syslinux"},
      {{{0, {0x33, 0xC0, 0x8E}}, {437, {0x63}}}, "Win 7"},
      {{{0, {0x33, 0xC0, 0x8E}}, {437, {0x2C}}}, "Win 2000/XP"},
      {{{0, {0x33, 0xC0, 0x8E}}, {437, {0x01}}}, "Win NT/2000/XP/Vista/7/2003/2008"},
      {{{0, {0xEB, 0x63}}, {377, {'G', 'R', 'U', 'B'}}}, "GRUB 0.94/0.95"},
      {{{0, {0xEB, 0x63}}}, "Grub2 (v1.97)"},
      {{{0, {0xFA, 0x31, 0xC9}}}, "Master Boot LoaDeR"},
      {{{6, {'L', 'I', 'L', 'O'}}, {12, {0x16, 0x00}}}, "LILO 22"},
      {{{6, {'L', 'I', 'L', 'O'}}, {12, {0x00, 0x00}}}, "LILO"},
      {{{0, {0x12, 0x34}}}, ""},
  };
  // The cases show that a byte at 437 or 377 chooses between rows sharing their first bytes, and
  // that a sector matching no row gives empty text.
  for (const auto& c : cases) EXPECT_EQ(RecogniseBootLoader(sector(c.at)), c.want);
  EXPECT_EQ(RecogniseBootLoader(std::vector<std::uint8_t>(3, 0)), "non");  // short spans read no further
}

}  // namespace
}  // namespace df::parts
