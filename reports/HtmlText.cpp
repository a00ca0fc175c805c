/*
 * Prepares text for the HTML report. A strict UTF-8 decoder feeds three users: escaping of outside
 * values, the character column of sector dumps, and conversion to Windows-1252. SectorChar reads
 * kHighCodes forward to map bytes 0x80..0x9F, and ToWindows1252 searches it backward. LineWriter
 * sends each report line through the conversion and ends it with CR LF.
 */
#include "reports/HtmlText.h"

#include <array>
#include <optional>

#include "drives/TextHelpers.h"

namespace df::report {

namespace {

// Unicode code points of the Windows-1252 codes 0x80..0x9F; 0 where the code page defines none.
constexpr std::array<char32_t, 32> kHighCodes = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The next code point of `s` from `i` (moved past it); nothing for a byte that does not start a
// well-formed sequence (then `i` moves one byte on).
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& i) {
  // The caller must keep i below s.size(), as every calling loop does.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above fall through to the rejection branch, along with
  // stray continuation bytes 0x80..0xBF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return std::nullopt;
  }
  // A truncated sequence rejects only its lead byte. The bytes after it are then looked at one by
  // one.
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return std::nullopt;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values above U+10FFFF are not characters.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  // For example, E0 80 80 decodes to 0 and is overlong, and ED A0 80 gives U+D800, which is a
  // surrogate.
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return std::nullopt;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

void AppendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default: break;
  }
  // Control characters, including tab and newline, become ".".
  if (IsControl(cp))
    out += '.';
  else
    AppendUtf8(out, cp);
}

}  // namespace

std::string Escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = NextCodePoint(utf8, i);
    if (cp)
      AppendEscaped(out, *cp);
    else
      out += '.';
  }
  return out;
}

std::string SectorChar(std::uint8_t byte) {
  char32_t cp = byte;
  if (byte >= 0x80 && byte <= 0x9F) {
    // Bytes 0x80..0x9F take their Windows-1252 meaning before escaping, so 0x80 becomes U+20AC.
    // Bytes 0xA0..0xFF already equal their code point.
    cp = kHighCodes[byte - 0x80];
    if (cp == 0) return ".";
  }
  std::string out;
  AppendEscaped(out, cp);
  return out;
}

std::string ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = NextCodePoint(utf8, i);
    if (!cp) {
      out += '?';
    } else if (*cp < 0x80 || (*cp >= 0xA0 && *cp <= 0xFF)) {
      out += static_cast<char>(*cp);
    } else {
      char c = '?';
      for (std::size_t k = 0; k < kHighCodes.size(); ++k)
        if (kHighCodes[k] != 0 && kHighCodes[k] == *cp) c = static_cast<char>(0x80 + k);
      out += c;
    }
  }
  return out;
}

void LineWriter::Line(std::string_view utf8) { out_ << ToWindows1252(utf8) << "\r\n"; }

}  // namespace df::report
