#include "cli/TerminalText.h"

#include <fmt/format.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace df::cli {

namespace {

constexpr std::size_t kFlushAt = 8192;

// Characters that change how the rest of a line is shown: the bidirectional marks, embeddings,
// overrides and isolates.
bool IsBidiControl(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// Printable ASCII, tab and line feed: passed as they are.
bool IsPlainAscii(unsigned char b) { return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n'; }

// Whether the 16 bytes at `p` are all plain ASCII, tested at once where the processor allows.
bool PlainBlock(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed bytes: "below 0x20" takes in every byte of 0x80 and above as well.
  const __m128i control = _mm_andnot_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
      _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  return _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)))) == 0;
#else
  for (int k = 0; k < 16; ++k)
    if (!IsPlainAscii(static_cast<unsigned char>(p[k]))) return false;
  return true;
#endif
}

// How many bytes at the start of `text` are plain ASCII: whole blocks first, then the block that did
// not pass byte by byte.
std::size_t PlainPrefix(std::string_view text) {
  constexpr std::size_t kBlock = 16;
  std::size_t i = 0;
  for (;;) {
    while (i + kBlock <= text.size() && PlainBlock(text.data() + i)) i += kBlock;
    const std::size_t end = std::min(text.size(), i + kBlock);
    for (; i < end; ++i)
      if (!IsPlainAscii(static_cast<unsigned char>(text[i]))) return i;
    if (i == text.size()) return i;
  }
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the UTF-8 sequence led by `b`, 0 when `b` cannot lead one.
std::size_t SequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether the second byte `b` may follow the lead byte `lead` (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool SecondByteFits(unsigned char lead, unsigned char b) {
  if (!IsContinuation(b)) return false;
  if (lead == 0xE0) return b >= 0xA0;
  if (lead == 0xED) return b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90;
  if (lead == 0xF4) return b <= 0x8F;
  return true;
}

void AppendEscape(std::string& out, char32_t cp) { out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp)); }

}  // namespace

std::string TerminalSafe(std::string_view text, bool final, std::size_t* consumed) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
        AppendEscape(out, b);
        ++i;
        continue;
      }
      // A run of plain ASCII (nearly all the text) is copied at once.
      const std::size_t j = i + 1 + PlainPrefix(text.substr(i + 1));
      out.append(text.data() + i, j - i);
      i = j;
      continue;
    }
    const std::size_t len = SequenceLength(b);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    // How many bytes of the sequence are present and well-formed.
    std::size_t good = 1;
    while (good < len && i + good < text.size()) {
      const auto c = static_cast<unsigned char>(text[i + good]);
      if (good == 1 ? !SecondByteFits(b, c) : !IsContinuation(c)) break;
      ++good;
    }
    if (good < len) {
      if (!final && i + good == text.size()) break;  // the rest may still come
      out += '?';
      ++i;
      continue;
    }
    char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (cp <= 0x9F || IsBidiControl(cp))
      AppendEscape(out, cp);
    else
      out.append(text.substr(i, len));
    i += len;
  }
  if (consumed) *consumed = i;
  return out;
}

std::string JsonText(const nlohmann::json& j, int indent) {
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

TerminalBuf::TerminalBuf(std::ostream& target) : target_(target) {}

TerminalBuf::~TerminalBuf() { Emit(true); }

TerminalBuf::int_type TerminalBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  pending_ += traits_type::to_char_type(ch);
  if (pending_.size() >= kFlushAt) Emit(false);
  return ch;
}

std::streamsize TerminalBuf::xsputn(const char* s, std::streamsize n) {
  std::string_view text(s, static_cast<std::size_t>(n));
  if (pending_.empty() && text.size() >= kFlushAt) {
    // A large block (a long listing) goes to the target without a copy as far as it is plain text.
    const std::size_t plain = PlainPrefix(text);
    target_.write(text.data(), static_cast<std::streamsize>(plain));
    text.remove_prefix(plain);
  }
  pending_.append(text);
  if (pending_.size() >= kFlushAt) Emit(false);
  return n;
}

int TerminalBuf::sync() {
  Emit(true);
  target_.flush();
  return target_ ? 0 : -1;
}

void TerminalBuf::Emit(bool final) {
  if (pending_.empty()) return;
  const std::size_t plain = PlainPrefix(pending_);
  target_.write(pending_.data(), static_cast<std::streamsize>(plain));
  std::size_t used = 0;
  const std::string safe = TerminalSafe(std::string_view(pending_).substr(plain), final, &used);
  target_.write(safe.data(), static_cast<std::streamsize>(safe.size()));
  pending_.erase(0, plain + used);
}

TerminalStream::TerminalStream(std::ostream& target) : std::ostream(nullptr), target_(target), buf_(target) {
  rdbuf(&buf_);
}

TerminalStream::~TerminalStream() { flush(); }

std::ostream& TerminalStream::Target() {
  flush();
  return target_;
}

}  // namespace df::cli
