// Text conversions of stored setting values: numbers, flags, sizes, and the texts written back.
#pragma once
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace df {

// A decimal number with optional sign, fraction and exponent ("1e+05", as earlier versions wrote
// large sizes), blanks around it allowed; nullopt for any other text (also the empty text, a lone
// sign or point, and an exponent without digits).
inline std::optional<double> NumberFromText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0.0, scale = 1.0;
  bool anyDigit = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if ((c == 'e' || c == 'E') && anyDigit) {
      std::size_t j = i + 1;
      bool expNegative = false;
      if (j < text.size() && (text[j] == '-' || text[j] == '+')) expNegative = text[j++] == '-';
      if (j == text.size()) return std::nullopt;
      int exponent = 0;
      for (; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
        if (exponent < 10000) exponent = exponent * 10 + (text[j] - '0');
      }
      value *= std::pow(10.0, expNegative ? -exponent : exponent);
      break;
    }
    if (c < '0' || c > '9') return std::nullopt;
    anyDigit = true;
    if (point) {
      scale /= 10.0;
      value += (c - '0') * scale;
    } else {
      value = value * 10.0 + (c - '0');
    }
  }
  if (!anyDigit || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A stored flag: "0" and "False" are off, "True" and any other number on; any other text
// leaves the default.
inline bool FlagFromText(const std::string& text, bool def) {
  if (EqualsIgnoringCase(text, "True")) return true;
  if (EqualsIgnoringCase(text, "False")) return false;
  const auto n = NumberFromText(text);
  return n ? *n != 0.0 : def;
}

// A whole number (rounded half to even); nullopt when the text does not convert or is outside the range.
inline std::optional<long> WholeNumberFromText(std::string_view text, long minimum, long maximum) {
  const auto n = NumberFromText(text);
  if (!n) return std::nullopt;
  const double r = std::nearbyint(*n);
  if (r < static_cast<double>(minimum) || r > static_cast<double>(maximum)) return std::nullopt;
  // LONG_MAX itself rounds up to 2^63 as a double; that and beyond do not fit a long.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) return std::nullopt;
  return static_cast<long>(r);
}

// Texts written back. A menu switch writes "1" for on and "0" for off; the font style keys "True"/"False".
inline std::string FlagText(bool on) { return on ? "1" : "0"; }
inline std::string FontStyleText(bool on) { return on ? "True" : "False"; }
inline std::string NumberText(long value) { return std::to_string(value); }
// A size in twips as the shortest plain decimal text of the single-precision value (never the
// exponent form "1e+05", which the reader would not take back).
inline std::string SizeText(float twips) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, twips, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (s == "-0") s = "0";
  return s;
}
// A font size as a fixed-point number with up to four decimals ("12", "10.5").
inline std::string FontsizeText(double points) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, points, std::chars_format::fixed, 4);
  std::string s(buf, r.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace df
