// The structure viewer's tables: the word tables and the feature / command list.
#include <gtest/gtest.h>

#include <algorithm>

#include "drives/StructureView.h"

namespace df::structure {
namespace {

// Returns the first row whose first cell equals name, skipping rows without cells. It returns
// nullptr when there is none, so callers assert before dereferencing.
const Row* Feature(const View& v, const std::string& name) {
  for (const auto& r : v.rows)
    if (!r.cells.empty() && r.cells[0] == name) return &r;
  return nullptr;
}

// Marks the IDENTIFY data valid and sets the listed words by index. Other words stay as Inputs
// holds them.
Inputs WithIdentify(std::initializer_list<std::pair<int, std::uint16_t>> words) {
  Inputs in;
  in.identifyOk = true;
  for (const auto& [w, v] : words) in.identify[static_cast<std::size_t>(w)] = v;
  return in;
}

// Only 0 to 3 map to an info type. Negative and larger values give an empty result.
TEST(StructureView, InfoTypesZeroToThreeOnly) {
  EXPECT_EQ(InfoTypeFrom(0), InfoType::DebugLog);
  EXPECT_EQ(InfoTypeFrom(3), InfoType::Dco);
  EXPECT_FALSE(InfoTypeFrom(4));
  EXPECT_FALSE(InfoTypeFrom(-1));
  EXPECT_FALSE(InfoTypeFrom(255));
}

// Each of the 256 words becomes one row: decimal index, four uppercase hex digits, sixteen binary
// digits most significant first, and an empty meaning cell. For example, 0x12A5 gives "12A5" and
// "0001001010100101".
TEST(StructureView, IdentifyWordsInHexAndBinary) {
  const View v = Build(InfoType::Identify, WithIdentify({{0, 0x0040}, {1, 0xFFFF}, {255, 0x12A5}}));
  EXPECT_EQ(v.caption, "Orlo DiskFacts - IDENTIFY DEVICE");
  EXPECT_EQ(v.tableWidth, 900);
  ASSERT_EQ(v.columns.size(), 4u);
  EXPECT_EQ(v.columns[0].caption, "Word");
  EXPECT_EQ(v.columns[1].caption, "Value (Hex)");
  EXPECT_EQ(v.columns[2].caption, "Value (Bin)");
  EXPECT_EQ(v.columns[3].caption, "Meaning");
  EXPECT_EQ(v.columns[3].width, 500);
  ASSERT_EQ(v.rows.size(), 256u);
  EXPECT_EQ(v.rows[0].cells, (std::vector<std::string>{"0", "0040", "0000000001000000", ""}));
  EXPECT_EQ(v.rows[1].cells, (std::vector<std::string>{"1", "FFFF", "1111111111111111", ""}));
  EXPECT_EQ(v.rows[255].cells, (std::vector<std::string>{"255", "12A5", "0001001010100101", ""}));
}

// Without the matching ok flag, each table keeps its columns but gets no rows, even when words are
// set.
TEST(StructureView, MissingDataGivesTheHeaderOnly) {
  Inputs none;
  none.identify[0] = 0x0040;  // words without the flag do not count
  for (InfoType t : {InfoType::Identify, InfoType::Features, InfoType::Dco}) {
    const View v = Build(t, none);
    EXPECT_FALSE(v.columns.empty());
    EXPECT_TRUE(v.rows.empty());
  }
  // The overlay is its own table: IDENTIFY data alone does not fill it.
  const View dco = Build(InfoType::Dco, WithIdentify({{0, 1}}));
  // The overlay view reads only the dco words under dcoOk. Valid IDENTIFY words leave it empty.
  EXPECT_EQ(dco.caption, "Orlo DiskFacts - DEVICE CONFIGURATION OVERLAY IDENTIFY");
  EXPECT_TRUE(dco.rows.empty());
  Inputs withDco;
  withDco.dcoOk = true;
  withDco.dco[1] = 0x0007;
  // With dcoOk set, every word gets a row, and word 1 with value 0x0007 shows as "0007".
  const View filled = Build(InfoType::Dco, withDco);
  ASSERT_EQ(filled.rows.size(), 256u);
  EXPECT_EQ(filled.rows[1].cells[1], "0007");
}

// Rows follow the feature table's order, 102 in all. Cell 1 is the supported test and cell 2 the
// enabled test. Bold follows "Yes" in the supported cell, and the green background follows the
// enabled test.
TEST(StructureView, FeatureListSupportedEnabledAndTheGreenRows) {
  const View v = Build(InfoType::Features, WithIdentify({{82, 0x7469}, {85, 0x3469}, {78, 0x0100}, {79, 0x0100}}));
  EXPECT_EQ(v.caption, "Orlo DiskFacts - Complete Feature / Command List");
  EXPECT_EQ(v.tableWidth, 600);
  ASSERT_EQ(v.rows.size(), 102u);
  EXPECT_EQ(v.rows.front().cells[0], "Trusted Computing");
  EXPECT_EQ(v.rows.back().cells[0], "Ultra DMA Mode 6");
  struct Case {
    const char* name;
    const char* supported;
    const char* enabled;
    bool green;
  };
  const Case cases[] = {
      {"S.M.A.R.T.", "Yes", "Yes", true},
      {"Read look-ahead", "Yes", "Yes", true},
      {"Volatile write cache", "Yes", "Yes", true},
      {"HPA", "Yes", "", false},               // no enabled test
      {"Security", "No", "No", false},          // word 85 is not 0: "No"
      {"Device Sleep", "Yes", "Yes", true},
      {"Rebuild Assist", "No", "No", false},
      {"APM", "No", "", false},                 // word 86 is 0: the cell stays empty
      {"NCQ", "No", "", false},
  };
  for (const auto& c : cases) {
    const Row* r = Feature(v, c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->cells[1], c.supported) << c.name;
    EXPECT_EQ(r->cells[2], c.enabled) << c.name;
    // Bold rows are exactly those whose supported cell reads "Yes".
    EXPECT_EQ(r->bold, std::string(c.supported) == "Yes") << c.name;
    EXPECT_EQ(r->background.has_value(), c.green) << c.name;
    if (c.green) {
      EXPECT_EQ(*r->background, kEnabledRow);
    }
  }
}

TEST(StructureView, EnabledButNotSupportedIsStillGreen) {
  // The row colour follows the enabled test alone.
  const View v = Build(InfoType::Features, WithIdentify({{86, 0x0008}}));
  const Row* apm = Feature(v, "APM");
  ASSERT_TRUE(apm);
  EXPECT_EQ(apm->cells[1], "No");
  EXPECT_EQ(apm->cells[2], "Yes");
  EXPECT_FALSE(apm->bold);
  EXPECT_TRUE(apm->background);
}

// A supported word must index the 256 IDENTIFY words with a nonzero mask. A negative enabledWord
// means the feature has no enabled test; otherwise its mask must be nonzero.
TEST(StructureView, FeatureTableNamesAndWordsStayInRange) {
  for (const auto& f : FeatureTable()) {
    EXPECT_GE(f.supportedWord, 0) << f.name;
    EXPECT_LE(f.supportedWord, 255) << f.name;
    EXPECT_NE(f.supportedMask, 0) << f.name;
    EXPECT_LE(f.enabledWord, 255) << f.name;
    if (f.enabledWord >= 0) {
      EXPECT_NE(f.enabledMask, 0) << f.name;
    }
  }
}

// The debug log is shown as text rather than a table, copied unchanged with its newline.
TEST(StructureView, DebugLogIsShownAsText) {
  Inputs in;
  in.debugLog = "line one\nline two";
  const View v = Build(InfoType::DebugLog, in);
  EXPECT_EQ(v.caption, "Orlo DiskFacts - DebugLog");
  EXPECT_TRUE(v.isText);
  EXPECT_EQ(v.text, "line one\nline two");
  EXPECT_TRUE(v.rows.empty());
}

}  // namespace
}  // namespace df::structure
