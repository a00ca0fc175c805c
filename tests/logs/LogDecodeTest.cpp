// The log decoders over small page fixtures: layouts, counts, texts and the neutral values of bad pages.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "smart/LogDecode.h"

namespace df::logs {
namespace {

using PageBytes = std::array<std::uint8_t, 512>;

void Put16(PageBytes& p, std::size_t o, std::uint16_t v) {
  p[o] = static_cast<std::uint8_t>(v);
  p[o + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(PageBytes& p, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(PageBytes& p, std::size_t o, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(LogNames, AddressesAndRanges) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "Log directory"},
      {1, "S.M.A.R.T. Error log"},
      {3, "Extended Comprehensive S.M.A.R.T. Error log"},
      {5, "unknown log (0x5)"},
      {17, "Phy Event Counters log"},
      {0x80, "Host Specific log 0x80"},
      {0x9F, "Host Specific log 0x9F"},
      {200, "Device Specific log 0xC8"},
      {224, "SCT Status (Temperature log)"},
      {225, "SCT Data Transfer"},
      {0xFF, "unknown log (0xFF)"},
  };
  for (const auto& [a, name] : cases) EXPECT_EQ(LogName(a), name) << a;
  for (int a : {1, 2, 3, 4, 6, 7, 9, 16, 17, 33, 34, 224}) EXPECT_TRUE(LogDecoded(a)) << a;
  for (int a : {0, 5, 8, 18, 48, 128, 225}) EXPECT_FALSE(LogDecoded(a)) << a;
}

TEST(LogChecksum, SumModulo256) {
  PageBytes p{};
  EXPECT_TRUE(ChecksumOK(p));
  p[17] = 1;
  EXPECT_FALSE(ChecksumOK(p));
  p[511] = 0xFF;
  EXPECT_TRUE(ChecksumOK(p));
  EXPECT_FALSE(ChecksumOK(std::span(p).first(100)));  // a short page never passes
}

// ---------------------------------------------------------------- error logs

PageBytes SummaryWithEntry(int n, std::uint8_t err, std::uint8_t status, std::uint8_t cmd, std::uint8_t state,
                           std::uint16_t hours) {
  PageBytes p{};
  p[0] = 1;
  p[1] = static_cast<std::uint8_t>(n + 1);
  const std::size_t e = 2 + 90 * static_cast<std::size_t>(n);
  p[e + 49] = 0xD5;
  p[e + 55] = cmd;
  p[e + 61] = err;
  p[e + 66] = 0xE0;
  p[e + 67] = status;
  p[e + 87] = state;
  Put16(p, e + 88, hours);
  return p;
}

TEST(ErrorLog, EmptySummaryLog) {
  PageBytes p{};
  p[0] = 1;
  EXPECT_EQ(error::LogIndex(p, false), 0);
  EXPECT_TRUE(error::NewestFirst(p, false).empty());
  EXPECT_EQ(error::CountText(0), "No Errors logged");
  EXPECT_EQ(error::Version(p), "Log Version: 1");
  EXPECT_EQ(error::CountDuringLifetime(p, false), "Device Error count during lifetime: 0");
}

TEST(ErrorLog, SummaryEntryFields) {
  PageBytes p = SummaryWithEntry(2, 0x40, 0x41, 0x25, 0x13, 0xFFFF);
  Put16(p, 452, 27);
  // The index names slot 2 (position 3); slots 0 and 1 were never written.
  EXPECT_EQ(error::NewestFirst(p, false), (std::vector<int>{2}));
  EXPECT_EQ(error::CountText(1), "1 Error Log(s)");
  EXPECT_EQ(error::CountDuringLifetime(p, false), "Device Error count during lifetime: 27");
  EXPECT_EQ(error::ErrorTimestamp(p, false, 2), 65535u);
  EXPECT_EQ(error::ErrorState(p, false, 2), "active or idle");
  EXPECT_EQ(error::ErrorInformation(p, false, 2),
            "Error: 0x40 (Uncorrectable Error)\r\n"
            "Status: 0x41 (Error / Device Ready )\r\n"
            "Command: 0x25 (unknown command (0x25))\r\n"
            "Feature: 0xD5\r\n"
            "Device: 0xE0");
  // The device error count is a 16-bit counter, unsigned.
  Put16(p, 452, 0xFFFF);
  EXPECT_EQ(error::CountDuringLifetime(p, false), "Device Error count during lifetime: 65535");
}

// The index is the position of the newest entry, not a count: a full ring of five is read from the
// index backwards, around the end of the ring, and every written entry is listed.
TEST(ErrorLog, SummaryRingIsReadNewestFirst) {
  struct Case {
    int index;
    unsigned deviceErrors;
    std::vector<int> order;
  } cases[] = {
      {5, 5, {4, 3, 2, 1, 0}},   // five logged: all five, the newest (slot 4) first
      {2, 9, {1, 0, 4, 3, 2}},   // wrapped: slot 1 is the newest, then around the end of the ring
      {2, 2, {1, 0}},            // the device counted two errors: no older entry is there to show
      {6, 9, {}},                // an index past the ring names no entry
  };
  for (const auto& c : cases) {
    PageBytes p{};
    p[0] = 1;
    for (int n = 0; n < 5; ++n) {
      const std::size_t e = 2 + 90 * static_cast<std::size_t>(n);
      p[e + 55] = 0x25;
      Put16(p, e + 88, static_cast<std::uint16_t>(100 + n));
    }
    p[1] = static_cast<std::uint8_t>(c.index);
    Put16(p, 452, static_cast<std::uint16_t>(c.deviceErrors));
    EXPECT_EQ(error::NewestFirst(p, false), c.order) << c.index;
  }
  // An entry that was never written (all zero) is skipped.
  PageBytes gap = SummaryWithEntry(0, 0x40, 0x51, 0x25, 3, 7);
  gap[1] = 3;
  gap[2 + 90 * 2 + 55] = 0x25;
  Put16(gap, 452, 3);
  EXPECT_EQ(error::NewestFirst(gap, false), (std::vector<int>{2, 0}));
}

// The extended comprehensive log numbers its entries over all its pages, four a page.
TEST(ErrorLog, ExtendedRingRunsOverThePages) {
  std::vector<std::uint8_t> log(3 * 512, 0);
  log[0] = 1;
  for (int slot = 0; slot < 12; ++slot) {
    const std::size_t e = static_cast<std::size_t>(slot / 4) * 512 + 4 + 124 * static_cast<std::size_t>(slot % 4);
    log[e + 84] = 0x60;
    log[e + 122] = static_cast<std::uint8_t>(slot + 1);  // life timestamp: the slot's position
  }
  log[2] = 6;                       // the newest is position 6: page 2, second entry
  log[500] = 14;                    // 14 errors counted: the ring of 12 has wrapped
  const auto order = error::NewestFirst(log, true);
  EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6}));
  EXPECT_EQ(error::ErrorTimestamp(log, true, order[0]), 6u);
  EXPECT_EQ(error::ErrorTimestamp(log, true, order[6]), 12u);
  // Read from a one-page span, the walk stays on that page.
  EXPECT_EQ(error::WalkOrder(std::span(log).first(512), true, 1), (std::vector<int>{}));  // index 6 > 4
  EXPECT_EQ(error::WalkOrder(std::span(log).first(512), true, 3).size(), 12u);
}

TEST(ErrorLog, StatesByLowNibble) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "unknown state"},  {1, "sleeping"},
      {2, "standby mode"},   {4, "executing SMART Offline or Self-test"},
      {5, "reserved state (0x5)"}, {10, "reserved state (0xA)"},
      {11, "vendor specific state (0xB)"}, {0xFF, "vendor specific state (0xF)"},
  };
  for (const auto& [s, text] : cases)
    EXPECT_EQ(error::ErrorState(SummaryWithEntry(0, 0, 0, 0, static_cast<std::uint8_t>(s), 0), false, 0), text) << s;
}

TEST(ErrorLog, ErrorAndStatusLines) {
  struct Case {
    std::uint8_t err, status;
    const char* line1;
    const char* line2;
  };
  const Case cases[] = {
      {0x00, 0x00, "Error: 0x0 (no error)", "Status: 0x0 (no error)"},
      {0x04, 0x51, "Error: 0x4 (Abort)", "Status: 0x51 (Error / Deferred Write Error / Device Ready )"},
      {0x01, 0x80, "Error: 0x1 (unknown error)", "Status: 0x80 (Busy)"},
      {0xD4, 0x22, "Error: 0xD4 (Abort / ID not found / Uncorrectable Error / Interface CRC)",
       "Status: 0x22 (Sense Data Available / Stream Error or Device Fault)"},
  };
  for (const auto& c : cases) {
    const std::string info = error::ErrorInformation(SummaryWithEntry(0, c.err, c.status, 0xC8, 3, 1), false, 0);
    EXPECT_EQ(info.substr(0, info.find("\r\n")), c.line1);
    const auto second = info.find("\r\n") + 2;
    EXPECT_EQ(info.substr(second, info.find("\r\n", second) - second), c.line2);
  }
}

TEST(ErrorLog, ExtendedLayoutAndReadLogExtCommand) {
  PageBytes p{};
  p[0] = 1;
  Put16(p, 2, 1);
  Put16(p, 500, 9);
  const std::size_t e = 4;
  Put16(p, e + 73, 0x0102);  // features of the failed command
  p[e + 77] = 0x11;          // LBA (7:0): log address
  p[e + 79] = 0x03;          // LBA (15:8): page
  p[e + 84] = 0x2F;
  p[e + 91] = 0x04;
  p[e + 95] = 0xAA;  // LBA (31:24) of the error registers: not the log address
  p[e + 100] = 0x40;
  p[e + 101] = 0x51;
  p[e + 121] = 0x03;
  Put16(p, e + 122, 31230);
  EXPECT_EQ(error::LogIndex(p, true), 1);
  EXPECT_EQ(error::NewestFirst(p, true), (std::vector<int>{0}));
  EXPECT_EQ(error::CountDuringLifetime(p, true), "Device Error count during lifetime: 9");
  EXPECT_EQ(error::ErrorTimestamp(p, true, 0), 31230u);
  EXPECT_EQ(error::ErrorInformation(p, true, 0),
            "Error: 0x4 (Abort)\r\n"
            "Status: 0x51 (Error / Deferred Write Error / Device Ready )\r\n"
            "Command: 0x2F (READ LOG EXT, Log: Phy Event Counters log, Page: 3)\r\n"
            "Feature: 0x102\r\n"
            "Device: 0x40");
  // The summary layout records no 48-bit registers: address and page read as 0.
  PageBytes s = SummaryWithEntry(0, 0x04, 0x51, 0x2F, 3, 1);
  EXPECT_NE(error::ErrorInformation(s, false, 0).find("(READ LOG EXT, Log: Log directory, Page: 0)"),
            std::string::npos);
}

TEST(ErrorLog, IndexBeyondThePageGivesNeutralEntries) {
  PageBytes p{};
  Put16(p, 2, 0xFFFF);
  EXPECT_EQ(error::LogIndex(p, true), 0xFFFF);
  EXPECT_TRUE(error::NewestFirst(p, true).empty());
  EXPECT_EQ(error::ErrorInformation(p, true, 4), "");
  EXPECT_EQ(error::ErrorTimestamp(p, true, 1000), 0u);
  EXPECT_EQ(error::ErrorState(p, false, -1), "unknown state");
  EXPECT_EQ(error::EntriesOnPage(true), 4);
  EXPECT_EQ(error::EntriesOnPage(false), 5);
}

// ---------------------------------------------------------------- self-test logs

TEST(SelfTestLog, TestTypes) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "Offline"},          {1, "Short offline"},          {2, "Extended offline"},
      {3, "Conveyance offline"}, {4, "Selective offline"},    {5, "unknown test (0x5)"},
      {0x40, "Vendor specific (0x40)"}, {0x7E, "Vendor specific (0x7E)"}, {0x7F, "Abort offline test"},
      {0x80, "unknown test (0x80)"}, {0x81, "Short captive"}, {0x82, "Extended captive"},
      {0x83, "Conveyance captive"}, {0x84, "Selective captive"}, {0x90, "Vendor specific (0x90)"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(selftest::TestTypeText(static_cast<std::uint8_t>(t)), text) << t;
}

TEST(SelfTestLog, StandardDescriptor) {
  PageBytes p{};
  Put16(p, 0, 1);
  p[508] = 2;
  const std::size_t d0 = 2, d1 = 2 + 24;
  p[d0] = 0x81;
  p[d0 + 1] = 0x25;
  Put16(p, d0 + 2, 513);
  p[d0 + 4] = 7;
  Put32(p, d0 + 5, 0xFFFFFFFF);
  p[d1] = 2;
  p[d1 + 1] = 0x73;
  Put32(p, d1 + 5, 0x100);
  EXPECT_EQ(selftest::Version(p, false), "S.M.A.R.T. Self-Test Log Version: 1");
  EXPECT_EQ(selftest::NewestFirst(p, false), (std::vector<int>{1, 0}));
  EXPECT_EQ(selftest::CountText(2), "2 Self-Test(s)");
  EXPECT_EQ(selftest::TestType(p, false, 0), "Short captive");
  EXPECT_EQ(selftest::TestExecutionState(p, false, 0), "Interrupted (host reset)");
  EXPECT_EQ(selftest::TestProgress(p, false, 0), "50 %");
  EXPECT_EQ(selftest::TestTimestamp(p, false, 0), 513u);
  EXPECT_EQ(selftest::TestCheckpoint(p, false, 0), 7);
  EXPECT_EQ(selftest::TestLBA(p, false, 0), "non");
  EXPECT_EQ(selftest::TestExecutionState(p, false, 1), "Completed: read failure");
  EXPECT_EQ(selftest::TestProgress(p, false, 1), "70 %");
  EXPECT_EQ(selftest::TestLBA(p, false, 1), "256");
  EXPECT_EQ(selftest::TestProgress(PageBytes{}, false, 0), "100 %");
}

TEST(SelfTestLog, ExtendedLayout) {
  PageBytes p{};
  Put16(p, 0, 1);
  Put16(p, 2, 1);
  p[4] = 1;
  Put32(p, 4 + 5, 371920455);
  EXPECT_EQ(selftest::Version(p, true), "Extended S.M.A.R.T. Self-Test Log Version: 1");
  EXPECT_EQ(selftest::LogIndex(p, true), 1);
  EXPECT_EQ(selftest::NewestFirst(p, true), (std::vector<int>{0}));
  EXPECT_EQ(selftest::TestType(p, true, 0), "Short offline");
  EXPECT_EQ(selftest::TestLBA(p, true, 0), "371920455");
  EXPECT_EQ(selftest::CountText(0), "No Self-Tests logged");
  EXPECT_EQ(selftest::TestLBA(p, true, 19), "0");  // past the 19 descriptors of a one-page log
  EXPECT_EQ(selftest::Version(std::span(p).first(10), false), "S.M.A.R.T. Self-Test Log Version: n/a");
}

// 21 self-tests in the standard log and three more: the ring has wrapped, the index names slot 2.
TEST(SelfTestLog, WrappedStandardLogNewestFirst) {
  PageBytes p{};
  Put16(p, 0, 1);
  for (int n = 0; n < 21; ++n) {
    const std::size_t d = 2 + 24 * static_cast<std::size_t>(n);
    p[d] = 1;
    Put16(p, d + 2, static_cast<std::uint16_t>(n < 3 ? 1000 + n : 900 + n));
  }
  p[508] = 3;
  const auto order = selftest::NewestFirst(p, false);
  ASSERT_EQ(order.size(), 21u);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[2], 0);
  EXPECT_EQ(order[3], 20);
  EXPECT_EQ(order[20], 3);
  EXPECT_EQ(selftest::TestTimestamp(p, false, order[0]), 1002u);
  // Index 0: nothing logged, whatever the slots hold; past 21: no position.
  p[508] = 0;
  EXPECT_TRUE(selftest::NewestFirst(p, false).empty());
  p[508] = 22;
  EXPECT_TRUE(selftest::NewestFirst(p, false).empty());
}

// The extended log runs over its pages (19 descriptors each); its failing LBA has 48 bits.
TEST(SelfTestLog, ExtendedRingOverPagesWith48BitLba) {
  std::vector<std::uint8_t> log(2 * 512, 0);
  log[0] = 1;
  for (int slot = 0; slot < 21; ++slot) {
    const std::size_t d = static_cast<std::size_t>(slot / 19) * 512 + 4 + 26 * static_cast<std::size_t>(slot % 19);
    log[d] = 2;
    log[d + 2] = static_cast<std::uint8_t>(slot + 1);
  }
  log[2] = 21;  // the newest is the second descriptor of page 2
  const std::size_t newest = 512 + 4 + 26;
  log[newest + 1] = 0x74;
  const std::uint64_t lba = 78187493530;  // 0x12_3456_789A
  for (int i = 0; i < 6; ++i) log[newest + 5 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lba >> (8 * i));
  const auto order = selftest::NewestFirst(log, true);
  ASSERT_EQ(order.size(), 21u);
  EXPECT_EQ(order[0], 20);
  EXPECT_EQ(order[1], 19);
  EXPECT_EQ(order[2], 18);
  EXPECT_EQ(selftest::TestLBA(log, true, 20), "78187493530");
  EXPECT_EQ(selftest::TestExecutionState(log, true, 20), "Completed: read failure");
  EXPECT_EQ(selftest::TestProgress(log, true, 20), "60 %");
  for (int i = 0; i < 6; ++i) log[newest + 5 + static_cast<std::size_t>(i)] = 0xFF;
  EXPECT_EQ(selftest::TestLBA(log, true, 20), "non");
  // The standard log's 32-bit LBA is unsigned too.
  PageBytes p{};
  p[508] = 1;
  p[2] = 1;
  Put32(p, 2 + 5, 0x80000001u);
  EXPECT_EQ(selftest::TestLBA(p, false, 0), "2147483649");
}

// The remaining tenths run 0..9; a larger nibble clamps the progress to 0 %, never below.
TEST(SelfTestLog, ProgressStaysWithinZeroAndHundred) {
  PageBytes p{};
  p[508] = 1;
  for (const auto& [status, text] : std::vector<std::pair<int, std::string>>{
           {0x00, "100 %"}, {0xF1, "90 %"}, {0xF9, "10 %"}, {0xFA, "0 %"}, {0xFB, "0 %"}, {0xFF, "0 %"}}) {
    p[3] = static_cast<std::uint8_t>(status);
    EXPECT_EQ(selftest::TestProgress(p, false, 0), text) << status;
  }
}

TEST(SelfTestLog, StatusTexts) {
  EXPECT_EQ(SelfTestStatusText(0x00), "Completed without error");
  EXPECT_EQ(SelfTestStatusText(0x10), "Aborted by host");
  EXPECT_EQ(SelfTestStatusText(0x8F), "Completed: handling damage");
  EXPECT_EQ(SelfTestStatusText(0x90), "Unknown status (0x9)");
  EXPECT_EQ(SelfTestStatusText(0xF3), "Self-test routine in progress");
}

// ---------------------------------------------------------------- selective self-test log

TEST(SelectiveLog, SpansFlagsAndPendingTime) {
  PageBytes p{};
  EXPECT_EQ(selective::RevisionNumber(p), "Revision Number: 0 (no selective self-test has ever been run)");
  p[0] = 1;
  Put64(p, 2, 0);
  Put64(p, 10, 1048575);
  Put64(p, 16 * 5 - 14, 1953000000);
  Put64(p, 16 * 5 - 6, 1953525167);
  Put16(p, 502, 0x0002);
  Put16(p, 508, 45);
  EXPECT_EQ(selective::RevisionNumber(p), "Revision Number: 1");
  EXPECT_EQ(selective::LBA_Min(p, 1), 0);
  EXPECT_EQ(selective::LBA_Max(p, 1), 1048575);
  EXPECT_EQ(selective::LBA_Min(p, 5), 1953000000);
  EXPECT_EQ(selective::LBA_Max(p, 5), 1953525167);
  EXPECT_EQ(selective::LBA_Min(p, 0), -1);
  EXPECT_EQ(selective::LBA_Max(p, 6), -1);
  EXPECT_EQ(selective::FeatureFlag(p), "Feature Flags: 0x2: perform off-line scan after selective test");
  EXPECT_EQ(selective::PendingTime(p), "Selective self-test pending time: 45 Minutes");
  Put16(p, 508, 0xFFFF);  // minutes, unsigned
  EXPECT_EQ(selective::PendingTime(p), "Selective self-test pending time: 65535 Minutes");
  Put16(p, 502, 0x0018);
  EXPECT_EQ(selective::FeatureFlag(p),
            "Feature Flags: 0x18: off-line scan after selective test is pending / off-line scan after selective "
            "test is active");
  Put16(p, 502, 0x0001);
  EXPECT_EQ(selective::FeatureFlag(p), "Feature Flags: 0x1");
}

// ---------------------------------------------------------------- SCT

TEST(SctStatus, FormatThreeFields) {
  PageBytes s{};
  Put16(s, 0, 3);
  Put16(s, 2, 258);
  Put16(s, 4, 1);
  Put32(s, 6, 0x80000001u);
  s[10] = 3;
  Put16(s, 14, 0);
  s[200] = 34;
  s[201] = 20;
  s[202] = 45;
  s[203] = 0;
  s[204] = 48;
  Put32(s, 206, 3);
  Put32(s, 210, 0);
  EXPECT_EQ(sct::VersionResponse(s), "SCT Status Response Version: 3");
  EXPECT_EQ(sct::VersionVendor(s), "SCT Status Manufacturer\u2019s vendor specific implementation Version: 258");
  EXPECT_EQ(sct::StatusFlags(s), "0x80000001");
  EXPECT_EQ(sct::DeviceState(s), "DST processing in background");
  EXPECT_EQ(sct::CurrentTemperature(s), "34 \u00B0C");
  EXPECT_EQ(sct::PowerOnTemperature(s), "(Min - Max): 20 \u00B0C - 45 \u00B0C");
  EXPECT_EQ(sct::LifetimeTemperature(s), "(Max): 48 \u00B0C");
  s[202] = 0;
  EXPECT_EQ(sct::PowerOnTemperature(s), "(Min): 20 \u00B0C");
  EXPECT_EQ(sct::LimitCount(s), "0/3");
  EXPECT_EQ(sct::MaxOperatingTemperature(s), "n/a");  // byte 205 is 0
  EXPECT_EQ(sct::FanCtrlTemperature(s), "n/a");
  s[10] = 9;
  EXPECT_EQ(sct::DeviceState(s), "unknown State (0x9)");
}

// Byte 205 is the drive's specified maximum operating temperature (a signed byte), not an average.
TEST(SctStatus, MaxOperatingTemperatureByte) {
  PageBytes s{};
  Put16(s, 0, 3);
  for (const auto& [b, text] : std::vector<std::pair<int, std::string>>{
           {70, "70 \u00B0C"}, {0xFB, "-5 \u00B0C"}, {0, "n/a"}, {0x80, "n/a"}}) {
    s[205] = static_cast<std::uint8_t>(b);
    EXPECT_EQ(sct::MaxOperatingTemperature(s), text) << b;
  }
}

// 80h carries no temperature: "n/a", never -128 or 128 degrees; counters are unsigned.
TEST(SctStatus, NoValueTemperaturesAndUnsignedCounters) {
  PageBytes s{};
  Put16(s, 0, 3);
  s[200] = 0x80;
  s[201] = 0x80;
  s[202] = 45;
  s[203] = 0x80;
  s[204] = 0x80;
  Put32(s, 206, 0xFFFFFFFFu);
  Put32(s, 210, 0x80000000u);
  EXPECT_EQ(sct::CurrentTemperature(s), "n/a");
  EXPECT_EQ(sct::PowerOnTemperature(s), "(Max): 45 \u00B0C");
  EXPECT_EQ(sct::LifetimeTemperature(s), "n/a");
  EXPECT_EQ(sct::LimitCount(s), "2147483648/4294967295");
  s[200] = 0xFE;
  EXPECT_EQ(sct::CurrentTemperature(s), "-2 \u00B0C");
  s[202] = 0;
  EXPECT_EQ(sct::PowerOnTemperature(s), "n/a");  // neither byte gives a value: no "(Max): 0 °C"
  // The 16-bit layout of format version 1: 8000h is no value either.
  PageBytes one{};
  Put16(one, 0, 1);
  Put16(one, 200, 0x8000);
  EXPECT_EQ(sct::CurrentTemperature(one), "n/a");
}

TEST(SctStatus, FormatOneTakesSixteenBitTemperatures) {
  PageBytes s{};
  Put16(s, 0, 1);
  Put16(s, 6, 0x8001);  // widened with its sign
  Put16(s, 200, 41);
  Put16(s, 202, 52);
  Put16(s, 204, 60);
  Put16(s, 206, 38);
  EXPECT_EQ(sct::StatusFlags(s), "0xFFFF8001");
  EXPECT_EQ(sct::CurrentTemperature(s), "41 \u00B0C");
  EXPECT_EQ(sct::PowerOnTemperature(s), "(Max): 52 \u00B0C");
  EXPECT_EQ(sct::LifetimeTemperature(s), "(Max): 60 \u00B0C");
  EXPECT_EQ(sct::FanCtrlTemperature(s), "38 \u00B0C");
  PageBytes t{};
  Put16(t, 30, 300);
  EXPECT_EQ(sct::TemperatureHistorySize(t, 1), 128);
  EXPECT_EQ(sct::TemperatureHistorySize(t, 3), 300);
}

PageBytes History(std::uint16_t sampling, std::uint16_t interval, std::uint16_t size, std::uint16_t last,
                  std::vector<std::uint8_t> temps) {
  PageBytes t{};
  Put16(t, 0, 2);
  Put16(t, 2, sampling);
  Put16(t, 4, interval);
  t[6] = 60;
  t[7] = 65;
  t[8] = 0;
  t[9] = 0xFB;
  Put16(t, 30, size);
  Put16(t, 32, last);
  for (std::size_t i = 0; i < size && 34 + i < 512; ++i) t[34 + i] = 0x80;
  for (std::size_t i = 0; i < temps.size(); ++i) t[34 + i] = temps[i];
  return t;
}

std::vector<int> Indices(const std::vector<sct::HistoryEntry>& h) {
  std::vector<int> v;
  for (const auto& e : h) v.push_back(e.index);
  return v;
}

TEST(SctHistory, EntriesLimitsAndOrder) {
  // Circular buffer of 5: written 0..4 then wrapped to 0 and 1; the newest is index 1 (0-based).
  const PageBytes t = History(10, 10, 5, 1, {0x2A, 0x2B, 0x26, 0x27, 0x80});
  EXPECT_EQ(sct::TemperatureSamplingPeriod(t), "10 minutes");
  EXPECT_EQ(sct::TemperatureLoggingPeriod(t), "10 minutes");
  EXPECT_EQ(sct::RecommendedTemperature(t), "(Max): 60\u00B0C");
  EXPECT_EQ(sct::TemperatureLimit(t), "(Min - Max): -5\u00B0C - 65\u00B0C");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 1), "42 \u00B0C");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 5), "n/a");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 0), "n/a");
  // Newest first: the entry at the write pointer, then backwards around the ring.
  const auto h = sct::HistoryNewestFirst(t, 2);
  EXPECT_EQ(Indices(h), (std::vector<int>{2, 1, 5, 4, 3}));
  EXPECT_EQ(h[0].temperature, 43);
  EXPECT_EQ(h[0].age, 0);
  EXPECT_FALSE(h[2].temperature.has_value());
  // Read at 12:00: the newest entry (index 2) is 12:00, the one before 11:50, the oldest 11:20.
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 12 * 3600, 2), "12:00");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 12 * 3600, 1), "11:50");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 12 * 3600, 3), "11:20");
  // Past midnight the clock wraps.
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 5 * 60, 1), "23:55");
}

// Entries are a logging interval apart (bytes 4-5), whatever the sampling period; the newest entry
// carries the minute of the read, never a later one.
TEST(SctHistory, TimesStepByTheLoggingInterval) {
  const PageBytes t = History(1, 59, 128, 5, {33, 34, 35, 36, 36, 36});
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 3, 12 * 3600, 6), "12:00");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 3, 12 * 3600, 5), "11:01");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 3, 12 * 3600, 1), "07:05");
  // Read at 11:59:40: the newest entry is 11:59, not 12:00.
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 3, 11 * 3600 + 59 * 60 + 40, 6), "11:59");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 3, 59.9, 6), "00:00");
}

// History bytes are signed; 80h (no value) reads "n/a", and limits of 80h count as not given.
TEST(SctHistory, SignedEntriesAndNoValueLimits) {
  PageBytes t = History(1, 1, 4, 3, {0xFE, 0x80, 0x7F, 0x00});
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 1), "-2 \u00B0C");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 2), "n/a");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 3), "127 \u00B0C");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 4), "0 \u00B0C");
  const auto h = sct::HistoryNewestFirst(t, 2);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[3].temperature, -2);
  t[8] = 0x80;  // minimum recommended: no value
  EXPECT_EQ(sct::RecommendedTemperature(t), "(Max): 60\u00B0C");
  t[6] = 0x80;
  EXPECT_EQ(sct::RecommendedTemperature(t), "n/a");
}

TEST(SctHistory, HostileTablesGiveNeutralValues) {
  // Zero logging interval: the times cannot be told.
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(History(1, 0, 5, 1, {40}), 2, 43200, 1), "?");
  // A write pointer beyond the table: no order, no times.
  const PageBytes beyond = History(1, 1, 5, 9, {40});
  EXPECT_TRUE(sct::HistoryNewestFirst(beyond, 2).empty());
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(beyond, 2, 43200, 1), "?");
  // A size beyond the page is cut to the bytes that exist.
  const PageBytes huge = History(65535, 65535, 0xFFFF, 0, {40});
  EXPECT_EQ(sct::TemperatureHistorySize(huge, 2), 478);
  EXPECT_EQ(sct::HistoryNewestFirst(huge, 2).size(), 478u);
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(huge, 2, 43200, 478).size(), 5u);
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(huge, 479), "n/a");
}

// ---------------------------------------------------------------- NCQ, stream, Phy

TEST(NcqLog, StatusAndErrorTexts) {
  PageBytes p{};
  EXPECT_EQ(ncq::Status(p), "0x0");
  EXPECT_EQ(ncq::Error(p), "0x0");
  p[2] = 0x51;
  p[3] = 0x04;
  p[7] = 0x40;
  Put16(p, 12, 8);
  EXPECT_EQ(ncq::Status(p), "0x51: Device Ready / Deferred Write Error / Check Condition");
  EXPECT_EQ(ncq::Error(p), "0x4: Abort");
  EXPECT_EQ(ncq::Device(p), "0x40");
  EXPECT_EQ(ncq::Count(p), 8);
  p[3] = 0x08;
  EXPECT_EQ(ncq::Error(p), "0x8: ");
  p[3] = 0x42;
  EXPECT_EQ(ncq::Error(p), "0x42: End of Media / Uncorrectable Error");
}

TEST(StreamLog, EntriesFromSixteen) {
  PageBytes p{};
  p[0] = 1;
  EXPECT_EQ(stream::CountEntries(p), 0);
  p[1] = 2;
  Put16(p, 2, 5);
  Put16(p, 32, 0xFFFF);
  p[34] = 0x51;
  p[35] = 0x40;
  Put16(p, 44, 16);
  EXPECT_EQ(stream::Version(p), 1);
  EXPECT_EQ(stream::Count(p), 5);
  EXPECT_EQ(stream::ErrorFeature(p, 2), "-1");
  Put16(p, 2, 0xFFFF);
  EXPECT_EQ(stream::Count(p), 65535);  // the error count is a counter: unsigned
  Put16(p, 2, 5);
  EXPECT_EQ(stream::ErrorStatus(p, 2), "81");
  EXPECT_EQ(stream::ErrorError(p, 2), "64");
  EXPECT_EQ(stream::ErrorLength(p, 2), "16");
  EXPECT_EQ(stream::ErrorFeature(p, 32), "0");  // entry 32 would lie past the page
  EXPECT_EQ(stream::EntriesOnPage(), 31);
}

TEST(PhyLog, CountersAndNames) {
  PageBytes p{};
  const std::uint8_t list[] = {0x01, 0x10, 0x05, 0x00,                          // 1001h: one word, 5
                               0x01, 0xA0, 0x10, 0x00, 0x01, 0x00,              // A001h: vendor, two words
                               0x09, 0x20, 0xFF, 0xFF, 0xFF, 0xFF,              // 2009h: -1
                               0x02, 0x30, 1, 2, 3, 4, 5, 6};                    // 3002h: three words, unknown
  std::copy(std::begin(list), std::end(list), p.begin() + 4);
  const auto c = phy::Counters(p);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].id, 1);
  EXPECT_EQ(c[0].size, 2);
  EXPECT_EQ(c[0].value, 5u);
  EXPECT_EQ(c[0].name, "Command failed due to ICRC error");
  EXPECT_EQ(c[1].id, 0x8001);
  EXPECT_EQ(c[1].value, 65552u);
  EXPECT_EQ(c[1].name, "Vendor specific (0x8001)");
  EXPECT_EQ(c[2].value, 4294967295u);  // unsigned: a saturated counter shows its value
  EXPECT_EQ(c[2].name, "Transition from drive PhyRdy to drive PhyNRdy");
  EXPECT_FALSE(c[3].known);
  EXPECT_EQ(c[3].size, 6);
  EXPECT_EQ(PhyEventName(0x0C01), "(Port Multiplier) Signature Register \u2013 Device-to-Host FISes");
  EXPECT_EQ(PhyEventName(0x0014), "unknown counter (0x14)");
}

TEST(PhyLog, ACounterRunningPastThePageEndsTheList) {
  PageBytes p{};
  Put16(p, 508, 0x2001);  // two value words would need bytes 510..513
  Put16(p, 4, 0x1001);
  Put16(p, 6, 3);
  for (std::size_t o = 8; o < 508; o += 2) Put16(p, o, 0x0000);
  EXPECT_EQ(phy::Counters(p).size(), 1u);
  PageBytes q{};
  for (std::size_t o = 4; o < 508; o += 4) {
    Put16(q, o, 0x1001);
    Put16(q, o + 2, 1);
  }
  Put16(q, 508, 0x2001);
  EXPECT_EQ(phy::Counters(q).size(), 126u);
}

// ---------------------------------------------------------------- Device Statistics

TEST(DeviceStatistics, PagesAndFlags) {
  PageBytes list{};
  Put16(list, 0, 1);
  list[8] = 4;
  list[9] = 0;
  list[10] = 1;
  list[11] = 5;
  list[12] = 7;
  EXPECT_EQ(devstats::SupportedPages(list), (std::vector<int>{1, 5, 7}));
  // A list naming numbers ACS defines no page for is not followed there (FFh: the vendor's page).
  list[8] = 7;
  list[13] = 0x08;
  list[14] = 0xFF;
  list[15] = 0x40;
  EXPECT_EQ(devstats::SupportedPages(list), (std::vector<int>{1, 5, 7, 0xFF}));
  list[8] = 255;
  for (std::size_t i = 9; i < 9 + 255; ++i) list[i] = static_cast<std::uint8_t>(0x10 + i % 0xE0);
  EXPECT_TRUE(devstats::SupportedPages(list).empty());

  PageBytes ssd{};
  Put16(ssd, 0, 1);
  ssd[2] = 7;
  Put64(ssd, 8, (1ull << 63) | (1ull << 62) | 3);
  const auto s = devstats::Statistics(ssd, 7);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].name, "percentage used endurance indicator");
  EXPECT_TRUE(s[0].valid);
  EXPECT_EQ(s[0].value, 3);
  EXPECT_TRUE(devstats::Statistics(ssd, 5).empty());  // the page number does not match

  PageBytes temp{};
  temp[2] = 5;
  Put64(temp, 8, (1ull << 63) | (1ull << 62) | 0xFB);  // -5 degrees
  Put64(temp, 16, (1ull << 63));                        // supported, not valid
  Put64(temp, 24, 0);                                   // not supported: left out
  const auto t = devstats::Statistics(temp, 5);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].name, "Current Temperature");
  EXPECT_EQ(t[0].value, -5);
  EXPECT_FALSE(t[1].valid);
}

// ---------------------------------------------------------------- hostile pages

// Every decoder on an all-FFh page, an all-zero page and a short span: neutral values, nothing read outside.
TEST(HostilePages, EveryDecoderStaysInsideThePage) {
  PageBytes ff;
  ff.fill(0xFF);
  const PageBytes zero{};
  const std::vector<std::uint8_t> shortPage(7, 0xFF);
  for (Page p : {Page(ff), Page(zero), Page(shortPage)}) {
    for (bool ext : {false, true}) {
      for (int n = -1; n <= 22; ++n) {
        (void)error::ErrorInformation(p, ext, n);
        (void)error::ErrorState(p, ext, n);
        (void)selftest::TestLBA(p, ext, n);
        (void)selftest::TestType(p, ext, n);
        (void)selftest::TestProgress(p, ext, n);
      }
      (void)error::NewestFirst(p, ext);
      (void)selftest::NewestFirst(p, ext);
      (void)error::WalkOrder(p, ext, 255);
      (void)selftest::WalkOrder(p, ext, 255);
    }
    for (int s = 0; s <= 6; ++s) (void)selective::LBA_Max(p, s);
    (void)selective::FeatureFlag(p);
    (void)sct::HistoryNewestFirst(p, 3);
    (void)sct::StatusFlags(p);
    for (int i = 0; i <= 480; ++i) (void)sct::TemperatureHistoryEntry_Time(p, 3, 100, i);
    (void)ncq::Error(p);
    for (int n = 0; n <= 33; ++n) (void)stream::ErrorLength(p, n);
    (void)phy::Counters(p);
    (void)devstats::SupportedPages(p);
    (void)devstats::Statistics(p, 0xFF);
  }
  EXPECT_EQ(error::CountDuringLifetime(Page(shortPage), true), "Device Error count during lifetime: n/a");
  EXPECT_EQ(selective::PendingTime(Page(shortPage)), "unknown");
  EXPECT_EQ(sct::VersionVendor(Page(shortPage)),
            "SCT Status Manufacturer\u2019s vendor specific implementation Version: n/a");
  EXPECT_EQ(sct::LimitCount(Page(shortPage)), "n/a");
  EXPECT_EQ(selftest::TestLBA(Page(ff), false, 0), "non");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(Page(ff), 1), "-1 \u00B0C");
  // An all-FFh SCT table: size 65535 cut to the page, write pointer beyond it: no history order.
  EXPECT_TRUE(sct::HistoryNewestFirst(Page(ff), 3).empty());
}

}  // namespace
}  // namespace df::logs
