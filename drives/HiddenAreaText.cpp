/*
 * Turns IDENTIFY words, DCO words and the native sector count into the host protected area and
 * configuration overlay texts. Support bits alone decide the text when no native count or DCO data
 * was read; otherwise the differing sector count is reported with its size at 512 bytes per
 * sector.
 */
#include "drives/HiddenAreaText.h"

#include <fmt/format.h>

#include "drives/TextHelpers.h"

namespace df::hidden {

using identify::Bit;

std::uint64_t NativeCountFromAddress(std::int32_t nativeMaxAddress) {
  // An address of -2 is read as 0xFFFFFFFE, giving 4294967295 sectors.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(nativeMaxAddress)) + 1;
}

std::uint64_t DcoMaxLba(identify::Words dco) {
  // Word 3 holds the lowest 16 bits and word 6 the highest.
  return static_cast<std::uint64_t>(dco[3]) | (static_cast<std::uint64_t>(dco[4]) << 16) |
         (static_cast<std::uint64_t>(dco[5]) << 32) | (static_cast<std::uint64_t>(dco[6]) << 48);
}

bool SupportsHiddenArea(identify::Words id) { return Bit(id[82], 10) || Bit(id[83], 11); }

std::string HpaText(identify::Words id, bool identifyOk, NativeCount native) {
  if (!native) return Bit(id[82], 10) ? "supported" : "not supported";
  if (!identifyOk) return {};
  // Native 1000 against an IDENTIFY size of 900 gives 100 hidden sectors, shown with a size of
  // 51200 bytes.
  const double hidden = static_cast<double>(*native) - identify::SizeInSectors(id);
  if (hidden != 0)
    return fmt::format("supported, HPA Area: {:.0f} Sectors, {}", hidden, FormatSize(hidden * 512.0, true));
  return "supported, no HPA Area, HPA not active";
}

std::string DcoText(identify::Words id, bool identifyOk, std::optional<identify::Words> dco, NativeCount native) {
  if (!dco) return Bit(id[83], 11) ? "supported" : "not supported";
  if (!identifyOk) return {};
  const double overlaySectors = static_cast<double>(DcoMaxLba(*dco)) + 1.0;
  // The overlay is measured against the native count when known, otherwise against the IDENTIFY
  // size.
  const double compared = native ? static_cast<double>(*native) : identify::SizeInSectors(id);
  double overlay = overlaySectors - compared;
  // An overlay smaller than the compared size counts as no DCO area.
  if (overlay < 0) overlay = 0;
  if (static_cast<std::int64_t>(overlay) != 0)
    return fmt::format("supported, DCO Area: {:.0f} Sectors, {}", overlay, FormatSize(overlay * 512.0, true));
  return "supported, no DCO Area, DCO not active";
}

}  // namespace df::hidden
