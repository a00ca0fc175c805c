#include <gtest/gtest.h>

#include <array>

#include "drives/HiddenAreaText.h"

namespace df::hidden {
namespace {

using Page = std::array<std::uint16_t, 256>;

// IDENTIFY page of a 48-bit drive reporting `sectors`, with HPA and DCO support bits as given.
Page Identify(std::uint64_t sectors, bool hpa, bool dco) {
  Page p{};
  p[83] = static_cast<std::uint16_t>((1u << 10) | (dco ? 1u << 11 : 0));
  p[82] = static_cast<std::uint16_t>(hpa ? 1u << 10 : 0);
  for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(100 + i)] = static_cast<std::uint16_t>(sectors >> (16 * i));
  return p;
}

Page Dco(std::uint64_t maxLba) {
  Page p{};
  for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(3 + i)] = static_cast<std::uint16_t>(maxLba >> (16 * i));
  return p;
}

TEST(HpaText, FallbackActiveAndInactive) {
  const std::uint64_t reported = 976773168;
  const auto id = Identify(reported, true, true);
  EXPECT_EQ(HpaText(id, true, std::nullopt), "supported");
  EXPECT_EQ(HpaText(Identify(reported, false, false), true, std::nullopt), "not supported");
  EXPECT_EQ(HpaText(id, true, reported), "supported, no HPA Area, HPA not active");  // native max = reported - 1
  EXPECT_EQ(HpaText(id, true, reported + 2048), "supported, HPA Area: 2048 Sectors, 1.0 MB");
  EXPECT_EQ(HpaText(id, false, reported + 2048), "");
}

TEST(HpaText, NativeAddressBitsAreReadUnsigned) {
  // A 2 TB drive: its native maximum address does not fit a signed 32-bit number.
  const std::uint64_t reported = 3907029168;
  const auto address = static_cast<std::int32_t>(static_cast<std::uint32_t>(reported - 1));
  ASSERT_LT(address, 0);
  EXPECT_EQ(NativeCountFromAddress(address), reported);
  EXPECT_EQ(HpaText(Identify(reported, true, false), true, NativeCountFromAddress(address)),
            "supported, no HPA Area, HPA not active");
}

TEST(DcoText, FallbackOverlayAndComparedCount) {
  const std::uint64_t reported = 976773168;
  const auto id = Identify(reported, true, true);
  const Page restricted = Dco(reported + 1000 - 1);
  EXPECT_EQ(DcoText(id, true, std::nullopt, std::nullopt), "supported");
  EXPECT_EQ(DcoText(Identify(reported, true, false), true, std::nullopt, std::nullopt), "not supported");
  EXPECT_EQ(DcoText(id, true, restricted, std::nullopt), "supported, DCO Area: 1000 Sectors, 512.0 kB");
  // With the native count known, the overlay is compared with it (an HPA is not counted twice).
  EXPECT_EQ(DcoText(id, true, restricted, reported + 1000), "supported, no DCO Area, DCO not active");
  EXPECT_EQ(DcoText(id, true, restricted, reported + 400), "supported, DCO Area: 600 Sectors, 307.2 kB");
  const Page smaller = Dco(reported - 10);  // negative overlay counts as none
  EXPECT_EQ(DcoText(id, true, smaller, std::nullopt), "supported, no DCO Area, DCO not active");
  EXPECT_EQ(DcoText(id, false, restricted, std::nullopt), "");
}

TEST(HiddenAreaSupport, EitherFeatureBit) {
  EXPECT_TRUE(SupportsHiddenArea(Identify(1, true, false)));
  EXPECT_TRUE(SupportsHiddenArea(Identify(1, false, true)));
  EXPECT_FALSE(SupportsHiddenArea(Identify(1, false, false)));
}

}  // namespace
}  // namespace df::hidden
