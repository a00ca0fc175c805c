// The NVMe decoders on small byte fixtures: identity fields, 128-bit counters, temperatures, critical
// warning bits, the verdict rule, the logs, and the neutral values of short or odd pages.
#include <gtest/gtest.h>

#include "NvmeTestUtil.h"
#include "drives/NvmeDecode.h"

namespace df::test {
namespace {

using nvme::Level;
using nvme::U128;

// IdentifyCtrl fills the fields not set here from CtrlDesc's defaults: CNTLID 7, ELPE 3, EDSTT 5,
// NN 1, OACS 0x0016, SANICAP 0x2, VWC 1, and ONCS 0x0C and WCTEMP 353 K at fixed offsets. OACS
// 0x0016 has bits 1, 2 and 4 set and bit 0 clear, so Format and Self-test are expected to be
// supported and Security is not.
TEST(NvmeIdentify, ControllerFields) {
  CtrlDesc c;
  c.model = "WD_BLACK SN770 1TB";
  c.serial = "22047A801405";
  c.firmware = "731030WD";
  c.vid = 0x15B7;
  // IdentifyCtrl writes the OUI as three little-endian bytes at offset 73, yet the text shows it
  // most significant byte first, as 00-1B-44.
  c.oui = 0x001B44;
  // 0x00010301 splits into major 1 (bits 31:16), minor 3 (bits 15:8) and tertiary 1 (bits 7:0),
  // which gives "1.3.1".
  c.version = 0x00010301;
  const auto id = nvme::DecodeIdentifyController(IdentifyCtrl(c));
  EXPECT_TRUE(id.valid);
  EXPECT_EQ(id.model, "WD_BLACK SN770 1TB");
  EXPECT_EQ(id.serial, "22047A801405");
  EXPECT_EQ(id.firmware, "731030WD");
  EXPECT_EQ(id.pciVendorId, 0x15B7);
  EXPECT_EQ(id.OuiText(), "00-1B-44");
  EXPECT_EQ(id.controllerId, 7);
  EXPECT_EQ(id.VersionText(), "1.3.1");
  EXPECT_EQ(id.namespaces, 1u);
  // ELPE is kept as the raw 0's based byte, so 3 here means four entries on the controller.
  EXPECT_EQ(id.errorLogEntries, 3);
  EXPECT_EQ(id.extendedSelfTestMinutes, 5);
  EXPECT_TRUE(id.SelfTestSupported());
  EXPECT_TRUE(id.FormatSupported());
  EXPECT_FALSE(id.SecuritySupported());
  EXPECT_TRUE(id.SanitizeSupported());
  EXPECT_TRUE(id.VolatileWriteCache());
  EXPECT_TRUE(id.DatasetManagement());
  // WCTEMP is 353 K in every page IdentifyCtrl builds, and 353 - 273 = 80.
  EXPECT_EQ(nvme::KelvinToCelsius(id.warningTempK), 80);
}

TEST(NvmeIdentify, VersionTexts) {
  struct Case {
    std::uint32_t ver;
    const char* text;
  };
  // A zero version gives "1.0 or 1.1". A zero tertiary number is dropped (0x00010200 gives "1.2"),
  // but a zero minor number is kept (0x00020000 gives "2.0").
  for (const auto& [ver, text] : {Case{0, "1.0 or 1.1"}, Case{0x00010200, "1.2"}, Case{0x00020000, "2.0"},
                                  Case{0x00010401, "1.4.1"}}) {
    CtrlDesc c;
    c.version = ver;
    EXPECT_EQ(nvme::DecodeIdentifyController(IdentifyCtrl(c)).VersionText(), text) << ver;
  }
}

// IdentifyNs writes the same block count into NSZE and NCAP and makes format 1 (2^shift bytes) the
// one in use. So the size is blocks << shift, e.g. 244190646 x 4096, and the product is clamped at
// the 64-bit maximum rather than wrapped.
TEST(NvmeIdentify, NamespaceSizeIsBlocksTimesTheFormatInUse) {
  struct Case {
    std::uint64_t blocks;
    std::uint8_t shift;
    std::uint64_t bytes;
  };
  for (const auto& c : {Case{1953525168, 9, 1953525168ull * 512}, Case{244190646, 12, 244190646ull * 4096},
                        Case{0, 12, 0},                     // a namespace of size 0
                        Case{~0ull, 12, ~0ull},             // saturates, no overflow
                        Case{1000, 0, 0},                   // format without a usable data size
                        Case{1000, 40, 0}}) {               // LBADS beyond any sane size
    const auto ns = nvme::DecodeIdentifyNamespace(IdentifyNs(c.blocks, c.shift));
    EXPECT_EQ(ns.SizeBytes(), c.bytes) << c.blocks << " x 2^" << int(c.shift);
  }
  // NLBAF is 0's based, so the byte value 1 gives two formats. Both have relative performance 0,
  // so format 0 is labelled "best" and format 1 is labelled "in use".
  const auto ns = nvme::DecodeIdentifyNamespace(IdentifyNs(8, 12));
  EXPECT_EQ(ns.formatCount, 2);
  EXPECT_EQ(ns.BlockSize(), 4096u);
  EXPECT_EQ(ns.FormatsText(), "512 + 0 (best), 4096 + 0 (in use)");
}

TEST(NvmeIdentify, FormatIndexBeyondTheListGivesNoSize) {
  auto p = IdentifyNs(1000, 12);
  // The format index is checked against the list, so a stray index yields a block size and a size
  // of 0 instead of a read past the format table.
  p[26] = 9;  // FLBAS names format 9 of 2
  const auto ns = nvme::DecodeIdentifyNamespace(p);
  EXPECT_EQ(ns.BlockSize(), 0u);
  EXPECT_EQ(ns.SizeBytes(), 0u);
}

// Each prefix is shorter than the 4096-byte page, so neither decoder may mark the result valid. A
// field counts only if all of its bytes are present.
TEST(NvmeIdentify, ShortPagesDecodeToNeutralValues) {
  for (std::size_t n : {0u, 1u, 23u, 80u, 300u, 4095u}) {
    const auto page = IdentifyCtrl();
    const auto c = nvme::DecodeIdentifyController(Bytes(page).first(n));
    EXPECT_FALSE(c.valid) << n;
    // Of the tested lengths, only 4095 reaches past byte 519, so only that case skips the NN
    // check.
    if (n < 520) {
      EXPECT_EQ(c.namespaces, 0u) << n;  // NN (bytes 516-519) not all there
    }
    const auto ns = nvme::DecodeIdentifyNamespace(Bytes(IdentifyNs(5)).first(n));
    EXPECT_FALSE(ns.valid);
    // The format list is bounded by the format table, whatever NLBAF a cut page seems to hold.
    EXPECT_LE(ns.formats.size(), 16u);
  }
}

// U128 is written as {low, high}, so {0, 1} is 2^64 and Max() is 2^128 - 1. Grouped adds a comma
// every three digits of the exact decimal.
TEST(NvmeCounters, Exact128BitValues) {
  struct Case {
    U128 v;
    const char* decimal;
    const char* grouped;
  };
  const Case cases[] = {
      {{0, 0}, "0", "0"},
      {{1, 0}, "1", "1"},
      {{~0ull, 0}, "18446744073709551615", "18,446,744,073,709,551,615"},
      {{0, 1}, "18446744073709551616", "18,446,744,073,709,551,616"},
      {U128::Max(), "340282366920938463463374607431768211455",
       "340,282,366,920,938,463,463,374,607,431,768,211,455"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.Decimal(), c.decimal);
    EXPECT_EQ(nvme::Grouped(c.v), c.grouped);
  }
  // Read from the page: the upper half counts.
  Page p(512, 0);
  // Put writes 16 little-endian bytes: the low 8 bytes hold 7 and the high 8 bytes hold 5. le128
  // must read them back as U128{7, 5}.
  Put(p, 32, (static_cast<unsigned __int128>(5) << 64) | 7, 16);
  EXPECT_EQ(nvme::le128(p, 32), (U128{7, 5}));
  // The field covers bytes 32 to 47, so it needs 48 bytes. With 47 bytes the whole value is zero,
  // not a partial low half.
  EXPECT_EQ(nvme::le128(Bytes(p).first(47), 32), U128{});  // one byte short: neutral
}

TEST(NvmeCounters, DataUnitsAre512000Bytes) {
  bool sat = true;
  // Times reports in *sat whether it had to clamp. 1 x 512000 fits, so the flag is cleared. Max()
  // times anything clamps to Max() and sets it.
  EXPECT_EQ((U128{1, 0}.Times(nvme::kDataUnitBytes, &sat)), (U128{512000, 0}));
  EXPECT_FALSE(sat);
  EXPECT_EQ(U128::Max().Times(nvme::kDataUnitBytes, &sat), U128::Max());
  EXPECT_TRUE(sat);
  EXPECT_EQ(nvme::DataUnitsText({0, 0}), "0 (0 units)");
  // Sizes use decimal units: 2 units are 1,024,000 bytes, which is 1.0 MB. 391,004,215 units are
  // 200,194,158,080,000 bytes, which is 200.2 TB.
  EXPECT_EQ(nvme::DataUnitsText({2, 0}), "1.0 MB (2 units)");
  EXPECT_EQ(nvme::DataUnitsText({391004215, 0}), "200.2 TB (391,004,215 units)");
  // At the 128-bit maximum no size fits: the exact count stands alone.
  EXPECT_EQ(nvme::DataUnitsText(U128::Max()), "340,282,366,920,938,463,463,374,607,431,768,211,455 units");
}

// The accepted range is 213 to 473 K, i.e. -60 to 200 °C after subtracting 273. So 212 and 474 are
// the first values on each side that give no temperature.
TEST(NvmeHealth, TemperaturesInKelvin) {
  struct Case {
    std::uint16_t k;
    std::optional<int> c;
  };
  // Outside what a drive can report (-60 .. 200 degrees Celsius) a value is no temperature: n/a.
  for (const auto& [k, c] : {Case{0, std::nullopt}, Case{1, std::nullopt}, Case{212, std::nullopt}, Case{213, -60},
                             Case{273, 0}, Case{310, 37}, Case{373, 100}, Case{473, 200}, Case{474, std::nullopt},
                             Case{65535, std::nullopt}})
    EXPECT_EQ(nvme::KelvinToCelsius(k), c) << k;
}

TEST(NvmeHealth, FieldsAtTheirOffsets) {
  // used 120 is past the drive's rating and checks that percentageUsed is not capped at 100 when
  // decoded.
  Page p = HealthLog({.warning = 0x05, .tempK = 320, .spare = 40, .threshold = 10, .used = 120, .media = 3,
                      .poh = 12345, .written = 99});
  // Sensor k lives at 200 + 2 x (k - 1), so offset 214 is sensor 8, which is sensorK[7].
  Put(p, 200, 330, 2);
  Put(p, 214, 300, 2);
  // Offset 176 is the 16-byte error log entry count, which HealthLog leaves at zero.
  Put(p, 176, 44, 16);
  const auto h = nvme::DecodeHealthLog(p);
  EXPECT_TRUE(h.valid);
  EXPECT_EQ(h.criticalWarning, 0x05);
  EXPECT_EQ(h.compositeTempK, 320);
  EXPECT_EQ(h.availableSpare, 40);
  EXPECT_EQ(h.percentageUsed, 120);
  EXPECT_EQ(h.mediaErrors, (U128{3, 0}));
  EXPECT_EQ(h.powerOnHours, (U128{12345, 0}));
  EXPECT_EQ(h.dataUnitsWritten, (U128{99, 0}));
  EXPECT_EQ(h.errorLogEntries, (U128{44, 0}));
  EXPECT_EQ(h.sensorK[0], 330);
  EXPECT_EQ(h.sensorK[7], 300);
  EXPECT_EQ(nvme::RemainingLife(h), 0);  // 120 % used is floored at 0
  // Only 100 bytes: the single-byte fields up to byte 5 still decode, but the 16-byte counters
  // from offset 32 on read as zero, and the log as a whole is not valid.
  const auto shortLog = nvme::DecodeHealthLog(Bytes(p).first(100));
  EXPECT_FALSE(shortLog.valid);
  EXPECT_EQ(shortLog.powerOnHours, U128{});
  EXPECT_EQ(shortLog.percentageUsed, 120);  // byte 5 was there
}

TEST(NvmeHealth, CriticalWarningBits) {
  struct Case {
    std::uint8_t bits;
    const char* text;
  };
  // Each set bit gets its own text, joined with ", " in ascending bit order (0x09 is bits 0 and
  // 3). Bits without a name are reported together as a hex mask.
  for (const auto& [bits, text] :
       {Case{0x00, "None"}, Case{0x01, "Available spare below threshold"},
        Case{0x02, "Temperature above or below threshold"}, Case{0x04, "NVM subsystem reliability degraded"},
        Case{0x08, "Media in read-only mode"}, Case{0x10, "Volatile memory backup failed"},
        Case{0x20, "Persistent memory region read-only"},
        Case{0x09, "Available spare below threshold, Media in read-only mode"},
        Case{0x80, "reserved bits 0x80"}})
    EXPECT_EQ(nvme::CriticalWarningText(bits), text);
}

TEST(NvmeHealth, VerdictRule) {
  struct Case {
    const char* what;
    HealthDesc h;
    Level level;
    std::size_t reasons;
  };
  // HealthDesc's defaults (spare 100, threshold 10, used 3, no errors) are a healthy drive. Wear
  // gives Caution from 90 % on, and any media error gives Caution, including one only in the upper
  // 64 bits. Spare below a non-zero threshold, or any critical warning, gives Dangerous.
  const Case cases[] = {
      {"healthy", {}, Level::Good, 0},
      {"89 % used", {.used = 89}, Level::Good, 0},
      {"90 % used", {.used = 90}, Level::Caution, 1},
      {"past its rating", {.used = 255}, Level::Caution, 1},
      {"media errors", {.media = 1}, Level::Caution, 1},
      {"media errors beyond 64 bits", {.media = static_cast<unsigned __int128>(1) << 64}, Level::Caution, 1},
      {"time above the warning temperature", {.warnMinutes = 12}, Level::Caution, 1},
      {"spare at its threshold", {.spare = 10, .threshold = 10}, Level::Good, 0},
      {"spare below its threshold", {.spare = 9, .threshold = 10}, Level::Dangerous, 1},
      {"no threshold given", {.spare = 0, .threshold = 0}, Level::Good, 0},
      {"critical warning", {.warning = 0x04}, Level::Dangerous, 1},
      {"warning and caution together", {.warning = 0x01, .spare = 5, .used = 95, .media = 2}, Level::Dangerous, 4},
  };
  for (const auto& c : cases) {
    const auto v = nvme::Judge(nvme::DecodeHealthLog(HealthLog(c.h)));
    EXPECT_EQ(v.level, c.level) << c.what;
    // The verdict's text must always be LevelText of its level, never something worded separately.
    EXPECT_EQ(v.text, nvme::LevelText(c.level)) << c.what;
    EXPECT_EQ(v.reasons.size(), c.reasons) << c.what;
  }
  EXPECT_STREQ(nvme::LevelText(Level::Good), "Good");
  EXPECT_STREQ(nvme::LevelText(Level::Caution), "Caution");
  EXPECT_STREQ(nvme::LevelText(Level::Dangerous), "DANGEROUS!");
}

TEST(NvmeLogs, ErrorEntriesWithACountOnly) {
  // Entries are 64 bytes each, so 276 bytes hold four whole entries and 20 bytes of a fifth.
  Page log(4 * 64 + 20, 0);  // four entries and a partial fifth
  Put(log, 0, 9, 8);
  Put(log, 8, 2, 2);
  Put(log, 10, 0x71, 2);
  // The status word at offset 12 carries the phase tag in bit 0, so the decoder shifts it right by
  // one and gets 0x0281 back.
  Put(log, 12, 0x0281 << 1 | 1, 2);  // phase tag set
  Put(log, 16, 4096, 8);
  Put(log, 24, 1, 4);
  // The entry at offset 64 has an error count of 0 and is skipped, which is why only two entries
  // come out.
  Put(log, 128, 8, 8);  // third entry; the second is empty
  Put(log, 256, 77, 8);  // the partial entry is left out
  const auto e = nvme::DecodeErrorLog(log);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].errorCount, 9u);
  EXPECT_EQ(e[0].submissionQueue, 2);
  EXPECT_EQ(e[0].commandId, 0x71);
  EXPECT_EQ(e[0].status, 0x0281);
  EXPECT_EQ(e[0].lba, 4096u);
  EXPECT_EQ(e[0].nsid, 1u);
  EXPECT_EQ(e[1].errorCount, 8u);
  EXPECT_TRUE(nvme::DecodeErrorLog({}).empty());
}

TEST(NvmeLogs, SelfTestLog) {
  // 564 bytes are a 4-byte header and 20 result entries of 28 bytes each.
  Page log(564, 0);
  log[0] = 0x2;
  log[1] = 0x80 | 40;  // reserved bit 7 is not part of the percentage
  // Each entry starts out with result 0xF. Such entries are dropped, so only the two entries set
  // below remain.
  for (int i = 0; i < 20; ++i) log[static_cast<std::size_t>(4 + 28 * i)] = 0x0F;
  // The first byte of an entry holds the test code in the high nibble (2) and the result in the
  // low nibble (7).
  log[4] = 0x27;  // extended, failed segments
  log[5] = 3;
  log[6] = 0x02;
  // Power-on hours are at entry offset 4 and the failing LBA at entry offset 16 (log offset 20).
  // Byte 6 is the entry's diagnostic-valid mask.
  Put(log, 8, 777, 8);
  Put(log, 20, 123456, 8);
  log[32] = 0x10;  // short, completed
  const auto s = nvme::DecodeSelfTestLog(log);
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.currentOperation, 2);
  EXPECT_EQ(s.currentCompletion, 40);
  EXPECT_EQ(nvme::SelfTestStatusText(s), "Extended self-test in progress: 40 % done");
  // A completion above 100 % is no progress a drive can have made.
  for (const auto& [byte, text] : std::vector<std::pair<int, std::string>>{
           {100, "Extended self-test in progress: 100 % done"},
           {101, "Extended self-test in progress: progress n/a"},
           {0x7F, "Extended self-test in progress: progress n/a"}}) {
    // Each case copies the log and rewrites only the completion byte with bit 7 clear. The
    // completion is known only up to 100, and the status text falls back to "progress n/a" above
    // that.
    Page t = log;
    t[1] = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(nvme::SelfTestStatusText(nvme::DecodeSelfTestLog(t)), text) << byte;
    EXPECT_EQ(nvme::SelfTestCompletion(static_cast<std::uint8_t>(byte)).has_value(), byte <= 100) << byte;
  }
  ASSERT_EQ(s.results.size(), 2u);
  EXPECT_EQ(s.results[0].code, 2);
  EXPECT_EQ(s.results[0].result, 7);
  EXPECT_EQ(s.results[0].segment, 3);
  EXPECT_EQ(s.results[0].powerOnHours, 777u);
  EXPECT_EQ(s.results[0].failingLba, 123456u);
  EXPECT_STREQ(nvme::SelfTestResultText(s.results[0].result), "Completed with one or more failed segments");
  EXPECT_EQ(s.results[1].code, 1);
  EXPECT_STREQ(nvme::SelfTestResultText(0x0E), "Reserved");
  // A log cut after the second entry: the entries that are whole, nothing else.
  const auto cut = nvme::DecodeSelfTestLog(Bytes(log).first(4 + 28 * 2 + 5));
  EXPECT_FALSE(cut.valid);
  EXPECT_EQ(cut.results.size(), 2u);
}

TEST(NvmeCommands, FieldsOfTheAdminCommands) {
  const auto idc = nvme::IdentifyController();
  EXPECT_EQ(idc.opcode, 0x06);
  // CNS 01h in CDW10 selects the controller page. The namespace field stays 0 and the data length
  // is one 4096-byte page.
  EXPECT_EQ(idc.cdw10, 0x01u);
  EXPECT_EQ(idc.nsid, 0u);
  EXPECT_EQ(idc.dataLength, 4096u);
  const auto idn = nvme::IdentifyNamespace(3);
  EXPECT_EQ(idn.cdw10, 0x00u);
  EXPECT_EQ(idn.nsid, 3u);
  struct Case {
    std::uint8_t lid;
    std::uint32_t bytes;
    std::uint32_t cdw10, cdw11;
  };
  // NUMD is 0's based: lower 16 bits in CDW10 31:16, upper 16 bits in CDW11 15:0.
  for (const auto& c : {Case{0x02, 512, 0x007F0002, 0}, Case{0x06, 564, 0x008C0006, 0},
                        Case{0x01, 256 * 64, 0x0FFF0001, 0}, Case{0x01, 0x40000 * 4, 0xFFFF0001, 0x3}}) {
    const auto g = nvme::GetLogPage(c.lid, c.bytes);
    EXPECT_EQ(g.opcode, 0x02);
    EXPECT_EQ(g.nsid, 0xFFFFFFFFu);
    EXPECT_EQ(g.cdw10, c.cdw10) << c.bytes;
    EXPECT_EQ(g.cdw11, c.cdw11) << c.bytes;
    EXPECT_EQ(g.dataLength, c.bytes);
  }
  // A Device Self-test command carries its code in CDW10 (2 for extended) and moves no data.
  const auto st = nvme::DeviceSelfTest(nvme::kSelfTestExtended);
  EXPECT_EQ(st.opcode, 0x14);
  EXPECT_EQ(st.cdw10, 0x2u);
  EXPECT_EQ(st.dataLength, 0u);
}

}  // namespace
}  // namespace df::test
