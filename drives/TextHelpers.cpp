/*
 * Provides text helpers shared by the drive views: size and number formatting, binary rendering of
 * words, byte-swapped and zero-terminated string extraction, signed shifts, ASCII case handling,
 * and UTF-8 building and masking. FormatSize builds its output from EnglishNumber, which in turn
 * uses OneDecimal for rounding.
 */
#include "drives/TextHelpers.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

namespace df {

namespace {

// A non-negative value with exactly one decimal, the way the platform's number formatting does it:
// the value is taken as its 15 significant decimal digits and rounded there, halves away from zero
// (1.25 -> 1.3, and 1.15, held as 1.1499999999999999, -> 1.2).
std::string OneDecimal(double v) {
  // Fourteen digits after the point give 15 significant digits. For example, 1234.56 becomes
  // "1.23456000000000e+03".
  const std::string e = fmt::format("{:.14e}", v);  // d.dddddddddddddde±XX
  const auto ePos = e.find('e');
  const std::string digits = e.substr(0, 1) + e.substr(2, ePos - 2);  // 15 significant digits
  const int exponent = std::stoi(e.substr(ePos + 1));
  // Digits from the first significant one down to the tenths.
  const int keep = exponent + 2;
  // Exponent -2 gives keep 0, which still works: 0.05 becomes tenths 0, rounds up on '5', and
  // gives "0.1". Only smaller exponents fall back to fmt.
  if (keep < 0 || keep > 18) return fmt::format("{:.1f}", v);  // below 0.005 or beyond 64 bits
  std::uint64_t tenths = 0;
  for (int i = 0; i < keep; ++i)
    tenths = tenths * 10 + static_cast<std::uint64_t>(i < 15 ? digits[static_cast<std::size_t>(i)] - '0' : 0);
  if (keep < 15 && digits[static_cast<std::size_t>(keep)] >= '5') ++tenths;
  return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

// One decimal, "," between groups of three digits, "." before the decimal.
std::string EnglishNumber(double v) {
  // OneDecimal always returns a '.', so dot is always found.
  std::string s = OneDecimal(v);
  auto dot = s.find('.');
  std::string whole = s.substr(0, dot);
  std::string frac = s.substr(dot);
  std::string grouped;
  int n = static_cast<int>(whole.size());
  for (int i = 0; i < n; ++i) {
    grouped += whole[static_cast<std::size_t>(i)];
    int left = n - 1 - i;
    // A comma goes before each remaining group of three digits. For example, "1234567" becomes
    // "1,234,567".
    if (left > 0 && left % 3 == 0) grouped += ',';
  }
  return grouped + frac;
}

}  // namespace

// Returns an empty string for NaN, zero or negative values, and "n/a" for infinity. The decimal
// unit is picked by powers of 1000 and the binary unit by powers of 1024. For example,
// 500107862016 bytes gives "500.1 GB (465.8 GiB)".
std::string FormatSize(double Bytes, bool DecimalOnly) {
  if (std::isnan(Bytes) || Bytes <= 0) return {};
  if (std::isinf(Bytes)) return "n/a";
  std::string out;
  if (Bytes < 1e6)
    out = EnglishNumber(Bytes / 1e3) + " kB";
  else if (Bytes < 1e9)
    out = EnglishNumber(Bytes / 1e6) + " MB";
  else if (Bytes < 1e12)
    out = EnglishNumber(Bytes / 1e9) + " GB";
  else if (Bytes < 1e15)
    out = EnglishNumber(Bytes / 1e12) + " TB";
  else
    out = EnglishNumber(Bytes / 1e15) + " PB";
  if (DecimalOnly) return out;
  constexpr double k = 1024.0;
  std::string bin;
  if (Bytes < k * k)
    bin = EnglishNumber(Bytes / k) + " kiB";
  else if (Bytes < k * k * k)
    bin = EnglishNumber(Bytes / (k * k)) + " MiB";
  else if (Bytes < k * k * k * k)
    bin = EnglishNumber(Bytes / (k * k * k)) + " GiB";
  else if (Bytes < k * k * k * k * k)
    bin = EnglishNumber(Bytes / (k * k * k * k)) + " TiB";
  else
    bin = EnglishNumber(Bytes / (k * k * k * k * k)) + " PiB";
  return out + " (" + bin + ")";
}

// The most significant bit comes first, so the string reads like the number written in base 2.
std::string WordToBinary(std::uint16_t Word) {
  std::string s(16, '0');
  for (int bit = 0; bit < 16; ++bit)
    if (Word & (1u << bit)) s[static_cast<std::size_t>(15 - bit)] = '1';
  return s;
}

// Swaps each pair of bytes: "BA" becomes "AB". When Count is odd, the last byte has no partner and
// is kept as is. Bytes at 0x80 and above are encoded as two-byte UTF-8 sequences.
std::string SwapBytesToString(std::span<const std::uint8_t> Bytes, std::size_t Count) {
  if (Count > Bytes.size()) Count = Bytes.size();
  std::string out;
  out.reserve(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    std::size_t src = (i % 2 == 0) ? i + 1 : i - 1;
    std::uint8_t c = src < Count ? Bytes[src] : Bytes[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string StringFromPointer(std::span<const std::uint8_t> Buffer, std::size_t Offset) {
  // An offset of 0 means there is no string, and so does an offset past the end of the buffer.
  if (Offset == 0 || Offset >= Buffer.size()) return {};
  std::string s;
  for (std::size_t i = Offset; i < Buffer.size() && Buffer[i] != 0; ++i) s += static_cast<char>(Buffer[i]);
  return TrimSpaces(s);
}

// Divides instead of shifting, so results round toward zero. For example, -5 shifted by 1 gives
// -2, and any N outside 0..31 gives 0.
std::int32_t ShiftRight(std::int32_t Value, std::int32_t N) {
  if (N < 0 || N > 31) return 0;
  if (N == 31) return static_cast<std::int32_t>(static_cast<std::int64_t>(Value) / INT64_C(-2147483648));
  return static_cast<std::int32_t>(static_cast<std::int64_t>(Value) / (INT64_C(1) << N));
}

std::int32_t ShiftLeft(std::int32_t Value, std::int32_t N) {
  if (N == 0) return Value;
  if (N < 0 || N > 31) return 0;
  // The shift is done on an unsigned value, so bits shifted out are dropped without signed
  // overflow. For example, 0x40000000 shifted by 1 gives 0x80000000, which is negative as int32.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Value) << N);
}

// Only the space character is trimmed; tabs and other whitespace stay.
std::string TrimSpaces(std::string_view s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Case folding is ASCII only. An empty needle always matches, because find returns 0 for an empty
// string.
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  return LowerAscii(hay).find(LowerAscii(needle)) != std::string::npos;
}

// Splits the serial into UTF-8 characters by their lead byte. Serials with 3 or more characters
// keep their first two and replace the rest with kBullet, so "ABCDE" gives "AB" plus three
// kBullets. Shorter serials are fully replaced.
std::string MaskSerialText(const std::string& serial) {
  static constexpr const char* kBullet = "\xE2\x80\xA2";
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < serial.size();) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(serial[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    chars.push_back(serial.substr(i, len));
    i += len;
  }
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) out += (chars.size() >= 3 && i < 2) ? chars[i] : kBullet;
  return out;
}

// Picks the 1-, 2-, 3- or 4-byte UTF-8 form from the code point range. Each continuation byte
// carries 6 bits under the 0x80 prefix.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace df
