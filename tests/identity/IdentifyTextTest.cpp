/*
 * Tests the functions that turn a 256-word ATA IDENTIFY page into display texts and codes:
 * strings, capacity, standard version, transfer mode, features, WWN, small figures, interface code
 * and power mode. Pages are built by Make, which sets the listed words on a zeroed page, and by
 * PutString, which packs text the way ATA stores it, so each case states only the words its
 * function reads. A degenerate-page test feeds all-zero and all-0xFFFF pages to show the functions
 * still return text. A last namespace checks the version tables behind AtaStandard.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

#include "drives/IdentifyText.h"

namespace df::identify {
namespace {

using Page = std::array<std::uint16_t, 256>;

// Words not listed stay zero, and a later pair for the same word overwrites an earlier one.
Page Make(std::initializer_list<std::pair<int, std::uint16_t>> set) {
  Page p{};
  for (const auto& [word, value] : set) p[static_cast<std::size_t>(word)] = value;
  return p;
}

// Puts an ATA string (two characters per word, first character in the high byte) at `first`.
void PutString(Page& p, int first, int words, const std::string& s) {
  // Each word holds two characters, the first in the high byte; positions past the end of s become
  // spaces, the padding drives use, so a short string still fills the whole field.
  for (int i = 0; i < words; ++i) {
    auto at = [&](std::size_t k) -> std::uint8_t { return k < s.size() ? static_cast<std::uint8_t>(s[k]) : ' '; };
    p[static_cast<std::size_t>(first + i)] =
        static_cast<std::uint16_t>((at(2 * static_cast<std::size_t>(i)) << 8) | at(2 * static_cast<std::size_t>(i) + 1));
  }
}

// Strings reads the serial from words 10-19, the firmware from 23-26 and the product from 27-46,
// swaps each word back into character order, and trims padding on both sides, as the leading
// spaces of the serial show.
TEST(IdentifyStrings, SwappedTrimmedAndWithoutNul) {
  Page p{};
  PutString(p, 10, 10, "   WD-WCC4E1234567");
  PutString(p, 23, 4, "82.00A82");
  PutString(p, 27, 20, "WDC WD20EFRX-68EUZN0");
  const auto s = Strings(p);
  EXPECT_EQ(s.serial, "WD-WCC4E1234567");
  EXPECT_EQ(s.firmware, "82.00A82");
  EXPECT_EQ(s.product, "WDC WD20EFRX-68EUZN0");

  // PutString pads with spaces after its six bytes, so words 30-46 are zeroed again to leave only
  // NUL padding.
  Page nul{};  // a drive that pads with NUL instead of spaces
  PutString(nul, 27, 20, std::string("AB\0\0\0\0", 6));
  for (int w = 30; w <= 46; ++w) nul[static_cast<std::size_t>(w)] = 0;
  EXPECT_EQ(Strings(nul).product, "AB");
  EXPECT_EQ(Strings(Page{}).serial, "");
}

// Each byte above 0x7F is taken as one character and encoded as two UTF-8 bytes, e.g. 0xE9 becomes
// C3 A9. The zero words after it are trimmed away.
TEST(IdentifyStrings, NonAsciiBytesBecomeValidUtf8) {
  Page p{};
  p[27] = 0xE9FF;  // bytes E9 FF as characters
  const auto product = Strings(p).product;
  EXPECT_EQ(product, "\xC3\xA9\xC3\xBF");
}

// Words 60-61 hold the 28-bit count: 0x0FFFFFFF = 268435455 sectors × 512 bytes ≈ 137.4 GB or
// 128.0 GiB. With the second argument true, the addressing mode is appended in brackets.
TEST(IdentifySizes, TwentyEightBitFortyEightBitAndChs) {
  auto p28 = Make({{60, 0xFFFF}, {61, 0x0FFF}});
  EXPECT_EQ(SizeInSectors(p28), 268435455.0);
  EXPECT_EQ(Size28Text(p28), "137.4 GB (128.0 GiB)");
  EXPECT_EQ(SizeText(p28, true, false, 0), "137.4 GB (128.0 GiB) (28bit-LBA)");
  EXPECT_EQ(SizeText(p28, false, false, 0), "137.4 GB (128.0 GiB)");

  // 976773168 sectors: 500 GB
  auto p48 = Make({{83, 1u << 10}, {100, 0x6030}, {101, 0x3A38}, {60, 0xFFFF}, {61, 0x0FFF}});
  // Bit 10 of word 83 makes words 100-103 (low word first) the count: 0x3A386030 = 976773168
  // sectors. This replaces the 28-bit value still present in words 60-61.
  EXPECT_EQ(SizeInSectors(p48), 976773168.0);
  EXPECT_EQ(SizeText(p48, true, false, 0), "500.1 GB (465.8 GiB) (48bit-LBA)");

  // 48-bit support with a zero 48-bit count gives a message instead of a size, and SizeText still
  // appends the mode.
  auto noLba48 = Make({{83, 1u << 10}});
  EXPECT_EQ(Size48Text(noLba48), "no 48bit LBA support");
  EXPECT_EQ(SizeText(noLba48, true, false, 0), "no 48bit LBA support (48bit-LBA)");

  // Without LBA words the size is cylinders × heads × sectors from words 1, 3 and 6: 16383 × 16 ×
  // 63 = 16514064 sectors ≈ 8.5 GB.
  auto chs = Make({{1, 16383}, {3, 16}, {6, 63}});
  EXPECT_EQ(SizeText(chs, true, false, 0), "8.5 GB (7.9 GiB) (CHS)");
  EXPECT_EQ(SizeText(Page{}, true, false, 0), " (CHS)");  // all-zero page: empty size with the mode
  EXPECT_EQ(SizeText(Page{}, true, true, 2000000000), "2.0 GB (1.9 GiB)");  // RAID volume: its byte total
}

// The standard is named by the highest set bit of word 80, e.g. 0x01F0 has bit 8 and gives
// ATA8-ACS. A revision text for word 81 is looked up and appended. A minor code not in the table
// gives "Minor Version 0x" and four hex digits, and a zero minor gives the name alone.
TEST(AtaStandard, HighestMajorBitAndMinorVersion) {
  const struct {
    std::uint16_t major, minor;
    const char* expected;
  } cases[] = {
      {0x0000, 0x0029, "not reported"},
      {0x01F0, 0x0029, "ATA8-ACS revision 4"},
      {0x01F0, 0x0000, "ATA8-ACS"},
      {0x07F0, 0x011B, "ACS-3 revision 4"},
      {0x1FFE, 0x010A, "ACS-5 ANSI INCITS 522-2014"},
      {0x003E, 0x001D, "ATA/ATAPI-5 ANSI INCITS 397-2005"},
      {0x0001, 0x0000, ""},  // only the reserved bit 0: no text
      {0x00FE, 0x1234, "ATA/ATAPI-7 Minor Version 0x1234"},
      {0x00FE, 0xFFFF, "ATA/ATAPI-7 Minor Version 0xFFFF"},
      {0x00FE, 0x0052, "ATA/ATAPI-7 revision 3b"},
  };
  for (const auto& c : cases) EXPECT_EQ(AtaStandard(Make({{80, c.major}, {81, c.minor}})), c.expected);
}

// A word 76 other than 0 and 0xFFFF marks a serial drive, and its highest speed bit gives the
// maximum. Word 77 bits 1-3 give the current speed, and when they are set the text takes the
// "current: ... (max: ...)" form. Word 222 adds a transport name only with bit 12 set. Parallel
// drives use word 88's high byte only when word 53 bit 2 is set; otherwise word 64 gives the PIO
// mode.
TEST(TransferMode, SerialParallelCurrentAndMax) {
  const struct {
    Page page;
    const char* expected;
  } cases[] = {
      {Make({{76, 0x000E}, {77, 2 << 1}, {222, (1u << 12) | (1u << 5)}}),
       "current: SATA 3.0 GBit/s (max: SATA 6.0 GBit/s (S-ATA Rev 3.0))"},
      {Make({{76, 0x0006}}), "SATA 3.0 GBit/s"},
      {Make({{76, 0x0006}, {222, 0x0020}}), "SATA 3.0 GBit/s"},  // no bit 12: no transport text
      {Make({{76, 0x0100}, {77, 6 << 1}}), "current:  (max: )"},  // unknown current speed stays empty
      {Make({{76, 0xFFFF}, {53, 4}, {88, 0x203F}}), "UDMA Mode 5 (UDMA 100, 100.0 MB/s)"},  // FFFF is parallel
      {Make({{76, 0}, {53, 4}, {88, 0x403F}, {222, 0x0003}}),
       "UDMA Mode 6 (UDMA 133, 133.3 MB/s) (ATA/ATAPI-7)"},
      {Make({{53, 4}, {88, 0x0107}, {222, 0x0001}}), "UDMA Mode 0 (UDMA 16, 16.7 MB/s) (ATA8-APT)"},
      {Make({{53, 0}, {88, 0x0107}}), "UDMA no valid"},
      {Make({{64, 0x0003}}), "PIO Mode 4"},
      {Make({{64, 0x0001}}), "PIO Mode 3"},
      {Page{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TransferMode(c.page), c.expected);
}

// Each group lists its modes from fastest down, separated by " / ". Groups are joined by " , " and
// empty groups are left out.
TEST(TransferFeatures, GroupsFromHighestDown) {
  EXPECT_EQ(TransferFeatures(Make({{76, 0x000E}, {88, 0x007F}, {64, 0x0003}})),
            "S-ATA III / II / I , UDMA 133 / 100 / 66 / 44 / 33 / 25 / 16 , PIO Mode 4 / 3");
  EXPECT_EQ(TransferFeatures(Make({{88, 0x0024}})), "UDMA 100 / 33");
  EXPECT_EQ(TransferFeatures(Make({{64, 0x0001}})), "PIO Mode 3");
  EXPECT_EQ(TransferFeatures(Page{}), "");
}

// The output order is fixed by Feature2 itself, not by the order of the words set here.
TEST(Features, FeatureListAndSecurity) {
  EXPECT_EQ(Feature2(Make({{83, (1u << 10) | (1u << 11) | 2}, {76, 1u << 8}, {82, 1u << 10}, {169, 1}, {84, 1u << 5}})),
            "48bit LBA / NCQ / TCQ / HPA / DCO / TRIM / GPL");
  EXPECT_EQ(Feature2(Make({{169, 1}})), "TRIM");
  EXPECT_EQ(Feature2(Page{}), "");

  // Word 82 bit 1 gates the whole text. Word 128 then supplies the supported, frozen and
  // enhanced-erase flags, and its bit 8 picks the master password level: High when clear, Maximum
  // when set.
  EXPECT_EQ(SecurityFeatures(Make({{128, 0x0029}})), "");  // feature set not supported: nothing
  EXPECT_EQ(SecurityFeatures(Make({{82, 2}, {128, 0x0029}})),
            "supported / frozen / enhanced security erase / Master Password Capability: High");
  EXPECT_EQ(SecurityFeatures(Make({{82, 2}, {128, 0x0100}})), "Master Password Capability: Maximum");
}

// Only NAA 5 (top nibble of word 108) is shown. The 24-bit OUI spans words 108-109, and the last
// nibble of word 109 starts the unique ID: 0x5001 and 0x4EE2 give OUI 0014EE and ID 0002.
TEST(Wwn, NaaFiveOnly) {
  EXPECT_EQ(Wwn(Make({{108, 0x5001}, {109, 0x4EE0}, {110, 0x1C3F}, {111, 0x9A10}})),
            "IEEE OUI: 0014EE, Unique ID: 0000:1C3F:9A10");
  EXPECT_EQ(Wwn(Make({{108, 0x5001}, {109, 0x4EE2}, {110, 0x1C3F}, {111, 0x9A10}})),
            "IEEE OUI: 0014EE, Unique ID: 0002:1C3F:9A10");
  EXPECT_EQ(Wwn(Make({{108, 0x6001}, {109, 0x4EE2}})), "");
  EXPECT_EQ(Wwn(Page{}), "");
}

// Word 21 counts 512-byte units: 16384 × 512 = 8388608 bytes, shown as decimal 8.4 MB. NvCache
// gives a size only with word 214 bit 4 set. Words 215-216 form a block count with the high word
// second: 65536 × 512 bytes ≈ 33.6 MB.
TEST(SmallFigures, BufferNvCacheRotationFormFactor) {
  EXPECT_EQ(Buffer(Make({{21, 16384}})), "8.4 MB");
  EXPECT_EQ(Buffer(Page{}), "");
  EXPECT_EQ(NvCache(Make({{215, 0x0000}, {216, 0x0001}})), "no NV Cache");
  EXPECT_EQ(NvCache(Make({{214, 0x10}, {215, 0x0000}, {216, 0x0001}})), "33.6 MB");

  // Rotation value 1 marks a non-rotating device, 0xFFFF gives n/a, and other values print as rpm.
  // FormFactor reads only the low four bits, so 0xFFF6 prints as 0x6, and codes above 5 print as
  // hex.
  const std::pair<std::uint16_t, const char*> rotation[] = {
      {0, "not reported"}, {1, "SSD (Solid State Device)"}, {0xFFFF, "n/a"}, {0x0401, "1025 rpm"}, {7200, "7200 rpm"}};
  for (const auto& [v, t] : rotation) EXPECT_EQ(RotationRate(Make({{217, v}})), t);

  const std::pair<std::uint16_t, const char*> form[] = {
      {0, "not reported"}, {1, "5.25 inch"}, {2, "3.5 inch"}, {3, "2.5 inch"},
      {4, "1.8 inch"},     {5, "less than 1.8 inch"},         {0xFFF6, "0x6"}, {0x000F, "0xF"}};
  for (const auto& [v, t] : form) EXPECT_EQ(FormFactor(Make({{168, v}})), t);
}

// Serial drives start at 11. A word 222 version in bits 0-7 then replaces that with 128 plus its
// highest bit, e.g. bit 5 gives 133. Word 76 speed bits override both: bit 1 gives 129, bit 2
// gives 257 and bit 3 gives 258. Parallel drives take 144 or 145 from word 222 bits 0-1, and
// otherwise keep the current bus.
TEST(InterfaceCode, SerialRulesOverrideInOrderParallelFromWord222) {
  const struct {
    Page page;
    int current, expected;
  } cases[] = {
      {Make({{76, 0x0100}}), 3, 11},
      {Make({{76, 0x0100}, {222, 0x1021}}), 3, 133},  // highest of bits 0..7 of word 222
      {Make({{76, 0x0002}, {222, 0x1021}}), 3, 129},
      {Make({{76, 0x0006}}), 3, 257},
      {Make({{76, 0x000E}, {222, 0x10FF}}), 3, 258},
      {Make({{76, 0xFFFF}, {222, 0x0003}}), 3, 145},  // FFFF is parallel; bit 1 wins
      {Make({{222, 0x0001}}), 3, 144},
      {Make({}), 7, 7},  // parallel without a transport word keeps the bus
  };
  for (const auto& c : cases) EXPECT_EQ(InterfaceCode(c.page, c.current), c.expected);
}

// Only the listed power codes have texts; any other value, such as 0x42, gives "unknown".
TEST(PowerMode, KnownCodesAndUnknown) {
  EXPECT_EQ(PowerModeText(0xFF), "Active (PM0) or Idle (PM1)");
  EXPECT_EQ(PowerModeText(0x41), "Active (PM0), spindle is up");
  EXPECT_EQ(PowerModeText(0x00), "Standby (PM2) / StandBy-Z Power Condition");
  EXPECT_EQ(PowerModeText(0x83), "Idle-C (PM1)");
  EXPECT_EQ(PowerModeText(0x42), "unknown");
}

TEST(DegeneratePages, AllZeroAndAllFfffGiveNeutralTexts) {
  const Page zero{};
  EXPECT_EQ(AtaStandard(zero), "not reported");
  EXPECT_EQ(RotationRate(zero), "not reported");
  EXPECT_EQ(FormFactor(zero), "not reported");
  EXPECT_EQ(Wwn(zero), "");
  EXPECT_EQ(Strings(zero).product, "");
  EXPECT_FALSE(FeatureTrim(zero));

  Page ffff;
  ffff.fill(0xFFFF);
  EXPECT_EQ(RotationRate(ffff), "n/a");
  EXPECT_EQ(FormFactor(ffff), "0xF");
  // Word 76 of 0xFFFF counts as parallel, so word 222 bit 1 gives 145 whatever bus is passed in.
  EXPECT_EQ(InterfaceCode(ffff, 11), 145);
  EXPECT_EQ(Strings(ffff).product.size(), 80u);  // 40 bytes FF, each one two-byte character
  EXPECT_EQ(SizeInSectors(ffff), 18446744073709551615.0);
  EXPECT_FALSE(TransferMode(ffff).empty());
}

}  // namespace
}  // namespace df::identify

#include "drives/AtaVersionTables.h"

namespace df::tables {
namespace {

// A row has an empty text exactly when its code is zero, and no minor code appears twice. Major
// row i must hold bit i+1, which ties the table order to bit numbers.
TEST(AtaVersionTables, EachMinorCodeOnceAndEveryRowFilledIn) {
  for (std::size_t i = 0; i < kAtaMinorVersions.size(); ++i) {
    EXPECT_EQ(kAtaMinorVersions[i].text.empty(), kAtaMinorVersions[i].code == 0) << i;
    for (std::size_t j = i + 1; j < kAtaMinorVersions.size(); ++j)
      EXPECT_NE(kAtaMinorVersions[i].code, kAtaMinorVersions[j].code) << i << " " << j;
  }
  for (std::size_t i = 0; i < kAtaMajorVersions.size(); ++i) EXPECT_EQ(kAtaMajorVersions[i].bit, static_cast<int>(i) + 1);
}

}  // namespace
}  // namespace df::tables
