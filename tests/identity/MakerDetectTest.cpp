/*
 * Tests manufacturer detection from a drive's product, vendor, firmware, rotation word and SMART
 * attribute ID list, and the tables that drive it. Input builds a MakerInput with defaults, so
 * each row sets only what it needs. DetectManufacturer returns a manufacturer code, a maker code,
 * an optional power-on unit, optional factors and an SSD flag. Name tests set both codes, while
 * attribute signatures change only the manufacturer code. Firmware rules then set the factors, and
 * table checks guard row order and completeness.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "drives/MakerDetect.h"
#include "drives/MakerTables.h"

namespace df::maker {
namespace {

// Attribute IDs fill ids from index 0 in the order given, narrowed to bytes, and later slots keep
// their default. List order therefore decides which signature matches.
MakerInput Input(const char* product, const char* vendor = "", std::initializer_list<int> ids = {},
                 std::uint16_t w217 = 0, const char* firmware = "") {
  MakerInput in;
  in.product = product;
  in.vendor = vendor;
  in.firmware = firmware;
  in.rotationWord = w217;
  std::size_t i = 0;
  for (int id : ids) in.ids[i++] = static_cast<std::uint8_t>(id);
  return in;
}

// A name match sets manufactor and makerCode to the same code. The power-on unit is chosen only
// for some codes, and may depend on case-sensitive text such as "HM" in capitals. A rotation word
// of 1, or certain product words, marks an SSD even when no maker is found, as in "SSD 128GB".
TEST(MakerNames, NameTestsSetCodeUnitAndSsd) {
  const struct {
    MakerInput in;
    int code;
    int unit;  // -1: no unit chosen
    bool ssd;
  } cases[] = {
      {Input("WDC WD20EFRX-68EUZN0"), 1, 3, false},
      {Input("ST2000DM001-1CH164"), 9, 3, false},    // two-letter test on the product
      {Input("", "ST"), 9, 3, false},
      {Input("SAMSUNG HD204UI"), 3, 1, false},
      {Input("SAMSUNG HM500JI"), 3, 3, false},       // contains HM in capitals
      {Input("samsung hm500ji"), 3, 1, false},       // lower-case hm does not count
      {Input("SAMSUNG SSD 850", "", {}, 1), 14, 3, true},
      {Input("HDS722020ALA330"), 2, 3, false},
      {Input("IC25N040ATCS04"), 6, 3, false},
      {Input("FUJITSU MHV2080AH"), 4, 0, false},
      {Input("MAXTOR 6L080J4"), 8, 2, false},
      {Input("VBOX HARDDISK"), 11, -1, false},
      {Input("OCZ-VERTEX3"), 22, -1, true},
      {Input("SSD 128GB"), 0, -1, true},
      {Input("Corsair Force"), 32, -1, true},
      {Input("STT_FTM28GX25H"), 9, 3, true},         // "st" test first, then "stt" marks an SSD
      {Input("", "MEDION"), 12, -1, false},
      {Input("Something else"), 0, -1, false},
  };
  for (const auto& c : cases) {
    const auto r = DetectManufacturer(c.in);
    EXPECT_EQ(r.manufactor, c.code) << c.in.product << "/" << c.in.vendor;
    EXPECT_EQ(r.makerCode, c.code) << c.in.product;
    // value_or(-1) lets rows with no chosen unit be compared as -1.
    EXPECT_EQ(r.powerOnUnit.value_or(-1), c.unit) << c.in.product;
    EXPECT_EQ(r.isSSD, c.ssd) << c.in.product;
  }
}

// Signatures are compared against the leading IDs, and a matching row sets only manufactor.
// makerCode keeps the result of the name tests, e.g. 22 from the product beside 19 from the
// attribute layout. Whenever the two codes differ, the check below requires the SSD flag to be
// set.
TEST(MakerSignatures, AttributeLayoutsChooseTheControllerProfile) {
  const struct {
    MakerInput in;
    int manufactor, makerCode;
  } cases[] = {
      {Input("X", "", {1, 9, 12, 184, 195, 196}), 16, 0},
      {Input("OCZ-AGILITY3", "", {1, 5, 9, 12, 171, 172}), 19, 22},  // SandForce inside an OCZ
      {Input("X", "", {187, 0}), 15, 0},
      {Input("X", "", {187, 5}), 0, 0},
      {Input("X", "", {3, 4, 5, 9, 12, 192, 232, 233}), 18, 0},
      {Input("X", "", {3, 4, 5, 9, 12, 192, 225}), 18, 0},
      {Input("X", "", {5, 9, 12, 171, 174, 195, 77, 196}), 30, 0},  // slot 7 not compared
      {Input("X", "", {5, 9, 12, 171, 172, 1}), 29, 0},
      {Input("X", "", {1, 2, 3, 5, 7, 8, 9, 10, 12, 168, 175, 192, 194}), 21, 0},
      {Input("X", "", {1, 5, 9, 12, 177, 178, 181, 182}), 24, 0},
      {Input("X", "", {9, 12, 178, 179, 180}), 14, 0},
      {Input("X", "", {1, 5, 9, 12}), 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = DetectManufacturer(c.in);
    EXPECT_EQ(r.manufactor, c.manufactor) << c.in.product;
    EXPECT_EQ(r.makerCode, c.makerCode) << c.in.product;
    if (c.manufactor != c.makerCode) {
      EXPECT_TRUE(r.isSSD);
    }
  }
  // The first layout also sets power-on unit 3 without any name match.
  const auto indilinx = DetectManufacturer(Input("X", "", {1, 9, 12, 184, 195, 196}));
  EXPECT_EQ(indilinx.powerOnUnit.value_or(-1), 3);
}

TEST(MakerSignatures, NoRowShadowsAnEarlierOne) {
  // Every row runs and the last match wins, so a later row whose list is a prefix of an earlier
  // row's list would overwrite it on every drive the earlier row matches.
  const auto& sigs = tables::kSignatures;
  for (std::size_t i = 0; i < sigs.size(); ++i) {
    // The row's own list is rebuilt with kAny slots as 0 and the rest zero, so the row must match
    // it. The last matching row in the whole table must then carry the same code.
    std::array<std::uint8_t, 30> ids{};
    for (std::size_t k = 0; k < tables::kSignatureLength && sigs[i].ids[k] != tables::kEnd; ++k)
      ids[k] = static_cast<std::uint8_t>(sigs[i].ids[k] == tables::kAny ? 0 : sigs[i].ids[k]);
    ASSERT_TRUE(SignatureMatches(sigs[i].ids, ids)) << "row " << i;
    int last = -1;
    for (std::size_t j = 0; j < sigs.size(); ++j)
      if (SignatureMatches(sigs[j].ids, ids)) last = static_cast<int>(j);
    EXPECT_EQ(sigs[static_cast<std::size_t>(last)].code, sigs[i].code) << "row " << i << " shadowed by row " << last;
  }
}

// Rows are compared on field, prefix and condition only, so a repeated key with two different
// codes is also caught.
TEST(MakerNames, NoNameRowIsRepeated) {
  const auto& t = tables::kNameTests;
  for (std::size_t i = 0; i < t.size(); ++i)
    for (std::size_t j = i + 1; j < t.size(); ++j)
      EXPECT_FALSE(t[i].field == t[j].field && t[i].prefix == t[j].prefix && t[i].condition == t[j].condition)
          << "rows " << i << " and " << j;
}

// The first input gets a temperature factor of 0.5. The second differs in model, letter case and
// firmware, and gets none.
TEST(MakerRules, AdataAndPlextor) {
  auto adata = DetectManufacturer(Input("ADATA SSD S599 64GB", "", {}, 0, "3.4.6"));
  EXPECT_EQ(adata.manufactor, 23);
  EXPECT_EQ(adata.temperatureFactor.value_or(1.0f), 0.5f);
  EXPECT_FALSE(DetectManufacturer(Input("adata ssd s510", "", {}, 0, "3.4.7")).temperatureFactor);

  const struct {
    const char* product;
    const char* firmware;
    bool sixth;
  } plextor[] = {
      {"PLEXTOR PX-128M2P", "1.05", true},
      {"PLEXTOR PX-128M2P", "1.06", false},
      {"PLEXTOR PX-128M2P", "2.01", false},
      {"PLEXTOR PX-128M2P", ".105", false},  // no "." after the first character
      {"PLEXTOR PX-128M3", "1.01", false},
      {"PLEXTOR PX-128M2P", "1.5.3", true},    // B = 5.3, still below 6
      {"PLEXTOR PX-128M2P", "1.1E3", false},   // the number after the "." reads as 1000
      {"PLEXTOR PX-128M2P", "1.07", false},
      {"PLEXTOR PX-128M2P", "1.-5", true},     // a signed number: -5
  };
  // The firmware is read as A.B: "." must be its second character, A must be 1, and B is parsed as
  // a signed floating number that must be below 6. So "1.05" gives 5 and qualifies, while "1.06"
  // gives 6 and does not. Only products containing M2P qualify.
  for (const auto& p : plextor) {
    auto r = DetectManufacturer(Input(p.product, "", {}, 0, p.firmware));
    EXPECT_EQ(r.manufactor, 24) << p.firmware;
    EXPECT_EQ(r.powerOnFactor.has_value(), p.sixth) << p.product << " " << p.firmware;
    if (p.sixth) {
      EXPECT_DOUBLE_EQ(*r.powerOnFactor, 1.0 / 6.0);
    }
  }
  // A Plextor signature alone leads into the same rule.
  EXPECT_EQ(DetectManufacturer(Input("M2P", "", {1, 5, 9, 12, 177, 178, 181, 182}, 0, "1.02")).powerOnFactor.value_or(0),
            1.0 / 6.0);
}

// MakerText knows only the codes in kMakerTexts; 0, gaps such as 13, and out-of-range or negative
// codes give "n/a". Some codes share one URL, and codes without a URL row give an empty string.
TEST(MakerTexts, CodesTextsAndAddresses) {
  EXPECT_EQ(MakerText(1), "WesternDigital");
  EXPECT_EQ(MakerText(14), "Samsung");
  EXPECT_EQ(MakerText(21), "JMicron");
  for (int code : {0, 13, 30, 31, 32, 99, -1}) EXPECT_EQ(MakerText(code), "n/a") << code;
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 16, 17, 20, 21, 22}) EXPECT_FALSE(MakerUrl(code).empty()) << code;
  for (int code : {0, 11, 12, 15, 18, 19, 23, 24, 29, 30}) EXPECT_TRUE(MakerUrl(code).empty()) << code;
  EXPECT_EQ(MakerUrl(2), MakerUrl(6));
  EXPECT_EQ(MakerUrl(3), MakerUrl(14));
  EXPECT_EQ(MakerUrl(17), MakerUrl(21));
  EXPECT_NE(MakerUrl(1), MakerUrl(9));
}

}  // namespace
}  // namespace df::maker

namespace df::tables {
namespace {

// A table declared longer than its rows gets zero rows at its end; none of these tables has one.
TEST(MakerTables, EveryRowIsFilledIn) {
  // A zero code or an empty text would mean a row left at its default. Name prefixes need at least
  // two characters, and each signature must start with a non-zero ID.
  for (const auto& m : kMakerTexts) EXPECT_TRUE(m.code > 0 && !m.text.empty()) << m.code;
  for (const auto& u : kMakerUrls) EXPECT_TRUE(u.code > 0 && !u.url.empty()) << u.code;
  for (const auto& t : kNameTests) EXPECT_GE(t.prefix.size(), 2u);
  for (const auto& s : kSignatures) EXPECT_GT(s.ids[0], 0);
}

}  // namespace
}  // namespace df::tables
