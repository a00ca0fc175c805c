// The file list model of the MFT scan: cell texts, sort order, the text line and summary, and the
// command line's listing of a real NTFS image printed through it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "NtfsDriveFolder.h"
#include "partitions/FileList.h"
#include "platform/sim/SimulatedPlatform.h"

namespace df::test {
namespace {

using filelist::Column;

// gtest takes ownership of the environment and sets it up before any test runs; the pointer is
// kept only so that registration happens during static initialisation.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new TempSettingsFile("diskfacts-filelist-test.conf"));

// The attribute type list starts with a blank by default, and the cases below show the cell
// dropping it: " 10 30 80 B0" becomes "10 30 80 B0".
parts::FileEntry Entry(std::uint64_t record, std::string name, std::uint64_t size, std::uint16_t flags = 1,
                       std::uint32_t attributes = 0x20, std::string types = " 10 30 80") {
  parts::FileEntry f;
  f.recordNumber = record;
  f.name = std::move(name);
  f.size = size;
  f.flags = flags;
  f.fileAttributes = attributes;
  f.attributeList = std::move(types);
  return f;
}

// Flags always print as 4 hex digits and attributes as 8, zero-padded, so 0x1 shows as "0001". The
// last case checks three things: the largest 64-bit values print in full in decimal, an empty type
// list gives an empty cell, and a non-ASCII name passes through unchanged.
TEST(FileList, CellsShowNumbersInDecimalAndFlagsAndAttributesInFixedHex) {
  const struct {
    parts::FileEntry f;
    std::vector<std::string> cells;  // in column order
  } cases[] = {
      {Entry(0, "$MFT", 70656, 0x0001, 0x00000006, " 10 30 80 B0"),
       {"0", "70656", "0001", "00000006", "$MFT", "10 30 80 B0"}},
      {Entry(5, ".", 0, 0x0003, 0x10000006, " 10 30 50 90 A0 B0"),
       {"5", "0", "0003", "10000006", ".", "10 30 50 90 A0 B0"}},
      {Entry(18446744073709551615ull, "Größe.txt", 18446744073709551615ull, 0xFFFF, 0xFFFFFFFF, ""),
       {"18446744073709551615", "18446744073709551615", "FFFF", "FFFFFFFF", "Größe.txt", ""}},
  };
  const auto& cols = filelist::Columns();
  // The test stops here on a count mismatch, so cells[i] below never indexes past the six expected
  // texts.
  ASSERT_EQ(cols.size(), filelist::kColumnCount);
  for (const auto& c : cases)
    for (std::size_t i = 0; i < cols.size(); ++i)
      EXPECT_EQ(filelist::Cell(c.f, cols[i].column), c.cells[i]) << cols[i].caption << " of " << c.f.name;
}

TEST(FileList, TextLineAndSummaryKeepTheListingFormat) {
  // The record is right-aligned in 8 columns and the size in 14. The name is padded to 40 columns
  // and followed by a blank and the types, so "readme.txt" (10 characters) gets 30 blanks before "
  // 10 30 50 80".
  EXPECT_EQ(filelist::TextLine(Entry(64, "readme.txt", 73446, 1, 0x20, " 10 30 50 80")),
            "      64          73446 0001 00000020 readme.txt                               10 30 50 80");
  // A name longer than the column still leaves a blank before the types; no types, no trailing blank.
  const std::string longName(45, 'n');
  // At 45 characters the name overflows the 40-column field, so there is no padding at all, only
  // the single separating blank.
  EXPECT_EQ(filelist::TextLine(Entry(7, longName, 1, 1, 0, " 10")), "       7              1 0001 00000000 " + longName + " 10");
  EXPECT_EQ(filelist::TextLine(Entry(7, "x", 1, 1, 0, "")),
            "       7              1 0001 00000000 x                                       ");
  // The line is the cells put together (formatted in place, appended to what is there).
  for (const auto& f : {Entry(18446744073709551615ull, "Größe.txt", 18446744073709551615ull, 0xFFFF, 0xFFFFFFFF, ""),
                        Entry(0, "$MFT", 0, 0, 0, "   10"), Entry(123456789, std::string(40, 'n'), 5, 0xA, 0xB, " 80"),
                        Entry(9, "bad \xFF name \xE2\x82", 9, 1, 0x20, " 10 30")}) {
    // The cases cover a type list with extra leading blanks, a name of exactly 40 characters, and
    // bytes that are not valid UTF-8. This checks that the line reuses each cell text unchanged.
    const std::string types = filelist::Cell(f, Column::AttributeList);
    const std::string cells =
        fmt::format("{:>8} {:>14} {} {} {:<40}{}", filelist::Cell(f, Column::Record), filelist::Cell(f, Column::Size),
                    filelist::Cell(f, Column::Flags), filelist::Cell(f, Column::FileAttributes), f.name,
                    types.empty() ? std::string() : " " + types);
    EXPECT_EQ(filelist::TextLine(f), cells) << f.name;
    // AppendTextLine adds to whatever the string already holds and adds no newline of its own.
    std::string appended = "before\n";
    filelist::AppendTextLine(appended, f);
    EXPECT_EQ(appended, "before\n" + cells) << f.name;
  }
  // The file count comes from the two entries in files, not from recordsRead, so the two counts
  // can differ.
  parts::MftScanResult r;
  r.files = {Entry(1, "a", 1), Entry(2, "b", 2)};
  r.recordsRead = 69;
  r.damaged = 3;
  r.notInUse = 45;
  r.extensions = 19;
  EXPECT_EQ(filelist::Summary(r), "2 files; 69 records read, 3 damaged, 45 not in use, 19 extension records");
}

TEST(FileList, OrderSortsNumbersByValueAndBreaksTiesByRecord) {
  // Records 3 and 2 share the name "b" and record 4 has "B", so the cases include both ties and
  // case differences.
  const std::vector<parts::FileEntry> files = {Entry(3, "b", 100), Entry(1, "a", 9), Entry(2, "b", 10),
                                               Entry(4, "B", 9, 3, 0x10)};
  auto records = [&](Column c, bool up) {
    std::vector<std::uint64_t> records;
    // Order returns indexes into files, so they are mapped back to record numbers before being
    // compared.
    for (std::size_t i : filelist::Order(files, c, up)) records.push_back(files[i].recordNumber);
    return records;
  };
  EXPECT_EQ(records(Column::Record, true), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(records(Column::Record, false), (std::vector<std::uint64_t>{4, 3, 2, 1}));
  // 9 < 10 < 100 as numbers, where text would put "10" and "100" before "9".
  EXPECT_EQ(records(Column::Size, true), (std::vector<std::uint64_t>{1, 4, 2, 3}));
  // The sort compares bytes, so "B" (0x42) comes before "a" (0x61); the two "b" entries tie and
  // are then ordered by record, 2 before 3.
  EXPECT_EQ(records(Column::Name, true), (std::vector<std::uint64_t>{4, 1, 2, 3}));
  // Only record 4 has flags 3, so it leads the descending sort. The ties among flags 1 then break
  // by record in the same descending direction: 3, 2, 1.
  EXPECT_EQ(records(Column::Flags, false), (std::vector<std::uint64_t>{4, 3, 2, 1}));
  EXPECT_TRUE(filelist::Order({}, Column::Name, true).empty());
}

TEST(FileList, CommandLineListsARealVolumeThroughTheModel) {
  NtfsDriveFolder folder;
  // The skip message comes from the folder's own reason, for example missing ntfs-3g tools or a
  // failed image build.
  if (!folder.Ready()) GTEST_SKIP() << folder.Why();
  std::string error;
  auto platform = platform::MakeSimulatedPlatform(folder.Path(), &error);
  ASSERT_TRUE(platform) << error;
  clsDiskFacts drive(platform);
  drive.MutableRecord().Drive_Number = 0;
  drive.ReadPartitions();
  ASSERT_TRUE(drive.Partition_Is_NTFS(1));
  const auto res = drive.EnumFiles(1);
  ASSERT_TRUE(res.problem.empty()) << res.problem;
  // The expected output is every TextLine plus a newline, then the summary line, which is exactly
  // what the command line must print.
  std::string expected;
  for (const auto& f : res.files) expected += filelist::TextLine(f) + "\n";
  expected += filelist::Summary(res) + "\n";
  // Each copied file must appear with its size, flags 0001 and attributes 00000020 right before
  // its name.
  for (const auto& [name, size] : NtfsDriveFolder::Files())
    EXPECT_NE(expected.find(" " + std::to_string(size) + " 0001 00000020 " + name), std::string::npos) << name;

  const std::string path = folder.Path();
  const auto r = RunCliArgs({"--simulate", path.c_str(), "files", "0D", "1"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace df::test
