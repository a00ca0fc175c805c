// Texts of the two hidden areas a drive can have: the host protected area and the configuration overlay.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "drives/IdentifyText.h"

namespace df::hidden {

// The native sector count (native maximum address + 1), when READ NATIVE MAX ADDRESS answered.
using NativeCount = std::optional<std::uint64_t>;

// Native maximum address as kept in the record (bits 0-31) turned into a sector count; the bits
// are read unsigned so drives between 2^31 and 2^32 sectors keep their size.
std::uint64_t NativeCountFromAddress(std::int32_t nativeMaxAddress);

// The highest address a configuration overlay allows (DCO words 3-6).
std::uint64_t DcoMaxLba(identify::Words dco);

bool SupportsHiddenArea(identify::Words id);
std::string HpaText(identify::Words id, bool identifyOk, NativeCount native);
std::string DcoText(identify::Words id, bool identifyOk, std::optional<identify::Words> dco, NativeCount native);

}  // namespace df::hidden
