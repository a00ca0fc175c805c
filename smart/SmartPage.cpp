/*
 * Converts between 512-byte READ DATA / READ THRESHOLDS pages and their thirty parsed slots.
 * Readers find each slot through Slot, which yields an empty span past the end of a short page, so
 * the parser returns a default entry. Writers lay the same slots into a zeroed page and finish
 * with Checksum, which runs last because it covers every earlier byte.
 */
#include "smart/SmartPage.h"

namespace df::smartpage {

namespace {

// Slot i starts at byte 2 + 12*i. Slot 29 spans bytes 350..361 and ends exactly where the
// capability bytes begin. A page too short for the whole slot gives an empty span.
Bytes Slot(Bytes page, int index) {
  const std::size_t off = kSlotsOffset + static_cast<std::size_t>(index) * kSmartEntrySize;
  if (off + kSmartEntrySize > page.size()) return {};
  return page.subspan(off, kSmartEntrySize);
}

void Checksum(std::array<std::uint8_t, kPageSize>& page) {
  unsigned sum = 0;
  // Sums bytes 0..510 and sets byte 511 to the two's complement of the sum's low byte. A sum of
  // 0x1234 gives 0xCC, and 0x34 + 0xCC = 0x100, so the page adds up to 0 modulo 256. A low byte of
  // 0 gives 0.
  for (std::size_t i = 0; i + 1 < page.size(); ++i) sum += page[i];
  page[kPageSize - 1] = static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

}  // namespace

std::uint16_t Revision(Bytes page) { return le16(page, 0); }

SmartAttributeEntry ParseAttributeEntry(Bytes entry) {
  SmartAttributeEntry e;
  if (entry.size() < kSmartEntrySize) return e;
  // Slot layout: byte 0 identifier, bytes 1-2 flags little-endian, 3 value, 4 worst, 5..10 raw
  // with Raw[0] first, 11 reserved.
  e.Id = u8(entry, 0);
  e.Flags = le16(entry, 1);
  e.Value = u8(entry, 3);
  e.Worst = u8(entry, 4);
  for (std::size_t i = 0; i < 6; ++i) e.Raw[i] = u8(entry, 5 + i);
  e.Reserved = u8(entry, 11);
  return e;
}

SmartThresholdEntry ParseThresholdEntry(Bytes entry) {
  SmartThresholdEntry e;
  if (entry.size() < kSmartEntrySize) return e;
  // A threshold slot carries only identifier and threshold; its other ten bytes are not read.
  e.Id = u8(entry, 0);
  e.Threshold = u8(entry, 1);
  return e;
}

std::array<SmartAttributeEntry, kSmartSlots> ParseAttributes(Bytes page) {
  std::array<SmartAttributeEntry, kSmartSlots> out{};
  for (int i = 0; i < kSmartSlots; ++i) out[static_cast<std::size_t>(i)] = ParseAttributeEntry(Slot(page, i));
  return out;
}

std::array<SmartThresholdEntry, kSmartSlots> ParseThresholds(Bytes page) {
  std::array<SmartThresholdEntry, kSmartSlots> out{};
  for (int i = 0; i < kSmartSlots; ++i) out[static_cast<std::size_t>(i)] = ParseThresholdEntry(Slot(page, i));
  return out;
}

std::array<std::uint8_t, kCapabilitiesSize> ParseCapabilities(Bytes page) {
  std::array<std::uint8_t, kCapabilitiesSize> out{};
  for (std::size_t i = 0; i < kCapabilitiesSize; ++i) out[i] = u8(page, kCapabilitiesOffset + i);
  return out;
}

void WriteAttributeEntry(const SmartAttributeEntry& e, std::span<std::uint8_t> out) {
  // A destination shorter than 12 bytes is left untouched.
  if (out.size() < kSmartEntrySize) return;
  out[0] = e.Id;
  out[1] = static_cast<std::uint8_t>(e.Flags & 0xFF);
  out[2] = static_cast<std::uint8_t>(e.Flags >> 8);
  out[3] = e.Value;
  out[4] = e.Worst;
  for (std::size_t i = 0; i < 6; ++i) out[5 + i] = e.Raw[i];
  out[11] = e.Reserved;
}

void WriteThresholdEntry(const SmartThresholdEntry& e, std::span<std::uint8_t> out) {
  if (out.size() < kSmartEntrySize) return;
  // Clearing first makes the slot's ten unused bytes zero, whatever the span held before.
  for (std::size_t i = 0; i < kSmartEntrySize; ++i) out[i] = 0;
  out[0] = e.Id;
  out[1] = e.Threshold;
}

std::array<std::uint8_t, kPageSize> BuildDataPage(std::uint16_t revision,
                                                  const std::array<SmartAttributeEntry, kSmartSlots>& slots,
                                                  const std::array<std::uint8_t, kCapabilitiesSize>& caps) {
  // The page is zero-initialised, so bytes 377..510 stay zero and only the checksum byte is set
  // after the slots.
  std::array<std::uint8_t, kPageSize> page{};
  page[0] = static_cast<std::uint8_t>(revision & 0xFF);
  page[1] = static_cast<std::uint8_t>(revision >> 8);
  for (std::size_t i = 0; i < slots.size(); ++i)
    WriteAttributeEntry(slots[i], std::span(page).subspan(kSlotsOffset + i * kSmartEntrySize, kSmartEntrySize));
  for (std::size_t i = 0; i < kCapabilitiesSize; ++i) page[kCapabilitiesOffset + i] = caps[i];
  Checksum(page);
  return page;
}

std::array<std::uint8_t, kPageSize> BuildThresholdPage(std::uint16_t revision,
                                                       const std::array<SmartThresholdEntry, kSmartSlots>& slots) {
  std::array<std::uint8_t, kPageSize> page{};
  page[0] = static_cast<std::uint8_t>(revision & 0xFF);
  page[1] = static_cast<std::uint8_t>(revision >> 8);
  for (std::size_t i = 0; i < slots.size(); ++i)
    WriteThresholdEntry(slots[i], std::span(page).subspan(kSlotsOffset + i * kSmartEntrySize, kSmartEntrySize));
  Checksum(page);
  return page;
}

}  // namespace df::smartpage
