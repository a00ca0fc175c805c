// Layout of the S.M.A.R.T. READ DATA and READ THRESHOLDS pages: pure readers (and writers for
// simulated drives and tests) over 512-byte page spans.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "drives/Bytes.h"
#include "smart/SmartRecord.h"

namespace df::smartpage {

inline constexpr std::size_t kPageSize = 512;
inline constexpr std::size_t kSlotsOffset = 2;        // thirty 12-byte slots follow the revision word
inline constexpr std::size_t kCapabilitiesOffset = 362;  // bytes 362..376 of READ DATA
inline constexpr std::size_t kCapabilitiesSize = 15;
static_assert(kSlotsOffset + kSmartSlots * kSmartEntrySize == kCapabilitiesOffset);

// Bytes 0-1; 0 for a short page.
std::uint16_t Revision(Bytes page);
// One 12-byte attribute slot; a short span decodes to an empty slot.
SmartAttributeEntry ParseAttributeEntry(Bytes entry);
SmartThresholdEntry ParseThresholdEntry(Bytes entry);
// The thirty slots of a page; slots beyond a short page are empty.
std::array<SmartAttributeEntry, kSmartSlots> ParseAttributes(Bytes page);
std::array<SmartThresholdEntry, kSmartSlots> ParseThresholds(Bytes page);
// Bytes 362..376 of a READ DATA page; zeros beyond a short page.
std::array<std::uint8_t, kCapabilitiesSize> ParseCapabilities(Bytes page);

// Writers: the inverse of the readers (used to build simulated pages).
void WriteAttributeEntry(const SmartAttributeEntry& e, std::span<std::uint8_t> out12);
void WriteThresholdEntry(const SmartThresholdEntry& e, std::span<std::uint8_t> out12);
// A whole page; the last byte is set so that the page's bytes sum to 0 modulo 256.
std::array<std::uint8_t, kPageSize> BuildDataPage(std::uint16_t revision,
                                                  const std::array<SmartAttributeEntry, kSmartSlots>& slots,
                                                  const std::array<std::uint8_t, kCapabilitiesSize>& caps);
std::array<std::uint8_t, kPageSize> BuildThresholdPage(std::uint16_t revision,
                                                       const std::array<SmartThresholdEntry, kSmartSlots>& slots);

}  // namespace df::smartpage
