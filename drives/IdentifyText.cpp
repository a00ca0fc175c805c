/*
 * Turns the 256 IDENTIFY DEVICE words into display texts, figures and flags, each function reading
 * only the words it needs and keeping no state. Several texts are built from pieces that each
 * begin with a three-character separator (" / " or " , "), and DropFirst3 removes the first one.
 * Most multi-choice texts pick the highest set bit of a word by letting later matches overwrite
 * earlier ones. Sizes are sector counts times 512 passed to FormatSize. SizeText tries the 48-bit
 * count, then the 28-bit count, then CHS geometry, in that order.
 */
#include "drives/IdentifyText.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "drives/AtaVersionTables.h"
#include "drives/TextHelpers.h"

namespace df::identify {

namespace {

// The string words as the drive sent them (word n at byte 2n, little-endian).
std::string WordsToString(Words w, int first, int count) {
  // Builds 2 × count bytes, with the low byte of each word first, then hands them all to
  // SwapBytesToString.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    std::uint16_t v = w[static_cast<std::size_t>(first + i)];
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  std::string s = SwapBytesToString(bytes, bytes.size());
  // NUL characters are removed wherever they occur, not only at the end, and only then are the
  // surrounding spaces trimmed.
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return TrimSpaces(s);
}

// A word 76 of 0 or 0xFFFF counts as a parallel drive; every other value takes the serial branches
// in InterfaceCode and TransferMode.
bool IsParallel(Words w) { return w[76] == 0 || w[76] == 0xFFFF; }

// Drops the leading " / " (or " , ") of a list built from separator-led pieces.
std::string DropFirst3(const std::string& s) { return s.size() < 4 ? std::string() : s.substr(3); }

}  // namespace

// The serial number is words 10-19 (20 characters), the firmware is words 23-26 (8) and the
// product is words 27-46 (40).
IdentityStrings Strings(Words w) { return {WordsToString(w, 10, 10), WordsToString(w, 23, 4), WordsToString(w, 27, 20)}; }

int InterfaceCode(Words w, int current) {
  const std::uint16_t w76 = w[76], w222 = w[222];
  // For a parallel drive, bit 1 of word 222 wins over bit 0; with neither set, the caller's code
  // is returned unchanged.
  if (IsParallel(w)) {
    if (Bit(w222, 1)) return 145;
    if (Bit(w222, 0)) return 144;
    return current;
  }
  // Serial drives start at 11. The highest set bit among word 222's bits 0-7 gives 128 + bit, and
  // word 76 bits 1, 2 and 3 then override in that order, so the highest wins. Example: word 222 =
  // 0x1002 gives 129, and with word 76 bit 2 also set the result is 257.
  int code = 11;
  for (int bit = 0; bit <= 7; ++bit)
    if (Bit(w222, bit)) code = 128 + bit;
  if (Bit(w76, 1)) code = 129;
  if (Bit(w76, 2)) code = 257;
  if (Bit(w76, 3)) code = 258;
  return code;
}

// Words 60 (low) and 61 (high) form a 32-bit count.
std::uint64_t Sectors28(Words w) { return (static_cast<std::uint64_t>(w[61]) << 16) | w[60]; }

// Words 100 to 103 run from the least to the most significant 16 bits.
std::uint64_t Sectors48(Words w) {
  return static_cast<std::uint64_t>(w[100]) | (static_cast<std::uint64_t>(w[101]) << 16) |
         (static_cast<std::uint64_t>(w[102]) << 32) | (static_cast<std::uint64_t>(w[103]) << 48);
}

std::string Size48Text(Words w) {
  auto s = Sectors48(w);
  // A zero 48-bit count gives a text instead of a size of 0.
  if (s == 0) return "no 48bit LBA support";
  return FormatSize(static_cast<double>(s) * 512.0, false);
}

std::string Size28Text(Words w) { return FormatSize(static_cast<double>(Sectors28(w)) * 512.0, false); }

double SizeInSectors(Words w) {
  return Bit(w[83], 10) ? static_cast<double>(Sectors48(w)) : static_cast<double>(Sectors28(w));
}

// Order of choice: the RAID byte total, then the 48-bit count (word 83 bit 10), then a non-zero
// 28-bit count, and only then cylinders × heads × sectors from words 1, 3 and 6.
std::string SizeText(Words w, bool withMode, bool isRaid, std::int64_t raidLengthBytes) {
  if (isRaid) return FormatSize(static_cast<double>(raidLengthBytes), false);
  if (Bit(w[83], 10)) return Size48Text(w) + (withMode ? " (48bit-LBA)" : "");
  if (w[60] != 0 || w[61] != 0) return Size28Text(w) + (withMode ? " (28bit-LBA)" : "");
  // The first factor is made a double, so the product cannot overflow integer arithmetic; 16383 ×
  // 16 × 63 × 512 gives 8455200768 bytes.
  double chs = static_cast<double>(w[1]) * w[3] * w[6] * 512.0;
  return FormatSize(chs, false) + (withMode ? " (CHS)" : "");
}

// Word 80 is a set of major-version bits, and the last table entry whose bit is set gives the
// text, so table order decides. Word 81 must match a minor code exactly; otherwise it is shown in
// hex, e.g. 0x1F gives " Minor Version 0x1F".
std::string AtaStandard(Words w) {
  const std::uint16_t major = w[80], minor = w[81];
  if (major == 0) return "not reported";
  std::string text;
  for (const auto& m : tables::kAtaMajorVersions)
    if (Bit(major, m.bit)) text = std::string(m.text);
  for (const auto& m : tables::kAtaMinorVersions)
    if (m.code == minor) return text + std::string(m.text);
  return text + fmt::format(" Minor Version 0x{:X}", minor);
}

std::string TransferMode(Words w) {
  static constexpr std::array<const char*, 4> kSata{"", "SATA 1.5 GBit/s", "SATA 3.0 GBit/s", "SATA 6.0 GBit/s"};
  const std::uint16_t w53 = w[53], w64 = w[64], w76 = w[76], w77 = w[77], w88 = w[88], w222 = w[222];
  // Bits 1-3 of word 77 hold the current speed code. Codes 1-3 name a SATA generation, and any
  // other value leaves cur empty.
  const int curCode = (w77 >> 1) & 7;
  std::string cur = curCode >= 1 && curCode <= 3 ? kSata[static_cast<std::size_t>(curCode)] : "";
  const bool w222Valid = w222 != 0 && w222 != 0xFFFF;

  std::string mode;
  if (!IsParallel(w)) {
    static constexpr std::array<const char*, 7> kTransport{
        " (ATA8-AST)", " (S-ATA 1.0a)", " (S-ATA II: Extensions)", " (S-ATA Rev 2.5)",
        " (S-ATA Rev 2.6)", " (S-ATA Rev 3.0)", " (S-ATA Rev 3.1)"};
    std::string t;
    // The transport suffix is added only when word 222 is valid and its bit 12 is set; the highest
    // set bit among bits 0-6 picks the suffix.
    if (w222Valid && Bit(w222, 12))
      for (int bit = 0; bit <= 6; ++bit)
        if (Bit(w222, bit)) t = kTransport[static_cast<std::size_t>(bit)];
    std::string s;
    // The highest set bit among word 76 bits 1-3 names the maximum SATA generation.
    for (int bit = 1; bit <= 3; ++bit)
      if (Bit(w76, bit)) s = kSata[static_cast<std::size_t>(bit)];
    mode = s + t;
  } else if (w88 != 0) {
    static constexpr std::array<const char*, 8> kUdma{
        "UDMA Mode 0 (UDMA 16, 16.7 MB/s)",   "UDMA Mode 1 (UDMA 25, 25.0 MB/s)",
        "UDMA Mode 2 (UDMA 33, 33.3 MB/s)",   "UDMA Mode 3 (UDMA 44, 44.4 MB/s)",
        "UDMA Mode 4 (UDMA 66, 66.7 MB/s)",   "UDMA Mode 5 (UDMA 100, 100.0 MB/s)",
        "UDMA Mode 6 (UDMA 133, 133.3 MB/s)", "UDMA Mode 7 (UDMA 166, 166.0 MB/s)"};
    // Word 88 is used only when word 53 bit 2 is set. The highest set bit among bits 8-15 picks
    // the entry, with bit 8 giving mode 0.
    if (Bit(w53, 2)) {
      for (int bit = 8; bit <= 15; ++bit)
        if (Bit(w88, bit)) mode = kUdma[static_cast<std::size_t>(bit - 8)];
    } else {
      mode = "UDMA no valid";
    }
    // Parallel transport names apply only while bit 12 of word 222 is clear, the reverse of the
    // serial case.
    if (w222Valid && !Bit(w222, 12)) {
      if (Bit(w222, 1))
        mode += " (ATA/ATAPI-7)";
      else if (Bit(w222, 0))
        mode += " (ATA8-APT)";
    }
  } else {
    // With word 88 zero, only PIO modes 3 and 4 from word 64 are named; if neither bit is set,
    // mode stays empty.
    if (Bit(w64, 1))
      mode = "PIO Mode 4";
    else if (Bit(w64, 0))
      mode = "PIO Mode 3";
  }
  // Any non-zero current code wraps the maximum. Example: word 77 = 0x0006 gives code 3, so the
  // text reads "current: SATA 6.0 GBit/s (max: …)".
  if (curCode != 0) return "current: " + cur + " (max: " + mode + ")";
  return mode;
}

std::string TransferFeatures(Words w) {
  // Joins the texts of the set bits with " / " in the listed order, highest first, after intro. A
  // word with none of these bits gives an empty piece, so its intro is left out.
  auto group = [](const std::string& intro, std::uint16_t word, std::initializer_list<std::pair<int, const char*>> bits) {
    std::string list;
    for (const auto& [bit, text] : bits)
      if (Bit(word, bit)) list += (list.empty() ? "" : " / ") + std::string(text);
    return list.empty() ? std::string() : intro + list;
  };
  // Example: word 76 bits 1 and 2 plus word 88 bits 4 and 5 give " / S-ATA II / I , UDMA 100 /
  // 66", which DropFirst3 turns into "S-ATA II / I , UDMA 100 / 66".
  std::string s = group(" / S-ATA ", w[76], {{3, "III"}, {2, "II"}, {1, "I"}});
  s += group(" , UDMA ", w[88],
             {{7, "166"}, {6, "133"}, {5, "100"}, {4, "66"}, {3, "44"}, {2, "33"}, {1, "25"}, {0, "16"}});
  s += group(" , PIO Mode ", w[64], {{1, "4"}, {0, "3"}});
  return DropFirst3(s);
}

std::string Feature2(Words w) {
  std::string s;
  if (Bit(w[83], 10)) s += " / 48bit LBA";
  if (Bit(w[76], 8)) s += " / NCQ";
  if (Bit(w[83], 1)) s += " / TCQ";
  if (Bit(w[82], 10)) s += " / HPA";
  if (Bit(w[83], 11)) s += " / DCO";
  if (Bit(w[169], 0)) s += " / TRIM";
  if (Bit(w[84], 5)) s += " / GPL";
  return DropFirst3(s);
}

std::string SecurityFeatures(Words w) {
  // Without word 82 bit 1 the text is empty. With it, the master password piece is always
  // appended, so the result is never empty.
  if (!Bit(w[82], 1)) return {};
  const std::uint16_t v = w[128];
  static constexpr std::array<const char*, 6> kBits{" / supported", " / enabled", " / locked",
                                                    " / frozen",    " / count expired", " / enhanced security erase"};
  std::string s;
  for (int bit = 0; bit < 6; ++bit)
    if (Bit(v, bit)) s += kBits[static_cast<std::size_t>(bit)];
  s += Bit(v, 8) ? " / Master Password Capability: Maximum" : " / Master Password Capability: High";
  return DropFirst3(s);
}

std::string Wwn(Words w) {
  // Words are decoded only when the top four bits of word 108 equal 5. The 24-bit OUI is word
  // 108's low 12 bits followed by word 109's high 12 bits. The unique ID is word 109's low 4 bits,
  // then words 110 and 111. Example: 0x5000 and 0xC500 give OUI 000C50.
  if ((w[108] >> 12) != 5) return {};
  const std::uint32_t oui = (static_cast<std::uint32_t>(w[108] & 0x0FFF) << 12) | (w[109] >> 4);
  return fmt::format("IEEE OUI: {:06X}, Unique ID: {:04X}:{:04X}:{:04X}", oui, w[109] & 0xF, w[110], w[111]);
}

std::string Buffer(Words w) { return FormatSize(static_cast<double>(w[21]) * 512.0, true); }

std::string NvCache(Words w) {
  // Word 214 bit 4 gates the cache. Words 215 (low) and 216 (high) give its size in 512-byte
  // blocks.
  if (!Bit(w[214], 4)) return "no NV Cache";
  const double blocks = static_cast<double>((static_cast<std::uint32_t>(w[216]) << 16) | w[215]);
  return FormatSize(blocks * 512.0, true);
}

std::string RotationRate(Words w) {
  // Values other than 0, 1 and 0xFFFF are printed as they stand, e.g. 7200 gives "7200 rpm".
  switch (w[217]) {
    case 0: return "not reported";
    case 1: return "SSD (Solid State Device)";
    case 0xFFFF: return "n/a";
    default: return fmt::format("{} rpm", w[217]);
  }
}

std::string FormFactor(Words w) {
  static constexpr std::array<const char*, 6> kForm{"not reported", "5.25 inch", "3.5 inch",
                                                    "2.5 inch",     "1.8 inch",  "less than 1.8 inch"};
  // Only the low four bits of word 168 count. Values 0-5 index the table, and 6-15 are shown in
  // hex, e.g. "0x7".
  const unsigned v = w[168] & 0xF;
  if (v < kForm.size()) return kForm[v];
  return fmt::format("0x{:X}", v);
}

bool FeatureTrim(Words w) { return Bit(w[169], 0); }
bool SmartSupported(Words w) { return Bit(w[82], 0); }

std::string PowerModeText(std::uint8_t v) {
  switch (v) {
    case 0x00: return "Standby (PM2) / StandBy-Z Power Condition";
    case 0x01: return "Standby (PM2) / StandBy-Y Power Condition";
    case 0x40: return "Active (PM0), spindle is down";
    case 0x41: return "Active (PM0), spindle is up";
    case 0x80: return "Idle (PM1)";
    case 0x81: return "Idle-A (PM1)";
    case 0x82: return "Idle-B (PM1)";
    case 0x83: return "Idle-C (PM1)";
    case 0xFF: return "Active (PM0) or Idle (PM1)";
    default: return "unknown";
  }
}

}  // namespace df::identify
