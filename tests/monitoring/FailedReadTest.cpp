// A drive that stops answering while its node stays (the usual way a disk dies): a refresh whose read
// fails is a failed reading everywhere, in every failure mode of the simulator, for ATA and NVMe drives.
// Nothing of the last page passes for current: no temperature, no verdict, no exported value, no
// history line; the drive comes back once it answers again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/Application.h"
#include "monitoring/History.h"
#include "monitoring/Prometheus.h"
#include "monitoring/Refresh.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "sim/SimCliUtil.h"

namespace df::monitoring {
namespace {

namespace fs = std::filesystem;

sim::DriveFixture Demo(const std::string& name) {
  std::string err;
  auto fx = sim::LoadFixture(std::string(DISKFACTS_DEMO_DRIVES) + "/" + name, &err);
  EXPECT_TRUE(fx) << err;
  return fx ? *fx : sim::DriveFixture{};
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Mode {
  sim::SimFault fault;
  const char* name;
};
constexpr Mode kModes[] = {{sim::SimFault::AbortAll, "abort"},
                           {sim::SimFault::NoAnswer, "no-answer"},
                           {sim::SimFault::IoctlError, "ioctl-error"},
                           {sim::SimFault::NoData, "no-data"}};

// One simulated demo drive, acquired by an application, with the fault it has from the start.
struct DriveRig {
  DriveRig(const char* demo, sim::SimFault fault = sim::SimFault::None)
      : targets(sim::MakeTargets({Demo(demo)}, std::make_shared<sim::SimClock>())) {
    targets[0]->SetFault(fault);
    platform = sim::MakePlatformFromTargets(targets);
    app = std::make_unique<Application>(platform, settings);
    if (app->Main(10)) drive = app->Catalogue().ByKey("0D");
  }
  std::vector<std::shared_ptr<sim::SimTarget>> targets;
  std::shared_ptr<platform::Platform> platform;
  MemorySettings settings;
  std::unique_ptr<Application> app;
  std::shared_ptr<clsDiskFacts> drive;
};

TEST(FailedRead, EveryFaultModeIsAFailedReadingEverywhere) {
  for (const char* demo : {"hdd-sata", "ssd-worn-nvme"}) {
    for (const auto& m : kModes) {
      SCOPED_TRACE(std::string(demo) + " " + m.name);
      DriveRig rig(demo);
      auto& targets = rig.targets;
      auto d = rig.drive;
      ASSERT_TRUE(d);
      RefreshLoop loop;
      loop.SetDrives({d});
      const auto first = loop.Tick({});
      ASSERT_EQ(first[0].state, TickState::Read);
      ASSERT_TRUE(first[0].reading.valuesKnown);
      ASSERT_TRUE(first[0].reading.temperatureC);

      targets[0]->SetFault(m.fault);
      const auto ticks = loop.Tick({.alertLimit = 0});
      const auto& t = ticks[0];
      EXPECT_EQ(t.state, TickState::Failed);
      EXPECT_FALSE(t.reading.valuesKnown);
      EXPECT_FALSE(t.reading.temperatureC);
      EXPECT_FALSE(t.reading.healthPercent);
      EXPECT_TRUE(t.reading.verdict.empty());
      EXPECT_TRUE(t.reading.attributes.empty());
      EXPECT_FALSE(t.alert);  // no alert from a stale temperature
      // The drive object shows no stale value as current (the window's tile and tray read these).
      EXPECT_FALSE(d->Temperature_OK());
      EXPECT_TRUE(d->SmartReadFailed());
      EXPECT_EQ(d->Drive_HealthStatus(), "");
      EXPECT_FALSE(d->HealthUnavailableReason().empty());
      // Exported: read_ok 0 and none of the old values.
      const std::string prom = PrometheusText(ticks);
      EXPECT_TRUE(std::regex_search(prom, std::regex("\ndiskfacts_read_ok\\{device=\"[^\"]+\",serial=[^}]*\\} 0\n")))
          << prom;
      for (const char* metric : {"diskfacts_temperature_celsius", "diskfacts_health_ratio", "diskfacts_health_verdict",
                                 "diskfacts_power_on_seconds", "diskfacts_smart_attribute_value"})
        EXPECT_EQ(prom.find(metric), std::string::npos) << metric;
      // The history tick gets nothing to write.
      EXPECT_FALSE(loop.ReadOne("0D", true));

      // Answering again, it is read again.
      targets[0]->SetFault(sim::SimFault::None);
      const auto back = loop.Tick({});
      EXPECT_EQ(back[0].state, TickState::Read);
      EXPECT_TRUE(back[0].reading.valuesKnown);
      EXPECT_EQ(back[0].reading.temperatureC, first[0].reading.temperatureC);
      EXPECT_FALSE(d->SmartReadFailed());
    }
  }
}

// The same through `watch`, with the drive dying after it was acquired (drive.json "fault" and
// "fault_after"): the first tick reads, the second says the read failed, writes no history line and
// exports read_ok 0 without values.
TEST(FailedRead, WatchOnADriveThatDiesAfterItWasAcquired) {
  for (const auto& m : kModes) {
    for (const char* demo : {"hdd-sata", "ssd-worn-nvme"}) {
      SCOPED_TRACE(std::string(demo) + " " + m.name);
      // How many requests the acquisition and one tick send: the drive answers exactly those.
      test::FixtureDir probe("diskfacts-failed-read-probe");
      probe.AddDemo(demo, "d");
      const auto counted = test::RunCliStrings({"--simulate", probe.Path(), "--trace-commands", "watch", "--count", "1"});
      ASSERT_EQ(counted.rc, 0) << counted.err;
      int requests = 0;
      for (const auto& l : test::TraceLines(counted.err)) {
        const std::string transport = l.value("transport", "");
        if (transport != "sectors" && transport != "open") ++requests;
      }
      ASSERT_GT(requests, 0);

      test::FixtureDir dir("diskfacts-failed-read");
      dir.AddDemo(demo, "d", {{"fault", m.name}, {"fault_after", requests}});
      const fs::path history = fs::path(dir.Path()) / "h.txt";
      const fs::path prom = fs::path(dir.Path()) / "d.prom";
      const auto r = test::RunCliStrings({"--simulate", dir.Path(), "watch", "--count", "2", "--interval", "60",
                                          "--history", history.string(), "--prometheus", prom.string()});
      ASSERT_EQ(r.rc, 0) << r.err;
      const auto tick2 = r.out.find("tick 2 at ");
      ASSERT_NE(tick2, std::string::npos) << r.out;
      EXPECT_NE(r.out.substr(0, tick2).find("temperature"), std::string::npos) << r.out;
      const std::string second = r.out.substr(tick2);
      EXPECT_NE(second.find("read failed"), std::string::npos) << second;
      EXPECT_EQ(second.find("temperature"), std::string::npos) << second;
      const std::string h = ReadAll(history);
      // (An NVMe drive has no attribute slots: its lines hold the time only.)
      const std::regex data("\r\n\\d\\d:\\d\\d:\\d\\d(\t\t\\d+\t\\d+)*(?=\r\n)");
      EXPECT_EQ(std::distance(std::sregex_iterator(h.begin(), h.end(), data), std::sregex_iterator()), 1) << h;
      const std::string p = ReadAll(prom);
      EXPECT_NE(p.find("diskfacts_read_ok{device=\"d\",serial="), std::string::npos) << p;
      EXPECT_TRUE(std::regex_search(p, std::regex("\ndiskfacts_read_ok\\{device=\"d\",[^}]*\\} 0\n"))) << p;
      EXPECT_EQ(p.find("diskfacts_temperature_celsius"), std::string::npos) << p;
    }
  }
}

// A drive that does not answer from the start (the day a disk dies is often the day it is first looked
// at) is a failed reading, not a drive without S.M.A.R.T.: the drive object, a tick in place and one
// read on another thread all say so, and it is read whole once it answers again.
TEST(FailedRead, ADriveSilentFromTheStartIsAFailedReadingNotADriveWithoutSmart) {
  for (const char* demo : {"hdd-sata", "ssd-worn-nvme"}) {
    for (const auto& m : {kModes[0], kModes[1], kModes[2], kModes[3], Mode{sim::SimFault::Gone, "gone"}}) {
      SCOPED_TRACE(std::string(demo) + " " + m.name);
      DriveRig rig(demo, m.fault);
      auto& targets = rig.targets;
      auto d = rig.drive;
      ASSERT_TRUE(d);
      EXPECT_TRUE(d->SmartReadFailed());
      EXPECT_FALSE(d->SmartValuesKnown());
      const std::string why = d->HealthUnavailableReason();
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(why.find("not supported"), std::string::npos) << why;
      RefreshLoop loop;
      loop.SetDrives({d});
      EXPECT_EQ(loop.Current()[0].state, TickState::Failed);
      EXPECT_EQ(loop.Tick({})[0].state, TickState::Failed);
      auto read = loop.BeginTick({});
      read->Run();
      EXPECT_EQ(loop.FinishTick(*read, {})[0].state, TickState::Failed);

      targets[0]->SetFault(sim::SimFault::None);
      read = loop.BeginTick({});
      read->Run();
      const auto back = loop.FinishTick(*read, {});
      EXPECT_EQ(back[0].state, TickState::Read);
      EXPECT_TRUE(back[0].reading.valuesKnown);
      EXPECT_TRUE(back[0].reading.temperatureC);
      EXPECT_FALSE(d->SmartReadFailed());
      EXPECT_TRUE(d->SMART_Available());
      EXPECT_EQ(d->HealthUnavailableReason(), "");
    }
  }
}

// The commands say the same: `smart` names the reason and fails, `watch` shows a failed read and the
// metrics export read_ok 0. A drive behind a USB bridge or a virtual disk whose requests fail is still
// one that takes no ATA command (bridges answer commands they do not pass with errors), unless the path
// to it is gone.
TEST(FailedRead, CommandsOnADriveSilentFromTheStart) {
  const struct {
    const char* demo;
    const char* fault;
    bool failed;
  } cases[] = {{"hdd-sata", "ioctl-error", true},      {"hdd-sata", "no-answer", true},
               {"hdd-sata", "gone", true},             {"ssd-worn-nvme", "abort", true},
               {"hdd-usb-jmicron", "ioctl-error", false}, {"hdd-usb-jmicron", "gone", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.demo) + " " + c.fault);
    test::FixtureDir dir("diskfacts-silent");
    dir.AddDemo(c.demo, "d", {{"fault", c.fault}});
    const auto smart = test::RunCliStrings({"--simulate", dir.Path(), "smart", "0D"});
    const auto watch = test::RunCliStrings({"--simulate", dir.Path(), "watch", "--count", "1"});
    const auto metrics = test::RunCliStrings({"--simulate", dir.Path(), "metrics"});
    ASSERT_EQ(watch.rc, 0) << watch.err;
    ASSERT_EQ(metrics.rc, 0) << metrics.err;
    const bool readOk0 = std::regex_search(metrics.out, std::regex("\ndiskfacts_read_ok\\{device=\"d\",[^}]*\\} 0\n"));
    if (c.failed) {
      EXPECT_EQ(smart.rc, 1) << smart.out;
      EXPECT_EQ(smart.out.find("not supported"), std::string::npos) << smart.out;
      EXPECT_NE(watch.out.find("read failed"), std::string::npos) << watch.out;
      EXPECT_TRUE(readOk0) << metrics.out;
    } else {
      EXPECT_EQ(smart.rc, 0) << smart.out;
      EXPECT_NE(smart.out.find("S.M.A.R.T. is not supported by this drive."), std::string::npos) << smart.out;
      EXPECT_EQ(watch.out.find("read failed"), std::string::npos) << watch.out;
      EXPECT_FALSE(readOk0) << metrics.out;
    }
  }
}

}  // namespace
}  // namespace df::monitoring
