/*
 * Turns a JSON drive description into the byte files of one fixture folder and can write them to
 * disk: identify.bin, the SMART data and threshold pages, dco.bin, log-XX.bin pages,
 * sct-temp-history.bin, disk.img and drive.json. BuildFixtureFiles sends NVMe descriptions to
 * BuildNvmeFixtureFiles; for the rest it calls one builder per JSON section, and every builder
 * reads optional keys through Get with a default. Numbers may be JSON integers or numeric strings.
 * Any bad input throws, and BuildFixtureFiles turns the exception into one error line and an empty
 * map. WriteFixtureFolder writes that map and deletes stale files.
 */
#include "platform/sim/FixtureGen.h"

#include "platform/sim/FixtureGenNtfs.h"
#include "platform/sim/FixtureGenNvme.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace df::sim {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Own exception type for description errors; BuildFixtureFiles catches it through std::exception
// and its what() text becomes the error line.
struct GenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws GenError naming `what` unless the value is a JSON integer or a string that parses fully
// as a number.
std::uint64_t Num(const json& v, const char* what) { return DescriptionNumber(v, what); }

// Reads an optional key: an absent key or a non-object gives `def`. Numbers pass through Num and
// are then cast to T, so a larger value is cut to T's low bits, e.g. 0x1234 read as uint8_t gives
// 0x34. Bool and string keys of the wrong JSON type make nlohmann throw, which BuildFixtureFiles
// also catches.
template <typename T>
T Get(const json& o, const char* key, T def) {
  if (!o.is_object() || !o.contains(key)) return def;
  if constexpr (std::is_same_v<T, bool>) return o.at(key).get<bool>();
  else if constexpr (std::is_same_v<T, std::string>) return o.at(key).get<std::string>();
  else return static_cast<T>(Num(o.at(key), key));
}

// Little-endian without bounds checks: 0x1234 gives b[off] = 0x34 and b[off+1] = 0x12. Callers
// keep the offsets inside the page.
void Put16(Bytes& b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Writes only the low six bytes; bits above 48 are dropped.
void Put48(Bytes& b, std::size_t off, std::uint64_t v) {
  for (int i = 0; i < 6; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Makes the 512 bytes of page `page` sum to zero modulo 256, e.g. a sum of 0x5A over bytes 0-510
// puts 0xA6 in byte 511, and a sum of 0 gives 0x100, which truncates to 0. It has to run after
// every other byte of the page is final.
void Checksum(Bytes& b, std::size_t page = 0) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + b[page * 512 + i]);
  b[page * 512 + 511] = static_cast<std::uint8_t>(0x100 - sum);
}

// "bytes": {"offset": value or [values]} overrides on a page set.
void ApplyBytes(Bytes& b, const json& o) {
  // Keys are parsed like any number, so "510" and "0x1FE" name the same offset. An array fills
  // consecutive bytes from that offset, and each value is cut to its low byte. Bytes before an
  // out-of-range one are already written when the throw happens, but the whole build is then
  // discarded.
  if (!o.is_object() || !o.contains("bytes")) return;
  for (const auto& [k, v] : o.at("bytes").items()) {
    std::size_t off = static_cast<std::size_t>(Num(json(k), "bytes offset"));
    std::vector<std::uint64_t> vals;
    if (v.is_array()) for (const auto& x : v) vals.push_back(Num(x, "bytes value"));
    else vals.push_back(Num(v, "bytes value"));
    for (std::size_t i = 0; i < vals.size(); ++i) {
      if (off + i >= b.size()) throw GenError("bytes offset " + k + " beyond the page");
      b[off + i] = static_cast<std::uint8_t>(vals[i]);
    }
  }
}

// The 512-byte page seen as 256 little-endian words; W and Set address words, so word w lives at
// bytes 2w and 2w+1.
struct Identify {
  Bytes b = Bytes(512, 0);
  std::uint16_t W(int w) const { return static_cast<std::uint16_t>(b[2 * w] | (b[2 * w + 1] << 8)); }
  void Set(int w, std::uint16_t v) { Put16(b, static_cast<std::size_t>(2 * w), v); }
  void Or(int w, std::uint16_t v) { Set(w, static_cast<std::uint16_t>(W(w) | v)); }
  // Each word holds two characters with the first one in the high byte. The text is padded with
  // spaces or cut to words*2 characters. Example: Str(23, 4, "1.0") pads to "1.0" plus five spaces
  // and stores '.' at byte 46 and '1' at byte 47.
  void Str(int w, int words, const std::string& s) {
    std::string t = s;
    t.resize(static_cast<std::size_t>(words) * 2, ' ');
    for (int i = 0; i < words; ++i) {
      b[static_cast<std::size_t>(2 * (w + i))] = static_cast<std::uint8_t>(t[static_cast<std::size_t>(2 * i + 1)]);
      b[static_cast<std::size_t>(2 * (w + i) + 1)] = static_cast<std::uint8_t>(t[static_cast<std::size_t>(2 * i)]);
    }
  }
};

// Exact, case-sensitive match in the "features" list.
bool Has(const std::vector<std::string>& f, const char* name) { return std::find(f.begin(), f.end(), name) != f.end(); }

// Fills fixed default words first; the feature list, the sizes and the optional keys then shape
// the rest. The raw "words" overrides come after all of that, and the signature and checksum come
// last.
Bytes BuildIdentify(const json& d, const json& smart, std::uint64_t sectors) {
  const json& id = d.at("identify");
  Identify I;
  std::vector<std::string> feat;
  if (id.contains("features")) feat = id.at("features").get<std::vector<std::string>>();
  // A rotation of 1 marks a solid-state drive. This gates the TRIM bit in word 69 and picks the
  // default form factor; the same rotation value is also copied to word 217.
  const bool ssd = Get<std::uint64_t>(id, "rotation", 7200) == 1;

  I.Set(0, 0x0040);
  I.Set(1, 16383);
  I.Set(3, 16);
  I.Set(6, 63);
  I.Str(10, 10, Get<std::string>(id, "serial", "0000000000"));
  I.Str(23, 4, Get<std::string>(id, "firmware", "1.0"));
  I.Str(27, 20, Get<std::string>(id, "model", "Simulated Disk"));
  I.Set(47, 0x8010);
  I.Set(49, 0x2F00);
  I.Set(50, 0x4000);
  I.Set(53, 0x0007);
  I.Set(54, 16383);
  I.Set(55, 16);
  I.Set(56, 63);
  I.Set(57, 0xFC10);
  I.Set(58, 0x00FB);
  I.Set(59, 0x0110);
  // Words 60-61 hold the count capped at 0x0FFFFFFF, low word first; the full 48-bit count goes to
  // words 100-103, and only when the "48bit" feature is listed.
  const std::uint64_t s28 = std::min<std::uint64_t>(sectors, 0x0FFFFFFF);
  I.Set(60, static_cast<std::uint16_t>(s28));
  I.Set(61, static_cast<std::uint16_t>(s28 >> 16));
  I.Set(63, 0x0007);
  I.Set(64, 0x0003);
  for (int w = 65; w <= 68; ++w) I.Set(w, 120);
  if (ssd && Has(feat, "trim")) I.Set(69, 0x4000);
  const int gen = static_cast<int>(Get<std::uint64_t>(id, "sata_gen", 3));
  if (Has(feat, "ncq")) I.Set(75, 31);
  std::uint16_t w76 = 0;
  // Sets bits 1 through gen, with gen capped at 3: gen 3 gives 0x000E, and "ncq" makes it 0x010E;
  // gen 0 leaves the word zero. Word 77 then gets gen << 1, e.g. 6 for gen 3.
  for (int g = 1; g <= gen && g <= 3; ++g) w76 = static_cast<std::uint16_t>(w76 | (1u << g));
  if (Has(feat, "ncq")) w76 |= 0x0100;
  I.Set(76, w76);
  I.Set(77, static_cast<std::uint16_t>(gen << 1));
  I.Set(78, 0x0048);
  I.Set(79, 0x0040);
  // major version: ATA/ATAPI-4 up to the named standard
  const int major = static_cast<int>(Get<std::uint64_t>(id, "major_version_bit", 10));
  std::uint16_t w80 = 0;
  // Sets bits 4 through major: the default of 10 gives 0x07F0, and a major below 4 gives 0.
  for (int bit = 4; bit <= major; ++bit) w80 = static_cast<std::uint16_t>(w80 | (1u << bit));
  I.Set(80, w80);
  I.Set(81, static_cast<std::uint16_t>(Get<std::uint64_t>(id, "minor_version", 0)));

  // SMART counts as enabled by default when a "smart" object exists; without one, bit 0 of word 85
  // stays clear even if "smart" is listed as a feature.
  const bool smartOn = smart.is_object() ? Get<bool>(smart, "enabled", true) : false;
  // Words 82-84 mark what is supported and words 85-87 what is enabled. Most features set the same
  // bit in both words of a pair. APM and AAM set the enabled bit in word 86 only when their object
  // says "enabled".
  std::uint16_t w82 = 0x4000, w83 = 0x4000 | 0x1000, w84 = 0x4000;
  std::uint16_t w85 = 0x4000, w86 = 0x1000, w87 = 0x4000;
  if (Has(feat, "smart")) { w82 |= 0x0001; w84 |= 0x0003; w87 |= 0x0003; if (smartOn) w85 |= 0x0001; }
  if (Has(feat, "security")) w82 |= 0x0002;
  w82 |= 0x0008;
  if (Has(feat, "write_cache")) { w82 |= 0x0020; w85 |= 0x0020; }
  if (Has(feat, "lookahead")) { w82 |= 0x0040; w85 |= 0x0040; }
  if (Has(feat, "hpa")) { w82 |= 0x0400; w85 |= 0x0400; }
  if (Has(feat, "apm")) w83 |= 0x0008;
  if (Has(feat, "aam")) w83 |= 0x0200;
  if (Has(feat, "48bit")) { w83 |= 0x0400 | 0x2000; w86 |= 0x0400 | 0x2000; }
  if (Has(feat, "dco")) { w83 |= 0x0800; w86 |= 0x0800; }
  if (Has(feat, "gpl")) { w84 |= 0x0020; w87 |= 0x0020; }
  // The presence of a "wwn" key is enough to set bit 8 in words 84 and 87; the value itself is
  // written to words 108-111 further down.
  if (id.contains("wwn")) { w84 |= 0x0100; w87 |= 0x0100; }
  // Copies with an empty object as default, so level and recommended both fall back to 0x80 and
  // word 91 or 94 becomes 0x8080. The recommended value goes in the high byte.
  const json apm = id.value("apm", json::object());
  const json aam = id.value("aam", json::object());
  if (Has(feat, "apm") && Get<bool>(apm, "enabled", false)) w86 |= 0x0008;
  if (Has(feat, "aam") && Get<bool>(aam, "enabled", false)) w86 |= 0x0200;
  I.Set(82, w82);
  I.Set(83, w83);
  I.Set(84, w84);
  I.Set(85, w85);
  I.Set(86, w86);
  I.Set(87, w87);
  I.Set(88, 0x407F);
  if (Has(feat, "apm"))
    I.Set(91, static_cast<std::uint16_t>((Get<std::uint64_t>(apm, "recommended", 0x80) << 8) |
                                         Get<std::uint64_t>(apm, "level", 0x80)));
  if (Has(feat, "aam"))
    I.Set(94, static_cast<std::uint16_t>((Get<std::uint64_t>(aam, "recommended", 0x80) << 8) |
                                         Get<std::uint64_t>(aam, "level", 0x80)));
  // Low word first: words 100-103 get bits 0-15, 16-31, 32-47 and 48-63 of the sector count.
  if (Has(feat, "48bit")) {
    for (int i = 0; i < 4; ++i) I.Set(100 + i, static_cast<std::uint16_t>(sectors >> (16 * i)));
  }
  I.Set(106, 0x4000);
  // Most significant word first: 0x5000C500A1B2C3D4 gives word 108 = 0x5000, 109 = 0xC500, 110 =
  // 0xA1B2, 111 = 0xC3D4.
  if (id.contains("wwn")) {
    const std::uint64_t wwn = Num(id.at("wwn"), "wwn");
    for (int i = 0; i < 4; ++i) I.Set(108 + i, static_cast<std::uint16_t>(wwn >> (16 * (3 - i))));
  }
  // Default form factor is 3 for a solid-state drive and 2 otherwise; "form_factor" replaces it.
  I.Set(168, static_cast<std::uint16_t>(Get<std::uint64_t>(id, "form_factor", ssd ? 3 : 2)));
  if (Has(feat, "trim")) I.Set(169, 0x0001);
  std::uint16_t w206 = 0;
  if (Has(feat, "sct")) w206 |= 0x0001 | 0x0008 | 0x0010;
  if (Has(feat, "sct_tables")) w206 |= 0x0020;
  I.Set(206, w206);
  I.Set(217, static_cast<std::uint16_t>(Get<std::uint64_t>(id, "rotation", 7200)));
  // word 222: serial transport, ATA8-AST and the SATA revisions up to SATA II Ext (gen 1), 2.6 (gen 2), 3.0 (gen 3)
  const int topBit = static_cast<int>(Get<std::uint64_t>(id, "sata_revision_bit", gen <= 1 ? 2 : gen == 2 ? 4 : 5));
  I.Set(222, static_cast<std::uint16_t>(0x1000 | ((1u << (topBit + 1)) - 1)));
  // Stored in word 21 as kilobytes times two, e.g. 8192 KB becomes 16384; the value is cut to 16
  // bits.
  if (id.contains("buffer_kb")) I.Set(21, static_cast<std::uint16_t>(Get<std::uint64_t>(id, "buffer_kb", 0) * 2));
  // These raw overrides run after every computed word, so they win over it. Word 255 is refused
  // because the signature and checksum written next would replace it anyway.
  if (id.contains("words")) {
    for (const auto& [k, v] : id.at("words").items()) {
      int w = static_cast<int>(Num(json(k), "word number"));
      if (w < 0 || w > 254) throw GenError("word number out of range: " + k);
      I.Set(w, static_cast<std::uint16_t>(Num(v, "word value")));
    }
  }
  // word 255: signature A5h and checksum
  I.b[510] = 0xA5;
  // Runs after the A5h signature byte is written, because that byte is part of the sum.
  Checksum(I.b);
  return I.b;
}

// Fills up to 30 twelve-byte slots from byte 2 in both pages; slot n starts at 2 + 12n, e.g. slot
// 3 at byte 38. The 30th slot ends at byte 361, just before the fields the caller writes at 362. A
// data slot holds id, 16-bit flags, value, worst (defaulting to value), six raw bytes and a vendor
// byte. A threshold slot repeats the id and holds the threshold byte.
void PutAttributes(const json& smart, Bytes* data, Bytes* thresholds) {
  if (!smart.contains("attributes")) return;
  std::size_t slot = 0;
  for (const auto& a : smart.at("attributes")) {
    if (slot >= 30) throw GenError("more than 30 attributes");
    const std::size_t off = 2 + slot * 12;
    (*data)[off] = static_cast<std::uint8_t>(Num(a.at("id"), "attribute id"));
    Put16(*data, off + 1, static_cast<std::uint16_t>(Get<std::uint64_t>(a, "flags", 0)));
    (*data)[off + 3] = static_cast<std::uint8_t>(Get<std::uint64_t>(a, "value", 100));
    (*data)[off + 4] = static_cast<std::uint8_t>(Get<std::uint64_t>(a, "worst", Get<std::uint64_t>(a, "value", 100)));
    // An array gives the raw bytes in order, lowest byte first; a single number is written
    // little-endian as 48 bits.
    if (a.contains("raw") && a.at("raw").is_array()) {
      std::size_t i = 0;
      for (const auto& x : a.at("raw")) {
        if (i >= 6) throw GenError("raw has more than 6 bytes");
        (*data)[off + 5 + i++] = static_cast<std::uint8_t>(Num(x, "raw byte"));
      }
    } else {
      Put48(*data, off + 5, Get<std::uint64_t>(a, "raw", 0));
    }
    (*data)[off + 11] = static_cast<std::uint8_t>(Get<std::uint64_t>(a, "vendor", 0));
    (*thresholds)[off] = (*data)[off];
    (*thresholds)[off + 1] = static_cast<std::uint8_t>(Get<std::uint64_t>(a, "threshold", 0));
    ++slot;
  }
}

// The summary layout (06h) takes up to 21 descriptors of 24 bytes from byte 2, ending at 505
// before the count byte at 508; its LBA field is 32 bits. The extended layout (07h) puts 19
// descriptors of 26 bytes on each page, from byte 4, with a 48-bit LBA. "pages" sizes the buffer
// in both cases.
Bytes BuildSelfTestLog(const json& l, bool extended) {
  const std::size_t pages = Get<std::size_t>(l, "pages", 1);
  Bytes b(pages * 512, 0);
  std::vector<json> tests;
  if (l.contains("self_tests")) for (const auto& t : l.at("self_tests")) tests.push_back(t);
  if (!extended) {
    Put16(b, 0, 1);
    if (tests.size() > 21) throw GenError("more than 21 self-test descriptors");
    for (std::size_t i = 0; i < tests.size(); ++i) {
      const std::size_t o = 2 + i * 24;
      b[o] = static_cast<std::uint8_t>(Get<std::uint64_t>(tests[i], "type", 1));
      b[o + 1] = static_cast<std::uint8_t>(Get<std::uint64_t>(tests[i], "status", 0));
      Put16(b, o + 2, static_cast<std::uint16_t>(Get<std::uint64_t>(tests[i], "hours", 0)));
      b[o + 4] = static_cast<std::uint8_t>(Get<std::uint64_t>(tests[i], "checkpoint", 0));
      Put32(b, o + 5, static_cast<std::uint32_t>(Get<std::uint64_t>(tests[i], "lba", 0)));
    }
    b[508] = static_cast<std::uint8_t>(tests.size());
  } else {
    b[0] = 1;
    if (tests.size() > pages * 19) throw GenError("more extended self-test descriptors than pages hold");
    for (std::size_t i = 0; i < tests.size(); ++i) {
      // Descriptor i goes on page i / 19, e.g. i = 20 lands on page 1 at 512 + 4 + 26 = 542. The
      // count at byte 2 is the total over all pages.
      const std::size_t o = (i / 19) * 512 + 4 + (i % 19) * 26;
      b[o] = static_cast<std::uint8_t>(Get<std::uint64_t>(tests[i], "type", 1));
      b[o + 1] = static_cast<std::uint8_t>(Get<std::uint64_t>(tests[i], "status", 0));
      Put16(b, o + 2, static_cast<std::uint16_t>(Get<std::uint64_t>(tests[i], "hours", 0)));
      b[o + 4] = static_cast<std::uint8_t>(Get<std::uint64_t>(tests[i], "checkpoint", 0));
      Put48(b, o + 5, Get<std::uint64_t>(tests[i], "lba", 0));
    }
    Put16(b, 2, static_cast<std::uint16_t>(tests.size()));
  }
  return b;
}

// Error log entries: {"command", "features", "count", "lba", "device", "error", "status", "state", "hours"}.
// Summary layout (01h, 02h): 90-byte entries from byte 2, index byte 1, device error count at 452.
// Extended layout (03h): 124-byte entries from byte 4, index bytes 2-3, device error count at 500.
Bytes BuildErrorLog(const json& l, bool extended) {
  // Entries go on the first page only, at most 5 in the summary layout and 4 in the extended one.
  // Any further pages get just the version byte.
  const std::size_t pages = Get<std::size_t>(l, "pages", 1);
  if (pages == 0) throw GenError("error log has no pages");
  Bytes b(pages * 512, 0);
  std::vector<json> errs;
  if (l.contains("errors")) for (const auto& e : l.at("errors")) errs.push_back(e);
  const std::size_t perPage = extended ? 4 : 5;
  if (errs.size() > perPage) throw GenError("more error entries than the first page holds");
  b[0] = 1;
  for (std::size_t i = 0; i < errs.size(); ++i) {
    const json& e = errs[i];
    const auto cmd = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "command", 0x25));
    const auto feat = static_cast<std::uint16_t>(Get<std::uint64_t>(e, "features", 0));
    const auto cnt = static_cast<std::uint16_t>(Get<std::uint64_t>(e, "count", 8));
    const std::uint64_t lba = Get<std::uint64_t>(e, "lba", 0);
    const auto dev = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "device", 0x40));
    const auto hours = static_cast<std::uint16_t>(Get<std::uint64_t>(e, "hours", 0));
    if (!extended) {
      const std::size_t o = 2 + i * 90;
      // All five blocks carry the same registers and command.
      for (std::size_t k = 0; k < 5; ++k) {  // command blocks: the failed one last, earlier ones as reads
        const std::size_t c = o + k * 12;
        b[c + 1] = static_cast<std::uint8_t>(feat);
        b[c + 2] = static_cast<std::uint8_t>(cnt);
        b[c + 3] = static_cast<std::uint8_t>(lba);
        b[c + 4] = static_cast<std::uint8_t>(lba >> 8);
        b[c + 5] = static_cast<std::uint8_t>(lba >> 16);
        b[c + 6] = dev;
        b[c + 7] = cmd;
        // The 32-bit field at +8 of each block gets 1000, 2000, … 5000, so the values rise from
        // the first block to the fifth.
        Put32(b, c + 8, static_cast<std::uint32_t>(1000 * (k + 1)));
      }
      // The summary layout keeps only the low 24 bits of the LBA.
      b[o + 61] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "error", 0x40));
      b[o + 62] = static_cast<std::uint8_t>(cnt);
      b[o + 63] = static_cast<std::uint8_t>(lba);
      b[o + 64] = static_cast<std::uint8_t>(lba >> 8);
      b[o + 65] = static_cast<std::uint8_t>(lba >> 16);
      b[o + 66] = dev;
      b[o + 67] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "status", 0x51));
      b[o + 87] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "state", 3));
      Put16(b, o + 88, hours);
    } else {
      const std::size_t o = 4 + i * 124;
      for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t c = o + k * 18;
        Put16(b, c + 1, feat);
        Put16(b, c + 3, cnt);
        // The LBA bytes are interleaved as low and high pairs. Example: 0x123456 gives c+5 = 0x56,
        // c+7 = 0x34, c+9 = 0x12, and zeros at c+6, c+8 and c+10.
        b[c + 5] = static_cast<std::uint8_t>(lba);
        b[c + 6] = static_cast<std::uint8_t>(lba >> 24);
        b[c + 7] = static_cast<std::uint8_t>(lba >> 8);
        b[c + 8] = static_cast<std::uint8_t>(lba >> 32);
        b[c + 9] = static_cast<std::uint8_t>(lba >> 16);
        b[c + 10] = static_cast<std::uint8_t>(lba >> 40);
        b[c + 11] = dev;
        b[c + 12] = cmd;
        Put32(b, c + 14, static_cast<std::uint32_t>(1000 * (k + 1)));
      }
      b[o + 91] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "error", 0x40));
      Put16(b, o + 92, cnt);
      b[o + 94] = static_cast<std::uint8_t>(lba);
      b[o + 95] = static_cast<std::uint8_t>(lba >> 24);
      b[o + 96] = static_cast<std::uint8_t>(lba >> 8);
      b[o + 97] = static_cast<std::uint8_t>(lba >> 32);
      b[o + 98] = static_cast<std::uint8_t>(lba >> 16);
      b[o + 99] = static_cast<std::uint8_t>(lba >> 40);
      b[o + 100] = dev;
      b[o + 101] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "status", 0x51));
      b[o + 121] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "state", 3));
      Put16(b, o + 122, hours);
    }
  }
  // The device error count defaults to the number of entries, but may be set higher to describe
  // more errors than the page lists.
  const auto count = static_cast<std::uint16_t>(Get<std::uint64_t>(l, "device_error_count", errs.size()));
  if (extended) {
    Put16(b, 2, static_cast<std::uint16_t>(errs.size()));
    Put16(b, 500, count);
  } else {
    b[1] = static_cast<std::uint8_t>(errs.size());
    Put16(b, 452, count);
  }
  // Pages after the first get only the version byte, so the caller's checksum still covers each
  // one.
  for (std::size_t p = 1; p < pages; ++p) b[p * 512] = 1;
  return b;
}

// Selective self-test log (09h): revision, five spans [min, max], feature flags, pending time.
Bytes BuildSelectiveLog(const json& l) {
  Bytes b(512, 0);
  Put16(b, 0, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "revision", 1)));
  if (l.contains("spans")) {
    std::size_t s = 0;
    for (const auto& sp : l.at("spans")) {
      if (s >= 5) throw GenError("more than five selective spans");
      if (!sp.is_array() || sp.size() != 2) throw GenError("a selective span is [min, max]");
      // Span s occupies 16 bytes from 2 + 16s, with the minimum and then the maximum as 64-bit
      // little-endian values; five spans end at byte 81.
      const std::size_t o = 2 + 16 * s;
      const std::uint64_t mn = Num(sp[0], "span min"), mx = Num(sp[1], "span max");
      for (int i = 0; i < 8; ++i) {
        b[o + i] = static_cast<std::uint8_t>(mn >> (8 * i));
        b[o + 8 + i] = static_cast<std::uint8_t>(mx >> (8 * i));
      }
      ++s;
    }
  }
  Put48(b, 482, Get<std::uint64_t>(l, "current_lba", 0));
  Put16(b, 490, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "current_span", 0)));
  Put16(b, 502, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "flags", 0)));
  Put16(b, 508, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "pending_minutes", 0)));
  return b;
}

// NCQ command error log (10h): the last queued command that failed.
Bytes BuildNcqLog(const json& l) {
  Bytes b(512, 0);
  // The tag keeps only 5 bits, e.g. 33 becomes 1, and the NQ flag takes bit 7 of the same byte.
  const auto tag = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "tag", 0) & 0x1F);
  b[0] = static_cast<std::uint8_t>(tag | (Get<bool>(l, "nq", false) ? 0x80 : 0));
  b[2] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "status", 0));
  b[3] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "error", 0));
  const std::uint64_t lba = Get<std::uint64_t>(l, "lba", 0);
  // The LBA is split: bits 0-23 go to bytes 4-6, then the device byte at 7, then bits 24-47 in
  // bytes 8-10.
  b[4] = static_cast<std::uint8_t>(lba);
  b[5] = static_cast<std::uint8_t>(lba >> 8);
  b[6] = static_cast<std::uint8_t>(lba >> 16);
  b[7] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "device", 0));
  b[8] = static_cast<std::uint8_t>(lba >> 24);
  b[9] = static_cast<std::uint8_t>(lba >> 32);
  b[10] = static_cast<std::uint8_t>(lba >> 40);
  Put16(b, 12, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "count", 0)));
  return b;
}

// Phy event counters (11h): [{"id", "words", "value"}] from byte 4, a zero word after the last.
Bytes BuildPhyLog(const json& l) {
  // Counters are packed one after another from byte 4. Bytes 0-3 stay zero unless "bytes"
  // overrides set them.
  Bytes b(512, 0);
  std::size_t p = 4;
  if (l.contains("counters")) {
    for (const auto& c : l.at("counters")) {
      // The mask 0x8FFF clears bits 12-14 because they carry the word count. Example: id 1 with 2
      // words gives a header of 0x2001, followed by 4 value bytes.
      const auto id = static_cast<std::uint16_t>(Num(c.at("id"), "counter id") & 0x8FFF);
      const std::size_t words = Get<std::size_t>(c, "words", 2);
      if (words < 1 || words > 4) throw GenError("a Phy counter has 1 to 4 value words");
      // The check leaves room for the closing zero word and keeps byte 511 free for the checksum.
      if (p + 2 + 2 * words + 2 > 511) throw GenError("Phy counters beyond the page");
      Put16(b, p, static_cast<std::uint16_t>(id | (words << 12)));
      const std::uint64_t v = Get<std::uint64_t>(c, "value", 0);
      for (std::size_t i = 0; i < 2 * words; ++i) b[p + 2 + i] = static_cast<std::uint8_t>(v >> (8 * i));
      p += 2 + 2 * words;
    }
  }
  return b;
}

// Stream error logs (21h/22h): version, entry count, error count, 16-byte entries from byte 16.
Bytes BuildStreamLog(const json& l) {
  // Entry n, counted from 1, starts at byte 16n, so the 31st starts at 496 and its last written
  // byte is 509.
  Bytes b(512, 0);
  b[0] = 1;
  std::size_t n = 0;
  if (l.contains("entries")) {
    for (const auto& e : l.at("entries")) {
      if (++n > 31) throw GenError("more than 31 stream error entries");
      // n is raised before the write, so the first entry lands at byte 16 and the header bytes
      // 0-15 stay free.
      const std::size_t o = 16 * n;
      Put16(b, o, static_cast<std::uint16_t>(Get<std::uint64_t>(e, "features", 0)));
      b[o + 2] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "status", 0x51));
      b[o + 3] = static_cast<std::uint8_t>(Get<std::uint64_t>(e, "error", 0x04));
      Put48(b, o + 4, Get<std::uint64_t>(e, "lba", 0));
      Put16(b, o + 12, static_cast<std::uint16_t>(Get<std::uint64_t>(e, "length", 0)));
    }
  }
  b[1] = static_cast<std::uint8_t>(n);
  Put16(b, 2, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "error_count", n)));
  return b;
}

// Device Statistics (04h): {"statistics": {"<page>": {"<offset>": value or {"value", "normalized"}}}}.
// Page 0 lists the pages; every page has the header (revision 1, page number) and statistics marked
// supported and valid.
Bytes BuildDeviceStatistics(const json& l) {
  // std::map keeps pages and offsets sorted, so the page list on page 0 comes out ascending. Page
  // and offset keys accept decimal or 0x forms.
  std::map<int, std::map<int, json>> stats;
  if (l.contains("statistics"))
    for (const auto& [pk, pv] : l.at("statistics").items())
      for (const auto& [ok, ov] : pv.items())
        stats[static_cast<int>(Num(json(pk), "statistics page"))][static_cast<int>(Num(json(ok), "offset"))] = ov;
  int last = 0;
  for (const auto& [p, v] : stats) {
    if (p < 1 || p > 255) throw GenError("statistics page out of range");
    last = std::max(last, p);
  }
  // The buffer reaches at least the highest page used: statistics on pages 1 and 7 give 8 pages,
  // and page 0 then lists a count of 3 at byte 8 and 0, 1, 7 at bytes 9-11.
  const std::size_t pages = std::max<std::size_t>(Get<std::size_t>(l, "pages", 0), static_cast<std::size_t>(last) + 1);
  Bytes b(pages * 512, 0);
  Put16(b, 0, 1);
  b[8] = static_cast<std::uint8_t>(stats.size() + 1);
  std::size_t k = 9;  // the list starts with page 0 itself
  b[k++] = 0;
  for (const auto& [p, v] : stats) {
    b[k++] = static_cast<std::uint8_t>(p);
    const std::size_t base = static_cast<std::size_t>(p) * 512;
    Put16(b, base, 1);
    b[base + 2] = static_cast<std::uint8_t>(p);
    for (const auto& [off, val] : v) {
      if (off < 8 || off % 8 != 0 || off > 504) throw GenError("statistic offset must be 8..504, a multiple of 8");
      // Each statistic is a 64-bit word with bit 63 (supported) and bit 62 (valid) always set, bit
      // 61 set when normalized, and the value in the low 48 bits.
      std::uint64_t q = (1ull << 63) | (1ull << 62);
      // A negative integer keeps only its low byte, e.g. -5 becomes 0xFB; other values are cut to
      // 48 bits.
      if (val.is_object()) {
        q |= Get<std::uint64_t>(val, "value", 0) & 0xFFFFFFFFFFFFull;
        if (Get<bool>(val, "normalized", false)) q |= 1ull << 61;
      } else if (val.is_number_integer() && val.get<std::int64_t>() < 0) {
        q |= static_cast<std::uint8_t>(val.get<std::int64_t>());
      } else {
        q |= Num(val, "statistic") & 0xFFFFFFFFFFFFull;
      }
      for (int i = 0; i < 8; ++i) b[base + static_cast<std::size_t>(off) + i] = static_cast<std::uint8_t>(q >> (8 * i));
    }
  }
  return b;
}

Bytes BuildSctStatus(const json& l) {
  // Fixed offsets, one key each. Log E0h is not checksummed by default, so this page normally has
  // no checksum byte.
  Bytes b(512, 0);
  Put16(b, 0, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "format_version", 3)));
  Put16(b, 2, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "sct_version", 0)));
  Put16(b, 4, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "sct_spec", 1)));
  Put32(b, 6, static_cast<std::uint32_t>(Get<std::uint64_t>(l, "status_flags", 0)));
  b[10] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "device_state", 0));
  Put16(b, 14, static_cast<std::uint16_t>(Get<std::uint64_t>(l, "extended_status", 0)));
  b[200] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "current_temp", 0));
  b[201] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "power_cycle_min", 0));
  b[202] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "power_cycle_max", 0));
  b[203] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "lifetime_min", 0));
  b[204] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "lifetime_max", 0));
  b[205] = static_cast<std::uint8_t>(Get<std::uint64_t>(l, "average_byte", 0));
  return b;
}

// The history ring holds up to 478 one-byte entries from byte 34, which reaches exactly the end of
// the page.
Bytes BuildTempHistory(const json& t) {
  Bytes b(512, 0x00);
  Put16(b, 0, static_cast<std::uint16_t>(Get<std::uint64_t>(t, "format_version", 2)));
  Put16(b, 2, static_cast<std::uint16_t>(Get<std::uint64_t>(t, "sampling_period", 1)));
  Put16(b, 4, static_cast<std::uint16_t>(Get<std::uint64_t>(t, "interval", 1)));
  b[6] = static_cast<std::uint8_t>(Get<std::uint64_t>(t, "max_op", 60));
  b[7] = static_cast<std::uint8_t>(Get<std::uint64_t>(t, "over_limit", 65));
  b[8] = static_cast<std::uint8_t>(Get<std::uint64_t>(t, "min_op", 0));
  b[9] = static_cast<std::uint8_t>(Get<std::uint64_t>(t, "under_limit", 0xFB));
  const std::size_t size = Get<std::size_t>(t, "size", 128);
  if (size > 478) throw GenError("temperature history size above 478");
  Put16(b, 30, static_cast<std::uint16_t>(size));
  // Slots without a given temperature hold 0x80, so only the first temps.size() slots carry
  // readings.
  std::fill(b.begin() + 34, b.begin() + 34 + static_cast<long>(size), 0x80);
  std::vector<std::uint64_t> temps;
  if (t.contains("temps")) for (const auto& x : t.at("temps")) temps.push_back(Num(x, "temperature"));
  if (temps.size() > size) throw GenError("more temperatures than the history size");
  for (std::size_t i = 0; i < temps.size(); ++i) b[34 + i] = static_cast<std::uint8_t>(temps[i]);
  // The index word at 32 points at the last written slot: three temperatures fill bytes 34-36 and
  // give index 2. With no temperatures the index is 0.
  Put16(b, 32, static_cast<std::uint16_t>(temps.empty() ? 0 : temps.size() - 1));
  return b;
}

// Size defaults to 64 KiB. Writes happen in order: the MBR, then the NTFS volume, then the raw
// "bytes" overrides, so the overrides win over both.
Bytes BuildImage(const json& im) {
  const std::size_t bytes = Get<std::size_t>(im, "size", 65536);
  // Rejects sizes that are not whole 512-byte sectors, e.g. 1000, as well as anything under 512
  // bytes or over 16 MiB.
  if (bytes < 512 || bytes % 512 || bytes > (16u << 20)) throw GenError("image size must be 512 bytes..16 MiB, whole sectors");
  Bytes b(bytes, 0);
  if (im.contains("mbr")) {
    const json& m = im.at("mbr");
    Put32(b, 440, static_cast<std::uint32_t>(Get<std::uint64_t>(m, "signature", 0)));
    std::size_t i = 0;
    for (const auto& p : m.value("partitions", json::array())) {
      if (i >= 4) throw GenError("more than 4 primary partitions");
      const std::size_t o = 446 + i * 16;
      b[o] = Get<bool>(p, "boot", false) ? 0x80 : 0x00;
      // The start and end CHS fields get fixed bytes, so the LBA start at +8 and the sector count
      // at +12 carry the placement; both are cut to 32 bits.
      b[o + 1] = 0xFE; b[o + 2] = 0xFF; b[o + 3] = 0xFF;
      b[o + 4] = static_cast<std::uint8_t>(Num(p.at("type"), "partition type"));
      b[o + 5] = 0xFE; b[o + 6] = 0xFF; b[o + 7] = 0xFF;
      Put32(b, o + 8, static_cast<std::uint32_t>(Num(p.at("start"), "partition start")));
      Put32(b, o + 12, static_cast<std::uint32_t>(Num(p.at("sectors"), "partition sectors")));
      ++i;
    }
    b[510] = 0x55;
    b[511] = 0xAA;
  }
  if (im.contains("ntfs")) WriteNtfsVolume(b, im.at("ntfs"));
  ApplyBytes(b, im);
  return b;
}

// Two uppercase hex digits of the low byte: 0xE0 gives "E0" and 6 gives "06". It names the
// log-XX.bin files.
std::string Hex2(int v) {
  static const char* d = "0123456789ABCDEF";
  return std::string{d[(v >> 4) & 15], d[v & 15]};
}

}  // namespace

// A "name" that is not a string is ignored and the fallback is used.
std::string FixtureName(const json& d, const std::string& fallback) {
  if (d.is_object() && d.contains("name") && d.at("name").is_string()) return d.at("name").get<std::string>();
  return fallback;
}

// Strings are parsed with base 0, so "0x1F" and "31" both give 31 and "010" is read as octal 8.
// Trailing text such as "12ab" is refused. Floats, booleans and null fail too, and the message
// quotes the JSON value.
std::uint64_t DescriptionNumber(const json& v, const std::string& what) {
  if (v.is_number_unsigned() || v.is_number_integer()) return v.get<std::uint64_t>();
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    try {
      std::size_t pos = 0;
      std::uint64_t n = std::stoull(s, &pos, 0);
      if (pos == s.size()) return n;
    } catch (...) {
    }
  }
  throw GenError("bad number for " + what + ": " + v.dump());
}

// Answers an empty map on any error, so callers use emptiness as the failure signal.
std::map<std::string, Bytes> BuildFixtureFiles(const json& d, std::string* error) {
  // This branch comes before the try block, so the NVMe builder reports its own errors.
  if (IsNvmeDescription(d)) return BuildNvmeFixtureFiles(d, error);
  std::map<std::string, Bytes> files;
  try {
    if (!d.is_object()) throw GenError("description is not a JSON object");
    if (!d.contains("identify")) throw GenError("description has no \"identify\"");
    // A copy, so "sectors" and "image" can be added to drive.json without touching the
    // description.
    json drive = d.value("drive", json::object());
    const json& id = d.at("identify");
    // "identify.sectors" is required; at() throws when it is missing, and the handler turns that
    // into the error line.
    const std::uint64_t sectors = Num(id.at("sectors"), "identify.sectors");
    if (!drive.contains("sectors")) drive["sectors"] = sectors;
    const json smart = d.value("smart", json());

    files["identify.bin"] = BuildIdentify(d, smart, sectors);

    // SMART pages exist only when "smart" is an object. The checksum of the data page runs after
    // the byte overrides, so those are covered. The thresholds page takes no overrides, and
    // "thresholds": false leaves it out.
    if (smart.is_object()) {
      Bytes data(512, 0), th(512, 0);
      Put16(data, 0, static_cast<std::uint16_t>(Get<std::uint64_t>(smart, "revision", 0x10)));
      Put16(th, 0, static_cast<std::uint16_t>(Get<std::uint64_t>(smart, "revision", 0x10)));
      PutAttributes(smart, &data, &th);
      data[362] = static_cast<std::uint8_t>(Get<std::uint64_t>(smart, "offline_status", 0x82));
      data[363] = static_cast<std::uint8_t>(Get<std::uint64_t>(smart, "self_test_status", 0));
      Put16(data, 364, static_cast<std::uint16_t>(Get<std::uint64_t>(smart, "offline_seconds", 600)));
      data[367] = static_cast<std::uint8_t>(Get<std::uint64_t>(smart, "offline_capability", 0x5B));
      Put16(data, 368, static_cast<std::uint16_t>(Get<std::uint64_t>(smart, "smart_capability", 3)));
      data[370] = static_cast<std::uint8_t>(Get<std::uint64_t>(smart, "error_logging", 1));
      data[372] = static_cast<std::uint8_t>(Get<std::uint64_t>(smart, "short_minutes", 2));
      // Byte 373 holds at most 254. Larger values put 0xFF there, and the word at 375 carries the
      // full value, e.g. 300 gives 0xFF and 300.
      const std::uint64_t ext = Get<std::uint64_t>(smart, "extended_minutes", 60);
      data[373] = static_cast<std::uint8_t>(ext > 254 ? 0xFF : ext);
      data[374] = static_cast<std::uint8_t>(Get<std::uint64_t>(smart, "conveyance_minutes", 0));
      Put16(data, 375, static_cast<std::uint16_t>(ext));
      ApplyBytes(data, smart);
      Checksum(data);
      Checksum(th);
      files["smart-data.bin"] = data;
      if (Get<bool>(smart, "thresholds", true)) files["smart-thresholds.bin"] = th;
    }

    // The maximum LBA defaults to the last sector, or 0 for a zero-sector drive. It goes in words
    // 3-6, low word first.
    if (d.contains("dco")) {
      const json& dco = d.at("dco");
      Bytes b(512, 0);
      Put16(b, 0, 0x0002);
      const std::uint64_t maxLba = Get<std::uint64_t>(dco, "max_lba", sectors ? sectors - 1 : 0);
      for (int i = 0; i < 4; ++i) Put16(b, static_cast<std::size_t>(2 * (3 + i)), static_cast<std::uint16_t>(maxLba >> (16 * i)));
      Put16(b, 2, 0x0007);
      Put16(b, 14, 0x7FFF);
      Put16(b, 16, 0x7FFF);
      ApplyBytes(b, dco);
      // The signature and checksum are written after the overrides, so any override of bytes
      // 510-511 is replaced.
      b[510] = 0xA5;
      Checksum(b);
      files["dco.bin"] = b;
    }

    // Log keys are bare hex without a prefix: "06" gives 6 and "e0" gives 224, while "0x06"
    // becomes "0x0x06" and fails.
    if (d.contains("logs")) {
      for (const auto& [k, l] : d.at("logs").items()) {
        const int addr = static_cast<int>(Num(json("0x" + k), "log address"));
        if (addr < 0 || addr > 255) throw GenError("log address out of range: " + k);
        Bytes b;
        // Log addresses E0h, 04h, 30h and 80h-9Fh get no checksum by default; a "checksum" key in
        // the log object replaces this choice.
        bool checksum = !(addr == 0xE0 || addr == 0x04 || addr == 0x30 || (addr >= 0x80 && addr <= 0x9F));
        if (addr == 0x06) b = BuildSelfTestLog(l, false);
        else if (addr == 0x07) b = BuildSelfTestLog(l, true);
        else if (addr == 0xE0) b = BuildSctStatus(l);
        else if (addr == 0x01 || addr == 0x02) b = BuildErrorLog(l, false);
        else if (addr == 0x03) b = BuildErrorLog(l, true);
        else if (addr == 0x04) b = BuildDeviceStatistics(l);
        else if (addr == 0x09) b = BuildSelectiveLog(l);
        else if (addr == 0x10) b = BuildNcqLog(l);
        else if (addr == 0x11) b = BuildPhyLog(l);
        else if (addr == 0x21 || addr == 0x22) b = BuildStreamLog(l);
        else {
          // Unknown addresses get zero pages with the revision in byte 0 of each page.
          b.assign(Get<std::size_t>(l, "pages", 1) * 512, 0);
          if (b.empty()) throw GenError("log " + k + " has no pages");
          const std::uint64_t rev = Get<std::uint64_t>(l, "revision", 1);
          for (std::size_t p = 0; p < b.size() / 512; ++p) b[p * 512] = static_cast<std::uint8_t>(rev);
        }
        ApplyBytes(b, l);
        // The checksum runs on every 512-byte page after the byte overrides, so the overrides are
        // covered by it.
        checksum = Get<bool>(l, "checksum", checksum);
        if (checksum)
          for (std::size_t p = 0; p < b.size() / 512; ++p) Checksum(b, p);
        files["log-" + Hex2(addr) + ".bin"] = b;
      }
    }
    // This page is never checksummed here.
    if (d.contains("sct_temp_history")) files["sct-temp-history.bin"] = BuildTempHistory(d.at("sct_temp_history"));
    // drive.json names the image by its file name within the same folder.
    if (d.contains("image")) {
      files["disk.img"] = BuildImage(d.at("image"));
      drive["image"] = "disk.img";
    }
    // Built last, so it carries the added "sectors" and "image" keys.
    std::string text = drive.dump(2) + "\n";
    files["drive.json"] = Bytes(text.begin(), text.end());
  } catch (const std::exception& e) {
    // Any exception lands here, including nlohmann type and missing-key errors, and gives the same
    // single-line message.
    if (error) *error = e.what();
    return {};
  }
  return files;
}

// Answers false with *error set: either by BuildFixtureFiles, or by the failing directory or file
// path here.
bool WriteFixtureFolder(const json& d, const std::string& outDir, std::string* error) {
  auto files = BuildFixtureFiles(d, error);
  if (files.empty()) return false;
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) {
    if (error) *error = outDir + ": " + ec.message();
    return false;
  }
  // Regular files that are not in the new set are deleted, e.g. a disk.img left over once "image"
  // is dropped. Subfolders are kept, and listing or removal errors are ignored.
  for (const auto& e : fs::directory_iterator(outDir, ec))
    if (e.is_regular_file() && !files.count(e.path().filename().string())) fs::remove(e.path(), ec);
  for (const auto& [name, bytes] : files) {
    std::ofstream f(fs::path(outDir) / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after each file. A failure stops the loop and leaves the files written so far in
    // place.
    if (!f) {
      if (error) *error = (fs::path(outDir) / name).string() + ": cannot write";
      return false;
    }
  }
  return true;
}

}  // namespace df::sim
