/*
 * Tests the decoders for the S.M.A.R.T. capability block, for self-test status bytes and for
 * APM/AAM identify words, and checks the register values of the commands smartcmd builds.
 * Capability tests build a 15-byte block with With, naming each byte by its offset in the data
 * page, then read it back through one text or flag function. The other tests feed a status byte, a
 * word array or a built command directly. Each table-driven case puts its input in the failure
 * message.
 */
#include <gtest/gtest.h>

#include <array>

#include "smart/SmartCapabilities.h"
#include "smart/SmartCommands.h"

namespace df::smartcaps {
namespace {

using Block = std::array<std::uint8_t, 15>;

// A capability block with the given page bytes set.
Block With(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
  Block b{};
  // At maps a data-page offset to its index in the block, so cases can name offsets 362 to 376 as
  // they appear in the page. Bytes not named stay zero.
  for (auto [page, v] : bytes) b[At(static_cast<std::size_t>(page))] = v;
  return b;
}

TEST(SmartCapabilities, OfflineCollectionStatus) {
  struct Case {
    std::uint8_t b;
    const char* text;
  } cases[] = {
      {0, "Off-line data collection activity was never started"},
      {128, "Off-line data collection activity was never started"},
      {2, "Off-line data collection activity was completed without error"},
      {130, "Off-line data collection activity was completed without error"},
      {3, "Off-line activity in progress"},
      {131, "unknown status (0x83)"},
      {4, "Off-line data collection activity was suspended by an interrupting command from host"},
      {132, "Off-line data collection activity was suspended by an interrupting command from host"},
      {5, "Off-line data collection activity was aborted by an interrupting command from host"},
      {133, "Off-line data collection activity was aborted by an interrupting command from host"},
      {6, "Off-line data collection activity was aborted by the device with a fatal error"},
      {134, "Off-line data collection activity was aborted by the device with a fatal error"},
      {1, "unknown status (0x1)"},
      {0xFF, "unknown status (0xFF)"},
  };
  // Bit 7 is the auto-offline flag read by AutoOfflineStatus; the text comes from the rest of the
  // byte, so 2 and 130 both read completed. Status 3 counts as in progress only without bit 7, so
  // 131 is unknown. Unknown texts print the whole byte in hex without padding (1 → 0x1).
  for (const auto& c : cases) {
    const auto b = With({{362, c.b}});
    EXPECT_EQ(OfflineCollectionStatusText(b), c.text) << int(c.b);
    EXPECT_EQ(AutoOfflineStatus(b), (c.b & 0x80) != 0);
  }
}

TEST(SmartCapabilities, CompletionTimes) {
  // Bytes 364 and 365 form one time in seconds, low byte first: 0x15 * 256 + 0x18 = 5400. Up to
  // 3600 s the time shows in minutes with two decimals (90 s → 1.50). Longer times show in hours
  // and minutes, so 40000 s, which is 11 hours and 400 s, shows its 6.67 left-over minutes as 7.
  EXPECT_EQ(TotalTimeText(With({{364, 0x18}, {365, 0x15}})), "Yes (completion time: 1 hours, 30 minutes)");  // 5400 s
  EXPECT_EQ(TotalTimeText(With({{364, 90}})), "Yes (completion time: 1.50 minutes)");
  EXPECT_EQ(TotalTimeText(With({{364, 0x10}, {365, 0x0E}})), "Yes (completion time: 60.00 minutes)");  // 3600 s
  EXPECT_EQ(TotalTimeText(With({})), "No");
  // 40000 s does not fit a signed word; it still reads as a positive time.
  EXPECT_EQ(TotalTimeText(With({{364, 0x40}, {365, 0x9C}})), "Yes (completion time: 11 hours, 7 minutes)");
  EXPECT_EQ(ShortSTTimeText(With({{372, 2}})), "Yes (completion time: 2 minutes)");
  EXPECT_EQ(ShortSTTimeText(With({})), "No");
  EXPECT_EQ(ConveyanceTimeText(With({{374, 5}})), "Yes (completion time: 5 minutes)");
  EXPECT_EQ(ConveyanceTimeText(With({})), "No");
  // With 0xFF in byte 373, the extended time comes from the word in 375 and 376: 0x01E0 = 480
  // minutes. With 0x81 in the high byte all 16 bits count, giving 0x81E0 = 33248. Any other value
  // in 373 is the time itself, and zero reads as No.
  EXPECT_EQ(ExtendedSTTimeText(With({{373, 0xFF}, {375, 0xE0}, {376, 0x01}})), "Yes (completion time: 480 minutes)");
  EXPECT_EQ(ExtendedSTTimeText(With({{373, 0xFF}, {375, 0xE0}, {376, 0x81}})), "Yes (completion time: 33248 minutes)");
  EXPECT_EQ(ExtendedSTTimeText(With({{373, 120}})), "Yes (completion time: 120 minutes)");
  EXPECT_EQ(ExtendedSTTimeText(With({})), "No");
}

TEST(SmartCapabilities, Flags) {
  // b and n differ in all three bytes. b turns on selective self-test, error logging, data saving
  // and the short and selective tests, n turns them off, and the auto-save timer reads as present
  // in both.
  const auto b = With({{367, 0x5B}, {368, 0x03}, {370, 1}});
  EXPECT_EQ(SelectiveSelfTestText(b), "Yes");
  EXPECT_EQ(ErrorLoggingText(b), "Yes");
  EXPECT_TRUE(SaveData(b));
  EXPECT_TRUE(AutoSaveTimer(b));
  EXPECT_TRUE(TestsAvailable(b, kShortSelfTest));
  EXPECT_TRUE(TestsAvailable(b, kSelectiveSelfTest));
  EXPECT_FALSE(TestsAvailable(b, kConveyanceSelfTest));
  const auto n = With({{367, 0x01}, {368, 0x02}, {370, 2}});
  EXPECT_EQ(SelectiveSelfTestText(n), "No");
  EXPECT_EQ(ErrorLoggingText(n), "No");
  EXPECT_FALSE(SaveData(n));
  EXPECT_TRUE(AutoSaveTimer(n));
  EXPECT_FALSE(TestsAvailable(n, kShortSelfTest));
}

TEST(SmartCapabilities, TestTimes) {
  const auto b = With({{372, 2}, {373, 95}, {374, 5}});
  // The codes are the ones SelfTest takes (16 short, 17 extended). Code 64 reports the short time
  // from byte 372, and a code with no time gives unknown time.
  EXPECT_EQ(TestsTimeText(b, 16), "Self-Test Duration: 2 minutes");
  EXPECT_EQ(TestsTimeText(b, 17), "Extended Self-Test Duration: 95 minutes");
  EXPECT_EQ(TestsTimeText(b, 32), "Conveyance Self-Test Duration: 5 minutes");
  EXPECT_EQ(TestsTimeText(b, 64), "Selective Self-Test Duration: 2 minutes");
  EXPECT_EQ(TestsTimeText(b, 127), "unknown time");
}

TEST(SmartSelfTest, StatusAndProgress) {
  struct Case {
    std::uint8_t s;
    const char* line;
    bool running;
  } cases[] = {
      {0xF7, "Status: 30%, Self-test routine in progress", true},
      {0xF9, "Status: 10%, Self-test routine in progress", true},
      {0xF0, "Status: 100%, Self-test routine in progress", true},
      {0x00, "Status: 100%, Completed without error", false},
      {0x10, "Status: 100%, Aborted by host", false},
      {0x21, "Status: 90%, Interrupted (host reset)", false},
      {0x30, "Status: 100%, Fatal or unknown error", false},
      {0x40, "Status: 100%, Completed: unknown failure", false},
      {0x50, "Status: 100%, Completed: electrical failure", false},
      {0x60, "Status: 100%, Completed: servo/seek failure", false},
      {0x73, "Status: 70%, Completed: read failure", false},
      {0x80, "Status: 100%, Completed: handling damage", false},
      {0x90, "Status: 100%, Unknown status (0x9)", false},
      {0xEF, "Status: 0%, Unknown status (0xE)", false},
  };
  // The high nibble picks the status and the low nibble counts tenths still to run, shown as 100
  // minus ten per tenth: 0xF7 → 30 %, 0x21 → 90 %. 0xEF would give -50 and is held at 0 %. Only a
  // high nibble of 0xF counts as running, and unknown nibbles print as one hex digit.
  for (const auto& c : cases) {
    EXPECT_EQ(SelfTestStatusLine(c.s), c.line) << int(c.s);
    EXPECT_EQ(SelfTestRunning(c.s), c.running) << int(c.s);
  }
  // The execution status is byte 363 of the block, decoded to the same status text.
  EXPECT_EQ(SelftestExecutionStatusText(With({{363, 0xF7}})), "Self-test routine in progress");
}

TEST(SmartPowerFeatures, ApmAndAam) {
  std::array<std::uint16_t, 256> w{};
  EXPECT_EQ(PowerFeatureInfo(ApmState(w)), "No");
  EXPECT_EQ(PowerFeatureInfo(AamState(w)), "No");
  // Bits 3 and 9 of word 83 mark APM and AAM as supported, and bit 3 of word 86 marks APM as
  // enabled. Words 91 and 94 hold the levels: current in the low byte, recommended in the high
  // byte.
  w[83] = (1 << 3) | (1 << 9);
  w[86] = 1 << 3;
  w[91] = 0x80FE;
  w[94] = 0x80FE;
  const auto apm = ApmState(w);
  EXPECT_TRUE(apm.available);
  EXPECT_TRUE(apm.enabled);
  EXPECT_EQ(apm.value, 0xFE);
  EXPECT_EQ(apm.recommended, 0x80);
  EXPECT_EQ(PowerFeatureInfo(apm), "Yes (Current Level: 0xFE) / Enabled");
  // Word 86 has only bit 3 set, so AAM reads as Disabled although its level word is set.
  EXPECT_EQ(PowerFeatureInfo(AamState(w)), "Yes (Current Level: 0xFE) / Disabled");
  // A short word list reads as "not supported".
  EXPECT_EQ(PowerFeatureInfo(ApmState(std::span<const std::uint16_t>(w).first(50))), "No");
}

TEST(SmartCommands, Registers) {
  using namespace smartcmd;
  struct Case {
    const char* what;
    AtaCommand c;
    std::uint8_t features, command, count, lbaLow, lbaMid, lbaHigh;
  } cases[] = {
      {"read data", ReadPage(kReadData), 0xD0, 0xB0, 1, 1, 0x4F, 0xC2},
      {"read thresholds", ReadPage(kReadThresholds), 0xD1, 0xB0, 1, 1, 0x4F, 0xC2},
      {"enable", SwitchSmart(true), 0xD8, 0xB0, 0, 0, 0x4F, 0xC2},
      {"disable", SwitchSmart(false), 0xD9, 0xB0, 0, 0, 0x4F, 0xC2},
      {"auto offline on", SwitchAutoOffline(true), 0xDB, 0xB0, 0xF8, 0, 0x4F, 0xC2},
      {"auto offline off", SwitchAutoOffline(false), 0xDB, 0xB0, 0x00, 0, 0x4F, 0xC2},
      {"autosave on", SwitchAutosave(true), 0xD2, 0xB0, 0xF1, 0, 0x4F, 0xC2},
      {"autosave off", SwitchAutosave(false), 0xD2, 0xB0, 0x00, 0, 0x4F, 0xC2},
      {"short self-test", *SelfTest(16), 0xD4, 0xB0, 0, 0x01, 0x4F, 0xC2},
      {"extended self-test", *SelfTest(17), 0xD4, 0xB0, 0, 0x02, 0x4F, 0xC2},
      {"abort self-test", *SelfTest(127), 0xD4, 0xB0, 0, 0x7F, 0x4F, 0xC2},
      {"apm on", SetApm(true, 0x80), 0x05, 0xEF, 0x80, 0, 0, 0},
      {"apm off", SetApm(false, 0x80), 0x85, 0xEF, 0, 0, 0, 0},
      {"aam on", SetAam(true, 0xFE), 0x42, 0xEF, 0xFE, 0, 0, 0},
      {"aam off", SetAam(false, 0xFE), 0xC2, 0xEF, 0, 0, 0, 0},
  };
  // Every S.M.A.R.T. sub-command uses command 0xB0 with 0x4F and 0xC2 in LBA mid and high, and
  // puts the sub-command in Features. Page reads send a count of 1. The auto-offline and autosave
  // switches put their on value (0xF8, 0xF1) in the count, or 0 for off. A self-test puts its code
  // in LBA low. APM and AAM go through 0xEF with one Features value per direction, and the level
  // reaches the count only when switching on.
  for (const auto& c : cases) {
    EXPECT_EQ(c.c.Features, c.features) << c.what;
    EXPECT_EQ(c.c.Command, c.command) << c.what;
    EXPECT_EQ(c.c.SectorCountReg, c.count) << c.what;
    EXPECT_EQ(c.c.LbaLow, c.lbaLow) << c.what;
    EXPECT_EQ(c.c.LbaMid, c.lbaMid) << c.what;
    EXPECT_EQ(c.c.LbaHigh, c.lbaHigh) << c.what;
  }
  // SelfTest refuses every code outside its set, including 32 and 64, which TestsTimeText still
  // names.
  for (int code : {0, 32, 64, 18, 128, -1}) EXPECT_FALSE(SelfTest(code).has_value()) << code;
  // APM levels run from 1 to 254 and AAM levels from 128 to 254. The CLI quotes the APM range when
  // it refuses 255.
  EXPECT_FALSE(ApmLevelValid(0));
  EXPECT_FALSE(ApmLevelValid(255));
  EXPECT_TRUE(ApmLevelValid(1));
  EXPECT_FALSE(AamLevelValid(127));
  EXPECT_TRUE(AamLevelValid(128));
  EXPECT_TRUE(AamLevelValid(254));
}

}  // namespace
}  // namespace df::smartcaps
