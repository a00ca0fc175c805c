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
  EXPECT_EQ(error::ErrorsLogged(p, false), 0);
  EXPECT_EQ(error::Count(p, false), "No Errors logged");
  EXPECT_EQ(error::Version(p), "Log Version: 1");
  EXPECT_EQ(error::CountDuringLifetime(p, false), "Device Error count during lifetime: 0");
}

TEST(ErrorLog, SummaryEntryFields) {
  PageBytes p = SummaryWithEntry(2, 0x40, 0x41, 0x25, 0x13, 0xFFFF);
  Put16(p, 452, 27);
  EXPECT_EQ(error::Count(p, false), "3 Error Log(s)");
  EXPECT_EQ(error::CountDuringLifetime(p, false), "Device Error count during lifetime: 27");
  EXPECT_EQ(error::ErrorTimestamp(p, false, 2), 65535u);
  EXPECT_EQ(error::ErrorState(p, false, 2), "active or idle");
  EXPECT_EQ(error::ErrorInformation(p, false, 2),
            "Error: 0x40 (Uncorrectable Error)\r\n"
            "Status: 0x41 (Error / Device Ready )\r\n"
            "Command: 0x25 (unknown command (0x25))\r\n"
            "Feature: 0xD5\r\n"
            "Device: 0xE0");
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
  EXPECT_EQ(error::ErrorsLogged(p, true), 1);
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
  Put16(p, 2, 0x7FFF);
  EXPECT_EQ(error::ErrorsLogged(p, true), 0x7FFF);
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
  EXPECT_EQ(selftest::Count(p, false), "2 Self-Test(s)");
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
  EXPECT_EQ(selftest::SelfTestsLogged(p, true), 1);
  EXPECT_EQ(selftest::TestType(p, true, 0), "Short offline");
  EXPECT_EQ(selftest::TestLBA(p, true, 0), "371920455");
  EXPECT_EQ(selftest::Count(PageBytes{}, true), "No Self-Tests logged");
  EXPECT_EQ(selftest::TestLBA(p, true, 19), "0");  // past the 19 descriptors of a page
  EXPECT_EQ(selftest::Version(std::span(p).first(10), false), "S.M.A.R.T. Self-Test Log Version: n/a");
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
  EXPECT_EQ(sct::LifetimeAverageTemperature(s), "n/a");
  EXPECT_EQ(sct::FanCtrlTemperature(s), "n/a");
  s[10] = 9;
  EXPECT_EQ(sct::DeviceState(s), "unknown State (0x9)");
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

PageBytes History(std::uint16_t period, std::uint16_t size, std::uint16_t last, std::vector<std::uint8_t> temps) {
  PageBytes t{};
  Put16(t, 0, 2);
  Put16(t, 2, period);
  Put16(t, 4, period);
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

TEST(SctHistory, EntriesLimitsAndOrder) {
  // Circular buffer of 5: written 0..4 then wrapped to 0 and 1; the newest is index 1 (0-based).
  const PageBytes t = History(10, 5, 1, {0x2A, 0x2B, 0x26, 0x27, 0x80});
  EXPECT_EQ(sct::TemperatureSamplingPeriod(t), "10 minutes");
  EXPECT_EQ(sct::TemperatureLoggingPeriod(t), "10 minutes");
  EXPECT_EQ(sct::RecommendedTemperature(t), "(Max): 60\u00B0C");
  EXPECT_EQ(sct::TemperatureLimit(t), "(Min - Max): -5\u00B0C - 65\u00B0C");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 1), "42 \u00B0C");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 5), "invalid Temperature");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(t, 0), "n/a");
  const auto h = sct::HistoryOldestFirst(t, 2);
  ASSERT_EQ(h.size(), 5u);
  std::vector<int> order, temps;
  for (const auto& e : h) {
    order.push_back(e.index);
    temps.push_back(e.temperature);
  }
  EXPECT_EQ(order, (std::vector<int>{3, 4, 5, 1, 2}));
  EXPECT_EQ(temps, (std::vector<int>{38, 39, -128, 42, 43}));
  // Read at 12:00: the newest entry (index 2) is 12:00, the one before 11:50, the oldest 11:20.
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 12 * 3600, 2), "12:00");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 12 * 3600, 1), "11:50");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 12 * 3600, 3), "11:20");
  // Past midnight the clock wraps.
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(t, 2, 5 * 60, 1), "23:55");
}

TEST(SctHistory, HostileTablesGiveNeutralValues) {
  // Zero sampling period: the times cannot be told.
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(History(0, 5, 1, {40}), 2, 43200, 1), "?");
  // A write pointer beyond the table: no order, no times.
  const PageBytes beyond = History(1, 5, 9, {40});
  EXPECT_TRUE(sct::HistoryOldestFirst(beyond, 2).empty());
  EXPECT_EQ(sct::TemperatureHistoryEntry_Time(beyond, 2, 43200, 1), "?");
  // A size beyond the page is cut to the bytes that exist.
  const PageBytes huge = History(65535, 0xFFFF, 0, {40});
  EXPECT_EQ(sct::TemperatureHistorySize(huge, 2), 478);
  EXPECT_EQ(sct::HistoryOldestFirst(huge, 2).size(), 478u);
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
  EXPECT_EQ(c[0].value, 5);
  EXPECT_EQ(c[0].name, "Command failed due to ICRC error");
  EXPECT_EQ(c[1].id, 0x8001);
  EXPECT_EQ(c[1].value, 65552);
  EXPECT_EQ(c[1].name, "Vendor specific (0x8001)");
  EXPECT_EQ(c[2].value, -1);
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
      (void)error::Count(p, ext);
      (void)selftest::Count(p, ext);
    }
    for (int s = 0; s <= 6; ++s) (void)selective::LBA_Max(p, s);
    (void)selective::FeatureFlag(p);
    (void)sct::HistoryOldestFirst(p, 3);
    (void)sct::StatusFlags(p);
    for (int i = 0; i <= 480; ++i) (void)sct::TemperatureHistoryEntry_Time(p, 3, 100, i);
    (void)ncq::Error(p);
    for (int n = 0; n <= 33; ++n) (void)stream::ErrorLength(p, n);
    (void)phy::Counters(p);
    (void)devstats::SupportedPages(p);
    (void)devstats::Statistics(p, 0xFF);
  }
  EXPECT_EQ(error::Count(Page(shortPage), false), "0 Errors");
  EXPECT_EQ(error::CountDuringLifetime(Page(shortPage), true), "Device Error count during lifetime: n/a");
  EXPECT_EQ(selective::PendingTime(Page(shortPage)), "unknown");
  EXPECT_EQ(sct::VersionVendor(Page(shortPage)),
            "SCT Status Manufacturer\u2019s vendor specific implementation Version: n/a");
  EXPECT_EQ(sct::LimitCount(Page(shortPage)), "0");
  EXPECT_EQ(selftest::TestLBA(Page(ff), false, 0), "non");
  EXPECT_EQ(sct::TemperatureHistoryEntry_Temp(Page(ff), 1), "255 \u00B0C");
  // An all-FFh SCT table: size 65535 cut to the page, write pointer beyond it: no history order.
  EXPECT_TRUE(sct::HistoryOldestFirst(Page(ff), 3).empty());
}

}  // namespace
}  // namespace df::logs
