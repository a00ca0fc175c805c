// UTF-16LE text of on-disk structures (NTFS names, GPT partition names) as UTF-8: surrogate pairs
// become one character beyond the BMP, an unpaired surrogate becomes U+FFFD.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "drives/TextHelpers.h"

namespace df::parts {

// `chars` UTF-16 code units from byte `off` of `b` (fewer when the span ends first).
inline std::string Utf16ToUtf8(std::span<const std::uint8_t> b, std::size_t off, std::size_t chars) {
  if (off > b.size()) return {};
  chars = std::min(chars, (b.size() - off) / 2);
  const std::uint8_t* p = b.data() + off;
  // Most names are plain ASCII: one byte per character, written in one go.
  std::size_t i = 0;
  while (i < chars && p[2 * i + 1] == 0 && p[2 * i] < 0x80) ++i;
  std::string out(i, '\0');
  for (std::size_t k = 0; k < i; ++k) out[k] = static_cast<char>(p[2 * k]);
  for (; i < chars; ++i) {
    char32_t c = static_cast<char32_t>(p[2 * i]) | (static_cast<char32_t>(p[2 * i + 1]) << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
      const char32_t lo = static_cast<char32_t>(p[2 * i + 2]) | (static_cast<char32_t>(p[2 * i + 3]) << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

// The same up to the first NUL code unit (or `maxChars`).
inline std::string Utf16zToUtf8(std::span<const std::uint8_t> b, std::size_t off, std::size_t maxChars) {
  std::size_t n = 0;
  while (n < maxChars && off + 2 * n + 1 < b.size() && (b[off + 2 * n] | b[off + 2 * n + 1]) != 0) ++n;
  return Utf16ToUtf8(b, off, n);
}

}  // namespace df::parts
