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
  // A page past the log: the drive refuses it on every transport in the order of fallbacks.
  r.target->ClearReceived();
  EXPECT_FALSE(r.drive->GetSMARTLogSpecial(3, 7, true));
  EXPECT_EQ(r.Sent(), 4);
  EXPECT_EQ(r.drive->LogTransportsTried().size(), 4u);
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
  EXPECT_FALSE(dec.error.ReadLog(*r.drive, 0x30, 1));
  EXPECT_EQ(dec.error.ErrorNumber, 1);
}

TEST(LogViews, ErrorLogOfTheFailingDrive) {
  Rig r(Demo("hdd-failing"));
  r.drive->GetSMARTLogDirectory();
  const auto v = logpage::BuildLogView(*r.drive, 1, 1);
  ASSERT_TRUE(v.readOk);
  EXPECT_EQ(v.json["ErrorsLogged"], 3);
  EXPECT_EQ(v.json["CountDuringLifetime"], "Device Error count during lifetime: 27");
  ASSERT_EQ(v.json["entries"].size(), 3u);
  EXPECT_EQ(v.json["entries"][2]["ErrorState"], "executing SMART Offline or Self-test");
  EXPECT_EQ(v.json["entries"][2]["ErrorInformation"].get<std::string>().substr(0, 33),
            "Error: 0x40 (Uncorrectable Error)");
  const auto ext = logpage::BuildLogView(*r.drive, 3, 1);
  ASSERT_TRUE(ext.readOk);
  EXPECT_NE(ext.json["entries"][2]["ErrorInformation"].get<std::string>().find(
                "READ LOG EXT, Log: Phy Event Counters log, Page: 3"),
            std::string::npos);
  const auto st = logpage::BuildLogView(*r.drive, 6, 1);
  ASSERT_EQ(st.json["entries"].size(), 3u);
  EXPECT_EQ(st.json["entries"][2]["TestExecutionState"], "Completed: read failure");
  EXPECT_EQ(st.json["entries"][2]["TestLBA"], "371920455");
  EXPECT_EQ(st.json["entries"][2]["TestProgress"], "70 %");
}

TEST(LogViews, ErrorIndexFiveShowsFourRowsAndBadChecksumSaysSo) {
  auto fx = Demo("hdd-seagate");
  auto& page = fx.logs[1];
  page[1] = 5;
  std::uint8_t sum = 0;
  for (int i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + page[static_cast<std::size_t>(i)]);
  page[511] = static_cast<std::uint8_t>(0x100 - sum);
  Rig r(fx);
  r.drive->GetSMARTLogDirectory();
  auto v = logpage::BuildLogView(*r.drive, 1, 1);
  ASSERT_TRUE(v.readOk);
  int cells = 0;
  for (const auto& row : v.rows) cells += row.kind == logpage::RowKind::Cells;
  EXPECT_EQ(cells, 4);

  page[511] = static_cast<std::uint8_t>(page[511] + 1);
  Rig bad(fx);
  bad.drive->GetSMARTLogDirectory();
  v = logpage::BuildLogView(*bad.drive, 1, 1);
  EXPECT_FALSE(v.readOk);
  EXPECT_EQ(v.rows.back().cells[0].text, "Checksum Error");
  EXPECT_EQ(v.json["checksum_ok"], false);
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
  EXPECT_TRUE(dec.sct.ReadTemperatureHistoryOK);
  EXPECT_EQ(v.json["CurrentTemperature"], "34 \u00B0C");
  EXPECT_EQ(v.json["PowerOnTemperature"], "(Min - Max): 24 \u00B0C - 36 \u00B0C");
  EXPECT_EQ(v.json["TemperatureSamplingPeriod"], "1 minutes");
  // The demo history: 20 samples written from the start of the table, the newest last, read at 12:00.
  const auto& h = v.json["history"];
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h[0]["Temperature"], 30);
  EXPECT_EQ(h[0]["Time"], "11:41");
  EXPECT_EQ(h[19]["Temperature"], 34);
  EXPECT_EQ(h[19]["Time"], "12:00");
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
  logpage::LogDecoders dec;
  dec.sct.HistoryTable[0] = 0x77;
  const auto v = logpage::BuildLogView(*r.drive, 0xE0, 1, dec, 0);
  EXPECT_TRUE(v.readOk);
  EXPECT_EQ(r.Sent(), 1);
  EXPECT_EQ(dec.sct.HistoryTable[0], 0x77);  // the history fields are not touched
  EXPECT_EQ(v.json["ExtendedStatusFlags"], "0xFFFF");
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
    EXPECT_EQ(after.json["entries"][3]["TestType"], "Short offline") << log;
    EXPECT_EQ(after.json["entries"][3]["TestExecutionState"], "Completed without error") << log;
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
