#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "drives/TextHelpers.h"

namespace df {
namespace {

struct SizeCase {
  double bytes;
  bool decimalOnly;
  const char* expected;
};

TEST(FormatSize, DecimalAndBinaryFormsWithEnglishSeparators) {
  const SizeCase cases[] = {
      {500107862016.0, false, "500.1 GB (465.8 GiB)"},
      {512.0, false, "0.5 kB (0.5 kiB)"},
      {8388608.0, true, "8.4 MB"},
      {999999.0, true, "1,000.0 kB"},  // stays in kB, rounded up to the next thousand
      {1e15, true, "1.0 PB"},
      {1e18, true, "1,000.0 PB"},     // nothing above PB: grouping kicks in
      {1048576.0, false, "1.0 MB (1.0 MiB)"},
      {1048575.0, false, "1.0 MB (1,024.0 kiB)"},  // binary form below 2^20 stays in kiB
      {1125899906842624.0, false, "1.1 PB (1.0 PiB)"},
      // One decimal, halves away from zero on the value's 15 significant digits.
      {1.25e12, true, "1.3 TB"},                  // 1.25 exactly: up, not to the even 1.2
      {1310720.0, false, "1.3 MB (1.3 MiB)"},     // 1.25 MiB exactly
      {1835008.0, false, "1.8 MB (1.8 MiB)"},     // 1.75 MiB
      {1.15e12, true, "1.2 TB"},                  // 1.15 is held as 1.1499999…; its digits decide
      {2.05e12, true, "2.1 TB"},
      {1.149e12, true, "1.1 TB"},
      {50.0, true, "0.1 kB"},                     // 0.05
      {49.0, true, "0.0 kB"},
      {4.0, false, "0.0 kB (0.0 kiB)"},
      {0.0, false, ""},
      {-5.0, true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes, c.decimalOnly), c.expected) << c.bytes;
}

TEST(FormatSize, NotANumberAndInfinityAreNeutral) {
  EXPECT_EQ(FormatSize(std::numeric_limits<double>::quiet_NaN(), false), "");
  EXPECT_EQ(FormatSize(std::numeric_limits<double>::infinity(), false), "n/a");
}

TEST(WordToBinary, AllSixteenBitsMostSignificantFirst) {
  EXPECT_EQ(WordToBinary(0x0000), "0000000000000000");
  EXPECT_EQ(WordToBinary(0xFFFF), "1111111111111111");
  EXPECT_EQ(WordToBinary(0x8001), "1000000000000001");
  EXPECT_EQ(WordToBinary(0x00A5), "0000000010100101");  // bits 0-7 are shown too
  for (int bit = 0; bit < 16; ++bit) {
    const auto s = WordToBinary(static_cast<std::uint16_t>(1u << bit));
    EXPECT_EQ(s.find('1'), static_cast<std::size_t>(15 - bit));
    EXPECT_EQ(s.rfind('1'), static_cast<std::size_t>(15 - bit));
  }
}

struct ShiftCase {
  std::int32_t value, n, right, left;
};

TEST(Shifts, TruncateTowardZeroAndKeepLow32Bits) {
  const ShiftCase cases[] = {
      {256, 4, 16, 4096},
      {-7, 1, -3, -14},  // division, not an arithmetic shift (-7 >> 1 would be -4)
      {1, 31, 0, INT32_MIN},
      {INT32_MIN, 31, 1, 0},  // 2^31 taken as -2^31
      {5, 31, 0, INT32_MIN},
      {0x40000000, 1, 0x20000000, INT32_MIN},
      {123, 0, 123, 123},
      {123, 32, 0, 0},
      {123, -1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShiftRight(c.value, c.n), c.right) << c.value << " >> " << c.n;
    EXPECT_EQ(ShiftLeft(c.value, c.n), c.left) << c.value << " << " << c.n;
  }
}

TEST(SwapBytesToString, SwapsPairsKeepsNulAndMapsHighBytesToOneCharacter) {
  const std::vector<std::uint8_t> b{'B', 'A', 'D', 'C', 0, 'E', 0xE9, 'F'};
  EXPECT_EQ(SwapBytesToString(b, 4), "ABCD");
  const auto s = SwapBytesToString(b, 8);
  EXPECT_EQ(s, std::string("ABCDE\0F\xC3\xA9", 9));  // NUL kept, 0xE9 as one Latin-1 character
  EXPECT_EQ(SwapBytesToString(b, 100).size(), s.size());  // count beyond the buffer is cut
  EXPECT_EQ(SwapBytesToString(b, 3), "ABD");
}

TEST(StringFromPointer, NulTerminatedTrimmedAndBounded) {
  const std::vector<std::uint8_t> buf{'x', ' ', 'A', 'B', ' ', 0, 'Z', 'Y'};
  EXPECT_EQ(StringFromPointer(buf, 1), "AB");
  EXPECT_EQ(StringFromPointer(buf, 0), "");   // offset 0 means "no string"
  EXPECT_EQ(StringFromPointer(buf, 6), "ZY");  // unterminated: stops at the buffer's end
  EXPECT_EQ(StringFromPointer(buf, 8), "");
  EXPECT_EQ(StringFromPointer(buf, 1000), "");
}

}  // namespace
}  // namespace df
