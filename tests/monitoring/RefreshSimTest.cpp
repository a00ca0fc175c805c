// The refresh loop over the simulated demo drives: the standby rule proven by the drives' command
// records, a drive that disappears, alerts.
#include <gtest/gtest.h>

#include <thread>

#include "app/Application.h"
#include "monitoring/Refresh.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"

namespace df::monitoring {

namespace {

class RefreshSim : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    platform_ = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &err);
    ASSERT_TRUE(platform_) << err;
    app_ = std::make_unique<Application>(platform_, settings_);
    ASSERT_TRUE(app_->Main(10));
    ASSERT_GE(app_->Catalogue().Count(), 2);
    sim_ = sim::SimulatorOf(*platform_);
    ASSERT_TRUE(sim_);
    for (const auto& e : app_->Catalogue()) drives_.push_back(e.drive);
    loop_.SetDrives(drives_);
  }
  sim::SimTarget& Target(int n) { return *sim_->Target(n); }
  const DriveTick& TickOf(const std::vector<DriveTick>& ticks, const std::string& key) {
    for (const auto& t : ticks)
      if (t.reading.key == key) return t;
    ADD_FAILURE() << "no tick for " << key;
    return ticks.front();
  }

  MemorySettings settings_;
  std::shared_ptr<platform::Platform> platform_;
  std::unique_ptr<Application> app_;
  sim::SimDeviceOpener* sim_ = nullptr;
  std::vector<std::shared_ptr<clsDiskFacts>> drives_;
  RefreshLoop loop_;
};

}  // namespace

TEST_F(RefreshSim, AnHourOfRefreshesNeverWakesAStandbyDrive) {
  auto& t0 = Target(0);
  const auto before = loop_.Tick({});
  const auto kept = TickOf(before, "0D").reading;
  ASSERT_TRUE(kept.valuesKnown);
  t0.Drive().SetPowerMode(0x00);  // the disk spun down
  t0.ClearReceived();
  for (int minute = 0; minute < 60; ++minute) {
    t0.Drive().Clock().Advance(60);
    const auto ticks = loop_.Tick({});
    const auto& t = TickOf(ticks, "0D");
    EXPECT_EQ(t.state, TickState::Sleeping);
    EXPECT_TRUE(t.reading.sleeping);
    // The last values stay.
    EXPECT_EQ(t.reading.temperatureC, kept.temperatureC);
    EXPECT_EQ(t.reading.attributes.size(), kept.attributes.size());
    EXPECT_EQ(TickOf(ticks, "1D").state, TickState::Read);
  }
  EXPECT_EQ(t0.SpinUpsRecorded(), 0);
  EXPECT_TRUE(t0.Drive().InStandby());
  // Only CHECK POWER MODE reached the drive: once a tick.
  const auto cmds = t0.AtaCommands();
  EXPECT_EQ(cmds.size(), 60u);
  for (const auto& c : cmds) EXPECT_EQ(c.regs.command, 0xE5);
  // The history recorder's read leaves it asleep as well.
  EXPECT_FALSE(loop_.ReadOne("0D", true));
  EXPECT_EQ(t0.SpinUpsRecorded(), 0);
}

TEST_F(RefreshSim, WithTheRuleOffOrOnAManualReadTheDriveWakesAndTheRecordShowsIt) {
  auto& t0 = Target(0);
  t0.Drive().SetPowerMode(0x00);
  t0.ClearReceived();
  // The user's own read (selecting the drive) may wake it.
  drives_[0]->SetMayWake(true);
  ASSERT_TRUE(drives_[0]->GetDiskFacts());
  drives_[0]->SetMayWake(false);
  EXPECT_EQ(t0.SpinUpsRecorded(), 1);
  EXPECT_FALSE(t0.Drive().InStandby());
  // Refreshes with the rule switched off wake it again each time it spins down.
  t0.Drive().SetPowerMode(0x00);
  t0.ClearReceived();
  const auto ticks = loop_.Tick({.skipSleeping = false});
  EXPECT_EQ(TickOf(ticks, "0D").state, TickState::Read);
  EXPECT_EQ(t0.SpinUpsRecorded(), 1);
  EXPECT_FALSE(TickOf(ticks, "0D").reading.sleeping);
}

TEST_F(RefreshSim, ADriveThatSleptAtStartIsReadWhenItWakesUp) {
  auto& t0 = Target(0);
  t0.Drive().SetPowerMode(0x00);
  // A new start while the disk sleeps: nothing read of it yet.
  Application fresh(platform_, settings_);
  ASSERT_TRUE(fresh.Main(10));
  auto d0 = fresh.Catalogue().ByKey("0D");
  ASSERT_TRUE(d0);
  EXPECT_TRUE(d0->Drive_Sleeping());
  RefreshLoop loop;
  loop.SetDrives({d0});
  EXPECT_FALSE(loop.Tick({})[0].reading.valuesKnown);
  EXPECT_EQ(t0.SpinUpsRecorded(), 0);
  t0.Drive().SetPowerMode(0xFF);  // something else spun it up
  const auto ticks = loop.Tick({});
  EXPECT_EQ(ticks[0].state, TickState::Read);
  EXPECT_TRUE(ticks[0].reading.valuesKnown);
  EXPECT_FALSE(ticks[0].reading.sleeping);
  EXPECT_FALSE(ticks[0].reading.attributes.empty());
}

TEST_F(RefreshSim, ADriveThatDisappearsFailsAloneAndTheOthersGoOn) {
  sim_->RemoveDisk(drives_[0]->DevNode());
  const auto ticks = loop_.Tick({});
  ASSERT_EQ(ticks.size(), drives_.size());
  EXPECT_EQ(TickOf(ticks, "0D").state, TickState::Failed);
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_NE(ticks[i].state, TickState::Failed) << ticks[i].reading.key;
  // After the catalogue is rebuilt without it, the tick no longer mentions it.
  drives_.erase(drives_.begin());
  loop_.SetDrives(drives_);
  EXPECT_EQ(loop_.Tick({}).size(), drives_.size());
}

TEST_F(RefreshSim, TemperatureAboveTheLimitAlertsOncePerEpisode) {
  const auto first = loop_.Tick({});
  const auto& t = TickOf(first, "0D");
  ASSERT_TRUE(t.reading.temperatureC);
  const int celsius = *t.reading.temperatureC;
  // At the limit: green, no alert.
  EXPECT_FALSE(TickOf(loop_.Tick({.alertLimit = celsius}), "0D").alert);
  // One degree below the reading: alert once, not again on the next refreshes.
  const auto hot = loop_.Tick({.alertLimit = celsius - 1});
  ASSERT_TRUE(TickOf(hot, "0D").alert);
  EXPECT_EQ(TickOf(hot, "0D").alert->celsius, celsius);
  EXPECT_EQ(TickOf(hot, "0D").alert->driveName, t.reading.product);
  EXPECT_FALSE(TickOf(loop_.Tick({.alertLimit = celsius - 1}), "0D").alert);
  // Cooled to the limit, then hot again: a new episode.
  EXPECT_FALSE(TickOf(loop_.Tick({.alertLimit = celsius}), "0D").alert);
  EXPECT_TRUE(TickOf(loop_.Tick({.alertLimit = celsius - 1}), "0D").alert);
}

// The window's tick in three steps: the commands go out on another thread without touching the drive
// objects, which take the answers over only at the finish; the result is the one tick would give,
// and the standby rule holds the same.
TEST_F(RefreshSim, ATickReadOnAnotherThreadAnswersAsTickAndLeavesTheDrivesAloneUntilItsFinish) {
  const auto inPlace = loop_.Tick({});
  auto& asleep = Target(0);
  auto& dead = Target(1);
  asleep.Drive().SetPowerMode(0x00);
  dead.SetFault(sim::SimFault::NoAnswer);
  asleep.ClearReceived();
  auto read = loop_.BeginTick({});
  ASSERT_TRUE(read);
  std::thread worker([&] { read->Run(); });
  worker.join();
  // Read, not yet taken over: the objects are as they were.
  EXPECT_FALSE(drives_[0]->Drive_Sleeping());
  EXPECT_TRUE(drives_[1]->SmartValuesKnown());
  const auto ticks = loop_.FinishTick(*read, {});
  ASSERT_EQ(ticks.size(), inPlace.size());
  EXPECT_EQ(TickOf(ticks, "0D").state, TickState::Sleeping);
  EXPECT_TRUE(drives_[0]->Drive_Sleeping());
  EXPECT_EQ(TickOf(ticks, "1D").state, TickState::Failed);
  EXPECT_FALSE(drives_[1]->SmartValuesKnown());
  for (std::size_t i = 2; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].state, inPlace[i].state) << ticks[i].reading.key;
    EXPECT_EQ(ticks[i].reading.temperatureC, inPlace[i].reading.temperatureC) << ticks[i].reading.key;
    EXPECT_EQ(ticks[i].reading.verdict, inPlace[i].reading.verdict) << ticks[i].reading.key;
    EXPECT_EQ(ticks[i].reading.attributes.size(), inPlace[i].reading.attributes.size()) << ticks[i].reading.key;
  }
  EXPECT_EQ(asleep.SpinUpsRecorded(), 0);
  const auto cmds = asleep.AtaCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].regs.command, 0xE5);
  // The history file's read of one drive, in the same steps.
  dead.SetFault(sim::SimFault::None);
  auto one = loop_.BeginReadOne("1D", true);
  ASSERT_TRUE(one);
  std::thread([&] { one->Run(); }).join();
  const auto reading = RefreshLoop::FinishReadOne(*one);
  ASSERT_TRUE(reading);
  EXPECT_TRUE(reading->valuesKnown);
  EXPECT_FALSE(loop_.BeginReadOne("99D", true));
}

TEST(AlertTracker, EpisodesPerDrive) {
  AlertTracker a;
  struct Step {
    const char* key;
    std::optional<int> celsius;
    bool alert;
  } steps[] = {
      {"0D", 59, false}, {"0D", 61, true},  {"0D", 65, false},           {"1D", 70, true},
      {"0D", std::nullopt, false},          {"0D", 62, false},  // no temperature (asleep) keeps the episode
      {"0D", 60, false}, {"0D", 61, true},  {"1D", 71, false},
  };
  for (const auto& s : steps) EXPECT_EQ(a.Check(s.key, "X", s.celsius, 60).has_value(), s.alert) << s.key << " " << s.celsius.value_or(-1);
  a.KeepOnly({"1D"});
  EXPECT_FALSE(a.Raised("0D"));
  EXPECT_TRUE(a.Raised("1D"));
}

TEST(AlertText, LimitsAndMessage) {
  EXPECT_EQ(AlertTemperatureFor(0), 100);
  EXPECT_EQ(AlertTemperatureFor(1), 30);
  EXPECT_EQ(AlertTemperatureFor(7), 90);
  EXPECT_EQ(AlertMessage("ST1000DM003", 61), "Temperature of Drive ST1000DM003 is 61 \xC2\xB0" "C!");
}

}  // namespace df::monitoring
