/*
 * Tests the typed readers over the table of settings keys, using MemorySettings as the store. It
 * covers consistency of the key table, what a fresh profile reads, and the conversion of flag,
 * whole-number, size and font-size text. It also covers the fallback of the window geometry and
 * what ResetSettings returns. The cases show what a conversion that fails yields. For flags it is
 * the key's default. For numbers and sizes it is nullopt, or the fallback the caller passes.
 */
#include <gtest/gtest.h>

#include <set>

#include "settings/ResetSettings.h"
#include "settings/SettingsReaders.h"

namespace df {
namespace {

TEST(SettingsKeys, NamesAreUniqueAndNumbersHaveDefaultsInRange) {
  std::set<std::string_view> names;
  for (const auto& k : kSettingKeys) {
    // If insert returns false as second, the name was already in the set, so it is a duplicate.
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    if (k.encoding == SettingEncoding::Number) {
      // The default of a Number key must convert within the key's own minimum and maximum. The
      // default of a Size key must at least parse as a number.
      EXPECT_TRUE(WholeNumberFromText(k.defaultText, k.minimum, k.maximum).has_value()) << k.name;
    }
    if (k.encoding == SettingEncoding::Size) {
      EXPECT_TRUE(NumberFromText(k.defaultText).has_value()) << k.name;
    }
  }
  // Width keys exist for columns 1 to 6 and 10. Column 0 has none, so ReadNumber on it below gives
  // nullopt.
  for (int column : {1, 2, 3, 4, 5, 6, 10}) EXPECT_NE(FindSettingKey(ColumnWidthKey(column)), nullptr) << column;
  EXPECT_EQ(FindSettingKey(ColumnWidthKey(0)), nullptr);
}

// What a fresh user profile reads.
TEST(SettingsReaders, FreshProfileDefaults) {
  const MemorySettings fresh;
  EXPECT_EQ(ReadSize(fresh, "WndW"), 10000.0f);
  EXPECT_EQ(ReadSize(fresh, "WndH"), 10000.0f);
  EXPECT_EQ(ReadSize(fresh, "Left"), 0.0f);
  EXPECT_EQ(ReadSize(fresh, "Top"), 0.0f);
  EXPECT_EQ(ReadSize(fresh, "SplitterY"), 5700.0f);
  EXPECT_EQ(ReadText(fresh, "Fontname"), "Times New Roman");
  EXPECT_EQ(ReadReal(fresh, "Fontsize"), 12.0);
  EXPECT_FALSE(ReadFlag(fresh, "Fontbold"));
  EXPECT_FALSE(ReadFlag(fresh, "Fontitalic"));
  EXPECT_EQ(ReadNumber(fresh, "AUI"), 0L);
  EXPECT_EQ(ReadNumber(fresh, "ASI"), 0L);
  EXPECT_EQ(ReadNumber(fresh, "WT"), 0L);
  EXPECT_TRUE(ReadFlag(fresh, "DAP"));
  EXPECT_FALSE(ReadFlag(fresh, "AM"));
  EXPECT_FALSE(ReadFlag(fresh, "HS"));
  EXPECT_FALSE(ReadFlag(fresh, "AES"));
  EXPECT_TRUE(ReadFlag(fresh, "S_SSD"));
  // Pairs of column and default width. Column 10 comes between 4 and 5.
  const std::pair<int, long> widths[] = {{1, 300}, {2, 75}, {3, 75}, {4, 100}, {10, 200}, {5, 150}, {6, 100}};
  for (const auto& [column, width] : widths) EXPECT_EQ(ReadNumber(fresh, ColumnWidthKey(column)), width) << column;
  EXPECT_EQ(ReadNumber(fresh, ColumnWidthKey(0)), std::nullopt);
}

TEST(SettingsReaders, FlagTexts) {
  struct Case {
    const char* text;
    bool whenDefaultOff, whenDefaultOn;
  };
  // Numeric text gives true when it is not zero, so "-1", "2.5" and " 7 " are true and "0.0" is
  // false. Text that does not convert, such as "yes", "" or "1x", gives whichever default was
  // passed.
  const Case cases[] = {
      {"0", false, false},     {"False", false, false}, {"True", true, true}, {"1", true, true},
      {"-1", true, true},      {"2.5", true, true},     {"0.0", false, false}, {" 7 ", true, true},
      {"yes", false, true},    {"", false, true},       {".", false, true},    {"-", false, true},
      {"1x", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FlagFromText(c.text, false), c.whenDefaultOff) << '"' << c.text << '"';
    EXPECT_EQ(FlagFromText(c.text, true), c.whenDefaultOn) << '"' << c.text << '"';
  }
  MemorySettings s;
  s.Save("Fontbold", FontStyleText(true));
  s.Save("Fontitalic", FontStyleText(false));
  s.Save("DAP", "False");
  s.Save("AM", FlagText(true));
  s.Save("HS", "garbage");
  s.Save("S_SSD", "garbage");
  EXPECT_TRUE(ReadFlag(s, "Fontbold"));
  EXPECT_FALSE(ReadFlag(s, "Fontitalic"));
  EXPECT_FALSE(ReadFlag(s, "DAP"));
  EXPECT_TRUE(ReadFlag(s, "AM"));
  EXPECT_FALSE(ReadFlag(s, "HS"));    // not convertible: the key's default "0"
  EXPECT_TRUE(ReadFlag(s, "S_SSD"));  // not convertible: the key's default "1"
}

TEST(SettingsReaders, NumbersOutsideTheirRangeOrNotNumericDoNotConvert) {
  struct Case {
    const char* key;
    const char* text;
    std::optional<long> expected;
  };
  // AUI accepts 0 to 4, so "5" and "-1" fail. WT accepts up to 7. Fractions round half to even:
  // 2.5 becomes 2 and 3.5 becomes 4. Anything beyond a long fails.
  const Case cases[] = {
      {"AUI", "4", 4},  {"AUI", "5", std::nullopt}, {"AUI", "-1", std::nullopt}, {"AUI", "abc", std::nullopt},
      {"AUI", "", std::nullopt}, {"WT", "7", 7}, {"WT", "8", std::nullopt}, {"ASI", " 2 ", 2},
      {"l2c_3_1", "250", 250}, {"l2c_3_1", "2.5", 2},  // rounded half to even
      {"l2c_3_1", "3.5", 4},
      // beyond what a long holds: does not convert (and must not overflow on the way)
      {"l2c_3_1", "9223372036854775807", std::nullopt}, {"l2c_3_1", "1e30", std::nullopt},
      {"l2c_3_1", "99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    MemorySettings s;
    s.Save(c.key, c.text);
    EXPECT_EQ(ReadNumber(s, c.key), c.expected) << c.key << "=" << c.text;
    // With a fallback of 99, every case that fails reads 99. Example: AUI "5" reads 99.
    EXPECT_EQ(ReadNumber(s, c.key, 99), c.expected.value_or(99)) << c.key << "=" << c.text;
  }
}

TEST(SettingsReaders, SizesAndFontSizesRoundTrip) {
  // Sizes written by SizeText read back exactly, fractions and negative values included.
  for (float twips : {10000.0f, 5700.0f, 0.0f, 1234.5f, 15.333333f, -120.0f}) {
    MemorySettings s;
    s.Save("WndW", SizeText(twips));
    EXPECT_EQ(ReadSize(s, "WndW"), twips) << SizeText(twips);
  }
  EXPECT_EQ(SizeText(10000.0f), "10000");
  EXPECT_EQ(SizeText(1234.5f), "1234.5");
  // Large round sizes (a window spread over several screens) stay plain decimal text and read back.
  for (float twips : {100000.0f, 300000.0f, 1.0e7f}) {
    MemorySettings s;
    s.Save("WndW", SizeText(twips));
    // Large sizes are written with digits only, with no exponent. Example: 1.0e7 is written
    // "10000000".
    EXPECT_EQ(s.Get("WndW", "").find_first_not_of("0123456789"), std::string::npos) << SizeText(twips);
    EXPECT_EQ(ReadSize(s, "WndW"), twips) << SizeText(twips);
  }
  EXPECT_EQ(SizeText(100000.0f), "100000");
  // What earlier versions wrote for such sizes still reads back.
  const std::pair<const char*, std::optional<float>> written[] = {
      {"1e+05", 100000.0f}, {"3E5", 300000.0f}, {"2.5e-1", 0.25f}, {"1e", std::nullopt},
      {"1e+", std::nullopt}, {"e5", std::nullopt}, {"1e5x", std::nullopt}, {"1e 5", std::nullopt},
      {"1e400", std::nullopt}, {"1e39", std::nullopt}};
  // Exponent text still converts. Broken exponents, or values beyond a float such as 1e39, give
  // nullopt.
  for (const auto& [text, twips] : written) {
    MemorySettings s;
    s.Save("WndW", text);
    EXPECT_EQ(ReadSize(s, "WndW"), twips) << text;
  }
  // Negative zero is written without its sign.
  EXPECT_EQ(SizeText(-0.0f), "0");
  MemorySettings s;
  s.Save("SplitterY", "n/a");
  EXPECT_EQ(ReadSize(s, "SplitterY"), std::nullopt);

  // FontsizeText keeps at most four decimals, so 9.123456 is written "9.1235". That is why the
  // read-back is compared within 0.00005.
  const std::pair<double, const char*> fonts[] = {{12.0, "12"}, {10.5, "10.5"}, {8.25, "8.25"}, {9.123456, "9.1235"}};
  for (const auto& [points, text] : fonts) {
    EXPECT_EQ(FontsizeText(points), text);
    MemorySettings f;
    f.Save("Fontsize", FontsizeText(points));
    EXPECT_NEAR(*ReadReal(f, "Fontsize"), points, 0.00005);
  }
}

TEST(SettingsReaders, WindowGeometryFallsBackToSplitter5000WhenAnyValueFails) {
  const MemorySettings fresh;
  const auto g = ReadWindowGeometry(fresh);
  EXPECT_EQ(g.width, 10000.0f);
  EXPECT_EQ(g.height, 10000.0f);
  EXPECT_EQ(g.left, 0.0f);
  EXPECT_EQ(g.top, 0.0f);
  EXPECT_EQ(g.splitterY, 5700.0f);

  // Any one broken field of the five drops splitterY to 5000 even though 6100 is stored. The width
  // is missing only when WndW itself is the broken field.
  for (const char* broken : {"WndW", "WndH", "Left", "Top", "SplitterY"}) {
    MemorySettings s;
    s.Save("SplitterY", "6100");
    s.Save(broken, "wide");
    const auto b = ReadWindowGeometry(s);
    EXPECT_EQ(b.splitterY, 5000.0f) << broken;
    EXPECT_EQ(b.width.has_value(), std::string(broken) != "WndW");
  }
  MemorySettings moved;
  moved.Save("SplitterY", "6100");
  // With every field converting, the stored 6100 is kept.
  EXPECT_EQ(ReadWindowGeometry(moved).splitterY, 6100.0f);
}

TEST(ResetSettings, EmptiesTheStoreAndTurnsTheMenusOff) {
  MemorySettings s;
  s.Save("AUI", "3");
  s.Save("AES", "1");
  s.Save("WndW", "12000");
  // The returned indices are zero and SMART at startup is off. The store is left empty, so WndW
  // reads its default of 10000.
  const auto result = ResetSettings(s);
  EXPECT_TRUE(s.All().empty());
  EXPECT_EQ(result.updateIntervalIndex, 0);
  EXPECT_EQ(result.alertTemperatureIndex, 0);
  EXPECT_EQ(result.saveIntervalIndex, 0);
  EXPECT_FALSE(result.enableSmartAtStartup);
  EXPECT_EQ(ReadSize(s, "WndW"), 10000.0f);
}

}  // namespace
}  // namespace df
