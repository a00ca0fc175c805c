/*
 * Checks encoding and decoding of the raw data and threshold pages. Each of the 30 slots is 12
 * bytes starting at byte 2, and the capabilities block starts at byte 362. Built pages carry a
 * checksum byte that makes all bytes sum to 0 modulo 256. The parsers accept short or empty input
 * and leave slots empty wherever the data does not reach. A fixed-seed random test feeds garbage
 * pages through evaluation to confirm every text stays non-empty and status indices stay in 1 to
 * 4.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "smart/SmartPage.h"
#include "SmartTestUtil.h"

namespace df::smartpage {
namespace {

TEST(SmartPage, RoundTrip) {
  std::array<SmartAttributeEntry, kSmartSlots> attrs{};
  attrs[0] = test::Attr(5, 100, {1, 2, 3, 4, 5, 6}, 0x0133, 99, 0x7E);
  attrs[29] = test::Attr(194, 36, {36});
  std::array<std::uint8_t, kCapabilitiesSize> caps{};
  for (std::size_t i = 0; i < caps.size(); ++i) caps[i] = static_cast<std::uint8_t>(0xA0 + i);
  // Attr's flag value 0x0133 uses both flag bytes, and 0x7E fills the reserved byte, so the round
  // trip covers every field of a slot.
  const auto page = BuildDataPage(0x10, attrs, caps);
  unsigned sum = 0;
  for (auto b : page) sum += b;
  EXPECT_EQ(sum % 256, 0u);
  EXPECT_EQ(Revision(page), 0x10);
  const auto back = ParseAttributes(page);
  EXPECT_EQ(back[0].Id, 5);
  EXPECT_EQ(back[0].Flags, 0x0133);
  EXPECT_EQ(back[0].Value, 100);
  EXPECT_EQ(back[0].Worst, 99);
  EXPECT_EQ(back[0].Raw, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(back[0].Reserved, 0x7E);
  EXPECT_EQ(back[29].Id, 194);
  EXPECT_EQ(ParseCapabilities(page), caps);
  // Slot 1 sits at bytes 2..13: identifier at byte 2, value at byte 5.
  EXPECT_EQ(page[2], 5);
  EXPECT_EQ(page[5], 100);
  // Capabilities start at byte 362, which is 2 + 30 × 12, right after the last slot.
  EXPECT_EQ(page[362], 0xA0);

  std::array<SmartThresholdEntry, kSmartSlots> th{};
  th[3] = {197, 0x24};
  const auto tpage = BuildThresholdPage(0x10, th);
  EXPECT_EQ(ParseThresholds(tpage)[3].Threshold, 0x24);
  EXPECT_EQ(ParseThresholds(tpage)[3].Id, 197);
  // The threshold page uses the same 12-byte slot layout, so slot index 3 begins at byte 2 + 3 ×
  // 12 = 38.
  EXPECT_EQ(tpage[2 + 3 * 12], 197);
}

TEST(SmartPage, ShortAndEmptyPagesDecodeToEmptySlots) {
  const std::vector<std::uint8_t> empty;
  EXPECT_EQ(Revision(empty), 0);
  for (const auto& a : ParseAttributes(empty)) EXPECT_EQ(a.Id, 0);
  std::vector<std::uint8_t> shortPage(100, 0xFF);
  const auto attrs = ParseAttributes(shortPage);
  // A slot is decoded only when all 12 of its bytes lie inside the data. Slot 8 spans bytes 86 to
  // 97 of a 100-byte page, while slot 9 would need byte 109.
  EXPECT_EQ(attrs[7].Id, 0xFF);  // slot 8 ends at byte 97
  EXPECT_EQ(attrs[8].Id, 0);     // slot 9 would end past the data
  EXPECT_EQ(ParseCapabilities(shortPage), (std::array<std::uint8_t, kCapabilitiesSize>{}));
}

TEST(SmartPage, GarbageDecodesAndEvaluatesWithoutFault) {
  // The fixed seed makes the 50 random pages the same on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(1234);
  for (int round = 0; round < 50; ++round) {
    std::array<std::uint8_t, kPageSize> page{};
    for (auto& b : page) b = static_cast<std::uint8_t>(rng());
    test::SmartDrive d;
    d.SetMaker(static_cast<int>(rng() % 40));
    d.SetSSD(rng() & 1);
    d.MutableRecord().smart.SMART_Attributes = ParseAttributes(page);
    d.MutableRecord().smart.SMART_Thresholds = ParseThresholds(page);
    d.MutableRecord().smart.SMART_Capabilities = ParseCapabilities(page);
    d.SMART_NotRead = false;
    // MarkPageRead marks the parsed page as read so that evaluation and the texts work on it.
    d.MarkPageRead();
    d.EvaluateSMART();
    for (int i = 1; i <= kSmartSlots; ++i) {
      (void)d.SMART_DataRaw(i);
      EXPECT_FALSE(d.SMART_Name(i).empty());
      EXPECT_GE(d.SMART_StatusIndex(i), 1);
      EXPECT_LE(d.SMART_StatusIndex(i), 4);
    }
    EXPECT_FALSE(d.Healthy().empty());
    EXPECT_FALSE(d.RunTime().empty());
    EXPECT_FALSE(d.Temperature().empty());
    EXPECT_FALSE(d.SMART_SC_OfflineCollectionStatus().empty());
  }
}

}  // namespace
}  // namespace df::smartpage
