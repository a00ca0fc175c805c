// Little-endian readers over byte spans; every on-disk and on-wire layout is read through these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace df {

using Bytes = std::span<const std::uint8_t>;

// Each reader answers 0 when the span is too short, so a truncated page decodes to neutral values.
constexpr std::uint8_t u8(Bytes b, std::size_t off) { return off < b.size() ? b[off] : 0; }

constexpr std::uint16_t le16(Bytes b, std::size_t off) {
  if (off + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

constexpr std::uint32_t le32(Bytes b, std::size_t off) {
  if (off + 4 > b.size()) return 0;
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

constexpr std::uint64_t le48(Bytes b, std::size_t off) {
  if (off + 6 > b.size()) return 0;
  std::uint64_t v = 0;
  for (int i = 5; i >= 0; --i) v = (v << 8) | b[off + i];
  return v;
}

constexpr std::uint64_t le64(Bytes b, std::size_t off) {
  if (off + 8 > b.size()) return 0;
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[off + i];
  return v;
}

constexpr std::uint16_t be16(Bytes b, std::size_t off) {
  if (off + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>((b[off] << 8) | b[off + 1]);
}

constexpr std::uint32_t be32(Bytes b, std::size_t off) {
  if (off + 4 > b.size()) return 0;
  return (static_cast<std::uint32_t>(b[off]) << 24) | (static_cast<std::uint32_t>(b[off + 1]) << 16) |
         (static_cast<std::uint32_t>(b[off + 2]) << 8) | static_cast<std::uint32_t>(b[off + 3]);
}

}  // namespace df
