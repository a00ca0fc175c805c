/*
 * Produces the texts and figures behind the attribute columns. Raw bytes are combined into
 * numbers. DataRawText picks the kRawRules row for the identifier and manufacturer code, and
 * FormatRow renders it. When no figure can be formed, the hex text is used instead. NumberText and
 * SingleText give the number formatting the texts share. ReadTemperatureBytes updates a
 * TemperatureBytes once per read, and RunTimeText turns a power-on count into days, hours and
 * minutes.
 */
#include "smart/SmartRaw.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "drives/TextHelpers.h"
#include "smart/SmartRawRules.h"

namespace df::smartraw {

namespace {

// Celsius figure of a temperature byte, in single precision as the drive object keeps it.
float Celsius(std::uint8_t b, float factor) { return static_cast<float>(b) * factor; }
// Computed in double from the float Celsius value: 40 °C gives 40 * 1.8 + 32 = 104.
double Fahrenheit(float celsius) { return static_cast<double>(celsius) * 1.8 + 32.0; }

// Celsius prints at float precision through SingleText, Fahrenheit through the double conversion.
// Byte 40 with factor 1 gives "40" and "104".
std::string C(std::uint8_t b, float factor) { return SingleText(Celsius(b, factor)); }
std::string F(std::uint8_t b, float factor) { return NumberText(Fahrenheit(Celsius(b, factor))); }

std::string OneDecimal(double v) { return fmt::format("{:.1f}", v); }

std::optional<std::string> FormatRow(RawFormat f, const SmartAttributeEntry& e, const RawContext& ctx) {
  // n is the whole 48-bit raw, low is raw bytes 0..3 and hi is bytes 4..5. The Seagate formats
  // read hi as errors and low as the count.
  const double n = static_cast<double>(Raw48(e));
  const double low = RawLow(e);
  const double hi = RawHigh(e);
  switch (f) {
    case RawFormat::SeagateErrorsInSectors:
      return NumberText(hi) + " errors in " + NumberText(low) + " sectors";
    case RawFormat::Errors:
      return NumberText(n) + " errors";
    case RawFormat::SpinUpMs:
      // Uses only the two lowest raw bytes: Raw {0xB8, 0x0B, ...} gives 3000 ms.
      return NumberText(e.Raw[1] * 256.0 + e.Raw[0]) + " ms";
    case RawFormat::Plain:
      return NumberText(n);
    case RawFormat::Sectors:
      return NumberText(n) + " sectors";
    case RawFormat::SeagateSeeks: {
      if (low == 0) return std::nullopt;  // no seeks counted: the norm value has no meaning
      // A zero error count is taken as 1. hi 0 and low 1000 give -10 * log10(1/1000) = 30, printed
      // "0 errors in 1000 seeks, norm value: 30.0".
      const double errors = hi == 0 ? 1.0 : hi;
      // + 0.0 turns the negative zero of "as many errors as seeks" into 0, so it never prints "-0.0".
      const double norm = -10.0 * std::log10(errors / low) + 0.0;
      if (!std::isfinite(norm)) return std::nullopt;
      return NumberText(hi) + " errors in " + NumberText(low) + " seeks, norm value: " + OneDecimal(norm);
    }
    case RawFormat::Retries:
      return NumberText(n) + " retries";
    case RawFormat::SignedWorstValue:
      // Worst is the high byte and the result is read as signed 16-bit. Worst 0xFF with Value 0xFE
      // gives 0xFFFE, printed -2.
      return NumberText(static_cast<std::int16_t>(static_cast<std::uint16_t>(e.Worst * 256 + e.Value)));
    case RawFormat::SizeLow512:
      return FormatSize(low * 512.0, false);
    case RawFormat::SizeR64k512:
      // r counts units of 65536 sectors of 512 bytes, so r = 1 gives 33554432 bytes.
      return FormatSize(RawAsNumber(e, ctx.manufacturer) * 65536.0 * 512.0, false);
    case RawFormat::SizeR:
      return FormatSize(RawAsNumber(e, ctx.manufacturer), false);
    case RawFormat::Health:
      return SingleText(ctx.healthPercent) + " %";
    case RawFormat::RawCelsius:
      return NumberText(e.Raw[0]) + " °C";
    case RawFormat::ShockEvents:
      return NumberText(n) + " shock events";
    case RawFormat::CurrentTemperature:
      // Ignores the slot and prints the drive's current temperature byte from the context, with a
      // leading space and brackets: " (40 °C)".
      return " (" + NumberText(ctx.temperatureCurrent) + " °C)";
    case RawFormat::SectorsWithSize: {
      const double r = RawAsNumber(e, ctx.manufacturer);
      return NumberText(r) + " (" + FormatSize(r * 512.0, true) + ")";
    }
  }
  // Reached only for a value outside the enumerators, since each enumerator returns inside the
  // switch.
  return std::nullopt;
}

}  // namespace

std::string NumberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  const double a = std::fabs(v);
  // Outside 1e-5..1e15 the figure goes to E notation. The mantissa loses its trailing zeros and
  // the exponent its leading zeros, but the exponent keeps its sign: 1e-6 gives "1E-6".
  if (a >= 1e15 || a < 1e-5) {
    // Scientific form with up to 15 significant digits: 1.84467440737096E+19
    std::string s = fmt::format("{:.14E}", v);
    auto epos = s.find('E');
    std::string mant = s.substr(0, epos), exp = s.substr(epos + 1);
    if (mant.find('.') != std::string::npos) {
      while (!mant.empty() && mant.back() == '0') mant.pop_back();
      if (!mant.empty() && mant.back() == '.') mant.pop_back();
    }
    const char sign = exp[0];
    std::size_t k = 1;
    while (k + 1 < exp.size() && exp[k] == '0') ++k;
    return mant + "E" + sign + exp.substr(k);
  }
  // With 15 significant digits, %g switches to exponent form below 1e-4. That band is redone with
  // 15 fixed decimals and trimmed, so 5e-5 gives "0.00005".
  std::string s = fmt::format("{:.15g}", v);
  if (s.find('e') != std::string::npos) s = fmt::format("{:.{}f}", v, 15);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string SingleText(float v) {
  if (!std::isfinite(v) || v == 0) return NumberText(v);
  const float a = std::fabs(v);
  // Large or tiny floats are first cut to 7 significant digits and then printed by NumberText.
  // 12345678.0f becomes "1.234568e+07", which prints as "12345680".
  if (a >= 1e7f || a < 1e-5f) return NumberText(std::stod(fmt::format("{:.7g}", v)));
  std::string s = fmt::format("{:.7g}", v);
  // %g uses exponent form below 1e-4, so that band is printed from the float's double value
  // instead.
  if (s.find('e') != std::string::npos) return NumberText(static_cast<double>(v));
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

double RoundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  const double r = std::round(v);  // halves away from zero
  // Only an exact .5 fraction takes this path, where halving, rounding and doubling land on the
  // even neighbour. 2.5 gives 2 * round(1.25) = 2, and -2.5 gives -2.
  if (std::fabs(v - std::trunc(v)) == 0.5) return 2.0 * std::round(v / 2.0);
  return r;
}

double HexToNumber(std::string_view text) {
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) text.remove_prefix(2);
  if (text.empty()) return 0;
  double v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return 0;
    // Accumulated in a double, so texts longer than 16 digits do not wrap, but figures past 2^53
    // lose their lowest digits.
    v = v * 16.0 + d;
  }
  return v;
}

std::uint64_t Raw48(const SmartAttributeEntry& e) {
  std::uint64_t v = 0;
  // Raw[0] is the least significant byte: Raw {0x10, 0x27, 0, 0, 0, 0} gives 0x2710 = 10000.
  for (int i = 5; i >= 0; --i) v = (v << 8) | e.Raw[static_cast<std::size_t>(i)];
  return v;
}

std::uint32_t RawLow(const SmartAttributeEntry& e) {
  return static_cast<std::uint32_t>(e.Raw[0]) | (static_cast<std::uint32_t>(e.Raw[1]) << 8) |
         (static_cast<std::uint32_t>(e.Raw[2]) << 16) | (static_cast<std::uint32_t>(e.Raw[3]) << 24);
}

std::uint32_t RawHigh(const SmartAttributeEntry& e) { return e.Raw[5] * 256u + e.Raw[4]; }

double RawAsNumber(const SmartAttributeEntry& e, int manufacturer) {
  std::string hex;
  for (int i = 5; i >= 0; --i) hex += fmt::format("{:02X}", e.Raw[static_cast<std::size_t>(i)]);
  // For code 16 the number becomes eight bytes: Raw[5]..Raw[0], then Worst, then Value.
  if (manufacturer == 16) hex += fmt::format("{:02X}{:02X}", e.Worst, e.Value);
  return HexToNumber(hex);
}

std::string DataHexText(const SmartAttributeEntry& e, bool isSSD) {
  std::string s = "0x";
  for (int i = 5; i >= 0; --i) s += fmt::format("{:02X}", e.Raw[static_cast<std::size_t>(i)]);
  if (isSSD) s += fmt::format("{:02X}{:02X}", e.Worst, e.Value);
  // A hard disk with Raw[0] = 1 and reserved 0 gives "0x000000000001:00". A solid-state drive adds
  // four more digits before the colon.
  return s + fmt::format(":{:02X}", e.Reserved);
}

std::string DataRawText(const SmartAttributeEntry& e, const RawContext& ctx) {
  const RawRule* rule = FindRawRule(e.Id, ctx.manufacturer);
  if (!rule) return {};
  auto text = FormatRow(rule->format, e, ctx);
  return text ? *text : DataHexText(e, ctx.isSSD);
}

double ValueDelta(const SmartAttributeEntry& current, const SmartAttributeEntry& previous, bool isSSD) {
  if (!isSSD) {
    // Hard disk: the result is positive when Value fell, so previous 100 and current 98 give 2.
    if (previous.Value == 0) return 0;
    return static_cast<double>(previous.Value) - static_cast<double>(current.Value);
  }
  // The same eight bytes RawAsNumber forms for code 16, read as one big-endian number.
  auto bytes310 = [](const SmartAttributeEntry& e) {
    std::string hex;
    for (int i = 5; i >= 0; --i) hex += fmt::format("{:02X}", e.Raw[static_cast<std::size_t>(i)]);
    hex += fmt::format("{:02X}{:02X}", e.Worst, e.Value);
    return HexToNumber(hex);
  };
  const double prev = bytes310(previous);
  if (prev == 0) return 0;
  return bytes310(current) - prev;
}

void ReadTemperatureBytes(TemperatureBytes& t, const SmartAttributeEntry& e) {
  // Each call moves the stored current into previous. It must run once per read for
  // TemperatureDelta to give the change since the last read.
  t.previous = t.current;
  t.current = e.Raw[0];
  // When Raw[3] or Raw[4] is set, the lowest temperature is Raw[4] if non-zero, else Raw[3].
  // Otherwise it is Raw[1]. The highest is Raw[2] in both cases. Raw {40, 20, 50, 0, 0, 0} gives
  // current 40, min 20, max 50.
  if (e.Raw[4] != 0 || e.Raw[3] != 0) {
    t.max = e.Raw[2];
    t.min = e.Raw[4] != 0 ? e.Raw[4] : e.Raw[3];
  } else {
    t.max = e.Raw[2];
    t.min = e.Raw[1];
  }
  if (t.max < t.min) std::swap(t.max, t.min);
}

std::string TemperatureText(const TemperatureBytes& t, float factor) {
  // Here both 0 and 255 mean no reading, while TemperatureOnlyText rejects only 255.
  if (t.current == 255 || t.current == 0) return "n/a";
  if (!std::isfinite(factor)) return "n/a";
  if (t.min != 0 || t.max != 0)
    return C(t.current, factor) + " °C (" + C(t.min, factor) + " °C - " + C(t.max, factor) + " °C) / " +
           F(t.current, factor) + " °F (" + F(t.min, factor) + " °F - " + F(t.max, factor) + " °F)";
  return C(t.current, factor) + " °C / " + F(t.current, factor) + " °F";
}

std::string TemperatureOnlyText(const TemperatureBytes& t, float factor) {
  if (t.current == 255 || !std::isfinite(factor)) return {};
  return C(t.current, factor) + " °C / " + F(t.current, factor) + " °F";
}

// No check: a missing reading (255) comes back as 255 times the factor.
float TemperatureOnly3(const TemperatureBytes& t, float factor) { return Celsius(t.current, factor); }

float TemperatureDelta(const TemperatureBytes& t, float factor) {
  // Until a second read has moved a real byte into previous, previous is still 255, so the delta
  // is 0.
  if (t.previous == 255 || t.current == 255) return 0;
  return Celsius(t.current, factor) - Celsius(t.previous, factor);
}

bool TemperatureOK(const TemperatureBytes& t) { return t.current != 0 && t.current != 255; }

std::string RunTimeText(double a, int unit) {
  if (!std::isfinite(a) || a < 0 || a > 9.0e15) return "??";
  auto N = [](long long v) { return std::to_string(v); };
  switch (unit) {
    case kUnitSeconds: {
      // Rounded half-even first. 90061 s gives 1501 min, 25 h and 1 day, printed "1 days, 1 hours,
      // 1 minutes, 1 seconds". Days are left out when zero.
      const auto s = static_cast<long long>(RoundHalfEven(a));
      const long long m = s / 60, hh = m / 60, days = hh / 24;
      std::string out = days > 0 ? N(days) + " days, " : "";
      return out + N(hh % 24) + " hours, " + N(m % 60) + " minutes, " + N(s % 60) + " seconds";
    }
    case kUnitTwoMinutes:
    case kUnitMinutes: {
      // Two-minute units are doubled before rounding, so 45.25 becomes 90.5, rounds to 90 and
      // prints "1 hours, 30 minutes".
      const auto m = static_cast<long long>(RoundHalfEven(unit == kUnitTwoMinutes ? 2 * a : a));
      const long long hh = m / 60, days = hh / 24;
      std::string out = days > 0 ? N(days) + " days, " : "";
      return out + N(hh % 24) + " hours, " + N(m % 60) + " minutes";
    }
    case kUnitHours:
      // Days come from flooring a / 24 and hours from the rounded total. 49.5 gives 2 days and 50
      // % 24 = 2 hours. A figure of 24 or less prints as it is, such as "12.5 hours".
      if (a > 24)
        return N(static_cast<long long>(std::floor(a / 24))) + " days, " +
               N(static_cast<long long>(RoundHalfEven(a)) % 24) + " hours";
      return NumberText(a) + " hours";
    default:
      return "???";
  }
}

}  // namespace df::smartraw
