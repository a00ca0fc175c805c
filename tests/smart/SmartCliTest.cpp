// The `smart` and `control` commands against a simulated drive folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "cli/Commands.h"
#include "SimFixtureUtil.h"

namespace df::cli {
namespace {

namespace fs = std::filesystem;

class SmartCli : public ::testing::Test {
 protected:
  // Each process gets its own folder under the test temp directory, cleared first so a leftover
  // run cannot change the fixture. The third slot becomes attribute 5 with a raw count of 8, which
  // the tests below expect as reallocated sectors.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("diskfacts-smart-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    auto desc = test::HealthyDisk();
    desc.attrs[2] = test::Attr(5, 100, {8}, 0x33, 100);  // reallocated sectors
    test::WriteFixtureFolder(test::MakeFixture(desc), dir_ / "disk0");
    // DISKFACTS_SETTINGS_FILE is pointed into the same folder, so the settings file goes away with
    // it on TearDown.
    settingsFile_ = (dir_ / "settings.conf").string();
    ::setenv("DISKFACTS_SETTINGS_FILE", settingsFile_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Result {
    int rc;
    std::string out, err;
  };
  // Adds a program name and --simulate with the fixture folder, then calls RunCli in-process with
  // string streams. argv points into all, which must live until RunCli returns. Exit codes seen
  // below: 0 for success, 1 for a refused or failed command or an unknown drive, 2 for a usage
  // error.
  Result Run(std::vector<std::string> args) {
    std::vector<std::string> all = {"diskfacts-cli", "--simulate", dir_.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : all) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int rc = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {rc, out.str(), err.str()};
  }

  fs::path dir_;
  std::string settingsFile_;
};

TEST_F(SmartCli, AttributePageAsText) {
  // The rows come from HealthyDisk's eight slots, with the third one replaced in SetUp.
  const auto r = Run({"smart", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("(05) Reallocated Sectors Count"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("8 sectors"), std::string::npos);
  EXPECT_NE(r.out.find("Health: 98 % (DANGEROUS!)"), std::string::npos);
  EXPECT_NE(r.out.find("Flags: L - OnLine, P - Performance, E - ErrorRate, C - EventCount, S - SelfPreserving"),
            std::string::npos);
  EXPECT_NE(r.out.find("S.M.A.R.T. Drive Status"), std::string::npos);
  EXPECT_NE(r.out.find("Short self-test"), std::string::npos);
  // The 2 minutes come from the short self-test time MakeFixture puts in byte 372.
  EXPECT_NE(r.out.find("Yes (completion time: 2 minutes)"), std::string::npos);
}

TEST_F(SmartCli, AttributesAsJson) {
  const auto r = Run({"--json", "smart", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j.at("Healthy"), "DANGEROUS!");
  ASSERT_EQ(j.at("attributes").size(), 8u);
  // Index 2 is the slot SetUp replaced. Its flags 0x33 give LCS Pre-fail, where 0x0B in
  // AttributePageTest gives LE Pre-fail.
  const auto& a = j.at("attributes")[2];
  EXPECT_EQ(a.at("SMART_AttributeID"), 5);
  EXPECT_EQ(a.at("SMART_DataRaw"), "8 sectors");
  EXPECT_EQ(a.at("SMART_Value_Warning"), 2);
  EXPECT_EQ(a.at("SMART_Type"), "LCS Pre-fail");
  EXPECT_EQ(j.at("layout"), "standard");
}

TEST_F(SmartCli, ControlCommandsReportTheirOutcome) {
  auto r = Run({"control", "0D", "selftest", "short"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Self-test: succeeded"), std::string::npos) << r.out;
  // AAM 128 shows as current level 0x80, while switching APM off still shows the 0xFE level
  // MakeFixture stored in word 91.
  r = Run({"control", "0D", "aam", "128"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("AAM: Yes (Current Level: 0x80) / Enabled"), std::string::npos) << r.out;
  r = Run({"control", "0D", "apm", "off"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("APM: Yes (Current Level: 0xFE) / Disabled"), std::string::npos) << r.out;
  r = Run({"control", "0D", "smart", "off"});
  EXPECT_NE(r.out.find("S.M.A.R.T. off: succeeded"), std::string::npos) << r.out;
  r = Run({"control", "0D", "selftest-status"});
  EXPECT_EQ(r.out, "Status: 100%, Completed without error\n");
  r = Run({"control", "0D", "apm", "255"});  // reserved level: refused with the valid range, nothing sent
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("1..254"), std::string::npos) << r.err;
}

TEST_F(SmartCli, SelfTestStatusOfAnUnreadablePageIsNotCompletedWithoutError) {
  auto desc = test::HealthyDisk();
  desc.smartEnabled = false;  // READ DATA is aborted
  fs::remove_all(dir_ / "disk0");
  test::WriteFixtureFolder(test::MakeFixture(desc), dir_ / "disk0");
  // With the page unreadable, the status must not fall back to a zero byte, which
  // SelfTestStatusLine decodes as Completed without error. The command exits 1 and says the status
  // could not be read.
  const auto r = Run({"control", "0D", "selftest-status"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "Status: could not be read\n");
}

TEST_F(SmartCli, AFailedCommandSaysWhy) {
  auto desc = test::HealthyDisk();
  desc.smartEnabled = false;  // the drive aborts S.M.A.R.T. sub-commands other than ENABLE
  fs::remove_all(dir_ / "disk0");
  test::WriteFixtureFolder(test::MakeFixture(desc), dir_ / "disk0");
  // S.M.A.R.T. is off: the switch is refused before anything is sent, saying why.
  const auto r = Run({"control", "0D", "offline", "on"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("offline on refused"), std::string::npos) << r.err;
  ASSERT_FALSE(r.err.empty());
  // rfind from position 0 can only match at the start, so this checks that the message begins with
  // the program prefix.
  EXPECT_EQ(r.err.rfind("diskfacts-cli: ", 0), 0u) << r.err;
}

TEST_F(SmartCli, ControlUsageErrors) {
  // Each case is a bad on/off value, an unknown self-test name, an out-of-range APM level, a
  // non-numeric AAM level or an unknown sub-command, and each exits 2 with a message. args[2]
  // names the case.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"control", "0D", "smart", "maybe"},
           {"control", "0D", "selftest", "long"},
           {"control", "0D", "apm", "300"},
           {"control", "0D", "aam", "x12"},
           {"control", "0D", "reboot"}}) {
    const auto r = Run(args);
    EXPECT_EQ(r.rc, 2) << args[2];
    EXPECT_FALSE(r.err.empty());
  }
  // A well-formed command for a key with no drive is not a usage error: it exits 1.
  const auto r = Run({"control", "9D", "smart", "on"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("no drive with key 9D"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace df::cli
