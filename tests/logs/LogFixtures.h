// Circular log pages as a drive writes them, for the log tests: entries go into the ring one after the
// other (the k-th written into slot (k - 1) mod capacity) and the index names the position of the last
// one. Entry k carries the life timestamp 1000 + k, so the order a view lists can be read back.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace df::test {

using LogBytes = std::vector<std::uint8_t>;

inline void Put16(LogBytes& b, std::size_t o, std::uint16_t v) {
  b[o] = static_cast<std::uint8_t>(v);
  b[o + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Byte 511 of each page makes the page sum to 0 modulo 256.
inline void Checksum(LogBytes& b) {
  for (std::size_t p = 0; p + 512 <= b.size(); p += 512) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + b[p + i]);
    b[p + 511] = static_cast<std::uint8_t>(0x100 - sum);
  }
}

inline constexpr std::uint64_t kFailedLbaBase = 78187493500;  // above 32 bits: 0x12_3456_787C

// Self-test log, standard (06h, one page, 21 slots) or extended (07h, `pages` pages of 19 slots).
// The last `failures` tests written are read failures at LBA kFailedLbaBase + k (the standard log keeps
// the low 32 bits of it); the others completed without error.
inline LogBytes SelfTestLog(bool extended, int pages, int written, int failures) {
  const int perPage = extended ? 19 : 21;
  const int capacity = extended ? pages * perPage : perPage;
  LogBytes b(static_cast<std::size_t>(extended ? pages : 1) * 512, 0);
  b[0] = 1;
  for (int k = 1; k <= written; ++k) {
    const int slot = (k - 1) % capacity;
    const std::size_t d = static_cast<std::size_t>(slot / perPage) * 512 + (extended ? 4 : 2) +
                          static_cast<std::size_t>(slot % perPage) * (extended ? 26 : 24);
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(d), b.begin() + static_cast<std::ptrdiff_t>(d + (extended ? 26 : 24)),
              0);
    b[d] = 2;  // extended offline
    const bool failed = k > written - failures;
    b[d + 1] = failed ? 0x74 : 0x00;
    Put16(b, d + 2, static_cast<std::uint16_t>(1000 + k));
    b[d + 4] = failed ? 3 : 0;
    const std::uint64_t lba = failed ? kFailedLbaBase + static_cast<std::uint64_t>(k) : 0;
    for (int i = 0; i < (extended ? 6 : 4); ++i) b[d + 5 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lba >> (8 * i));
  }
  const int index = written == 0 ? 0 : (written - 1) % capacity + 1;
  if (extended)
    Put16(b, 2, static_cast<std::uint16_t>(index));
  else
    b[508] = static_cast<std::uint8_t>(index);
  Checksum(b);
  return b;
}

// Error log, summary layout (01h/02h, five slots a page) or extended (03h, four a page), `pages` pages.
// The device error count says how many errors the drive counted (at least `written`).
inline LogBytes ErrorLog(bool extended, int pages, int written, unsigned deviceErrors) {
  const int perPage = extended ? 4 : 5;
  const int capacity = pages * perPage;
  const std::size_t size = extended ? 124 : 90, first = extended ? 4 : 2;
  LogBytes b(static_cast<std::size_t>(pages) * 512, 0);
  for (int p = 0; p < pages; ++p) b[static_cast<std::size_t>(p) * 512] = 1;
  for (int k = 1; k <= written; ++k) {
    const int slot = (k - 1) % capacity;
    const std::size_t e = static_cast<std::size_t>(slot / perPage) * 512 + first + static_cast<std::size_t>(slot % perPage) * size;
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(e), b.begin() + static_cast<std::ptrdiff_t>(e + size), 0);
    b[e + (extended ? 84 : 55)] = 0x25;   // READ DMA EXT failed
    b[e + (extended ? 91 : 61)] = 0x40;   // uncorrectable
    b[e + (extended ? 101 : 67)] = 0x51;
    b[e + (extended ? 121 : 87)] = 3;
    Put16(b, e + (extended ? 122 : 88), static_cast<std::uint16_t>(1000 + k));
  }
  const int index = written == 0 ? 0 : (written - 1) % capacity + 1;
  if (extended) {
    Put16(b, 2, static_cast<std::uint16_t>(index));
    Put16(b, 500, static_cast<std::uint16_t>(deviceErrors));
  } else {
    b[1] = static_cast<std::uint8_t>(index);
    Put16(b, 452, static_cast<std::uint16_t>(deviceErrors));
  }
  Checksum(b);
  return b;
}

}  // namespace df::test
