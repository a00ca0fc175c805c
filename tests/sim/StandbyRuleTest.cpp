// The standby rule over the whole command line: a drive in standby gets CHECK POWER MODE and nothing
// else, from every command and every report section, unless --wake is given; what was not read says
// so. The trace of each run records what reached the drives (the trace itself changes nothing, see
// CommandTraceTest).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "SimCliUtil.h"
#include "platform/StandbyGuard.h"

namespace df::test {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The report writes 8-bit text: the dash of the notice is one byte there.
bool SaysAsleep(const std::string& text) {
  return text.find(platform::kAsleepNotRead) != std::string::npos ||
         text.find("drive asleep \x97 not read") != std::string::npos ||
         text.find("drive asleep &mdash; not read") != std::string::npos;
}

class StandbyRule : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.AddDemo("hdd-sata", "a-asleep", {{"power_mode", "standby"}});  // 0D: MBR, an NTFS partition, all logs
    dir_.AddDemo("ssd-sata", "b-awake");                                 // 1D
  }
  std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }

  FixtureDir dir_{"diskfacts-standby-rule"};
};

TEST_F(StandbyRule, EveryCommandAndReportSectionSendsASleepingDriveOnlyCheckPowerMode) {
  struct Case {
    std::vector<std::string> args;
    bool saysNotRead;        // something of 0D is left unread and the output must say so
    std::string reportFile;  // the report to look into, when the case writes one
  };
  std::vector<Case> cases = {
      {{"list"}, false, ""},
      {{"info", "0D"}, true, ""},
      {{"info", "--all"}, true, ""},
      {{"--json", "info", "0D"}, true, ""},
      {{"--json", "props", "0D"}, true, ""},
      {{"--json", "props", "--all"}, true, ""},
      {{"smart", "0D"}, true, ""},
      {{"smart", "--all"}, true, ""},
      {{"--json", "smart", "0D"}, true, ""},
      {{"logs", "0D"}, true, ""},
      {{"--json", "logs", "0D"}, true, ""},
      {{"log", "0D", "6"}, true, ""},
      {{"log", "0D", "E0"}, true, ""},
      {{"partitions", "0D"}, true, ""},
      {{"--json", "partitions", "0D"}, true, ""},
      {{"partition", "0D", "1"}, true, ""},
      {{"files", "0D", "1"}, true, ""},
      {{"label", "0D", "1", "NEW"}, true, ""},
      {{"sector", "0D", "0"}, true, ""},
      {{"snapshot", "save", "0D", File("s.ozd")}, true, ""},
      {{"structure", "0D", "identify"}, false, ""},
      {{"structure", "0D", "dco"}, false, ""},
      {{"structure", "0D", "features"}, false, ""},
      {{"structure", "0D", "debuglog"}, false, ""},
      {{"control", "0D", "smart", "on"}, true, ""},
      {{"control", "0D", "offline", "on"}, true, ""},
      {{"control", "0D", "autosave", "off"}, true, ""},
      {{"control", "0D", "selftest", "short"}, true, ""},
      {{"control", "0D", "selftest-status"}, true, ""},
      {{"control", "0D", "apm", "128"}, true, ""},
      {{"control", "0D", "aam", "off"}, true, ""},
      {{"watch", "--count", "3", "--interval", "60", "--history", File("h.txt"), "--drive", "0D"}, false, ""},
      {{"watch", "--count", "2", "--interval", "60", "--prometheus", File("d.prom"), "--format", "smartctl"}, false, ""},
      {{"metrics"}, false, ""},
      {{"metrics", "--format", "smartctl"}, false, ""},
      {{"system"}, false, ""},
  };
  // Each report section on its own, then all of them for every drive.
  for (const char* section : {"controller", "adapter", "mbr", "identify", "smart", "logs", "partitions"}) {
    const std::string f = File(std::string("r-") + section + ".html");
    const bool reads = std::string(section) != "controller" && std::string(section) != "adapter" &&
                       std::string(section) != "identify";
    cases.push_back({{"report", "0D", "-o", f, "--sections", section}, reads, f});
  }
  cases.push_back({{"report", "0D", "-o", File("r-vbr.html"), "--sections", "partitions,vbr"}, true, File("r-vbr.html")});
  cases.push_back({{"report", "--all", "-o", File("r-all.html"), "--sections",
                    "controller,adapter,mbr,identify,smart,logs,partitions,vbr"},
                   true, File("r-all.html")});

  for (const auto& c : cases) {
    std::vector<std::string> args = {"--simulate", dir_.Path(), "--trace-commands"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunCliStrings(args);
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    int toSleeping = 0;
    for (const auto& l : TraceLines(r.err)) {
      if (l.value("drive", "") != "0D") continue;
      ++toSleeping;
      EXPECT_EQ(l.value("transport", ""), "ata-pass-through-16") << what << l.dump();
      EXPECT_EQ(l.value("command", ""), "0xE5") << what << l.dump();
      EXPECT_EQ(l.value("direction", ""), "none") << what << l.dump();
    }
    if (c.args[0] != "system") {
      EXPECT_GE(toSleeping, 1) << what << "the power mode is asked";
    }
    const std::string shown = r.out + WithoutTrace(r.err) + (c.reportFile.empty() ? "" : FileText(c.reportFile));
    EXPECT_EQ(shown.find("Yes / Disabled"), std::string::npos) << what << shown.substr(0, 2000);
    EXPECT_EQ(shown.find("Health Status:  <b></b>"), std::string::npos) << what;
    if (c.saysNotRead) {
      EXPECT_TRUE(SaysAsleep(shown)) << what << shown.substr(0, 3000);
    }
  }
}

TEST_F(StandbyRule, WakeIsTheUsersConsentForTheDriveItNames) {
  const auto r = RunCliStrings({"--simulate", dir_.Path(), "--trace-commands", "--wake", "smart", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  bool readData = false;
  for (const auto& l : TraceLines(r.err))
    readData |= l.value("drive", "") == "0D" && l.value("command", "") == "0xB0" && l.value("features", "") == "0xD0";
  EXPECT_TRUE(readData) << "S.M.A.R.T. READ DATA with --wake";
  EXPECT_FALSE(SaysAsleep(r.out)) << r.out;
  EXPECT_NE(r.out.find("Health:"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace df::test
