/*
 * Checks how S.M.A.R.T. attribute and threshold slots are turned into health, life, performance,
 * temperature and run-time figures and texts. Each test fills slots through the SmartDrive helper,
 * either with SetSlots or by writing into MutableRecord, and may set a maker code and the
 * solid-state flag. It then calls EvaluateSMART and reads the derived members. Per-slot getters,
 * thresholds and StatusIndex are read straight from the slots without an evaluation, while
 * HealthPercent, SMART_Failing and the verdict texts only change after EvaluateSMART runs again.
 */
#include <gtest/gtest.h>

#include "smart/SmartEval.h"
#include "SmartTestUtil.h"

namespace df {
namespace {

using test::Attr;
using test::SmartDrive;

// Flag bits as TypeText shows them: bit 0 is pre-failure, bit 2 is the performance bit ("P") and
// bit 3 is the error-rate bit ("E").
constexpr std::uint16_t kPreFail = 0x01, kPerf = 0x04, kErrRate = 0x08;

// Health is the lowest Value among critical attributes, and stays 100 if no critical attribute is
// lower. Failing comes from a nonzero raw count on attributes 5, 197 or 198, or from a value under
// a nonzero threshold. Cases 65 and 88 show that a low health alone moves the verdict from Caution
// to DANGEROUS!.
TEST(SmartEvaluate, HardDiskVerdicts) {
  struct Case {
    const char* what;
    std::vector<SmartAttributeEntry> attrs;
    std::vector<std::uint8_t> thresholds;
    float health;
    bool failing;
    const char* verdict;
    const char* status;
  } cases[] = {
      {"sound", {Attr(1, 100, {}, 0x0B), Attr(9, 99, {1})}, {50, 0}, 100, false, "Good", "Health: 100 % (Good)"},
      {"reallocated sector", {Attr(5, 100, {1}, 0x33)}, {36}, 100, true, "DANGEROUS!", "Health: 100 % (DANGEROUS!)"},
      {"pending sector", {Attr(197, 100, {3}, 0x32)}, {0}, 100, true, "DANGEROUS!", "Health: 100 % (DANGEROUS!)"},
      {"offline uncorrectable", {Attr(198, 100, {1}, 0x30)}, {0}, 100, true, "DANGEROUS!", "Health: 100 % (DANGEROUS!)"},
      {"critical at 85", {Attr(10, 85, {}, 0x12)}, {30}, 85, false, "Caution", "Health: 85 % (Caution)"},
      {"critical pre-fail 65", {Attr(3, 65, {}, 0x03)}, {20}, 65, false, "DANGEROUS!", "Health: 65 % (DANGEROUS!)"},
      {"advisory low value ignored", {Attr(194, 40, {40}, 0x22)}, {0}, 100, false, "Good", "Health: 100 % (Good)"},
      {"below threshold", {Attr(200, 10, {}, 0x0A)}, {20}, 100, true, "DANGEROUS!", "Health: 100 % (DANGEROUS!)"},
      {"threshold 0 never fails", {Attr(2, 0, {}, 0x04)}, {0}, 100, false, "Good", "Health: 100 % (Good)"},
      {"empty slots", {}, {}, 100, false, "Good", "Health: 100 % (Good)"},
      {"lowest critical wins", {Attr(1, 95, {}, 0x0B), Attr(3, 88, {}, 0x03), Attr(5, 99, {}, 0x33)}, {6, 6, 36},
       88, false, "Caution", "Health: 88 % (Caution)"},
  };
  // Case index i fills slot i, and thresholds pair with attributes by the same index, so "lowest
  // critical wins" gives 95, 88 and 99 with thresholds 6, 6 and 36, and 88 is taken.
  for (const auto& c : cases) {
    SmartDrive d;
    // Starts from empty slot lists, then writes the case's entries straight into the leading slots
    // of the record.
    d.SetSlots({}, {});
    auto& rec = d.MutableRecord().smart;
    for (std::size_t i = 0; i < c.attrs.size(); ++i) rec.SMART_Attributes[i] = c.attrs[i];
    for (std::size_t i = 0; i < c.thresholds.size(); ++i) rec.SMART_Thresholds[i].Threshold = c.thresholds[i];
    d.EvaluateSMART();
    EXPECT_EQ(d.HealthPercent, c.health) << c.what;
    EXPECT_EQ(d.SMART_Failing, c.failing) << c.what;
    EXPECT_EQ(d.Healthy(), c.verdict) << c.what;
    EXPECT_EQ(d.Drive_HealthStatus(), c.status) << c.what;
  }
}

// A single reallocated sector already gives DANGEROUS! with health 100. Raw 1 on attribute 5 gives
// warning level 1, and raw 2 on 197 gives level 2. SMART_Value_Warning takes 1-based slot numbers.
TEST(SmartEvaluate, ReallocatedRawOneIsDangerousWithWarningLevelOne) {
  SmartDrive d;
  d.SetSlots({Attr(5, 100, {1}, 0x33), Attr(197, 100, {2}, 0x32)}, {36, 0});
  d.EvaluateSMART();
  EXPECT_EQ(d.Healthy(), "DANGEROUS!");
  EXPECT_EQ(d.SMART_Value_Warning(1), 1);
  EXPECT_EQ(d.SMART_Value_Warning(2), 2);
}

// Maker code 9 applies the Seagate reading of attribute 7. Raw bytes 0 to 3 hold the seek count
// and bytes 4 to 5 hold the error count.
TEST(SmartEvaluate, SeagateSeekErrorRule) {
  SmartDrive d;
  d.SetMaker(9);
  // Seeks are 0x2010 and errors are 0, so the value 60 is ignored and health stays 100.
  d.SetSlots({Attr(7, 60, {0x10, 0x20, 0, 0, 0, 0}, 0x0F)}, {30});
  d.EvaluateSMART();
  EXPECT_EQ(d.HealthPercent, 100);
  EXPECT_EQ(d.Healthy(), "Good");
  // One error in byte 4 makes the value count: health drops to 60, which is low enough for
  // DANGEROUS!.
  d.SetSlots({Attr(7, 60, {0x10, 0x20, 0, 0, 1, 0}, 0x0F)}, {30});
  d.EvaluateSMART();
  EXPECT_EQ(d.HealthPercent, 60);
  EXPECT_EQ(d.Healthy(), "DANGEROUS!");
  // On any other maker attribute 7 is an ordinary pre-failure attribute.
  d.SetMaker(1);
  d.SetSlots({Attr(7, 60, {0x10, 0x20, 0, 0, 0, 0}, 0x0F)}, {30});
  d.EvaluateSMART();
  EXPECT_EQ(d.HealthPercent, 60);
}

TEST(SmartEvaluate, PerformanceIsLoweredOnlyByAFailedPerformanceAttribute) {
  SmartDrive d;
  // Performance comes only from performance-flagged attributes whose value is below their
  // threshold. The first slot (40 < 50) qualifies. The second (45 against 40) does not. The third
  // (10 against 0) does not either, because a zero threshold never fails. That leaves 40.
  d.SetSlots({Attr(2, 40, {}, kPerf), Attr(8, 45, {}, kPerf), Attr(2, 10, {}, kPerf)}, {50, 40, 0});
  d.EvaluateSMART();
  EXPECT_EQ(d.PerformancePercent, 40);
  EXPECT_EQ(d.Drive_Performance(), 40);
  // Drive_Performance caps the stored figure at 100 even when PerformancePercent is set higher
  // directly.
  d.PerformancePercent = 150;
  EXPECT_EQ(d.Drive_Performance(), 100);
}

struct SsdCase {
  int code;
  std::uint8_t id;
  std::uint8_t value;
  float health;
};

TEST(SmartEvaluate, SolidStateLifeFigures) {
  // Each row is maker code, life attribute and value, then the expected life. For most codes life
  // is the value itself. Code 17 with attribute 202 counts up, so 12 gives 100 − 12 = 88. A
  // code/attribute pair with no rule, or code 0, keeps 100.
  const SsdCase cases[] = {
      {15, 187, 80, 80}, {18, 232, 97, 97}, {14, 180, 91, 91}, {16, 209, 70, 70},  {19, 231, 99, 99},
      {17, 202, 12, 88}, {22, 233, 85, 85}, {30, 233, 60, 60}, {31, 169, 95, 95}, {29, 232, 93, 93},
      {32, 231, 75, 75}, {18, 233, 12, 100},  // no rule: stays 100
      {0, 232, 50, 100},
  };
  for (const auto& c : cases) {
    SmartDrive d;
    d.SetSSD(true);
    d.SetMaker(c.code);
    // Both thresholds are 200, above every value, and slot 1 is attribute 5 with pre-fail flags.
    // Neither makes the drive failing or lowers its life on a solid-state drive.
    d.SetSlots({Attr(5, 100, {}, 0x33), Attr(c.id, c.value, {}, 0x32)}, {200, 200});
    d.EvaluateSMART();
    EXPECT_EQ(d.HealthPercent, c.health) << c.code << "/" << int(c.id);
    EXPECT_FALSE(d.SMART_Failing) << "thresholds do not count on a solid-state drive";
  }
}

TEST(SmartEvaluate, SolidStateStatusTexts) {
  SmartDrive d;
  d.SetSSD(true);
  d.SetMaker(17);
  // Code 17 attribute 202 with value 12 gives life 88, which is reported as Caution. The status
  // text reads "Life" rather than "Health" on a solid-state drive.
  d.SetSlots({Attr(202, 12)});
  d.EvaluateSMART();
  EXPECT_EQ(d.Healthy(), "Caution");
  EXPECT_EQ(d.Drive_HealthStatus(), "Life: 88 % (Caution)");
  // Value 150 gives 100 − 150 = −50. Any life at or below zero, including exactly 0 from value
  // 100, leaves the status text empty while the verdict is still DANGEROUS!.
  d.SetSlots({Attr(202, 150)});
  d.EvaluateSMART();
  EXPECT_EQ(d.HealthPercent, -50);
  EXPECT_EQ(d.Drive_HealthStatus(), "");
  EXPECT_EQ(d.Healthy(), "DANGEROUS!");
  d.SetSlots({Attr(202, 100)});
  d.EvaluateSMART();
  EXPECT_EQ(d.Drive_HealthStatus(), "");  // life 0
  // Code 0 has no life rule, so life stays 100. Drive_HealthStatus_Only returns that figure as a
  // number.
  d.SetMaker(0);
  d.SetSlots({Attr(9, 100)});
  d.EvaluateSMART();
  EXPECT_EQ(d.Drive_HealthStatus(), "Life: 100 % (Good)");
  EXPECT_EQ(d.Drive_HealthStatus_Only(), 100);
}

TEST(SmartEvaluate, LaterLifeSlotOverridesEarlier) {
  SmartDrive d;
  d.SetSSD(true);
  d.SetMaker(18);
  // Slots are taken in order and the last matching slot sets life, so 40 wins over 90 even though
  // 90 comes first.
  d.SetSlots({Attr(232, 90), Attr(232, 40)});
  d.EvaluateSMART();
  EXPECT_EQ(d.HealthPercent, 40);
}

TEST(SmartEvaluate, OnlyPhysicalDrivesHaveAHealthText) {
  SmartDrive d;
  // Any drive type other than physical gets an empty health text and 0 from
  // Drive_HealthStatus_Only.
  d.MutableRecord().Drive_Type = kDriveTypeRaid;
  d.EvaluateSMART();
  EXPECT_EQ(d.Drive_HealthStatus(), "");
  EXPECT_EQ(d.Drive_HealthStatus_Only(), 0);
}

TEST(SmartEvaluate, ThresholdWorkaround) {
  SmartDrive d;
  d.SetSSD(false);
  // The product string is lower-case and carries a size suffix, yet it still matches the
  // threshold-bug list; the firmware must match exactly.
  d.MutableRecord().Drive_ProductID = "ocz-vertex3 120GB";
  d.MutableRecord().Drive_Firmware = "2.02";
  d.SetSlots({Attr(1, 10, {}, kErrRate | kPreFail), Attr(13, 100, {}, kErrRate)}, {50, 120});
  ASSERT_TRUE(d.Workaround_IsThreshold_Bug());
  // While the workaround holds, every threshold reads as 0. Slot 1 (value 10 against stored 50)
  // therefore shows status 3 instead of 4, and nothing fails.
  EXPECT_EQ(d.SMART_THRESHOLD(1), 0);
  EXPECT_EQ(d.SMART_THRESHOLD(2), 0);
  EXPECT_EQ(d.SMART_StatusIndex(1), 3);
  EXPECT_EQ(d.SMART_StatusIndex(2), 3);
  d.EvaluateSMART();
  EXPECT_FALSE(d.SMART_Failing);
  EXPECT_EQ(d.HealthPercent, 100);
  // Workaround_IsThreshold_Bug is judged on each call from the current product and firmware.
  // Changing the firmware brings back the stored thresholds without another EvaluateSMART.
  d.MutableRecord().Drive_Firmware = "2.03";
  EXPECT_FALSE(d.Workaround_IsThreshold_Bug());
  EXPECT_EQ(d.SMART_THRESHOLD(1), 50);
  EXPECT_EQ(d.SMART_StatusIndex(1), 4);
  EXPECT_EQ(d.SMART_StatusIndex(2), 4);
}

TEST(SmartEvaluate, ThresholdBugDrives) {
  struct Case {
    const char* product;
    const char* firmware;
    bool bug;
  } cases[] = {
      {"OCZ-VERTEX3", "2.02", true},       {"OCZ-VERTEX3", "2.02 ", false}, {"OCZ-VERTEX2", "1.27", true},
      {"ocz-vertex2 3.5", "1.27", true},   {"OCZ-VERTEX2", "2.02", false},  {"Kingston SSD G2 SERIES", "3.6.5", true},
      {"SSD G2 Series", "3.6.6", false},   {"", "", false},
  };
  // Products match by case-insensitive prefix, so "ocz-vertex2 3.5" counts. Firmware must be equal
  // as a whole string, so "2.02 " with a trailing blank does not. Empty strings never match.
  for (const auto& c : cases) EXPECT_EQ(smarteval::IsThresholdBug(c.product, c.firmware), c.bug) << c.product;
}

TEST(SmartSlots, StatusIndex) {
  struct Case {
    std::uint16_t flags;
    std::uint8_t value, threshold;
    int index;
  } cases[] = {
      {0x00, 100, 50, 1}, {0x32, 100, 50, 1}, {kPerf, 10, 50, 2}, {kErrRate, 100, 50, 3},
      {kErrRate, 49, 50, 4}, {kErrRate | kPerf, 49, 50, 4}, {kErrRate | kPerf, 50, 50, 3},
  };
  // Status 4 needs the error-rate bit and a value strictly below the threshold (49 < 50, but not
  // 50). The error-rate bit alone gives 3, and the performance bit alone gives 2 even below
  // threshold. Without either bit the status is 1.
  for (const auto& c : cases) EXPECT_EQ(smarteval::StatusIndex(Attr(1, c.value, {}, c.flags), c.threshold, false), c.index);
}

TEST(SmartSlots, WarningLevels) {
  struct Case {
    bool ssd;
    int code;
    SmartAttributeEntry e;
    int level;
  } cases[] = {
      {false, 0, Attr(5, 100, {0}), 0},   {false, 0, Attr(5, 100, {1}), 1},    {false, 0, Attr(196, 100, {9}), 2},
      {false, 0, Attr(198, 100, {1}), 1}, {false, 0, Attr(199, 100, {9}), 0},  {false, 17, Attr(170, 10), 0},
      {true, 0, Attr(5, 100, {2}), 2},    {true, 16, Attr(196, 100, {5}), 0},  {true, 19, Attr(196, 100, {5}), 2},
      {true, 17, Attr(170, 89), 1},       {true, 17, Attr(170, 90), 0},        {true, 18, Attr(170, 10), 0},
      {true, 14, Attr(180, 50), 1},       {true, 15, Attr(187, 50), 1},        {true, 16, Attr(209, 50), 1},
      {true, 19, Attr(231, 50), 1},       {true, 18, Attr(232, 50), 1},        {true, 18, Attr(231, 50), 0},
      {true, 0, Attr(199, 100, {9}), 0},
  };
  // On a hard disk, raw counts on attributes 5, 196 and 198 raise the level (for example, 9 on 196
  // gives 2) while 199 stays 0. On a solid-state drive, the life attribute of the matching maker
  // code at value 50 gives 1. Code 17 attribute 170 warns below 90 only. A life attribute under
  // the wrong code gives 0.
  for (const auto& c : cases) {
    SmartDrive d;
    d.SetSSD(c.ssd);
    d.SetMaker(c.code);
    d.SetSlots({c.e});
    EXPECT_EQ(d.SMART_Value_Warning(1), c.level) << c.ssd << " " << c.code << " id " << int(c.e.Id);
  }
}

TEST(SmartSlots, TypeText) {
  struct Case {
    std::uint16_t flags;
    const char* text;
  } cases[] = {
      {0x00, "Advisory"},      {0x01, "Pre-fail"},        {0x03, "L Pre-fail"},
      {0x13, "LC Pre-fail"},   {0x32, "LCS Advisory"},    {0x2E, "LPES Advisory"},
      {0x3F, "LPECS Pre-fail"}, {0xFF00, "Advisory"},     {0xFFC0, "Advisory"},
  };
  // Letters come from bits 1 to 5 in the order L, P, E, C, S, and the suffix from bit 0. For
  // example, 0x2E sets bits 1, 2, 3 and 5, giving "LPES Advisory". Bits 6 and up are ignored.
  for (const auto& c : cases) EXPECT_EQ(smarteval::TypeText(c.flags), c.text) << c.flags;
}

TEST(SmartSlots, CriticalAttributes) {
  // These fixed identifiers count as critical only on a hard disk. Any other attribute is critical
  // when its pre-failure bit is set.
  for (int id : {1, 5, 10, 184, 188, 196, 197}) {
    EXPECT_TRUE(smarteval::IsCritical(Attr(static_cast<std::uint8_t>(id), 100), false)) << id;
    EXPECT_FALSE(smarteval::IsCritical(Attr(static_cast<std::uint8_t>(id), 100), true)) << id;
  }
  EXPECT_TRUE(smarteval::IsCritical(Attr(3, 100, {}, kPreFail), false));
  EXPECT_FALSE(smarteval::IsCritical(Attr(3, 100, {}, 0x32), false));
}

TEST(SmartSlots, PerSlotMembersAndNeutralValues) {
  SmartDrive d;
  // Attr takes identifier, value, raw bytes, flags, worst and reserved in that order.
  d.SetSlots({Attr(194, 36, {36, 0, 20, 0, 45, 0}, 0x22, 100, 0x07)}, {0});
  EXPECT_EQ(d.SMART_AttributeID(1), 194);
  EXPECT_EQ(d.SMART_Value(1), 36);
  EXPECT_EQ(d.SMART_Worst(1), 100);
  // Raw bytes are read as little-endian 16-bit words: 0x0024 + 0x0014·2^16 + 0x002D·2^32, which is
  // 36 + 20·65536 + 45·4294967296.
  EXPECT_EQ(d.SMART_Data(1), 36 + 20 * 65536.0 + 45 * 4294967296.0);
  // Hex shows the six raw bytes from most to least significant (2D 00 14 00 24 00 reversed), then
  // the reserved byte after a colon.
  EXPECT_EQ(d.SMART_DataHex(1), "0x002D00140024:07");
  EXPECT_EQ(d.SMART_Type(1), "LS Advisory");
  EXPECT_FALSE(d.SMART_PreFailure(1));
  EXPECT_EQ(d.SMART_Name(1), "(C2) Temperature");
  // Slots are numbered 1 to 30. Numbers outside that range give -1 for the identifier and neutral
  // empties or zeros for everything else, rather than failing.
  for (int bad : {0, -1, 31, 1000}) {
    EXPECT_EQ(d.SMART_AttributeID(bad), -1);
    EXPECT_EQ(d.SMART_Value(bad), 0);
    EXPECT_EQ(d.SMART_THRESHOLD(bad), 0);
    EXPECT_EQ(d.SMART_Data(bad), 0);
    EXPECT_EQ(d.SMART_DataHex(bad), "");
    EXPECT_EQ(d.SMART_DataRaw(bad), "");
    EXPECT_EQ(d.SMART_Name(bad), "");
    EXPECT_EQ(d.SMART_ValueDelta(bad), 0);
    EXPECT_EQ(d.SMART_Value_Warning(bad), 0);
    EXPECT_FALSE(d.SMART_Type_Critical(bad));
  }
  // Once SMART_NotRead is set, the value and delta read as 0 even for a filled slot.
  d.SMART_NotRead = true;
  EXPECT_EQ(d.SMART_Value(1), 0);
  EXPECT_EQ(d.SMART_ValueDelta(1), 0);
}

TEST(SmartEvaluate, PowerOnFigureAndTemperatureSlots) {
  SmartDrive d;
  // Only the low 32 bits count toward power-on time: 0x2710 is 10000 hours, and the 0x55 bytes in
  // 4 and 5 are ignored. 10000 h is 416 days and 16 hours.
  d.SetSlots({Attr(9, 98, {0x10, 0x27, 0, 0, 0x55, 0x55})});
  d.EvaluateSMART();
  EXPECT_EQ(d.PowerOnCount, 10000);
  EXPECT_EQ(d.RunTime(), "416 days, 16 hours");
  // PowerOnFactor scales the raw count: 0x0258 is 600, and 600 / 6 = 100 hours, which is 4 days
  // and 4 hours.
  d.MutableRecord().smart.PowerOnFactor = 1.0 / 6.0;
  d.SetSlots({Attr(9, 98, {0x58, 0x02})});
  d.EvaluateSMART();
  EXPECT_EQ(d.RunTime(), "4 days, 4 hours");
  // Without attribute 9 the evaluation leaves the earlier power-on figure in place.
  d.SetSlots({Attr(12, 98, {1})});  // no attribute 9: the figure stays
  d.EvaluateSMART();
  EXPECT_EQ(d.RunTime(), "4 days, 4 hours");
  d.MutableRecord().smart.PowerOnFactor = 1.0;
  d.SetSSD(true);
  d.SetSlots({Attr(9, 98, {0x10, 0x27})});
  d.EvaluateSMART();
  // On a solid-state drive the power-on figure is the normalized value 98, not the raw count.
  EXPECT_EQ(d.PowerOnCount, 98);
}

TEST(SmartEvaluate, SeagateReadsAirflowThenTemperatureInSlotOrder) {
  SmartDrive d;
  d.SetMaker(9);
  // For maker 9, attribute 190 is read as a temperature before 194, so the later slot becomes
  // current (36) and the earlier one previous (34). That gives a delta of 2 and 36 °C = 96.8 °F.
  d.SetSlots({Attr(190, 66, {34}), Attr(194, 36, {36, 0, 0, 0, 0, 0})});
  d.EvaluateSMART();
  EXPECT_EQ(d.TemperatureBytes().current, 36);
  EXPECT_EQ(d.TemperatureBytes().previous, 34);
  EXPECT_EQ(d.Temperature_Delta(), 2);
  EXPECT_EQ(d.Temperature(), "36 °C / 96.8 °F");
  EXPECT_EQ(d.SMART_DataRaw(2), " (36 °C)");
  // Another maker: attribute 190 is not a temperature source.
  SmartDrive w;
  w.SetMaker(1);
  w.SetSlots({Attr(190, 66, {34})});
  w.EvaluateSMART();
  EXPECT_FALSE(w.Temperature_OK());
  EXPECT_EQ(w.Temperature(), "n/a");
  EXPECT_EQ(w.Temperature_Delta(), 0);
}

TEST(SmartEvaluate, TemperatureFactorScalesEveryText) {
  SmartDrive d;
  // The factor applies to every temperature output: raw 82 × 0.5 = 41 °C, and 41 × 1.8 + 32 =
  // 105.8 °F.
  d.MutableRecord().smart.TemperatureFactor = 0.5f;
  d.SetSlots({Attr(194, 100, {82})});
  d.EvaluateSMART();
  EXPECT_EQ(d.Temperature_Only(), "41 °C / 105.8 °F");
  EXPECT_EQ(d.Temperature_Only3(), 41);
  EXPECT_EQ(d.TemperatureFactor(), 0.5f);
}

TEST(SmartEvaluate, ResetGivesStartValues) {
  SmartDrive d;
  d.SetSlots({Attr(194, 100, {40}), Attr(5, 100, {9})});
  d.EvaluateSMART();
  // PowerOnUnit is overwritten with 0 so the reset visibly restores the start value 3 (hours),
  // along with factors of 1, no temperature, health 100 and status "unknown".
  d.MutableRecord().smart.PowerOnUnit = 0;
  d.ResetSmartData();
  EXPECT_EQ(d.PowerOnUnit(), 3);
  EXPECT_EQ(d.PowerOnFactor(), 1.0);
  EXPECT_EQ(d.TemperatureFactor(), 1.0f);
  EXPECT_EQ(d.Temperature(), "n/a");
  EXPECT_EQ(d.HealthPercent, 100);
  EXPECT_FALSE(d.SMART_Failing);
  EXPECT_EQ(d.SMART_DriveStatus(), "unknown");
}

TEST(SmartInfo, AvailabilityTexts) {
  SmartDrive d;
  d.MutableRecord().smart.SMART_DataRevision = 16;
  d.MutableRecord().smart.SMART_Enabled = kTrue16;
  EXPECT_EQ(d.SMART_Info(), "Yes / Enabled (Revision: 16)");
  d.MutableRecord().smart.SMART_Enabled = kFalse16;
  EXPECT_EQ(d.SMART_Info(), "Yes / Disabled (Revision: 16)");
  // Identify word 82 with its lowest bit clear reads as no S.M.A.R.T. support. The info text
  // becomes "No" while the revision is still reported.
  d.MutableRecord().IdentifyData[82] = 0xFFFE;
  EXPECT_FALSE(d.SMART_Available());
  EXPECT_EQ(d.SMART_Info(), "No");
  EXPECT_EQ(d.SMART_Version(), "16");
}

}  // namespace
}  // namespace df
