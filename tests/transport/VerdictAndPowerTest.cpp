// Right verdict from the right registers, and no wake-ups: crafted answers of the simulated targets go
// through the real transports and the Linux request code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimHarness.h"
#include "app/Application.h"
#include "app/clsDiskFacts.h"
#include "cli/Commands.h"
#include "cli/Props.h"
#include "platform/linux/LibataIdentity.h"
#include "platform/sim/FixtureGen.h"
#include "platform/sim/SimTarget.h"
#include "settings/ISettings.h"
#include "smart/AttributePage.h"

namespace df::test {
namespace {

namespace fs = std::filesystem;

// A drive object on target n of the rig, added and read the way the catalogue does it.
std::unique_ptr<clsDiskFacts> Acquire(SimRig& rig, int n = 0, bool mayWake = false) {
  // Calls run in catalogue order: AddDisk, then the may-wake choice, then GetHiddenAreas before
  // GetDiskFacts. With mayWake false, a sleeping drive is not spun up.
  auto d = std::make_unique<clsDiskFacts>(rig.platform);
  d->AddDisk(n, "", kDriveTypePhysical);
  d->SetMayWake(mayWake);
  d->GetHiddenAreas();
  d->GetDiskFacts();
  return d;
}

bool Sent(const sim::SimTarget& t, std::uint8_t cdb0) {
  // Returns whether any received block's first byte is cdb0. Commands with an empty cdb, such as
  // plain reads, are skipped.
  return std::any_of(t.Received().begin(), t.Received().end(),
                     [cdb0](const sim::ReceivedCommand& r) { return !r.cdb.empty() && r.cdb[0] == cdb0; });
}

// ---------------------------------------------------------------- RETURN STATUS without registers

TEST(Verdict, ReturnStatusWithoutRegistersIsUnknownNotFailing) {
  // With GOOD status and no sense data, RETURN STATUS yields no registers. The verdict then starts
  // with "unknown" and never says "not OK". Health still comes from the attribute values.
  SimRig rig(DemoFixture("hdd-sata"));
  rig.Target().SetRegisterAnswer(sim::SimRegisterAnswer::None);  // GOOD, no sense data
  auto d = Acquire(rig);
  ASSERT_TRUE(d->IDENTIFY_IS_OK());
  EXPECT_EQ(d->SMART_DriveStatus().find("not OK"), std::string::npos) << d->SMART_DriveStatus();
  EXPECT_EQ(d->SMART_DriveStatus().rfind("unknown", 0), 0u) << d->SMART_DriveStatus();
  // The attribute comparison still judges the drive.
  EXPECT_TRUE(d->SmartValuesKnown());
  EXPECT_EQ(d->Drive_HealthStatus(), "Health: 100 % (Good)");
}

TEST(Verdict, ReturnStatusRegistersStillDecideWhenTheyCome) {
  // When registers do come back, they decide the verdict: "ok" gives "Drive is OK" and
  // "threshold-exceeded" gives the not-OK text.
  for (const char* status : {"ok", "threshold-exceeded"}) {
    auto fx = DemoFixture("hdd-sata");
    fx.smartStatus = status;
    SimRig rig(fx);
    auto d = Acquire(rig);
    const bool ok = std::string(status) == "ok";
    EXPECT_EQ(d->SMART_DriveStatus(), ok ? "Drive is OK"
                                         : "Drive is not OK! The device has detected a threshold exceeded condition!")
        << status;
  }
}

// ---------------------------------------------------------------- bridged drives

TEST(Verdict, BridgedDriveReportsTheStatusTheBridgeReturns) {
  struct Case {
    int bridge;
    const char* smartStatus;
    const char* expectedPrefix;
  };
  // Device value B0h: the drive is found by the bridge probe, not by the direct IDENTIFY.
  const Case cases[] = {
      {2, "ok", "Drive is OK"},
      {2, "threshold-exceeded", "Drive is not OK!"},
      // A JMicron bridge returns no registers: never "Drive is OK" on faith.
      {1, "threshold-exceeded", "unknown"},
      {1, "ok", "unknown"},
  };
  // Each case builds its own fixture and rig, so the status set for one case never leaks into the
  // next.
  for (const auto& c : cases) {
    auto fx = DemoFixture("hdd-sata");
    fx.smartStatus = c.smartStatus;
    SimRig rig(fx, 1, c.bridge, 0xB0);
    auto d = Acquire(rig);
    ASSERT_EQ(d->Record().BridgeType, c.bridge);
    EXPECT_EQ(d->SMART_DriveStatus().rfind(c.expectedPrefix, 0), 0u)
        << "bridge " << c.bridge << " " << c.smartStatus << ": " << d->SMART_DriveStatus();
  }
}

TEST(Verdict, SatBridgeReturnsThePowerMode) {
  auto fx = DemoFixture("hdd-sata");
  fx.powerMode = 0x80;
  SimRig rig(fx, 1, 2, 0xB0);
  // The first Acquire checks that the probe finds method 2. A second, separate object then reads
  // the power mode: fixture value 0x80 is shown as "Idle (PM1)".
  ASSERT_EQ(Acquire(rig)->Record().BridgeType, 2);
  auto d = Acquire(rig);
  EXPECT_EQ(d->Drive_PowerState(), "Idle (PM1)");
}

// ---------------------------------------------------------------- native maximum from fixed sense

TEST(HiddenAreas, FixedSenseWithoutUpperBytesGivesNoNativeMaximum) {
  // In fixed sense format the upper register bytes of a 48-bit answer are missing. A native
  // maximum of 1953525167 needs more than 24 bits, so NativeMaxOK stays false and neither an HPA
  // nor a DCO area is reported.
  SimRig rig(DemoFixture("hdd-sata"));  // 1953525168 sectors: the address needs 31 bits
  rig.Target().SetRegisterAnswer(sim::SimRegisterAnswer::Fixed);
  auto d = Acquire(rig);
  ASSERT_TRUE(d->IDENTIFY_IS_OK());
  EXPECT_FALSE(d->Record().NativeMaxOK);
  const std::string hpa = d->Drive_HPA_Size_Info();
  const std::string dco = d->Drive_DCO_Size_Info();
  EXPECT_EQ(hpa.find("HPA Area:"), std::string::npos) << hpa;
  EXPECT_EQ(dco.find("DCO Area:"), std::string::npos) << dco;
}

// When the control mode page allows it, the code switches to descriptor sense, asks again and then
// restores the old format. That takes two 0x55 blocks, one to switch and one to put it back.
TEST(HiddenAreas, AsksAgainWithDescriptorSenseWhereTheControlPageAllowsIt) {
  SimRig rig(DemoFixture("hdd-sata"));
  rig.Target().SetRegisterAnswer(sim::SimRegisterAnswer::Fixed);
  rig.Target().SetControlModePage(true);
  auto d = Acquire(rig);
  ASSERT_TRUE(d->Record().NativeMaxOK);
  EXPECT_EQ(d->Drive_HPA_Size_Info(), "supported, no HPA Area, HPA not active");
  // The sense format is put back as it was.
  EXPECT_FALSE(rig.Target().DescriptorSenseSet());
  const auto& rx = rig.Target().Received();
  EXPECT_EQ(std::count_if(rx.begin(), rx.end(), [](const sim::ReceivedCommand& r) { return !r.cdb.empty() && r.cdb[0] == 0x55; }), 2);
}

// The default register answer uses descriptor sense, so the full address comes back without any
// mode change.
TEST(HiddenAreas, DescriptorSenseStillGivesTheFullAddress) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = Acquire(rig);
  ASSERT_TRUE(d->Record().NativeMaxOK);
  EXPECT_EQ(d->Drive_HPA_Size_Info(), "supported, no HPA Area, HPA not active");
}

// SendAta is called directly. A 48-bit command under fixed sense gives valid registers but not
// valid upper bytes.
TEST(HiddenAreas, RequestLayerMarksFixedSenseRegistersIncomplete) {
  SimRig rig(DemoFixture("hdd-sata"));
  rig.Target().SetRegisterAnswer(sim::SimRegisterAnswer::Fixed);
  auto dev = rig.Open();
  platform::AtaRequest rq;
  rq.regs.command = 0x27;
  rq.regs.device = 0xE0;
  rq.is48Bit = true;
  rq.wantRegisters = true;
  platform::AtaReply rep;
  ASSERT_TRUE(dev->Device()->SendAta(rq, &rep));
  EXPECT_TRUE(rep.regsValid);
  EXPECT_FALSE(rep.regsUpperValid);
  // A 28-bit answer needs no upper bytes, so regsUpperValid is true even under fixed sense.
  rq.is48Bit = false;  // a 28-bit answer fits fixed sense
  rq.regs.command = 0xF8;
  ASSERT_TRUE(dev->Device()->SendAta(rq, &rep));
  EXPECT_TRUE(rep.regsUpperValid);
}

// ---------------------------------------------------------------- empty transfers, refused (12)

TEST(Transfers, EmptyAnswerFailsTheRequestAndIsNoIdentify) {
  // The no-data fault shows up as "short transfer" in LastSystemError. Bus 7 lets the catalogue go
  // on to the bridge probe. 0xDF is the first byte of method 1's block, so Sent shows whether the
  // probe ran.
  auto fx = DemoFixture("hdd-sata");
  fx.bus = 7;  // on USB, where a bridge may be asked next
  SimRig rig(fx);
  rig.Target().SetFault(sim::SimFault::NoData);
  auto core = rig.Open();
  EXPECT_FALSE(core->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_NE(core->LastSystemError().find("short transfer"), std::string::npos) << core->LastSystemError();

  auto d = Acquire(rig);
  EXPECT_FALSE(d->IDENTIFY_IS_OK());
  // The bridge probe was not skipped.
  EXPECT_TRUE(Sent(rig.Target(), 0xDF));
  // On a SATA port no bridge command block is ever sent.
  SimRig sata(DemoFixture("hdd-sata"));
  sata.Target().SetFault(sim::SimFault::NoData);
  EXPECT_FALSE(Acquire(sata)->IDENTIFY_IS_OK());
  EXPECT_FALSE(Sent(sata.Target(), 0xDF));
}

TEST(Transfers, ShortBridgePageReadFails) {
  SimRig rig(DemoFixture("hdd-sata"), 1, 1, 0xA0);
  auto core = rig.Open();
  core->MutableRecord().BridgeType = 1;
  core->MutableRecord().BridgeDevice = 0xA0;
  // The first read succeeds; the second, with only the fault set, fails.
  ASSERT_TRUE(core->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
  rig.Target().SetFault(sim::SimFault::NoData);
  EXPECT_FALSE(core->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
}

TEST(Transfers, IdentifyThroughPassThrough16WhenTwelveIsRefused) {
  SimRig rig(DemoFixture("hdd-sata"));
  // When the target refuses ATA PASS-THROUGH (12), IDENTIFY must arrive through a 0x85 block, ATA
  // PASS-THROUGH (16). The drive stays direct, with BridgeType 0.
  rig.Target().SetRefusePt12(true);
  auto d = Acquire(rig);
  ASSERT_TRUE(d->IDENTIFY_IS_OK());
  EXPECT_EQ(d->Drive_ProductID(), "WDC WD10EZEX-08WN4A0");
  EXPECT_EQ(d->Record().BridgeType, 0);
  const auto ata = rig.Target().AtaCommands();
  EXPECT_TRUE(std::any_of(ata.begin(), ata.end(),
                          [](const sim::ReceivedCommand& r) { return r.regs.command == 0xEC && r.cdb[0] == 0x85; }));
}

// ---------------------------------------------------------------- no verdict without a page

class NoVerdictCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each run gets its own folder named from the process id and the test name, cleared both
    // before and after, so leftovers from earlier runs cannot change the output.
    dir_ = fs::temp_directory_path() / ("df-verdict-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes the fixture into folder "d", runs the CLI in simulation over the parent folder, and
  // returns standard output only.
  std::string Run(const nlohmann::json& drive, const std::string& command) {
    std::string err;
    EXPECT_TRUE(sim::WriteFixtureFolder(drive, (dir_ / "d").string(), &err)) << err;
    std::ostringstream out, errs;
    const std::string dir = dir_.string();
    const char* argv[] = {"diskfacts-cli", "--simulate", dir.c_str(), command.c_str()};
    cli::RunCli(4, argv, out, errs);
    return out.str();
  }
  fs::path dir_;
};

// A minimal fixture on bus 11 with one attribute, id 9 with raw 15000. Those 15000 hours are the
// "625 days" (15000 / 24) checked later. The SMART feature bit and the enabled flag are set from
// the two arguments.
nlohmann::json Disk(bool smartFeature, bool smartEnabled) {
  auto j = nlohmann::json::parse(R"({
    "name": "d",
    "drive": {"bus": 11},
    "identify": {"model": "TEST DISK", "serial": "S1", "firmware": "F1", "sectors": 1000000,
                 "features": ["48bit"]},
    "smart": {"attributes": [
      {"id": 9, "flags": 50, "value": 80, "worst": 80, "raw": 15000, "threshold": 0}]}
  })");
  if (smartFeature) j["identify"]["features"].push_back("smart");
  j["smart"]["enabled"] = smartEnabled;
  return j;
}

TEST_F(NoVerdictCli, DriveWithoutSmartGetsNoVerdict) {
  const std::string out = Run(Disk(false, false), "smart");
  EXPECT_NE(out.find("S.M.A.R.T. is not supported by this drive."), std::string::npos) << out;
  EXPECT_EQ(out.find("Health:"), std::string::npos) << out;
  EXPECT_EQ(out.find("Verdict"), std::string::npos) << out;
}

// With SMART switched off, no self-test result, runtime or health rating from the unread page may
// appear. Both commands must say "unavailable".
TEST_F(NoVerdictCli, SmartSwitchedOffShowsNothingFromTheUnreadPage) {
  for (const char* command : {"smart", "info"}) {
    const std::string out = Run(Disk(true, false), command);
    EXPECT_EQ(out.find("Completed without error"), std::string::npos) << command << "\n" << out;
    EXPECT_EQ(out.find("0 hours"), std::string::npos) << command << "\n" << out;
    EXPECT_EQ(out.find("(Good)"), std::string::npos) << command << "\n" << out;
    EXPECT_NE(out.find("unavailable"), std::string::npos) << command << "\n" << out;
  }
}

TEST_F(NoVerdictCli, SmartOnStillShowsTheValues) {
  const std::string out = Run(Disk(true, true), "smart");
  EXPECT_NE(out.find("Health: 100 % (Good)"), std::string::npos) << out;
  EXPECT_NE(out.find("625 days"), std::string::npos) << out;
}

// ---------------------------------------------------------------- never wake a sleeping disk

TEST(Standby, SimulatedDriveSpinsUpForMediaCommandsOnly) {
  // A standby drive (power mode 0x00) answers CHECK POWER MODE with count 0x00 and does not spin
  // up. The SMART read spins it up once, and the next CHECK POWER MODE gives 0xFF.
  auto fx = DemoFixture("hdd-sata");
  fx.powerMode = 0x00;
  SimRig rig(fx);
  auto core = rig.Open();
  ASSERT_TRUE(core->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(core->AtaTaskFile(false).SectorCount, 0x00);
  EXPECT_TRUE(rig.Target().Drive().InStandby());
  EXPECT_EQ(rig.Target().SpinUpsRecorded(), 0);
  ASSERT_TRUE(core->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_FALSE(rig.Target().Drive().InStandby());
  EXPECT_EQ(rig.Target().SpinUpsRecorded(), 1);
  ASSERT_TRUE(core->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(core->AtaTaskFile(false).SectorCount, 0xFF);
  // A drive in sleep comes back from the kernel's reset in standby.
  rig.Target().Drive().SetAsleep(true);
  // After sleep the kernel's reset leaves the drive in standby: the count is 0x00 again and there
  // is no second spin-up.
  ASSERT_TRUE(core->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(core->AtaTaskFile(false).SectorCount, 0x00);
  EXPECT_EQ(rig.Target().SpinUpsRecorded(), 1);
}

TEST(Standby, ListingAndShowingAllDrivesLeavesAStandbyDriveAsleep) {
  auto active = DemoFixture("hdd-sata");
  auto sleeping = DemoFixture("hdd-failing");
  sleeping.powerMode = 0x00;
  auto clock = std::make_shared<sim::SimClock>();
  std::vector<std::shared_ptr<sim::SimTarget>> targets;
  // Both targets are direct (bridge 0, device 0xA0). Only the second fixture starts in standby.
  for (const auto& fx : {active, sleeping})
    targets.push_back(std::make_shared<sim::SimTarget>(std::make_shared<sim::SimAtaDrive>(fx, clock), 0, 0xA0));
  auto platform = sim::MakePlatformFromTargets(targets);
  MemorySettings settings;
  StartupOptions so;
  so.acquire = true;
  Application app(platform, settings, so);
  ASSERT_TRUE(app.Main(10));
  ASSERT_EQ(app.Catalogue().Count(), 2);
  // Show every drive: all the rows and the attribute page.
  for (int pos = 1; pos <= 2; ++pos) {
    auto d = app.Catalogue().ByPosition(pos);
    (void)cli::SmartInfoRows(*d);
    (void)attrpage::BuildPage(*d);
    (void)d->Drive_HPA_Size_Info();
    (void)d->Drive_DCO_Size_Info();
    (void)d->DCO_IS_OK();
  }
  // After listing and showing every view, the sleeping target has never spun up and has received
  // nothing but CHECK POWER MODE.
  auto& t = *targets[1];
  EXPECT_EQ(t.SpinUpsRecorded(), 0);
  EXPECT_TRUE(t.Drive().InStandby());
  for (const auto& r : t.Received()) {
    EXPECT_TRUE(r.ata && r.regs.command == 0xE5) << "sent to the sleeping drive: command "
                                                  << int(r.regs.command) << " kind " << int(r.kind);
  }
  // Its identity comes from what the kernel holds; its views say it sleeps.
  auto d = app.Catalogue().ByPosition(2);
  // The sleeping drive's identity still comes through, and its views report it: the verdict starts
  // with "sleeping", the power state with "Standby", and health is empty with a reason naming
  // "asleep".
  EXPECT_TRUE(d->Drive_Sleeping());
  EXPECT_TRUE(d->IDENTIFY_IS_OK());
  EXPECT_EQ(d->Drive_ProductID(), "Hitachi HDS721010CLA332");
  EXPECT_EQ(d->SMART_DriveStatus().rfind("sleeping", 0), 0u) << d->SMART_DriveStatus();
  EXPECT_EQ(d->Drive_PowerState().rfind("Standby", 0), 0u) << d->Drive_PowerState();
  EXPECT_EQ(d->Drive_HealthStatus(), "");
  EXPECT_NE(d->HealthUnavailableReason().find("asleep"), std::string::npos);
  // The active drive was read as usual.
  EXPECT_GT(targets[0]->AtaCommands().size(), 3u);
  EXPECT_FALSE(app.Catalogue().ByPosition(1)->Drive_Sleeping());
}

TEST(Standby, UserChoiceWakesTheDriveAndReadsEverything) {
  auto fx = DemoFixture("hdd-sata");
  fx.powerMode = 0x00;
  SimRig rig(fx);
  auto d = std::make_unique<clsDiskFacts>(rig.platform);
  d->AddDisk(0, "", kDriveTypePhysical);
  // Without permission to wake, adding the drive reads only its power mode.
  d->GetHiddenAreas();  // while adding: asleep, nothing but CHECK POWER MODE
  EXPECT_EQ(rig.Target().SpinUpsRecorded(), 0);
  d->SetMayWake(true);
  d->GetDiskFacts();
  // Allowing a wake costs exactly one spin-up. GetDiskFacts then also reads the hidden-area values
  // skipped while the drive was asleep.
  EXPECT_EQ(rig.Target().SpinUpsRecorded(), 1);
  EXPECT_FALSE(d->Drive_Sleeping());
  EXPECT_TRUE(d->SmartValuesKnown());
  EXPECT_TRUE(d->Record().NativeMaxOK);  // the skipped hidden-area read was made up
  EXPECT_TRUE(d->Record().DCO_IS_OK);
}

TEST(Standby, SleepingDriveKeepsTheValuesOfItsLastRead) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = Acquire(rig);
  ASSERT_TRUE(d->SmartValuesKnown());
  const std::string runTime = d->RunTime();
  rig.Target().Drive().SetPowerMode(0x00);
  rig.Target().ClearReceived();
  // A drive that falls asleep after a full read is not woken. Its SMART values and runtime stay as
  // last read.
  d->GetDiskFacts();
  EXPECT_EQ(rig.Target().SpinUpsRecorded(), 0);
  EXPECT_TRUE(d->Drive_Sleeping());
  EXPECT_TRUE(d->SmartValuesKnown());
  EXPECT_EQ(d->RunTime(), runTime);
}

// ---------------------------------------------------------------- libata's cached IDENTIFY words

std::string IdText(const std::array<std::uint8_t, 512>& id) {
  // Renders 256 words in the sysfs id text form. Each word is its two bytes little-endian as four
  // hex digits, eight words to a line. For example, bytes 0x40, 0x00 become "0040".
  std::string t;
  for (int i = 0; i < 256; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x%c", id[2 * i] | (id[2 * i + 1] << 8), ((i + 1) & 7) ? ' ' : '\n');
    t += buf;
  }
  return t;
}

TEST(LibataIdentity, ParsesTheSysfsIdFile) {
  const auto fx = DemoFixture("hdd-sata");
  std::array<std::uint8_t, 512> id{};
  std::copy_n(fx.identify.begin(), 512, id.begin());
  std::array<std::uint8_t, 512> out{};
  // The round trip has to give back the same 512 bytes.
  ASSERT_TRUE(platform::ParseLibataIdText(IdText(id), &out));
  EXPECT_EQ(out, id);
  // Rejected inputs: empty text, too few words, one word too many, a non-hex word, and a
  // five-digit word. The all-zero block is also rejected.
  const std::string bad[] = {"", "0040 0000\n", IdText(id) + "0000\n", std::string(IdText(id)).replace(5, 4, "zzzz"),
                             std::string(IdText(id)).replace(0, 4, "10000")};
  for (const auto& t : bad) EXPECT_FALSE(platform::ParseLibataIdText(t, &out)) << t.substr(0, 40);
  std::array<std::uint8_t, 512> zero{};
  EXPECT_FALSE(platform::ParseLibataIdText(IdText(zero), &out));
}

TEST(LibataIdentity, FindsThePortDeviceOfTheBlockDevice) {
  // Builds a fake sysfs tree. Port ata3 holds two devices, dev3.0 and dev3.1, and block device sdb
  // sits under target2:0:1. /dev/block/8:16 links to sdb.
  const fs::path root = fs::temp_directory_path() / ("df-sysfs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path port = root / "devices/pci0000:00/0000:00:1f.2/ata3";
  const fs::path block = port / "host2/target2:0:1/2:0:1:0/block/sdb";
  fs::create_directories(block);
  for (const char* dev : {"dev3.0", "dev3.1"}) {
    const fs::path d = port / "link3" / dev / "ata_device" / dev;
    fs::create_directories(d);
    std::ofstream(d / "id") << dev;
  }
  fs::create_directories(root / "dev/block");
  fs::create_symlink(block, root / "dev/block/8:16");
  const auto found = platform::FindLibataIdFile(root.string(), 8, 16);
  ASSERT_TRUE(found.has_value());
  // Of the port's two devices, the lookup has to return dev3.1's id file for sdb. Device number
  // 8:32 has no link and finds nothing.
  EXPECT_NE(found->find("dev3.1/ata_device/dev3.1/id"), std::string::npos) << *found;
  EXPECT_FALSE(platform::FindLibataIdFile(root.string(), 8, 32).has_value());
  fs::remove_all(root);
}

}  // namespace
}  // namespace df::test
