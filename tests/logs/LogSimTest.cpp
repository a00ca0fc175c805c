// The log directory, the log transport and the log views against simulated drives: every command goes
// through the real transports and the Linux SG_IO request code into the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/clsDiskFacts.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimTarget.h"
#include "platform/sim/SimulatedPlatform.h"
#include "smart/LogPages.h"
#include "LogFixtures.h"

namespace df {
namespace {

sim::DriveFixture Demo(const std::string& name) {
  std::string err;
  auto fx = sim::LoadFixture(std::string(DISKFACTS_DEMO_DRIVES) + "/" + name, &err);
  EXPECT_TRUE(fx.has_value()) << err;
  return fx ? *fx : sim::DriveFixture{};
}

void SetIdentifyBit(sim::DriveFixture& fx, int word, int bit, bool on) {
  auto& b = fx.identify[static_cast<std::size_t>(2 * word + bit / 8)];
  const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
  b = static_cast<std::uint8_t>(on ? (b | mask) : (b & ~mask));
}

struct Rig {
  std::shared_ptr<sim::SimClock> clock = std::make_shared<sim::SimClock>();
  std::shared_ptr<sim::SimTarget> target;
  std::shared_ptr<clsDiskFacts> drive;

  explicit Rig(const sim::DriveFixture& fx) {
    auto targets = sim::MakeTargets({fx}, clock);
    target = targets[0];
    drive = std::make_shared<clsDiskFacts>(sim::MakePlatformFromTargets(targets));
    drive->AddDisk(0, fx.folder, kDriveTypePhysical);
    drive->GetDiskFacts();
    target->ClearReceived();
  }
  std::vector<sim::ReceivedCommand> Ata() const { return target->AtaCommands(); }
  int Sent() const { return static_cast<int>(target->AtaCommands().size()); }
};

// READ LOG EXT of page `page` (1 = the first): one sector, the log in LBA low, the page (from 0) in LBA mid.
bool IsReadLogExt(const sim::ReceivedCommand& c, int log, int page) {
  return c.regs.command == 0x2F && c.regs.lbaLow == log && c.regs.lbaMid == page - 1 && c.regs.hobLbaMid == 0 &&
         c.regs.count == 1 && c.regs.hobCount == 0;
}
bool IsSmartReadLog(const sim::ReceivedCommand& c, int log) {
  return c.regs.command == 0xB0 && c.regs.features == 0xD5 && c.regs.lbaLow == log && c.regs.count == 1;
}

TEST(LogDirectory, DirectDriveReadsBothDirectories) {
  Rig r(Demo("hdd-sata"));
  ASSERT_TRUE(r.drive->IsGPLSupported());
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  const auto sent = r.Ata();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(IsReadLogExt(sent[0], 0, 1));
  EXPECT_TRUE(IsSmartReadLog(sent[1], 0));
  EXPECT_EQ(r.drive->SMART_LOG_TYPE(1), "S");
  EXPECT_EQ(r.drive->SMART_LOG_TYPE(3), "GPL");
  EXPECT_EQ(r.drive->SMART_LOG_TYPE(4), "GPL / S");
  EXPECT_EQ(r.drive->SMART_LOG_TYPE(0x30), "");
  EXPECT_EQ(r.drive->SMART_LOG_Count(3), 6);
  EXPECT_EQ(r.drive->SMART_LOG_Count(2), 5);
}

TEST(LogDirectory, DriveWithoutGplUsesTheSmartDirectoryOnly) {
  auto fx = Demo("hdd-sata");
  SetIdentifyBit(fx, 84, 5, false);
  Rig r(fx);
  EXPECT_FALSE(r.drive->IsGPLSupported());
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  EXPECT_EQ(r.Sent(), 1);
  for (int a = 1; a < 256; ++a)
    if (r.drive->SMART_LOG_Count(a) > 0) {
      EXPECT_EQ(r.drive->SMART_LOG_TYPE(a), "S") << a;
    }
}

TEST(LogDirectory, GplEntriesStayWhenTheSmartDirectoryFails) {
  auto fx = Demo("hdd-sata");
  fx.smartData.clear();  // every S.M.A.R.T. command aborts
  Rig r(fx);
  EXPECT_FALSE(r.drive->GetSMARTLogDirectory());
  EXPECT_EQ(r.drive->SMART_LOG_TYPE(3), "GPL");
  const auto& tried = r.drive->LogTransportsTried();
  EXPECT_NE(std::find(tried.begin(), tried.end(), "SMART READ LOG (SCSI miniport)"), tried.end());
}

// Behind every kind of USB bridge the directory comes through the bridge's command block; the 12-byte
// blocks carry no 48-bit command, so the GPL directory fails and the SMART one lists every log.
TEST(LogDirectory, EveryBridgeKind) {
  for (int bridge = 1; bridge <= 6; ++bridge) {
    auto fx = Demo("hdd-usb-jmicron");
    fx.bridgeType = bridge;
    Rig r(fx);
    EXPECT_TRUE(r.drive->GetSMARTLogDirectory()) << bridge;
    EXPECT_EQ(r.drive->SMART_LOG_TYPE(6), "S") << bridge;
    if (r.drive->Record().BridgeType == 0) {
      // A SAT bridge also passes the direct ATA PASS-THROUGH (16): the drive is read as a direct one.
      EXPECT_EQ(bridge, 2);
      EXPECT_EQ(r.drive->SMART_LOG_TYPE(7), "GPL");
    } else {
      EXPECT_EQ(r.drive->Record().BridgeType, bridge);
      EXPECT_EQ(r.drive->SMART_LOG_TYPE(7), "") << bridge;
      EXPECT_EQ(r.drive->SMART_LOG_TYPE(0xE0), "S") << bridge;
    }
    const auto view = logpage::BuildLogView(*r.drive, 6, 1);
    EXPECT_TRUE(view.readOk) << bridge;
    EXPECT_EQ(view.json["SelfTestsLogged"], 1) << bridge;
  }
}

TEST(LogTransport, MultiPageReadsAskForThePage) {
  auto fx = Demo("hdd-sata");
  for (std::size_t p = 0; p < 5; ++p) fx.logs.at(2)[p * 512 + 100] = static_cast<std::uint8_t>(0x50 + p);
  Rig r(fx);
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  r.target->ClearReceived();
  ASSERT_TRUE(r.drive->GetSMARTLogSpecial(3, 4, true));
  ASSERT_EQ(r.Sent(), 1);
  EXPECT_TRUE(IsReadLogExt(r.Ata()[0], 3, 4));
  const auto& pages = r.target->Drive().Fixture().logs.at(3);
  EXPECT_TRUE(std::equal(LogPageBuffer().begin(), LogPageBuffer().end(), pages.begin() + 3 * 512));
  // A page past the log: the drive refuses READ LOG EXT, and the SMART READ LOG that follows is sent
  // once (the SMART directory does not list 03h; its other paths would repeat the identical command).
  r.target->ClearReceived();
  EXPECT_FALSE(r.drive->GetSMARTLogSpecial(3, 7, true));
  EXPECT_EQ(r.Sent(), 2);
  EXPECT_EQ(r.drive->LogTransportsTried().size(), 2u);
  // SMART READ LOG has no page address: its sector count asks for the pages up to the one wanted, and
  // that last page is what arrives.
  r.target->ClearReceived();
  ASSERT_TRUE(r.drive->GetSMARTLogSpecial(2, 3, true));
  ASSERT_EQ(r.Sent(), 1);
  EXPECT_EQ(r.Ata()[0].regs.command, 0xB0);
  EXPECT_EQ(r.Ata()[0].regs.count, 3);
  EXPECT_EQ(LogPageBuffer()[100], 0x52);
}

TEST(LogTransport, NoHandleNoCommand) {
  Rig r(Demo("hdd-sata"));
  ASSERT_FALSE(r.drive->HandleIsOpen());
  EXPECT_FALSE(r.drive->GetSMARTLogSpecial(6, 1, false));
  EXPECT_EQ(r.target->Received().size(), 0u);
}

TEST(LogTransport, ListedButRefusedLogFallsThroughEveryTransport) {
  auto fx = Demo("hdd-seagate");
  std::vector<std::uint8_t> dir(512, 0);
  dir[0] = 1;
  dir[2 * 1] = 1;     // error log
  dir[2 * 0x30] = 1;  // listed, but the drive has no such log
  fx.logs[0] = dir;
  Rig r(fx);
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  r.target->ClearReceived();
  auto& dec = logpage::ProgramLogDecoders();
  EXPECT_FALSE(r.drive->GetSMARTLogSpecial(0x30, 1, true));
  const auto& tried = r.drive->LogTransportsTried();
  ASSERT_EQ(tried.size(), 4u);
  EXPECT_EQ(tried[0], "READ LOG EXT (ATA pass-through)");
  EXPECT_EQ(tried[3], "SMART READ LOG (IDE pass-through)");
  dec.error.ErrorNumber = 0;
  EXPECT_FALSE(dec.error.ReadLog(*r.drive, 0x30));
  EXPECT_EQ(dec.error.ErrorNumber, 1);
}

TEST(LogViews, ErrorLogOfTheFailingDrive) {
  Rig r(Demo("hdd-failing"));
  r.drive->GetSMARTLogDirectory();
  const auto v = logpage::BuildLogView(*r.drive, 1, 1);
  ASSERT_TRUE(v.readOk);
  EXPECT_EQ(v.json["ErrorsLogged"], 3);
  EXPECT_EQ(v.json["CountDuringLifetime"], "Device Error count during lifetime: 27");
  // Newest first: the error written last (the third) heads the list.
  ASSERT_EQ(v.json["entries"].size(), 3u);
  EXPECT_EQ(v.json["entries"][0]["ErrorState"], "executing SMART Offline or Self-test");
  EXPECT_EQ(v.json["entries"][0]["ErrorTimestamp"], 31240);
  EXPECT_EQ(v.json["entries"][2]["ErrorTimestamp"], 31198);
  EXPECT_EQ(v.json["entries"][0]["ErrorInformation"].get<std::string>().substr(0, 33),
            "Error: 0x40 (Uncorrectable Error)");
  const auto ext = logpage::BuildLogView(*r.drive, 3, 1);
  ASSERT_TRUE(ext.readOk);
  EXPECT_NE(ext.json["entries"][0]["ErrorInformation"].get<std::string>().find(
                "READ LOG EXT, Log: Phy Event Counters log, Page: 3"),
            std::string::npos);
  const auto st = logpage::BuildLogView(*r.drive, 6, 1);
  ASSERT_EQ(st.json["entries"].size(), 3u);
  EXPECT_EQ(st.json["entries"][0]["TestExecutionState"], "Completed: read failure");
  EXPECT_EQ(st.json["entries"][0]["TestLBA"], "371920455");
  EXPECT_EQ(st.json["entries"][0]["TestProgress"], "70 %");
}

int CellRows(const logpage::LogView& v) {
  int cells = 0;
  for (const auto& row : v.rows) cells += row.kind == logpage::RowKind::Cells;
  return cells;
}

// The timestamps of the listed entries, in the order listed (the fixtures stamp entry k with 1000 + k).
std::vector<int> Stamps(const logpage::LogView& v, const char* key) {
  std::vector<int> out;
  for (const auto& e : v.json["entries"]) out.push_back(e[key].get<int>());
  return out;
}

// Five errors in the summary log: all five are listed, the newest (index 5) first; a page that does not
// add up says so.
TEST(LogViews, SummaryErrorLogOfFiveShowsAllNewestFirstAndBadChecksumSaysSo) {
  auto fx = Demo("hdd-seagate");
  fx.logs[1] = test::ErrorLog(false, 1, 5, 5);
  Rig r(fx);
  r.drive->GetSMARTLogDirectory();
  auto v = logpage::BuildLogView(*r.drive, 1, 1);
  ASSERT_TRUE(v.readOk);
  EXPECT_EQ(CellRows(v), 5);
  EXPECT_EQ(Stamps(v, "ErrorTimestamp"), (std::vector<int>{1005, 1004, 1003, 1002, 1001}));
  EXPECT_EQ(v.json["Count"], "5 Error Log(s)");

  fx.logs[1][511] = static_cast<std::uint8_t>(fx.logs[1][511] + 1);
  Rig bad(fx);
  bad.drive->GetSMARTLogDirectory();
  v = logpage::BuildLogView(*bad.drive, 1, 1);
  EXPECT_FALSE(v.readOk);
  EXPECT_EQ(v.rows.back().cells[0].text, "Checksum Error");
  EXPECT_EQ(v.json["checksum_ok"], false);
  EXPECT_EQ(logpage::FailureText(v), "checksum error");
}

// Eight errors into the ring of five: the list runs from the index backwards around the end.
TEST(CircularLogs, WrappedSummaryErrorLog) {
  auto fx = Demo("hdd-seagate");
  fx.logs[1] = test::ErrorLog(false, 1, 8, 8);
  Rig r(fx);
  r.drive->GetSMARTLogDirectory();
  const auto v = logpage::BuildLogView(*r.drive, 1, 1);
  ASSERT_TRUE(v.readOk);
  EXPECT_EQ(v.json["LogIndex"], 3);
  EXPECT_EQ(Stamps(v, "ErrorTimestamp"), (std::vector<int>{1008, 1007, 1006, 1005, 1004}));
}

// 21 self-tests and three more in the standard log: all 21 the ring holds are listed, the three newest
// (read failures) first; the index is a position, not a count.
TEST(CircularLogs, WrappedSelfTestLogShowsTheNewestFirst) {
  auto fx = Demo("hdd-failing");
  fx.logs[6] = test::SelfTestLog(false, 1, 24, 3);
  Rig r(fx);
  r.drive->GetSMARTLogDirectory();
  const auto v = logpage::BuildLogView(*r.drive, 6, 1);
  ASSERT_TRUE(v.readOk);
  EXPECT_EQ(v.json["LogIndex"], 3);
  EXPECT_EQ(v.json["SelfTestsLogged"], 21);
  EXPECT_EQ(CellRows(v), 21);
  const auto stamps = Stamps(v, "TestTimestamp");
  ASSERT_EQ(stamps.size(), 21u);
  EXPECT_EQ(stamps.front(), 1024);
  EXPECT_EQ(stamps.back(), 1004);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(v.json["entries"][i]["TestExecutionState"], "Completed: read failure") << i;
    EXPECT_EQ(v.json["entries"][i]["TestLBA"], std::to_string((test::kFailedLbaBase + 24 - i) & 0xFFFFFFFFu)) << i;
  }
  EXPECT_EQ(v.json["entries"][3]["TestExecutionState"], "Completed without error");
  // Exactly 21 written: the index 21 names the last slot, all are listed.
  fx.logs[6] = test::SelfTestLog(false, 1, 21, 3);
  Rig full(fx);
  full.drive->GetSMARTLogDirectory();
  const auto f = logpage::BuildLogView(*full.drive, 6, 1);
  EXPECT_EQ(CellRows(f), 21);
  EXPECT_EQ(f.json["entries"][0]["TestTimestamp"], 1021);
  EXPECT_EQ(f.json["entries"][0]["TestExecutionState"], "Completed: read failure");
  // An index past the 21 slots: nothing can be listed, and the view says why.
  fx.logs[6][508] = 25;
  test::Checksum(fx.logs[6]);
  Rig odd(fx);
  odd.drive->GetSMARTLogDirectory();
  const auto o = logpage::BuildLogView(*odd.drive, 6, 1);
  ASSERT_TRUE(o.readOk);
  EXPECT_EQ(CellRows(o), 0);
  EXPECT_EQ(o.rows.back().cells[0].text, "Invalid log index: 25");
}

// The extended self-test log of two pages: the ring runs over both (19 descriptors a page), the page
// the index points into is read, and the failing LBA keeps its 48 bits.
TEST(CircularLogs, ExtendedSelfTestLogOverTwoPages) {
  auto fx = Demo("hdd-sata");
  fx.logs[7] = test::SelfTestLog(true, 2, 21, 1);
  Rig r(fx);
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  ASSERT_EQ(r.drive->SMART_LOG_Count(7), 2);
  r.target->ClearReceived();
  const auto v = logpage::BuildLogView(*r.drive, 7, 1);
  ASSERT_TRUE(v.readOk);
  const auto sent = r.Ata();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(IsReadLogExt(sent[0], 7, 1));
  EXPECT_TRUE(IsReadLogExt(sent[1], 7, 2));
  EXPECT_EQ(v.json["SelfTestsLogged"], 21);
  EXPECT_EQ(v.json["entries"][0]["TestTimestamp"], 1021);
  EXPECT_EQ(v.json["entries"][0]["Slot"], 21);
  EXPECT_EQ(v.json["entries"][0]["TestLBA"], std::to_string(test::kFailedLbaBase + 21));
  EXPECT_EQ(v.json["entries"][0]["TestLBA"], "78187493521");
  EXPECT_EQ(v.json["entries"][20]["TestTimestamp"], 1001);
  EXPECT_FALSE(v.paged);
}

// The extended comprehensive error log numbers its entries over its pages; only the pages the walk
// from the newest entry reaches are read (no more entries than the device counted).
TEST(CircularLogs, ExtendedErrorLogOverPages) {
  auto fx = Demo("hdd-sata");
  fx.logs[3] = test::ErrorLog(true, 6, 10, 10);  // the newest in slot 9: page 3, second entry
  Rig r(fx);
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  r.target->ClearReceived();
  const auto v = logpage::BuildLogView(*r.drive, 3, 1);
  ASSERT_TRUE(v.readOk);
  const auto sent = r.Ata();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(IsReadLogExt(sent[0], 3, 1));
  EXPECT_TRUE(IsReadLogExt(sent[1], 3, 3));
  EXPECT_TRUE(IsReadLogExt(sent[2], 3, 2));
  EXPECT_EQ(Stamps(v, "ErrorTimestamp"),
            (std::vector<int>{1010, 1009, 1008, 1007, 1006, 1005, 1004, 1003, 1002, 1001}));
  // A later page that cannot be used is named; the entries of the others stay.
  fx.logs[3][2 * 512 + 300] ^= 0x5A;  // page 3 no longer adds up
  Rig bad(fx);
  bad.drive->GetSMARTLogDirectory();
  const auto b = logpage::BuildLogView(*bad.drive, 3, 1);
  ASSERT_TRUE(b.readOk);
  EXPECT_EQ(Stamps(b, "ErrorTimestamp"), (std::vector<int>{1008, 1007, 1006, 1005, 1004, 1003, 1002, 1001}));
  ASSERT_EQ(b.json["page_faults"].size(), 1u);
  EXPECT_EQ(b.json["page_faults"][0]["Page"], 3);
  bool named = false;
  for (const auto& row : b.rows) named = named || (row.cells.size() == 1 && row.cells[0].text == "Page 3: Checksum Error");
  EXPECT_TRUE(named);
}

TEST(LogViews, SctStatusAndTemperatureHistoryEndToEnd) {
  Rig r(Demo("hdd-sata"));
  r.drive->GetSMARTLogDirectory();
  r.target->ClearReceived();
  logpage::LogDecoders dec;
  const auto v = logpage::BuildLogView(*r.drive, 0xE0, 1, dec, 12 * 3600);
  ASSERT_TRUE(v.readOk);
  const auto sent = r.Ata();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(IsReadLogExt(sent[0], 0xE0, 1));
  EXPECT_EQ(sent[1].regs.command, 0xB0);
  EXPECT_EQ(sent[1].regs.features, 0xD6);
  EXPECT_EQ(sent[1].regs.lbaLow, 0xE0);
  EXPECT_TRUE(IsReadLogExt(sent[2], 0xE1, 1));
  EXPECT_TRUE(r.drive->LogSCT().ReadTemperatureHistoryOK);
  EXPECT_EQ(v.json["CurrentTemperature"], "34 \u00B0C");
  EXPECT_EQ(v.json["PowerOnTemperature"], "(Min - Max): 24 \u00B0C - 36 \u00B0C");
  EXPECT_EQ(v.json["TemperatureSamplingPeriod"], "1 minutes");
  // The demo history: 20 samples written from the start of the table, read at 12:00; listed newest
  // first, the 108 entries never written as "n/a".
  const auto& h = v.json["history"];
  ASSERT_EQ(h.size(), 128u);
  EXPECT_EQ(h[0]["Index"], 20);
  EXPECT_EQ(h[0]["Temperature"], 34);
  EXPECT_EQ(h[0]["Time"], "12:00");
  EXPECT_EQ(h[19]["Index"], 1);
  EXPECT_EQ(h[19]["Temperature"], 30);
  EXPECT_EQ(h[19]["Time"], "11:41");
  EXPECT_EQ(h[20]["Index"], 128);
  EXPECT_TRUE(h[20]["Temperature"].is_null());
  // The status members read the status page after the history read.
  EXPECT_EQ(logs::sct::FormatVersion(LogPageBuffer()), 3);
}

TEST(LogViews, SctCommandExecutingSendsNoSctCommand) {
  auto fx = Demo("hdd-sata");
  fx.logs[0xE0][14] = 0xFF;
  fx.logs[0xE0][15] = 0xFF;
  Rig r(fx);
  r.drive->GetSMARTLogDirectory();
  r.target->ClearReceived();
  r.drive->LogSCT().HistoryTable[0] = 0x77;
  const auto v = logpage::BuildLogView(*r.drive, 0xE0, 1, logpage::ProgramLogDecoders(), 0);
  EXPECT_TRUE(v.readOk);
  EXPECT_EQ(r.Sent(), 1);
  EXPECT_EQ(r.drive->LogSCT().HistoryTable[0], 0x77);  // the history fields are not touched
  EXPECT_EQ(v.json["ExtendedStatusFlags"], "0xFFFF");
}

// Each drive keeps its own SCT status and table: a drive without a table does not show the limits and
// periods of the drive read before it, but "n/a".
TEST(SctPerDrive, ADriveWithoutATableShowsNotAvailable) {
  Rig withTable(Demo("hdd-sata"));
  auto fx = Demo("hdd-sata");
  SetIdentifyBit(fx, 206, 5, false);  // no SCT data tables
  fx.logs[0xE0][200] = 41;
  Rig without(fx);
  withTable.drive->GetSMARTLogDirectory();
  without.drive->GetSMARTLogDirectory();
  const auto a = logpage::BuildLogView(*withTable.drive, 0xE0, 1, logpage::ProgramLogDecoders(), 12 * 3600);
  ASSERT_TRUE(a.readOk);
  EXPECT_EQ(a.json["RecommendedTemperature"], "(Max): 60\u00B0C");
  const auto b = logpage::BuildLogView(*without.drive, 0xE0, 1, logpage::ProgramLogDecoders(), 12 * 3600);
  ASSERT_TRUE(b.readOk);
  EXPECT_EQ(b.json["CurrentTemperature"], "41 \u00B0C");
  EXPECT_FALSE(b.json["ReadTemperatureHistoryOK"].get<bool>());
  EXPECT_FALSE(b.json.contains("history"));
  for (const char* k : {"RecommendedTemperature", "TemperatureLimit", "TemperatureSamplingPeriod",
                        "TemperatureLoggingPeriod"})
    EXPECT_EQ(b.json[k], "n/a") << k;
  bool recommendedNa = false;
  for (const auto& row : b.rows)
    recommendedNa = recommendedNa || (row.cells.size() == 1 && row.cells[0].text == "Recommended Temperature: n/a");
  EXPECT_TRUE(recommendedNa);
  // The first drive's status and table stay its own.
  EXPECT_TRUE(withTable.drive->LogSCT().ReadTemperatureHistoryOK);
  EXPECT_EQ(withTable.drive->LogSCT().CurrentTemperature(), "34 \u00B0C");
  EXPECT_EQ(without.drive->LogSCT().CurrentTemperature(), "41 \u00B0C");
}

// Behind a USB bridge that takes only its own command block, the SCT command (a SMART WRITE LOG) is
// not sent as an ATA pass-through: the status is read through the bridge, the history is "n/a".
TEST(SctPerDrive, NoSctCommandThroughANonSatBridge) {
  Rig r(Demo("hdd-usb-jmicron"));
  ASSERT_NE(r.drive->Record().BridgeType, 0);
  r.drive->GetSMARTLogDirectory();
  r.target->ClearReceived();
  const auto v = logpage::BuildLogView(*r.drive, 0xE0, 1, logpage::ProgramLogDecoders(), 12 * 3600);
  ASSERT_TRUE(v.readOk);
  EXPECT_EQ(v.json["CurrentTemperature"], "36 \u00B0C");
  EXPECT_EQ(v.json["TemperatureLoggingPeriod"], "n/a");
  for (const auto& c : r.target->Received()) {
    if (c.kind != sim::ReceivedCommand::Kind::Scsi || c.cdb.empty()) continue;
    EXPECT_NE(c.cdb[0], 0x85) << "ATA PASS-THROUGH (16) sent to a bridge without SAT";
    EXPECT_NE(c.cdb[0], 0xA1) << "ATA PASS-THROUGH (12) sent to a bridge without SAT";
  }
}

// A directory that promises more pages than the drive has: the first page the drive refuses ends the
// reading, the entries of the pages read stay, and the pages not asked for are named.
TEST(CircularLogs, ARefusedPageEndsTheReading) {
  auto fx = Demo("hdd-sata");
  std::vector<std::uint8_t> dir;
  {
    Rig first(fx);
    ASSERT_TRUE(first.drive->GetSMARTLogDirectory());
    dir.assign(first.drive->LogDirectoryPage().begin(), first.drive->LogDirectoryPage().end());
  }
  dir[2 * 3] = 40;  // 03h: 40 pages, the drive holds 6
  fx.logs[0] = dir;
  fx.logs[3] = test::ErrorLog(true, 6, 3, 200);  // three entries on page 1; the drive counted 200 errors
  Rig r(fx);
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  ASSERT_EQ(r.drive->SMART_LOG_Count(3), 40);
  r.target->ClearReceived();
  const auto v = logpage::BuildLogView(*r.drive, 3, 1);
  ASSERT_TRUE(v.readOk);
  EXPECT_EQ(Stamps(v, "ErrorTimestamp"), (std::vector<int>{1003, 1002, 1001}));
  EXPECT_LE(r.Sent(), 5);  // page 1, then page 40 on each path until refused; nothing after it
  const auto& faults = v.json["page_faults"];
  ASSERT_EQ(faults.size(), 39u);
  EXPECT_EQ(faults[0]["Page"], 40);
  EXPECT_EQ(faults[0]["ErrorNumber"], 1);
  EXPECT_EQ(faults[1]["Page"], 39);
  EXPECT_EQ(faults[1]["ErrorNumber"], 3);
  const auto last = std::find_if(v.rows.begin(), v.rows.end(), [](const logpage::Row& row) {
    return row.cells.size() == 1 && row.cells[0].text == "38 more page(s) not read";
  });
  EXPECT_NE(last, v.rows.end());
}

// A log the directory does not list is asked for once: the other SMART READ LOG paths would send the
// drive the identical command.
TEST(LogTransport, AnUnlistedLogIsAskedOnce) {
  Rig r(Demo("hdd-seagate"));
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  ASSERT_EQ(r.drive->SMART_LOG_Count(9), 0);
  r.target->ClearReceived();
  EXPECT_FALSE(r.drive->GetSMARTLogSpecial(9, 1, true));
  EXPECT_EQ(r.Sent(), 1);
  EXPECT_EQ(r.drive->LogTransportsTried().size(), 1u);
  // Without a directory read, the fallbacks stay.
  Rig none(Demo("hdd-seagate"));
  none.target->ClearReceived();
  EXPECT_FALSE(none.drive->GetSMARTLogSpecial(9, 1, true));
  EXPECT_EQ(none.drive->LogTransportsTried().size(), 3u);
}

// The Device Statistics pages: only those ACS defines are asked for, and the first one the drive
// refuses ends the reading.
TEST(DeviceStatisticsReads, FirstRefusalStopsAndOnlyDefinedPages) {
  auto fx = Demo("hdd-sata");
  std::vector<std::uint8_t> dir;
  {
    Rig first(fx);
    ASSERT_TRUE(first.drive->GetSMARTLogDirectory());
    const auto& page = first.drive->LogDirectoryPage();
    dir.assign(page.begin(), page.end());
  }
  dir[2 * 4] = 0x30;  // the directory gives Device Statistics 48 pages, the drive holds two
  dir[2 * 4 + 1] = 0;
  fx.logs[0] = dir;
  auto& stats = fx.logs.at(4);
  stats.resize(2 * 512);
  const std::uint8_t list[] = {1, 0x20, 3, 5};  // 20h is no page ACS defines; 3 is refused, 5 is not asked
  stats[8] = sizeof(list);
  std::fill(stats.begin() + 9, stats.begin() + 512, 0);
  std::copy(std::begin(list), std::end(list), stats.begin() + 9);
  Rig r(fx);
  ASSERT_TRUE(r.drive->GetSMARTLogDirectory());
  r.target->ClearReceived();
  const auto ds = logpage::BuildLogView(*r.drive, 4, 1);
  ASSERT_TRUE(ds.readOk);
  for (const auto& c : r.Ata()) {
    const bool page5 = (c.regs.command == 0x2F && c.regs.lbaMid == 5) || (c.regs.command == 0xB0 && c.regs.count == 6);
    const bool page32 =
        (c.regs.command == 0x2F && c.regs.lbaMid == 0x20) || (c.regs.command == 0xB0 && c.regs.count == 0x21);
    EXPECT_FALSE(page5) << "a page after the refused one was asked for";
    EXPECT_FALSE(page32) << "a page number ACS does not define was asked for";
  }
  EXPECT_EQ(r.Sent(), 6);  // the list, page 1, and page 3 on each path until the drive refused it
  ASSERT_EQ(ds.json["pages"].size(), 3u);
  EXPECT_EQ(ds.json["pages"][0]["Page"], 1);
  EXPECT_FALSE(ds.json["pages"][0].contains("ErrorNumber"));
  EXPECT_EQ(ds.json["pages"][1]["Page"], 3);
  EXPECT_EQ(ds.json["pages"][1]["ErrorNumber"], 1);
  EXPECT_EQ(ds.json["pages"][2]["Page"], 5);
  EXPECT_EQ(ds.json["pages"][2]["ErrorNumber"], 1);
}

TEST(LogViews, SelectiveNcqPhyStreamAndDeviceStatistics) {
  Rig r(Demo("hdd-sata"));
  r.drive->GetSMARTLogDirectory();
  const auto sel = logpage::BuildLogView(*r.drive, 9, 1);
  ASSERT_TRUE(sel.readOk);
  EXPECT_EQ(sel.json["spans"][1]["LBA_Min"], 976762584);
  EXPECT_EQ(sel.json["FeatureFlag"], "Feature Flags: 0x2: perform off-line scan after selective test");
  const auto ncq = logpage::BuildLogView(*r.drive, 0x10, 1);
  ASSERT_TRUE(ncq.readOk);
  EXPECT_EQ(ncq.json["Status"], "0x0");
  const auto phy = logpage::BuildLogView(*r.drive, 0x11, 1);
  ASSERT_TRUE(phy.readOk);
  EXPECT_EQ(phy.json["counters"].size(), 17u);
  EXPECT_EQ(phy.json["counters"][8]["Value"], 3);
  EXPECT_EQ(phy.json["counters"][16]["Name"], "Vendor specific (0x8000)");
  const auto rse = logpage::BuildLogView(*r.drive, 0x22, 1);
  ASSERT_TRUE(rse.readOk);
  EXPECT_EQ(rse.json["CountEntries"], 1);
  EXPECT_EQ(rse.json["entries"][0]["ErrorLength"], "16");
  r.target->ClearReceived();
  const auto ds = logpage::BuildLogView(*r.drive, 4, 1);
  ASSERT_TRUE(ds.readOk);
  EXPECT_EQ(r.Sent(), 6);  // the list of pages and the five pages it names
  ASSERT_EQ(ds.json["pages"].size(), 5u);
  EXPECT_EQ(ds.json["pages"][0]["statistics"][1]["Name"], "Power-on Hours");
  EXPECT_EQ(ds.json["pages"][0]["statistics"][1]["Value"], 20581);
}

TEST(LogViews, SsdWearFromDeviceStatistics) {
  Rig r(Demo("ssd-sata"));
  r.drive->GetSMARTLogDirectory();
  const auto ds = logpage::BuildLogView(*r.drive, 4, 1);
  ASSERT_TRUE(ds.readOk);
  const auto& last = ds.json["pages"].back();
  EXPECT_EQ(last["Name"], "Solid State Device Statistics");
  EXPECT_EQ(last["statistics"][0]["Name"], "percentage used endurance indicator");
  EXPECT_EQ(last["statistics"][0]["Value"], 3);
}

// A self-test started through the control member lands in the same drive's self-test logs.
TEST(LogViews, SelfTestFromControlAppearsInTheLog) {
  Rig r(Demo("ssd-sata"));
  r.drive->GetSMARTLogDirectory();
  const auto before = logpage::BuildLogView(*r.drive, 6, 1);
  ASSERT_EQ(before.json["SelfTestsLogged"], 3);
  ASSERT_TRUE(r.drive->SMART_TESTS_DoTest(16));
  r.clock->Advance(3600);
  for (int log : {6, 7}) {
    const auto after = logpage::BuildLogView(*r.drive, log, 1);
    ASSERT_TRUE(after.readOk) << log;
    ASSERT_EQ(after.json["SelfTestsLogged"], 4) << log;
    EXPECT_EQ(after.json["entries"][0]["TestType"], "Short offline") << log;
    EXPECT_EQ(after.json["entries"][0]["TestExecutionState"], "Completed without error") << log;
  }
}

TEST(LogList, RowsColoursAndFallback) {
  Rig r(Demo("hdd-sata"));
  const auto l = logpage::BuildLogList(*r.drive);
  ASSERT_TRUE(l.directoryRead);
  ASSERT_FALSE(l.entries.empty());
  EXPECT_EQ(l.rows.size(), l.entries.size() + 1);
  EXPECT_EQ(l.entries[0].address, 1);
  EXPECT_EQ(l.entries[0].name, "1 S.M.A.R.T. Error log");
  const auto e1 = std::find_if(l.entries.begin(), l.entries.end(), [](const auto& e) { return e.address == 0xE1; });
  ASSERT_NE(e1, l.entries.end());
  EXPECT_FALSE(e1->decoded);
  const auto& row = l.rows[static_cast<std::size_t>(e1 - l.entries.begin()) + 1];
  EXPECT_TRUE(row.italic);
  EXPECT_EQ(row.colour, logpage::kUndecoded);

  // Without a directory the standard logs that answer are listed.
  auto fx = Demo("hdd-seagate");
  std::vector<std::uint8_t> empty(512, 0);
  fx.logs[0] = empty;
  Rig none(fx);
  const auto f = logpage::BuildLogList(*none.drive);
  EXPECT_FALSE(f.directoryRead);
  EXPECT_TRUE(f.entries.empty());  // the drive refuses the logs its (empty) directory does not list
}

}  // namespace
}  // namespace df
