// Raw values, temperature and power-on time: the "Data" column texts, deltas, the temperature bytes
// and their texts, and the power-on time text. Pure functions over attribute slots.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "smart/SmartRecord.h"

namespace df::smartraw {

// A number by the ordinary number-to-text conversion: no fixed decimals, at most 15 significant
// digits, no trailing zeros ("105.8", "40", "0.5"); very large or small figures use "E" notation.
std::string NumberText(double v);

// A single-precision figure (temperatures, percentages) by the same conversion with at most 7
// significant digits, so 0.1f prints as "0.1".
std::string SingleText(float v);

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double v);

// Hexadecimal digits of any length (an optional leading "&H" skipped) as a number; any other
// character, or an empty text, gives 0.
double HexToNumber(std::string_view text);

// The 48-bit raw number (Raw[5] most significant).
std::uint64_t Raw48(const SmartAttributeEntry& e);
// Raw[0..3] as a 32-bit number, and Raw[5]*256 + Raw[4].
std::uint32_t RawLow(const SmartAttributeEntry& e);
std::uint32_t RawHigh(const SmartAttributeEntry& e);
// The raw bytes as one number; for manufacturer code 16 Worst and Value follow as the two least
// significant bytes.
double RawAsNumber(const SmartAttributeEntry& e, int manufacturer);

// "0x" + Raw[5]..Raw[0] (for a solid-state drive then Worst and Value) + ":" + reserved byte.
std::string DataHexText(const SmartAttributeEntry& e, bool isSSD);

// What the "Data" text needs besides the slot.
struct RawContext {
  int manufacturer = 0;
  bool isSSD = false;
  float healthPercent = 100;
  std::uint8_t temperatureCurrent = 255;  // unscaled current temperature byte of the drive
};
// The "Data" column text; empty for identifiers without a rule; the hex text when the rule's
// figure cannot be formed (for example a seek count of 0).
std::string DataRawText(const SmartAttributeEntry& e, const RawContext& ctx);

// Change since the previous read: hard disk previous Value - current Value (0 when the previous
// Value is 0); solid-state drive bytes 3..10 as one big-endian number, current - previous (0 when
// the previous number is 0).
double ValueDelta(const SmartAttributeEntry& current, const SmartAttributeEntry& previous, bool isSSD);

// Temperature bytes of a drive; 255 means "none" for current/previous, min = max = 0 "none".
struct TemperatureBytes {
  std::uint8_t current = 255;
  std::uint8_t previous = 255;
  std::uint8_t min = 0;
  std::uint8_t max = 0;
};
// Takes current, lowest and highest temperature from the raw bytes of a temperature attribute.
void ReadTemperatureBytes(TemperatureBytes& t, const SmartAttributeEntry& e);

// "40 °C (20 °C - 50 °C) / 104 °F (68 °F - 122 °F)", "45 °C / 113 °F", or "n/a".
std::string TemperatureText(const TemperatureBytes& t, float factor);
// "45 °C / 113 °F"; empty when there is no current temperature (255).
std::string TemperatureOnlyText(const TemperatureBytes& t, float factor);
// Current temperature in °C, scaled (255 x factor when none).
float TemperatureOnly3(const TemperatureBytes& t, float factor);
// Current minus previous in °C; 0 unless both are known.
float TemperatureDelta(const TemperatureBytes& t, float factor);
// A current temperature is known (neither 0 nor 255).
bool TemperatureOK(const TemperatureBytes& t);

// Power-on units.
inline constexpr int kUnitSeconds = 0;
inline constexpr int kUnitTwoMinutes = 1;
inline constexpr int kUnitMinutes = 2;
inline constexpr int kUnitHours = 3;
// "1 days, 1 hours", "1 hours, 2 minutes, 5 seconds", ...; "???" for an unknown unit, "??" when the
// figure is not a usable number.
std::string RunTimeText(double powerOnCount, int unit);

}  // namespace df::smartraw
