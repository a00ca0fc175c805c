// Shared text helpers: sizes, binary words, IDENTIFY strings, descriptor strings, 32-bit shifts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace df {

// Decimal size text with one decimal and English separators (" kB" … " PB"), followed unless
// DecimalOnly by the binary form in parentheses (" kiB" … " PiB"). The decimal is rounded as the
// platform's number formatting does: on 15 significant digits, halves away from zero. Zero,
// negative or not-a-number sizes give the empty text; an infinite size gives "n/a".
std::string FormatSize(double Bytes, bool DecimalOnly);

// Sixteen binary digits, most significant bit first.
std::string WordToBinary(std::uint16_t Word);

// Swaps each byte pair of the first Count bytes and turns every byte into one character
// (bytes from 0x80 up become the Latin-1 character of that code, written as UTF-8; NUL stays NUL).
std::string SwapBytesToString(std::span<const std::uint8_t> Bytes, std::size_t Count);

// The NUL-terminated string at Offset of a descriptor buffer, without leading and trailing spaces;
// Offset 0 or outside the buffer gives the empty text.
std::string StringFromPointer(std::span<const std::uint8_t> Buffer, std::size_t Offset);

// Value divided by 2^N, truncated toward zero (2^31 taken as -2^31); N outside 0..31 gives 0.
std::int32_t ShiftRight(std::int32_t Value, std::int32_t N);
// The low 32 bits of Value × 2^N; N = 0 gives Value, N outside 0..31 gives 0.
std::int32_t ShiftLeft(std::int32_t Value, std::int32_t N);

// Leading and trailing spaces removed (only the space character).
std::string TrimSpaces(std::string_view s);
// Lower-case ASCII copy.
std::string LowerAscii(std::string_view s);
// Case-insensitive (ASCII) substring test.
bool ContainsNoCase(std::string_view hay, std::string_view needle);
// Appends the UTF-8 form of one code point (the caller passes valid code points, below 0x110000).
void AppendUtf8(std::string& out, char32_t cp);

// The serial as every page shows it while "Hide Serialnumber" (setting HS) is on: fewer than 3
// characters all become bullets (U+2022), a longer one keeps its first 2 characters and shows a bullet
// for each further one. Characters, not bytes, are counted.
std::string MaskSerialText(const std::string& serial);

}  // namespace df
