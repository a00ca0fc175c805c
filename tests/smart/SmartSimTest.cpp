// The S.M.A.R.T. members against simulated drives: what is read, what is sent, and nothing more.
#include <gtest/gtest.h>

#include <set>

#include "app/clsDiskFacts.h"
#include "drives/DebugLog.h"
#include "platform/sim/SimTarget.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "smart/SmartCapabilities.h"
#include "SimFixtureUtil.h"

namespace df {
namespace {

using test::Attr;

// Builds one simulated ATA target from a drive description and a platform around it. It registers
// the drive as disk 0 so each test can inspect exactly which commands the code sent.
struct SimRig {
  // The clock is shared with the simulated target, so Advance moves a running self-test forward
  // without real waiting.
  std::shared_ptr<sim::SimClock> clock = std::make_shared<sim::SimClock>();
  std::shared_ptr<sim::SimTarget> target;
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<clsDiskFacts> drive;

  explicit SimRig(const test::DriveDesc& desc, int type = kDriveTypePhysical, int bridgeType = 0) {
    auto fx = test::MakeFixture(desc);
    fx.bridgeType = bridgeType;
    auto targets = sim::MakeTargets({fx}, clock);
    target = targets[0];
    platform = sim::MakePlatformFromTargets(targets);
    drive = std::make_shared<clsDiskFacts>(platform);
    // The device path does not exist on disk; the simulated platform answers for it.
    drive->AddDisk(0, "/nonexistent/sim0", type);
  }
  sim::SimAtaDrive& Sim() { return target->Drive(); }
  // SMART sub-commands (features) the drive received since the last clear.
  std::vector<int> SmartFeatures() const {
    std::vector<int> f;
    for (const auto& c : target->AtaCommands())
      if (c.regs.command == 0xB0) f.push_back(c.regs.features);
    return f;
  }
  // A negative features value matches any features, so Count(command) counts every command with
  // that opcode.
  int Count(int command, int features = -1) const {
    int n = 0;
    for (const auto& c : target->AtaCommands())
      if (c.regs.command == command && (features < 0 || c.regs.features == features)) ++n;
    return n;
  }
};

// Commands that only read: IDENTIFY (and PACKET IDENTIFY), CHECK POWER MODE, READ NATIVE MAX (28/48),
// READ LOG EXT, READ SECTORS, DEVICE CONFIGURATION IDENTIFY, and the S.M.A.R.T. READ DATA,
// READ THRESHOLDS, READ LOG and RETURN STATUS.
bool IsReadOnly(const sim::ReceivedCommand& c) {
  // Opcodes accepted regardless of their features register; 0xB0 and 0xB1 are checked against a
  // short list of features instead.
  static const std::set<int> plain = {0xEC, 0xA1, 0xE5, 0xF8, 0x27, 0x2F, 0x20, 0x24, 0x25, 0xC8, 0x47};
  if (plain.count(c.regs.command)) return true;
  if (c.regs.command == 0xB0) return c.regs.features == 0xD0 || c.regs.features == 0xD1 || c.regs.features == 0xD5 ||
                                     c.regs.features == 0xDA;
  if (c.regs.command == 0xB1) return c.regs.features == 0xC2;
  return false;
}

TEST(SmartSim, AcquisitionReadsTheAttributesAndSendsOnlyReadingCommands) {
  SimRig rig(test::HealthyDisk());
  // Besides sending only reading commands, a full scan reads thresholds (0xD1) and data (0xD0)
  // exactly once each and leaves no handle open afterward.
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  ASSERT_FALSE(rig.target->AtaCommands().empty());
  for (const auto& c : rig.target->AtaCommands())
    EXPECT_TRUE(IsReadOnly(c)) << "command " << std::hex << int(c.regs.command) << " features " << int(c.regs.features);
  EXPECT_EQ(rig.Count(0xB0, 0xD1), 1);
  EXPECT_EQ(rig.Count(0xB0, 0xD0), 1);
  EXPECT_TRUE(rig.drive->SMART_Enabled());
  EXPECT_EQ(rig.drive->SMART_Info(), "Yes / Enabled (Revision: 16)");
  EXPECT_EQ(rig.drive->SMART_AttributeID(1), 1);
  EXPECT_EQ(rig.drive->SMART_THRESHOLD(3), 36);
  EXPECT_EQ(rig.drive->Healthy(), "Good");
  // Attribute 3 at 98 is the lowest critical value, so health is 98 and the verdict stays Good.
  EXPECT_EQ(rig.drive->Drive_HealthStatus(), "Health: 98 % (Good)");  // lowest critical: attribute 3 at 98
  EXPECT_EQ(rig.drive->Temperature(), "36 °C (20 °C - 45 °C) / 96.8 °F (68 °F - 113 °F)");
  EXPECT_EQ(rig.drive->RunTime(), "51 days, 10 hours");  // 1234 hours
  EXPECT_EQ(rig.drive->SMART_SC_ShortSTTime(), "Yes (completion time: 2 minutes)");
  EXPECT_EQ(rig.drive->SMART_DriveStatus(), "Drive is OK");
  EXPECT_FALSE(rig.Sim().SelfTestRunning());
  EXPECT_FALSE(rig.drive->HandleIsOpen());

  // A refresh reads the page again and keeps the earlier one for the deltas.
  rig.target->ClearReceived();
  // A refresh sends only 0xD0. Thresholds are not read again. The page is unchanged, so the value
  // delta is 0.
  EXPECT_TRUE(rig.drive->UpdateSMART());
  EXPECT_EQ(rig.SmartFeatures(), std::vector<int>{0xD0});
  EXPECT_EQ(rig.drive->SMART_ValueDelta(1), 0);
}

TEST(SmartSim, DisabledSmartIsSwitchedOnOnceOnlyWithAES) {
  // "1" and "True" switch S.M.A.R.T. on with one 0xD8. "0" and "False" send nothing. FlagFromText
  // parses the setting with false as default.
  for (const char* aes : {"0", "1", "True", "False"}) {
    auto desc = test::HealthyDisk();
    desc.smartEnabled = false;
    SimRig rig(desc);
    // The first scan never sends 0xD8, whatever the settings.
    ASSERT_TRUE(rig.drive->GetDiskFacts());  // the first scan never switches on
    EXPECT_EQ(rig.Count(0xB0, 0xD8), 0);
    EXPECT_FALSE(rig.drive->SMART_Enabled());
    EXPECT_EQ(rig.drive->SMART_Info(), "Yes / Disabled (Revision: 0)");

    MemorySettings settings;
    settings.Save("AES", aes);
    rig.drive->SetSettings(&settings);
    rig.target->ClearReceived();
    rig.drive->GetSMART(true);
    const bool on = FlagFromText(aes, false);
    EXPECT_EQ(rig.Count(0xB0, 0xD8), on ? 1 : 0) << aes;
    EXPECT_EQ(rig.drive->SMART_Enabled(), on) << aes;
    EXPECT_EQ(rig.Sim().SmartEnabled(), on) << aes;
    if (on) {
      // After the switch, attributes are read, so slot 6 holds attribute 194.
      EXPECT_EQ(rig.drive->SMART_AttributeID(6), 194);
    }
    EXPECT_FALSE(rig.drive->HandleIsOpen());
  }
}

TEST(SmartSim, EnableThatDoesNotHelpIsTriedOnce) {
  auto desc = test::HealthyDisk();
  desc.smartEnabled = false;
  desc.withThresholds = false;  // READ THRESHOLDS keeps failing after ENABLE OPERATIONS
  SimRig rig(desc);
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  MemorySettings settings;
  settings.Save("AES", "1");
  rig.drive->SetSettings(&settings);
  rig.target->ClearReceived();
  rig.drive->GetSMART(true);
  // When thresholds still cannot be read after switching on, 0xD8 is not repeated and no attribute
  // data is requested.
  EXPECT_EQ(rig.Count(0xB0, 0xD8), 1);
  EXPECT_FALSE(rig.drive->SMART_Enabled());
  EXPECT_EQ(rig.Count(0xB0, 0xD0), 0);  // no attribute read
}

// The record keeps the page it had, but a failed read is a failed reading: nothing judged from that page
// passes for the drive's state now.
TEST(SmartSim, ReadDataFailingAfterThresholdsKeepsThePreviousPageButShowsNoneOfIt) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  const auto before = rig.drive->Record().smart.SMART_Attributes;
  // AbortAll makes every command fail, so UpdateSMART returns false.
  rig.target->SetFault(sim::SimFault::AbortAll);
  EXPECT_FALSE(rig.drive->UpdateSMART());
  const auto& s = rig.drive->Record().smart;
  for (int i = 0; i < kSmartSlots; ++i) {
    EXPECT_EQ(s.SMART_Attributes[i].Id, before[i].Id);
    EXPECT_EQ(s.SMART_Attributes[i].Value, s.SMART_PreviousAttributes[i].Value);
  }
  // The slots keep their earlier contents, but the verdict is empty, SmartValuesKnown is false and
  // the self-test status reads 0.
  EXPECT_EQ(rig.drive->Healthy(), "");
  EXPECT_FALSE(rig.drive->SmartValuesKnown());
  EXPECT_EQ(rig.drive->SMART_TESTS_Percent(), 0);
}

TEST(SmartSim, SelfTestProgressesAndLandsInTheSelfTestLog) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  ASSERT_TRUE(rig.drive->SMART_TESTS_Available(16));
  EXPECT_EQ(rig.drive->SMART_TESTS_Time(16), "Self-Test Duration: 2 minutes");
  rig.target->ClearReceived();
  // Test 16 sends one command with features 0xD4 and lbaLow 0x01, which the log entry later
  // records as a short self-test in off-line mode.
  ASSERT_TRUE(rig.drive->SMART_TESTS_DoTest(16));
  ASSERT_EQ(rig.target->AtaCommands().size(), 1u);
  EXPECT_EQ(rig.target->AtaCommands()[0].regs.features, 0xD4);
  EXPECT_EQ(rig.target->AtaCommands()[0].regs.lbaLow, 0x01);
  int s = rig.drive->SMART_TESTS_Percent();
  // An upper nibble of 15 marks a self-test still in progress.
  EXPECT_EQ(s >> 4, 15);
  // The simulated test lasts 120 s, so 60 s in it reports 50%, and at 121 s it has completed.
  rig.clock->Advance(60);
  s = rig.drive->SMART_TESTS_Percent();
  EXPECT_EQ(smartcaps::SelfTestStatusLine(static_cast<std::uint8_t>(s)), "Status: 50%, Self-test routine in progress");
  EXPECT_EQ(rig.drive->Record().smart.SMART_Capabilities[1], 0);  // the progress query leaves the record alone
  rig.clock->Advance(61);
  s = rig.drive->SMART_TESTS_Percent();
  EXPECT_EQ(smartcaps::SelfTestStatusLine(static_cast<std::uint8_t>(s)), "Status: 100%, Completed without error");
  const auto log = rig.Sim().LogPages(6);
  ASSERT_GE(log.size(), 512u);
  // Byte 508 of log page 6 points at the newest descriptor; 1 means the first descriptor was
  // written.
  EXPECT_EQ(log[508], 1);  // first descriptor written
  EXPECT_EQ(log[2], 0x01);  // short self-test, off-line mode
  EXPECT_EQ(log[3], 0x00);  // completed without error
}

TEST(SmartSim, AbortStopsARunningSelfTest) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  ASSERT_TRUE(rig.drive->SMART_TESTS_DoTest(17));
  EXPECT_TRUE(rig.Sim().SelfTestRunning());
  // Test number 127 stops the running test, and the status byte then reads "Aborted by host".
  ASSERT_TRUE(rig.drive->SMART_TESTS_DoTest(127));
  EXPECT_FALSE(rig.Sim().SelfTestRunning());
  EXPECT_EQ(smartcaps::SelfTestStatusText(static_cast<std::uint8_t>(rig.drive->SMART_TESTS_Percent())),
            "Aborted by host");
  rig.target->ClearReceived();
  // Test number 32 is refused without sending any command.
  EXPECT_FALSE(rig.drive->SMART_TESTS_DoTest(32));
  EXPECT_TRUE(rig.target->AtaCommands().empty());
}

TEST(SmartSim, ApmAndAamChangesShowInTheRereadIdentifyWords) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  EXPECT_EQ(rig.drive->Drive_AAM_Info(), "Yes (Current Level: 0xFE) / Disabled");
  EXPECT_EQ(rig.drive->Drive_APM_Info(), "Yes (Current Level: 0xFE) / Enabled");
  EXPECT_EQ(rig.drive->AAM_RecommendedValue(), 0x80);

  ASSERT_TRUE(rig.drive->Control_AAM(true, 0x80));
  EXPECT_TRUE(rig.drive->AAM_Enabled());
  EXPECT_EQ(rig.drive->AAM_Value(), 0x80);
  EXPECT_EQ(rig.drive->Drive_AAM_Info(), "Yes (Current Level: 0x80) / Enabled");

  // APM_Value with an argument only stores a level; Control_APM uses it when called with level 0.
  rig.drive->APM_Value(0x40);
  EXPECT_EQ(rig.drive->APM_Value(), 0x40);
  ASSERT_TRUE(rig.drive->Control_APM(false, 0));
  EXPECT_FALSE(rig.drive->APM_Enabled());
  EXPECT_EQ(rig.drive->Drive_APM_Info(), "Yes (Current Level: 0x40) / Disabled");

  // Level 0 means the current level.
  rig.target->ClearReceived();
  ASSERT_TRUE(rig.drive->Control_APM(true, 0));
  ASSERT_FALSE(rig.target->AtaCommands().empty());
  // Level 0 sends SET FEATURES 0xEF with features 0x05 and the stored level 0x40 in the count
  // register.
  EXPECT_EQ(rig.target->AtaCommands()[0].regs.command, 0xEF);
  EXPECT_EQ(rig.target->AtaCommands()[0].regs.features, 0x05);
  EXPECT_EQ(rig.target->AtaCommands()[0].regs.count, 0x40);

  // Reserved levels are not sent.
  rig.target->ClearReceived();
  // APM 255 and AAM 0x10 return false before anything is sent.
  EXPECT_FALSE(rig.drive->Control_APM(true, 255));
  EXPECT_FALSE(rig.drive->Control_AAM(true, 0x10));
  EXPECT_TRUE(rig.target->AtaCommands().empty());
}

TEST(SmartSim, SwitchesAndTheirRegisters) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  EXPECT_TRUE(rig.drive->SMART_SC_AutoOfflineStatus());
  ASSERT_TRUE(rig.drive->Control_AutoOffline(false));
  EXPECT_FALSE(rig.Sim().AutoOfflineEnabled());
  ASSERT_TRUE(rig.drive->Control_Autosave(false));
  EXPECT_FALSE(rig.Sim().AutosaveEnabled());
  ASSERT_TRUE(rig.drive->Control_Autosave(true));
  EXPECT_TRUE(rig.Sim().AutosaveEnabled());
  ASSERT_TRUE(rig.drive->Control_SMART(false));
  EXPECT_FALSE(rig.drive->SMART_Enabled());
  EXPECT_FALSE(rig.Sim().SmartEnabled());
  rig.target->ClearReceived();
  ASSERT_TRUE(rig.drive->Control_SMART(true));
  EXPECT_TRUE(rig.drive->SMART_Enabled());
  // Switching on sends 0xD8, then reads thresholds (0xD1) and data (0xD0) again, in that order.
  EXPECT_EQ(rig.SmartFeatures(), (std::vector<int>{0xD8, 0xD1, 0xD0}));  // switched on, then read again
  EXPECT_FALSE(rig.drive->HandleIsOpen());
}

TEST(SmartSim, DrivesBehindABridgeAreReadAndControlledThroughIt) {
  // Bridge type 1 wraps ATA commands in SCSI command blocks, and every such block starts with
  // 0xDF.
  SimRig rig(test::HealthyDisk(), kDriveTypePhysical, 1);  // JMicron bridge
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  ASSERT_EQ(rig.drive->Record().BridgeType, 1);
  EXPECT_TRUE(rig.drive->SMART_Enabled());
  EXPECT_EQ(rig.drive->SMART_AttributeID(6), 194);
  EXPECT_EQ(rig.drive->Temperature_Only(), "36 °C / 96.8 °F");
  rig.target->ClearReceived();
  ASSERT_TRUE(rig.drive->SMART_TESTS_DoTest(16));
  EXPECT_TRUE(rig.Sim().SelfTestRunning());
  ASSERT_FALSE(rig.target->Received().empty());
  for (const auto& c : rig.target->Received())
    if (c.kind == sim::ReceivedCommand::Kind::Scsi) {
      EXPECT_EQ(c.cdb.at(0), 0xDF);  // the bridge's command block
    }
  rig.clock->Advance(30);
  // Thirty seconds into a two-minute test it is still running, so the upper nibble is still 15.
  EXPECT_EQ(rig.drive->SMART_TESTS_Percent() >> 4, 15);
}

TEST(SmartSim, TraceLinesNameTheDrive) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  GlobalDebugLog().Clear();
  ASSERT_TRUE(rig.drive->Control_Autosave(true));
  ASSERT_TRUE(rig.drive->Control_SMART(false));
  // With the target unopenable, Control_AutoOffline fails at the open step, and that failure must
  // also be logged with the drive's name.
  rig.target->SetUnopenable(true);
  EXPECT_FALSE(rig.drive->Control_AutoOffline(true));
  const std::string log = GlobalDebugLog().Text();
  EXPECT_NE(log.find("Control_Autosave For Drive SimDisk HDD 1000"), std::string::npos) << log;
  EXPECT_NE(log.find("Disable SMART For Drive SimDisk HDD 1000"), std::string::npos) << log;
  EXPECT_NE(log.find("OpenDriveHandle FAILED For Drive SimDisk HDD 1000"), std::string::npos) << log;
}

TEST(SmartSim, SnapshotDrivesAreNeverSentACommand) {
  SimRig rig(test::HealthyDisk(), kDriveTypeSnapshot);
  // Word 82 is set to 1 so that S.M.A.R.T. looks supported; a snapshot drive still sends nothing
  // and every control call returns false.
  rig.drive->MutableRecord().IdentifyData[82] = 1;
  rig.drive->GetSMART(true);
  EXPECT_FALSE(rig.drive->UpdateSMART());
  EXPECT_FALSE(rig.drive->Control_SMART(true));
  EXPECT_FALSE(rig.drive->Control_AutoOffline(true));
  EXPECT_FALSE(rig.drive->Control_Autosave(true));
  EXPECT_FALSE(rig.drive->SMART_TESTS_DoTest(16));
  EXPECT_FALSE(rig.drive->Control_APM(true, 0x80));
  EXPECT_FALSE(rig.drive->Control_AAM(false, 0));
  EXPECT_EQ(rig.drive->SMART_TESTS_Percent(), 0);
  EXPECT_TRUE(rig.target->Received().empty());
}

TEST(SmartSim, UnsupportedSmartSendsNothing) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  // Word 82 of 0 reads as unsupported, so GetSMART sends no S.M.A.R.T. command and the info text
  // is "No".
  rig.drive->MutableRecord().IdentifyData[82] = 0;
  rig.target->ClearReceived();
  rig.drive->GetSMART(true);
  EXPECT_FALSE(rig.drive->SMART_Enabled());
  EXPECT_EQ(rig.drive->SMART_Info(), "No");
  EXPECT_TRUE(rig.SmartFeatures().empty());
}

TEST(SmartSim, UnopenableDriveReportsFailure) {
  SimRig rig(test::HealthyDisk());
  ASSERT_TRUE(rig.drive->GetDiskFacts());
  rig.target->SetUnopenable(true);
  EXPECT_FALSE(rig.drive->Control_SMART(true));
  EXPECT_FALSE(rig.drive->UpdateSMART());
  EXPECT_EQ(rig.drive->SMART_TESTS_Percent(), 0);
  // A failed open gives no status byte at all, rather than 0, so it cannot be read as a completed
  // test. After reopening, the byte is 0.
  EXPECT_FALSE(rig.drive->SelfTestStatusByte().has_value());  // not "Completed without error"
  rig.target->SetUnopenable(false);
  EXPECT_EQ(rig.drive->SelfTestStatusByte(), std::optional<int>(0));
}

}  // namespace
}  // namespace df
