// The rules that turn an attribute's raw bytes into the "Data" column text.
//
// Lookup order: the first row whose identifier matches and whose code list holds the drive's
// manufacturer code wins; an empty code list matches every code. Rows of one identifier are kept
// together with the manufacturer-specific rows before the row for all other codes, so a general row
// never hides a specific one. Identifiers without a matching row give the empty text.
#pragma once
#include <array>
#include <cstdint>

namespace df::smartraw {

enum class RawFormat {
  SeagateErrorsInSectors,  // hi " errors in " low " sectors"
  Errors,                  // n " errors"
  SpinUpMs,                // (Raw[1]*256 + Raw[0]) " ms"
  Plain,                   // n
  Sectors,                 // n " sectors"
  SeagateSeeks,            // hi " errors in " low " seeks, norm value: " -10*log10(max(hi,1)/low)
  Retries,                 // n " retries"
  SignedWorstValue,        // signed 16-bit Worst*256 + Value
  SizeLow512,              // size of low x 512 bytes, both forms
  SizeR64k512,             // size of r x 65536 x 512 bytes, both forms
  SizeR,                   // size of r bytes, both forms
  Health,                  // health figure " %"
  RawCelsius,              // Raw[0] " °C"
  ShockEvents,             // n " shock events"
  CurrentTemperature,      // " (" current temperature byte " °C)"
  SectorsWithSize,         // r " (" decimal size of r x 512 ")"
};

inline constexpr int kAnyCode = -1;  // the row matches every manufacturer code
inline constexpr int kNoCode = -2;   // unused place of a code list

struct RawRule {
  std::uint8_t id;
  std::array<int, 3> codes;  // manufacturer codes, or kAnyCode first
  RawFormat format;
};

// The row for this identifier and manufacturer code; nullptr when none applies.
constexpr const RawRule* FindRawRule(std::uint8_t id, int manufacturer);

inline constexpr std::array<RawRule, 48> kRawRules{{
    {1, {9, kNoCode, kNoCode}, RawFormat::SeagateErrorsInSectors},
    {1, {kAnyCode, kNoCode, kNoCode}, RawFormat::Errors},
    {3, {kAnyCode, kNoCode, kNoCode}, RawFormat::SpinUpMs},
    {4, {kAnyCode, kNoCode, kNoCode}, RawFormat::Plain},
    {5, {kAnyCode, kNoCode, kNoCode}, RawFormat::Sectors},
    {7, {9, kNoCode, kNoCode}, RawFormat::SeagateSeeks},
    {7, {kAnyCode, kNoCode, kNoCode}, RawFormat::Errors},
    {10, {kAnyCode, kNoCode, kNoCode}, RawFormat::Retries},
    {11, {kAnyCode, kNoCode, kNoCode}, RawFormat::Retries},
    {12, {16, kNoCode, kNoCode}, RawFormat::SignedWorstValue},
    {12, {kAnyCode, kNoCode, kNoCode}, RawFormat::Plain},
    {13, {kAnyCode, kNoCode, kNoCode}, RawFormat::Errors},
    {100, {1, 14, 29}, RawFormat::SizeLow512},
    {100, {18, kNoCode, kNoCode}, RawFormat::SizeR64k512},
    {100, {19, kNoCode, kNoCode}, RawFormat::SizeR},
    {170, {17, kNoCode, kNoCode}, RawFormat::Health},
    {180, {14, kNoCode, kNoCode}, RawFormat::Health},
    {187, {kAnyCode, kNoCode, kNoCode}, RawFormat::Errors},
    {190, {kAnyCode, kNoCode, kNoCode}, RawFormat::RawCelsius},
    {191, {kAnyCode, kNoCode, kNoCode}, RawFormat::ShockEvents},
    {192, {kAnyCode, kNoCode, kNoCode}, RawFormat::Plain},
    {193, {kAnyCode, kNoCode, kNoCode}, RawFormat::Plain},
    {194, {kAnyCode, kNoCode, kNoCode}, RawFormat::CurrentTemperature},
    {196, {kAnyCode, kNoCode, kNoCode}, RawFormat::Plain},
    {197, {kAnyCode, kNoCode, kNoCode}, RawFormat::Sectors},
    {198, {16, kNoCode, kNoCode}, RawFormat::SectorsWithSize},
    {198, {kAnyCode, kNoCode, kNoCode}, RawFormat::Sectors},
    {199, {16, kNoCode, kNoCode}, RawFormat::SectorsWithSize},
    {199, {kAnyCode, kNoCode, kNoCode}, RawFormat::Errors},
    {200, {kAnyCode, kNoCode, kNoCode}, RawFormat::Errors},
    {203, {16, kNoCode, kNoCode}, RawFormat::SectorsWithSize},
    {203, {kAnyCode, kNoCode, kNoCode}, RawFormat::Errors},
    {209, {16, kNoCode, kNoCode}, RawFormat::Health},
    {220, {kAnyCode, kNoCode, kNoCode}, RawFormat::Plain},
    {225, {1, 14, 29}, RawFormat::SizeLow512},
    {225, {18, kNoCode, kNoCode}, RawFormat::SizeR64k512},
    {225, {19, kNoCode, kNoCode}, RawFormat::SizeR},
    {231, {19, kNoCode, kNoCode}, RawFormat::Health},
    {232, {18, 24, 29}, RawFormat::Health},
    {232, {22, kNoCode, kNoCode}, RawFormat::SizeLow512},
    {233, {22, 30, kNoCode}, RawFormat::Health},
    {241, {1, 14, 29}, RawFormat::SizeLow512},
    {241, {18, kNoCode, kNoCode}, RawFormat::SizeR64k512},
    {241, {19, kNoCode, kNoCode}, RawFormat::SizeR},
    {242, {1, 14, 29}, RawFormat::SizeLow512},
    {242, {18, kNoCode, kNoCode}, RawFormat::SizeR64k512},
    {242, {19, kNoCode, kNoCode}, RawFormat::SizeR},
    {254, {kAnyCode, kNoCode, kNoCode}, RawFormat::ShockEvents},
}};

constexpr const RawRule* FindRawRule(std::uint8_t id, int manufacturer) {
  for (const auto& r : kRawRules) {
    if (r.id != id) continue;
    if (r.codes[0] == kAnyCode) return &r;
    for (int c : r.codes)
      if (c == manufacturer) return &r;
  }
  return nullptr;
}

}  // namespace df::smartraw
