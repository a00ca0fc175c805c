// The reason a drive command failed is that command's own, and the judgement of what an accepted
// APM/AAM level changed.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/clsDiskFacts.h"
#include "platform/Device.h"
#include "platform/sim/SimulatedPlatform.h"
#include "smart/SimFixtureUtil.h"
#include "smart/SmartCapabilities.h"

namespace df {
namespace {

// Refuses chosen ATA commands with a text of its own, passing everything else to the drive.
class RefusingDevice final : public platform::IDevice {
 public:
  // While *armed_ is true, it fails ATA commands 0xEF and 0xEC with EIO and its own text;
  // everything else goes to the inner device. Holding a pointer lets a test switch refusal on or
  // off after devices are already open.
  RefusingDevice(std::unique_ptr<platform::IDevice> inner, const bool* armed) : inner_(std::move(inner)), armed_(armed) {}
  bool SendAta(const platform::AtaRequest& rq, platform::AtaReply* rp) override {
    if (*armed_ && (rq.regs.command == 0xEF || rq.regs.command == 0xEC)) {
      *rp = {};
      rp->sysErrno = EIO;
      rp->errorText = rq.regs.command == 0xEF ? "SET FEATURES refused here" : "IDENTIFY refused here";
      return false;
    }
    return inner_->SendAta(rq, rp);
  }
  bool SendScsi(const platform::ScsiRequest& rq, platform::ScsiReply* rp) override { return inner_->SendScsi(rq, rp); }
  long ReadSector(std::uint64_t lba, std::uint8_t* b, int* err) override { return inner_->ReadSector(lba, b, err); }

 private:
  std::unique_ptr<platform::IDevice> inner_;
  const bool* armed_;
};

class RefusingOpener final : public platform::IDeviceOpener {
 public:
  RefusingOpener(std::shared_ptr<platform::IDeviceOpener> inner, const bool* armed) : inner_(std::move(inner)), armed_(armed) {}
  // Both Open overloads wrap whatever the inner opener returns. A null result is passed straight
  // through, with err and why as the inner opener set them.
  std::unique_ptr<platform::IDevice> Open(int n, int* err) override {
    auto d = inner_->Open(n, err);
    return d ? std::make_unique<RefusingDevice>(std::move(d), armed_) : nullptr;
  }
  std::unique_ptr<platform::IDevice> Open(const platform::DiskEntry& disk, int* err, std::string* why) override {
    auto d = inner_->Open(disk, err, why);
    return d ? std::make_unique<RefusingDevice>(std::move(d), armed_) : nullptr;
  }

 private:
  std::shared_ptr<platform::IDeviceOpener> inner_;
  const bool* armed_;
};

TEST(ControlReason, AFailedLevelChangeReportsItsOwnReasonNotTheReread) {
  bool armed = false;
  auto fx = test::MakeFixture(test::HealthyDisk());
  auto p = sim::MakePlatformFromTargets(sim::MakeTargets({fx}, nullptr));
  // Replacing the platform's opener routes every device the drive opens through the refusing
  // wrapper.
  p->devices = std::make_shared<RefusingOpener>(p->devices, &armed);
  clsDiskFacts drive(p);
  drive.AddDisk(0, fx.folder, kDriveTypePhysical);
  ASSERT_TRUE(drive.GetDiskFacts());
  // Arming only after acquisition succeeds makes SET FEATURES fail, and the IDENTIFY reread after
  // it fail too. The check shows the reported reason is SET FEATURES', not the reread's.
  armed = true;
  for (const bool apm : {true, false}) {
    const bool ok = apm ? drive.Control_APM(true, 0x80) : drive.Control_AAM(true, 0x80);
    EXPECT_FALSE(ok);
    EXPECT_NE(drive.LastSystemError().find("SET FEATURES refused here"), std::string::npos)
        << (apm ? "APM: " : "AAM: ") << drive.LastSystemError();
  }
}

TEST(ControlReason, ALevelRefusedWithoutSendingSaysSoNotAnEarlierFailure) {
  bool armed = true;  // the acquisition's IDENTIFY fails and leaves its reason behind
  auto fx = test::MakeFixture(test::HealthyDisk());
  auto p = sim::MakePlatformFromTargets(sim::MakeTargets({fx}, nullptr));
  p->devices = std::make_shared<RefusingOpener>(p->devices, &armed);
  clsDiskFacts drive(p);
  drive.AddDisk(0, fx.folder, kDriveTypePhysical);
  drive.GetDiskFacts();
  // With refusal off, level 255 is rejected before any command is sent. So LastSystemError must be
  // empty, showing that the IDENTIFY failure from acquisition was not carried over, and LastError
  // names the level.
  armed = false;
  EXPECT_FALSE(drive.Control_APM(true, 255));
  EXPECT_TRUE(drive.LastSystemError().empty()) << drive.LastSystemError();
  EXPECT_NE(drive.LastError().find("APM level 255"), std::string::npos) << drive.LastError();
}

TEST(ControlReason, PowerFeatureOutcome) {
  using smartcaps::PowerFeature;
  // An empty requested level is the disable case. Each case gives the state reread after the
  // command and a phrase that the outcome text must contain.
  struct Case {
    std::optional<int> requested;
    PowerFeature after;
    const char* text;
  } cases[] = {
      {0x80, {false, false, 0, 0}, "the drive accepted the command, but its IDENTIFY data report no APM support"},
      {0x80, {true, true, 0x80, 0}, "APM: enabled at level 0x80"},
      {0x80, {true, true, 0xFE, 0}, "level 0x80 accepted, but the drive reports level 0xFE"},
      {0x80, {true, false, 0x80, 0}, "level 0x80 accepted, but the drive reports the feature disabled"},
      {std::nullopt, {true, false, 0x80, 0}, "APM: disabled"},
      {std::nullopt, {true, true, 0x80, 0}, "still enabled"},
  };
  for (const auto& c : cases)
    EXPECT_NE(smartcaps::PowerFeatureOutcome("APM", c.requested, c.after).find(c.text), std::string::npos) << c.text;
}

// caps is indexed through At(offset). A 0xFF byte at 373 makes the duration come from the
// little-endian word at 375–376: 0x1C + 0x01 × 256 = 284 minutes. Any other byte, such as 95, is
// the minute count itself.
TEST(ControlReason, ExtendedSelfTestDurationUsesTheWordWhenTheByteIsFF) {
  std::array<std::uint8_t, 15> caps{};
  caps[smartcaps::At(373)] = 0xFF;
  caps[smartcaps::At(375)] = 0x1C;
  caps[smartcaps::At(376)] = 0x01;
  EXPECT_EQ(smartcaps::TestsTimeText(caps, smartcaps::kExtendedSelfTest), "Extended Self-Test Duration: 284 minutes");
  caps[smartcaps::At(373)] = 95;
  EXPECT_EQ(smartcaps::TestsTimeText(caps, smartcaps::kExtendedSelfTest), "Extended Self-Test Duration: 95 minutes");
}

}  // namespace
}  // namespace df
