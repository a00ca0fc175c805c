/*
 * Checks the attribute-name tables and the lookup that picks a maker profile table or falls back
 * to the default table. Each table must be strictly ascending by identifier with non-empty names,
 * and each profile code must appear once. The tests also pin each table's size and the exact
 * display form "(XX) Name", where XX is the identifier in two upper-case hex digits.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "smart/SmartNames.h"

namespace df::smartnames {
namespace {

TEST(SmartNames, TablesAreSortedAndHoldEachIdentifierOnce) {
  // Strictly increasing identifiers rule out duplicates: a second row for the same identifier
  // would never be answered.
  auto check = [](std::span<const AttributeName> t, const std::string& what) {
    for (std::size_t i = 1; i < t.size(); ++i)
      EXPECT_LT(t[i - 1].id, t[i].id) << what << " row " << i << " (an identifier twice shadows the later entry)";
    for (const auto& e : t) EXPECT_FALSE(e.name.empty()) << what << " id " << int(e.id);
  };
  check(kDefaultNames, "default");
  std::set<int> codes;
  for (const auto& p : kProfileTables) {
    check(p.names, "profile " + std::to_string(p.code));
    EXPECT_TRUE(codes.insert(p.code).second) << "profile " << p.code << " listed twice";
  }
}

TEST(SmartNames, TableSizes) {
  // The default table size and each profile's size are pinned, so adding or removing a row means
  // updating this list too.
  EXPECT_EQ(kDefaultNames.size(), 67u);
  const std::pair<int, std::size_t> sizes[] = {{14, 30}, {15, 1},  {16, 20}, {17, 39}, {18, 28},
                                               {19, 28}, {20, 8},  {21, 16}, {22, 28}, {24, 31},
                                               {29, 12}, {30, 34}, {31, 55}, {32, 14}, {5, 22}};
  // The size list must name every profile table, so a new profile without an entry here fails.
  ASSERT_EQ(kProfileTables.size(), std::size(sizes));
  for (auto [code, n] : sizes) {
    bool found = false;
    for (const auto& p : kProfileTables)
      if (p.code == code) {
        found = true;
        EXPECT_EQ(p.names.size(), n) << "profile " << code;
      }
    EXPECT_TRUE(found) << code;
  }
}

// Every row of every table is what the lookup answers for its code.
TEST(SmartNames, EveryProfileRowWinsForItsCodeAndDefaultsOtherwise) {
  // Every profile row must be what the lookup returns for its own code, and every default row must
  // be what code 0 and code 9 return.
  for (const auto& p : kProfileTables)
    for (const auto& e : p.names) EXPECT_EQ(SmartAttributeName(e.id, p.code), e.name) << p.code << "/" << int(e.id);
  for (const auto& e : kDefaultNames) {
    EXPECT_EQ(SmartAttributeName(e.id, 0), e.name);
    EXPECT_EQ(SmartAttributeName(e.id, 9), e.name);  // Seagate: no profile table
  }
}

TEST(SmartNames, Examples) {
  struct Case {
    int id, code;
    const char* text;
  } cases[] = {
      {5, 0, "(05) Reallocated Sectors Count"},
      {194, 0, "(C2) Temperature"},
      {214, 0, "(D6) unknown Attribute"},
      {0, 0, "(00) unknown Attribute"},
      {9, 9, "(09) Power-On Hours"},
      {9, 19, "(09) Power-on Hours"},
      {9, 18, "(09) Power-On Hours Count"},
      {187, 15, "(BB) Total Erase Count"},
      {5, 15, "(05) Reallocated Sectors Count"},
      {100, 0, "(64) unknown Attribute"},
      {100, 17, "(64) Total Erase Count"},
      {100, 31, "(64) Total Erase Count"},
      {197, 14, "(C5) Current Pending Sector Count"},
      {180, 0, "(B4) Unused  Reserved Block Count Total"},
      {180, 14, "(B4) Unused Reserved Block Count (Total)"},
      {255, 31, "(FF) unknown Attribute"},
      {1, 5, "(01) Read Error Rate"},
      {169, 5, "(A9) Total Bad Block Count"},
  };
  // An identifier missing from the chosen table, and also from the default table, gives "unknown
  // Attribute". A profile row such as 197 under code 14 overrides the default text only for that
  // code. The name texts are compared exactly as stored.
  for (const auto& c : cases) EXPECT_EQ(SmartAttributeDisplayName(static_cast<std::uint8_t>(c.id), c.code), c.text);
}

TEST(SmartNames, UnknownCodesUseTheDefaultTable) {
  // Any code without a profile, negative ones included, answers from the default table.
  for (int code : {-1, 0, 1, 23, 99, 100000}) EXPECT_EQ(SmartAttributeName(194, code), "Temperature");
}

}  // namespace
}  // namespace df::smartnames
