// Alerts beyond temperature: each raised once and again only after it cleared, kept across a restart,
// and handed to the --on-alert command in environment variables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "monitoring/AlertCommand.h"
#include "monitoring/DriveAlerts.h"
#include "sim/SimCliUtil.h"

namespace df::monitoring {
namespace {
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Events(const std::vector<DriveAlert>& alerts) {
  std::string s;
  for (const auto& a : alerts) s += (s.empty() ? "" : ",") + a.event;
  return s;
}

struct Step {
  const char* verdict;
  double reallocated;
  bool selfTestFailed;
  int warning;
  double temperature;
  const char* expected;  // events raised by this reading
};

DriveMetrics Reading(const Step& s) {
  DriveMetrics m;
  m.device = "sda";
  m.serial = "S1";
  m.model = "Disk";
  m.valuesKnown = true;
  m.verdict = s.verdict;
  m.reallocated = s.reallocated;
  m.selfTestFailed = s.selfTestFailed;
  m.nvme = NvmeMetrics{};
  m.nvme->criticalWarning = s.warning;
  m.temperatureC = s.temperature;
  m.temperatureLimitC = 55;
  return m;
}

TEST(DriveAlerts, EachAlertOnceAndAgainOnlyAfterItCleared) {
  const Step steps[] = {
      {"Good", 0, false, 0, 40, ""},
      {"Caution", 0, false, 0, 40, "verdict"},
      {"Caution", 2, true, 1, 60, "temperature,reallocated,self-test,nvme-critical-warning"},
      {"Caution", 2, true, 1, 60, ""},               // nothing new: nothing said
      {"DANGEROUS!", 2, true, 5, 60, "verdict,nvme-critical-warning"},  // worse again, one more bit
      {"Good", 1, false, 0, 50, ""},                 // everything clears (a count may fall)
      {"Caution", 3, true, 4, 56, "temperature,verdict,reallocated,self-test,nvme-critical-warning"},
  };
  DriveAlertTracker t;
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(++n);
    EXPECT_EQ(Events(t.Check(Reading(s))), s.expected);
  }
  // A sleeping drive, or one whose read failed, neither raises nor clears anything.
  auto m = Reading({"Good", 0, false, 0, 40, ""});
  m.sleeping = true;
  EXPECT_EQ(Events(t.Check(m)), "");
  m.sleeping = false;
  m.readOk = false;
  EXPECT_EQ(Events(t.Check(m)), "");
  EXPECT_EQ(Events(t.Check(Reading({"Caution", 3, true, 4, 56, ""}))), "");
}

TEST(DriveAlerts, StateSurvivesARestartAndBadStateStartsAfresh) {
  const Step hot{"DANGEROUS!", 7, true, 2, 70, ""};
  DriveAlertTracker first;
  EXPECT_EQ(Events(first.Check(Reading(hot))), "temperature,verdict,reallocated,self-test,nvme-critical-warning");
  DriveAlertTracker second;
  std::string why;
  ASSERT_TRUE(second.Load(first.Save(), &why)) << why;
  EXPECT_EQ(Events(second.Check(Reading(hot))), "");
  // The same drive under another device name is the same drive.
  auto moved = Reading(hot);
  moved.device = "sdb";
  EXPECT_EQ(Events(second.Check(moved)), "");
  // A growing count after the restart alerts.
  auto grown = Reading(hot);
  grown.reallocated = 9;
  const auto alerts = second.Check(grown);
  ASSERT_EQ(Events(alerts), "reallocated");
  EXPECT_NE(alerts[0].text.find("grew from 7 to 9"), std::string::npos) << alerts[0].text;

  for (const char* bad : {"", "{", "[]", "{\"version\":2,\"drives\":{}}", "{\"version\":1,\"drives\":{\"x\":{\"hot\":3}}}"}) {
    SCOPED_TRACE(bad);
    DriveAlertTracker t;
    EXPECT_FALSE(t.Load(bad, &why));
    EXPECT_EQ(Events(t.Check(Reading(hot))), "temperature,verdict,reallocated,self-test,nvme-critical-warning");
  }
}

TEST(DriveAlerts, CommandWordsSplitAtBlanksOnly) {
  EXPECT_EQ(CommandWords("  /usr/bin/mail  -s \"x y\"\tme "),
            (std::vector<std::string>{"/usr/bin/mail", "-s", "\"x", "y\"", "me"}));
  EXPECT_TRUE(CommandWords(" \t ").empty());
}

class WatchAlerts : public ::testing::Test {
 protected:
  void SetUp() override { drives_.AddDemo("hdd-failing", "d"); }
  test::CliResult Watch(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--simulate", drives_.Path(), "watch", "--count", "2", "--interval", "60"};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::RunCliStrings(args);
  }
  static int Alerts(const std::string& err) {
    const std::regex alert("(^|\n)ALERT: ");
    return static_cast<int>(std::distance(std::sregex_iterator(err.begin(), err.end(), alert), std::sregex_iterator()));
  }
  test::FixtureDir drives_{"df-alert-drives"};
  test::FixtureDir work_{"df-alert-work"};
  std::string File(const char* name) const { return work_.Path() + "/" + name; }
};

// The failing demo disk alerts in the first tick only; a second run with the same state says nothing.
TEST_F(WatchAlerts, OncePerRunAndNotAgainAfterARestart) {
  const auto first = Watch({"--alert-state", File("state.json")});
  ASSERT_EQ(first.rc, 0) << first.err;
  EXPECT_GE(Alerts(first.err), 3) << first.err;
  EXPECT_NE(first.err.find("ALERT: Health of Drive"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("reallocated sectors"), std::string::npos) << first.err;
  const auto again = Watch({"--alert-state", File("state.json")});
  ASSERT_EQ(again.rc, 0) << again.err;
  EXPECT_EQ(Alerts(again.err), 0) << again.err;
  // Without the state, a new run alerts again.
  EXPECT_EQ(Alerts(Watch({}).err), Alerts(first.err));
  // A damaged state file is said, and the run goes on from a fresh state.
  std::ofstream(File("state.json")) << "{ not json";
  const auto damaged = Watch({"--alert-state", File("state.json")});
  EXPECT_EQ(damaged.rc, 0);
  EXPECT_NE(damaged.err.find("cannot be read"), std::string::npos) << damaged.err;
  EXPECT_EQ(Alerts(damaged.err), Alerts(first.err));
}

TEST_F(WatchAlerts, TheCommandGetsTheFactsInItsEnvironment) {
  const std::string hook = File("hook");
  std::ofstream(hook) << "#!/bin/sh\nprintf '%s|%s|%s|%s|%s\\n' \"$DISKFACTS_DEVICE\" \"$DISKFACTS_SERIAL\" "
                         "\"$DISKFACTS_MODEL\" \"$DISKFACTS_EVENT\" \"$DISKFACTS_TEXT\" >> \"$1\"\n";
  ::chmod(hook.c_str(), 0755);
  const auto r = Watch({"--on-alert", hook + " " + File("got.txt")});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string got = ReadAll(File("got.txt"));
  EXPECT_NE(got.find("d|JP2940HZ3SIM02|Hitachi HDS721010CLA332|verdict|Health of Drive Hitachi HDS721010CLA332 (d) "
                     "is now DANGEROUS!\n"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("|reallocated|"), std::string::npos) << got;
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), Alerts(r.err)) << got << r.err;
}

// A command that fails, cannot start or hangs is logged and the watch goes on.
TEST_F(WatchAlerts, AFailingOrHangingCommandIsLoggedAndTheWatchGoesOn) {
  struct Case {
    std::vector<std::string> args;
    const char* logged;
  };
  const Case cases[] = {
      {{"--on-alert", "false"}, "the alert command false exited with status 1"},
      {{"--on-alert", "/nonexistent/alert-hook"}, "the alert command /nonexistent/alert-hook "},
      {{"--on-alert", "sleep 30", "--on-alert-timeout", "0.2"}, "the alert command sleep stopped after its time limit of 0.2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto r = Watch(c.args);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("tick 2 at "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace df::monitoring
