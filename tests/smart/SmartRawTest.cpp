/*
 * Checks the raw-value decoding rules and the number, temperature and run-time formatters. The
 * rule table is keyed by attribute identifier and maker code, and DataRawText picks a row using
 * the RawContext's maker, health and current temperature. The raw helpers (Raw48, RawLow, RawHigh
 * and RawAsNumber) read the six raw bytes little-endian. For maker code 16 they also fold in Value
 * and Worst.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "smart/SmartRaw.h"
#include "smart/SmartRawRules.h"
#include "SmartTestUtil.h"

namespace df::smartraw {
namespace {

using test::Attr;

TEST(SmartRawRules, NoRowIsHiddenByAnEarlierRow) {
  // For each identifier: specific rows never share a code, and no row follows a row for all codes.
  for (std::size_t i = 0; i < kRawRules.size(); ++i) {
    for (std::size_t j = i + 1; j < kRawRules.size(); ++j) {
      const auto& a = kRawRules[i];
      const auto& b = kRawRules[j];
      if (a.id != b.id) continue;
      EXPECT_NE(a.codes[0], kAnyCode) << "row " << j << " for id " << int(b.id) << " is never reached";
      for (int ca : a.codes)
        for (int cb : b.codes)
          if (ca >= 0) {
            EXPECT_NE(ca, cb) << "id " << int(a.id) << " code " << ca << " twice";
          }
    }
  }
  // Rows are ordered by identifier in non-decreasing order.
  for (std::size_t i = 1; i < kRawRules.size(); ++i) EXPECT_LE(kRawRules[i - 1].id, kRawRules[i].id);
}

struct RawCase {
  SmartAttributeEntry e;
  int code;
  const char* text;
};

TEST(SmartRaw, DataTextForEveryRow) {
  RawContext base;
  // Seagate attribute 7 prints 10·log10(seeks / max(errors, 1)): 1000 seeks with 10 errors gives
  // 10·log10(100) = 20.0, and with 0 errors gives 30.0. Zero seeks falls back to the hex text. For
  // code 16, attribute 12 is a signed 16-bit Worst:Value, so 0xFF:0xFE is −2. Size rows multiply a
  // count by a unit, for example 2 × 512 = 1024 bytes for "1.0 kB (1.0 kiB)".
  const RawCase cases[] = {
      {Attr(1, 100, {0x10, 0, 0, 0, 0x02, 0}), 9, "2 errors in 16 sectors"},
      {Attr(1, 100, {5}), 0, "5 errors"},
      {Attr(3, 100, {0xE8, 0x03, 0x55, 0x66}), 0, "1000 ms"},
      {Attr(4, 100, {0x2C, 0x01}), 0, "300"},
      {Attr(192, 100, {7}), 0, "7"},
      {Attr(193, 100, {0, 0, 1}), 0, "65536"},
      {Attr(196, 100, {3}), 0, "3"},
      {Attr(220, 100, {1}), 0, "1"},
      {Attr(5, 100, {8}), 0, "8 sectors"},
      {Attr(197, 100, {1, 1}), 0, "257 sectors"},
      {Attr(7, 100, {0xE8, 0x03, 0, 0, 10, 0}), 9, "10 errors in 1000 seeks, norm value: 20.0"},
      {Attr(7, 100, {0xE8, 0x03, 0, 0, 0, 0}), 9, "0 errors in 1000 seeks, norm value: 30.0"},
      {Attr(7, 100, {0, 0, 0, 0, 10, 0}), 9, "0x000A00000000:00"},  // no seeks: hex text
      {Attr(7, 100, {1, 0, 0, 0, 0, 0}), 9, "0 errors in 1 seeks, norm value: 0.0"},
      {Attr(7, 100, {5, 0, 0, 0, 5, 0}), 9, "5 errors in 5 seeks, norm value: 0.0"},
      {Attr(7, 100, {4}), 0, "4 errors"},
      {Attr(10, 100, {2}), 0, "2 retries"},
      {Attr(11, 100, {0}), 0, "0 retries"},
      {Attr(12, 0xFE, {}, 0, 0xFF), 16, "-2"},
      {Attr(12, 0x00, {}, 0, 0x01), 16, "256"},
      {Attr(12, 100, {0x10}), 0, "16"},
      {Attr(13, 100, {1}), 0, "1 errors"},
      {Attr(187, 100, {2}), 0, "2 errors"},
      {Attr(200, 100, {3}), 0, "3 errors"},
      {Attr(100, 100, {2}), 1, "1.0 kB (1.0 kiB)"},
      {Attr(225, 100, {2}), 14, "1.0 kB (1.0 kiB)"},
      {Attr(241, 100, {0, 0, 0, 0, 0xFF, 0xFF}), 29, ""},  // low is 0: no size
      {Attr(242, 100, {0x00, 0x00, 0x10}), 29, "536.9 MB (512.0 MiB)"},
      {Attr(241, 100, {1}), 18, "33.6 MB (32.0 MiB)"},
      {Attr(242, 100, {0x40, 0x42, 0x0F}), 19, "1.0 MB (976.6 kiB)"},
      {Attr(100, 100, {2}), 0, ""},
      {Attr(190, 100, {35, 20, 50}), 0, "35 °C"},
      {Attr(191, 100, {9}), 0, "9 shock events"},
      {Attr(254, 100, {0}), 0, "0 shock events"},
      {Attr(198, 2, {}, 0, 0), 16, "2 (1.0 kB)"},
      {Attr(199, 0, {1}, 0, 0), 16, "65536 (33.6 MB)"},
      {Attr(203, 1, {}, 0, 1), 16, "257 (131.6 kB)"},
      {Attr(198, 100, {6}), 0, "6 sectors"},
      {Attr(199, 100, {6}), 0, "6 errors"},
      {Attr(203, 100, {6}), 0, "6 errors"},
      {Attr(232, 100, {0, 0, 0x10}), 22, "536.9 MB (512.0 MiB)"},
      {Attr(2, 100, {9}), 0, ""},
      {Attr(0, 0, {}), 0, ""},
  };
  for (const auto& c : cases) {
    RawContext ctx = base;
    ctx.manufacturer = c.code;
    EXPECT_EQ(DataRawText(c.e, ctx), c.text) << "id " << int(c.e.Id) << " code " << c.code;
  }
}

TEST(SmartRaw, HealthRows) {
  // Each pair is a life attribute and the maker code it belongs to. The text is the context's
  // health figure with one decimal. Under code 0 the same attribute prints nothing.
  const std::pair<int, int> rows[] = {{170, 17}, {180, 14}, {209, 16}, {231, 19}, {232, 18},
                                      {232, 24}, {232, 29}, {233, 22}, {233, 30}};
  for (auto [id, code] : rows) {
    RawContext ctx;
    ctx.manufacturer = code;
    ctx.healthPercent = 87.5f;
    EXPECT_EQ(DataRawText(Attr(static_cast<std::uint8_t>(id), 90), ctx), "87.5 %") << id << "/" << code;
    ctx.manufacturer = 0;
    EXPECT_EQ(DataRawText(Attr(static_cast<std::uint8_t>(id), 90), ctx), "") << id << " without its code";
  }
}

TEST(SmartRaw, TemperatureRowShowsTheDrivesCurrentByteWithALeadingBlank) {
  RawContext ctx;
  ctx.temperatureCurrent = 38;
  // Attribute 194 prints the context's current temperature (38), not the raw byte (99), with a
  // leading blank.
  EXPECT_EQ(DataRawText(Attr(194, 100, {99}), ctx), " (38 °C)");
}

TEST(SmartRaw, RawAtItsMaximumPrintsWhole) {
  const auto e = Attr(5, 100, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Raw48(e), 0xFFFFFFFFFFFFull);
  EXPECT_EQ(DataRawText(e, {}), "281474976710655 sectors");
  EXPECT_EQ(DataHexText(e, false), "0xFFFFFFFFFFFF:00");
  EXPECT_EQ(RawLow(e), 0xFFFFFFFFu);
  EXPECT_EQ(RawHigh(e), 0xFFFFu);
  RawContext seagate;
  seagate.manufacturer = 9;
  // The all-ones raw splits into 65535 errors and 4294967295 seeks. 10·log10(4294967295 / 65535) =
  // 10·log10(65537) ≈ 48.2.
  EXPECT_EQ(DataRawText(Attr(7, 100, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), seagate),
            "65535 errors in 4294967295 seeks, norm value: 48.2");
  auto ssd = Attr(198, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0xFF);
  // For code 16 the number is Raw[5] to Raw[0], then Worst, then Value, read big-endian, so all
  // ones reach 2^64 − 1.
  EXPECT_DOUBLE_EQ(RawAsNumber(ssd, 16), 18446744073709551615.0);
}

TEST(SmartRaw, DataHex) {
  EXPECT_EQ(DataHexText(Attr(5, 100, {5}), false), "0x000000000005:00");
  // With the solid-state flag, Value 0x63 and Worst 0x64 are appended after the raw bytes, ahead
  // of the reserved byte.
  EXPECT_EQ(DataHexText(Attr(5, 0x63, {5}, 0, 0x64, 0xAB), true), "0x0000000000056463:AB");
}

TEST(SmartRaw, NumberText) {
  EXPECT_EQ(NumberText(105.8), "105.8");
  // 41 × 1.8 + 32 lands just off 105.8 in binary, so the text rounds to 15 significant digits and
  // switches to exponent form past that.
  EXPECT_EQ(NumberText(41 * 1.8 + 32), "105.8");
  EXPECT_EQ(NumberText(40), "40");
  EXPECT_EQ(NumberText(0.5), "0.5");
  EXPECT_EQ(NumberText(-2), "-2");
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(281474976710655.0), "281474976710655");
  EXPECT_EQ(NumberText(18446744073709551615.0), "1.84467440737096E+19");
}

TEST(SmartRaw, SingleText) {
  EXPECT_EQ(SingleText(0.1f), "0.1");
  EXPECT_EQ(SingleText(87.5f), "87.5");
  EXPECT_EQ(SingleText(-50.0f), "-50");
  EXPECT_EQ(SingleText(127.5f), "127.5");
  EXPECT_EQ(SingleText(0.0f), "0");
}

TEST(SmartRaw, HexToNumber) {
  EXPECT_EQ(HexToNumber("FF"), 255);
  EXPECT_EQ(HexToNumber("ff"), 255);
  EXPECT_EQ(HexToNumber("&H10"), 16);
  // Invalid characters, a minus sign or an empty string all give 0. A "&H" prefix is accepted and
  // case is ignored.
  EXPECT_EQ(HexToNumber("1G"), 0);
  EXPECT_EQ(HexToNumber(""), 0);
  EXPECT_EQ(HexToNumber("-1"), 0);
  EXPECT_EQ(HexToNumber("FFFFFFFFFFFF"), 281474976710655.0);
}

TEST(SmartRaw, ValueDelta) {
  // For a hard disk the delta is the second value minus the first. A zero second value means there
  // is no earlier reading and gives 0.
  EXPECT_EQ(ValueDelta(Attr(1, 98), Attr(1, 100), false), 2);
  EXPECT_EQ(ValueDelta(Attr(1, 100), Attr(1, 98), false), -2);
  EXPECT_EQ(ValueDelta(Attr(1, 98), Attr(1, 0), false), 0);
  // Solid-state drive: bytes 3..10 big-endian (Raw[5] .. Raw[0], Worst, Value).
  EXPECT_EQ(ValueDelta(Attr(1, 0, {2}), Attr(1, 0, {1}), true), 65536);
  EXPECT_EQ(ValueDelta(Attr(1, 5, {}), Attr(1, 3, {}), true), 2);
  EXPECT_EQ(ValueDelta(Attr(1, 5, {7}), Attr(1, 0, {}), true), 0);
}

TEST(SmartRaw, RoundHalfEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(2.4), 2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

struct TempCase {
  std::array<std::uint8_t, 6> raw;
  float factor;
  const char* full;
  const char* only;
  bool ok;
};

TEST(SmartTemperature, Texts) {
  // Raw byte 0 is the current temperature, and the min/max pair may come in either order. A 0
  // reads as not OK: "n/a" in the full text but "0 °C / 32 °F" in the short one. 255 gives an
  // empty short text.
  const TempCase cases[] = {
      {{0x28, 0x14, 0x32}, 1.0f, "40 °C (20 °C - 50 °C) / 104 °F (68 °F - 122 °F)", "40 °C / 104 °F", true},
      {{0x28, 0x32, 0x14}, 1.0f, "40 °C (20 °C - 50 °C) / 104 °F (68 °F - 122 °F)", "40 °C / 104 °F", true},
      {{0x2D}, 1.0f, "45 °C / 113 °F", "45 °C / 113 °F", true},
      {{41}, 1.0f, "41 °C / 105.8 °F", "41 °C / 105.8 °F", true},
      {{41}, 0.5f, "20.5 °C / 68.9 °F", "20.5 °C / 68.9 °F", true},
      {{30, 0, 45, 20, 0, 0}, 1.0f, "30 °C (20 °C - 45 °C) / 86 °F (68 °F - 113 °F)", "30 °C / 86 °F", true},
      {{30, 99, 45, 20, 15, 0}, 1.0f, "30 °C (15 °C - 45 °C) / 86 °F (59 °F - 113 °F)", "30 °C / 86 °F", true},
      {{0}, 1.0f, "n/a", "0 °C / 32 °F", false},
      {{255}, 1.0f, "n/a", "", false},
  };
  for (const auto& c : cases) {
    TemperatureBytes t;
    ReadTemperatureBytes(t, Attr(194, 100, c.raw));
    EXPECT_EQ(TemperatureText(t, c.factor), c.full) << int(c.raw[0]);
    EXPECT_EQ(TemperatureOnlyText(t, c.factor), c.only) << int(c.raw[0]);
    EXPECT_EQ(TemperatureOK(t), c.ok) << int(c.raw[0]);
  }
}

TEST(SmartTemperature, NoneAndDelta) {
  TemperatureBytes t;
  EXPECT_EQ(TemperatureText(t, 1), "n/a");
  EXPECT_EQ(TemperatureOnlyText(t, 1), "");
  EXPECT_FALSE(TemperatureOK(t));
  EXPECT_EQ(TemperatureDelta(t, 1), 0);
  // An empty reading gives 127.5, which is 255 × 0.5.
  EXPECT_EQ(TemperatureOnly3(t, 0.5f), 127.5f);
  ReadTemperatureBytes(t, Attr(194, 100, {40}));
  EXPECT_EQ(TemperatureDelta(t, 1), 0);  // no previous reading yet
  // Each read moves the current byte to previous, so the delta is 43 − 40 = 3 and scales with the
  // factor.
  ReadTemperatureBytes(t, Attr(194, 100, {43}));
  EXPECT_EQ(t.previous, 40);
  EXPECT_EQ(TemperatureDelta(t, 1), 3);
  EXPECT_EQ(TemperatureDelta(t, 0.5f), 1.5f);
  EXPECT_EQ(TemperatureOnly3(t, 1), 43);
}

struct RunCase {
  double a;
  int unit;
  const char* text;
};

TEST(SmartRunTime, Units) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RunCase cases[] = {
      {25, 3, "1 days, 1 hours"},
      {24, 3, "24 hours"},
      {2.5, 3, "2.5 hours"},
      {48.5, 3, "2 days, 0 hours"},
      {10000, 3, "416 days, 16 hours"},
      {3725, 0, "1 hours, 2 minutes, 5 seconds"},
      {90000, 0, "1 days, 1 hours, 0 minutes, 0 seconds"},
      {45, 1, "1 hours, 30 minutes"},
      {0.25, 1, "0 hours, 0 minutes"},
      {1500, 2, "1 days, 1 hours, 0 minutes"},
      {59.5, 2, "1 hours, 0 minutes"},
      {100, 7, "???"},
      {100, -1, "???"},
      {nan, 3, "??"},
      {-5, 3, "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunTimeText(c.a, c.unit), c.text) << c.a << " unit " << c.unit;
}

}  // namespace
}  // namespace df::smartraw
