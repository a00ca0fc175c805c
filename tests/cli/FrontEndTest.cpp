// The command-line front end against simulated drives: usage errors, --all, one drive per named
// command, the command trace, settings set, and what `control` says and sends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/Commands.h"
#include "smart/SimFixtureUtil.h"

namespace df::cli {
namespace {

namespace fs = std::filesystem;

// Exit code plus everything RunCli wrote to standard output and to standard error, kept apart so
// tests can check each stream separately.
struct Result {
  int rc;
  std::string out, err;
};

// Runs the front end in this process on string streams, with the program name put in front so
// `args` holds only what follows it. The `const char*` pointers stay valid because `args` is not
// changed once `argv` is built.
Result Cli(std::vector<std::string> args) {
  args.insert(args.begin(), "diskfacts-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int rc = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
  return {rc, out.str(), err.str()};
}

// The trace lines of an error stream, parsed.
std::vector<nlohmann::json> TraceLines(const std::string& err) {
  // Only lines starting with '{' count as trace records, so plain messages on the same stream are
  // skipped. A '{' line that is not JSON makes `parse` throw, which fails the calling test.
  std::vector<nlohmann::json> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '{') lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per-process folder, removed first so that leftovers from an earlier run under the same pid
    // cannot leak into this one.
    dir_ = fs::path(::testing::TempDir()) / ("diskfacts-frontend-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The settings file sits inside the fresh folder and is handed over through
    // DISKFACTS_SETTINGS_FILE, so every test starts with no stored settings.
    settingsFile_ = (dir_ / "settings.conf").string();
    ::setenv("DISKFACTS_SETTINGS_FILE", settingsFile_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A folder with one simulated drive of this description (and capability bytes changed).
  std::string Drive(test::DriveDesc desc, std::vector<std::pair<int, std::uint8_t>> pageBytes = {}) {
    // `pageBytes` holds (offset, value) pairs written into the S.M.A.R.T. page after the fixture
    // is built, so a test can change single capability bytes of an otherwise healthy drive.
    auto fx = test::MakeFixture(desc);
    for (auto [at, v] : pageBytes) fx.smartData[static_cast<std::size_t>(at)] = v;
    if (!pageBytes.empty()) {  // keep the page checksum right
      std::uint8_t sum = 0;
      // Byte 511 makes all 512 bytes sum to zero modulo 256. For example, if bytes 0..510 sum to
      // 0x30, byte 511 becomes 0xD0 and 0x30 + 0xD0 = 0x100, which wraps to 0. A sum of 0 gives
      // 0x100, which the cast turns into 0.
      for (int i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + fx.smartData[static_cast<std::size_t>(i)]);
      fx.smartData[511] = static_cast<std::uint8_t>(0x100 - sum);
    }
    // `count_` gives each call its own folder (drives0, drives1, ...), so a second drive in one
    // test does not overwrite the first. Its only drive is the one the tests address as 0D.
    const fs::path d = dir_ / ("drives" + std::to_string(count_++));
    test::WriteFixtureFolder(fx, d / "disk0");
    return d.string();
  }

  // Folder of demo drives whose path comes from the DISKFACTS_DEMO_DRIVES macro.
  static std::string Demo() { return DISKFACTS_DEMO_DRIVES; }

  fs::path dir_;
  std::string settingsFile_;
  int count_ = 0;
};

TEST_F(FrontEnd, UsageErrorsAreNamedAndNothingIsIgnored) {
  // `says` is a piece of text that the error message must contain, usually the offending word or
  // option.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"bogus"}, "unknown command 'bogus'"},
      {{"--json", "frobnicate", "0D"}, "unknown command 'frobnicate'"},
      {{"--simulate", "", "list"}, "--simulate"},
      {{"--simulate", Demo(), "info", "0D", "extra"}, "extra"},
      {{"--simulate", Demo(), "info", ""}, "empty drive key"},
      {{"--simulate", Demo(), "props", "", "--json"}, "empty drive key"},
      {{"--simulate", Demo(), "control", "0D", "selftest-status", "now"}, "no argument"},
      {{"--simulate", Demo(), "props", "0D", "--all"}, "--all"},
  };
  for (const auto& c : cases) {
    const auto r = Cli(c.args);
    // A failure must end with a nonzero code and print nothing to standard output.
    EXPECT_NE(r.rc, 0) << c.args[0];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The first newline must be the last character, so the error is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST_F(FrontEnd, VersionIsPrinted) {
  const auto r = Cli({"--version"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find(DISKFACTS_VERSION), std::string::npos) << r.out;
}

TEST_F(FrontEnd, JsonWithDebugLogStaysOneJsonDocument) {
  // With `--json`, the debug log must go to standard error, because standard output has to parse
  // as a single JSON document.
  const auto r = Cli({"--simulate", Demo(), "--json", "--debug-log", "list"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out.substr(0, 200);
  EXPECT_NE(r.err.find("--- debug log ---"), std::string::npos);
}

TEST_F(FrontEnd, AllGivesEveryDriveInOneRun) {
  const auto list = Cli({"--simulate", Demo(), "--json", "list"});
  ASSERT_EQ(list.rc, 0) << list.err;
  std::set<std::string> keys;
  for (const auto& d : nlohmann::json::parse(list.out)) keys.insert(d.at("key").get<std::string>());
  // At least two drives, so that `--all` is shown to cover more than one.
  ASSERT_GE(keys.size(), 2u);
  for (const std::string cmd : {"info", "props", "smart"}) {
    // Each command with `--all` must return an array whose set of drive keys equals what `list`
    // reported, with none missing and none extra.
    const auto r = Cli({"--simulate", Demo(), "--json", cmd, "--all"});
    ASSERT_EQ(r.rc, 0) << cmd << ": " << r.err;
    const auto arr = nlohmann::json::parse(r.out);
    ASSERT_TRUE(arr.is_array()) << cmd;
    std::set<std::string> got;
    for (const auto& d : arr) got.insert(d.at("key").get<std::string>());
    EXPECT_EQ(got, keys) << cmd;
  }
  const auto text = Cli({"--simulate", Demo(), "info", "--all"});
  ASSERT_EQ(text.rc, 0);
  // In text form, each drive gets its own header starting "== <key> ".
  for (const auto& k : keys) EXPECT_NE(text.out.find("== " + k + " "), std::string::npos) << k;
}

TEST_F(FrontEnd, ANamedDriveIsTheOnlyOneSentCommands) {
  const auto r = Cli({"--simulate", Demo(), "--trace-commands", "--json", "props", "1D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto lines = TraceLines(r.err);
  // Without this check, a run that sent nothing would pass the loop below vacuously.
  ASSERT_FALSE(lines.empty()) << "the acquisition of 1D sends commands";
  for (const auto& l : lines) EXPECT_EQ(l.at("drive"), "1D") << l.dump();
  // Ties key 1D to drive number 1 in the props output.
  EXPECT_EQ(nlohmann::json::parse(r.out).at("Drive_Number"), 1);
}

TEST_F(FrontEnd, TraceLinesDescribeEachCommand) {
  const auto r = Cli({"--simulate", Demo(), "--trace-commands", "info", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto lines = TraceLines(r.err);
  ASSERT_FALSE(lines.empty());
  bool identify = false;
  for (const auto& l : lines) {
    for (const char* k : {"drive", "device", "transport", "command", "result"}) EXPECT_TRUE(l.contains(k)) << l.dump();
    // `rfind(prefix, 0) == 0` is a prefix test, so the device must be a path under /dev/.
    EXPECT_EQ(l.at("device").get<std::string>().rfind("/dev/", 0), 0u) << l.dump();
    if (l.at("transport").get<std::string>().rfind("ata-", 0) == 0) {
      for (const char* k : {"features", "count", "lba_low", "lba_mid", "lba_high", "direction", "length"})
        EXPECT_TRUE(l.contains(k)) << l.dump();
      // At least one 0xEC command must read exactly 512 bytes in.
      if (l.at("command") == "0xEC") identify = identify || (l.at("direction") == "in" && l.at("length") == 512);
    }
  }
  EXPECT_TRUE(identify) << "IDENTIFY DEVICE with 512 bytes in";
}

TEST_F(FrontEnd, InfoShowsTheMountPointsRow) {
  const auto r = Cli({"--simulate", Demo(), "info", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Mount Points: "), std::string::npos) << r.out;
}

TEST_F(FrontEnd, SettingsSetChecksTheKey) {
  struct Case {
    std::vector<std::string> kv;
    int rc;
    std::string stored;  // empty: refused
  } cases[] = {
      {{"HS", "on"}, 0, "1"},        {{"HS", "false"}, 0, "0"},      {{"HS", "maybe"}, 2, ""},
      {{"AUI", "4"}, 0, "4"},        {{"AUI", "5"}, 2, ""},          {{"AUI", "2.5"}, 2, ""},
      {{"Fontbold", "1"}, 0, "True"}, {{"Fontsize", "10.5"}, 0, "10.5"}, {{"Fontsize", "0"}, 2, ""},
      {{"WndW", "12000"}, 0, "12000"}, {{"WndW", "1e300"}, 2, ""},   {{"Fontname", ""}, 2, ""},
      {{"NoSuchKey", "1"}, 2, ""},
  };
  for (const auto& c : cases) {
    const auto r = Cli({"settings", "set", c.kv[0], c.kv[1]});
    EXPECT_EQ(r.rc, c.rc) << c.kv[0] << "=" << c.kv[1] << ": " << r.err;
    if (c.rc == 0) {
      const auto all = Cli({"--json", "settings"});
      EXPECT_EQ(nlohmann::json::parse(all.out).at(c.kv[0]), c.stored) << c.kv[0];
    } else {
      // A refusal must name the key it refused.
      EXPECT_NE(r.err.find(c.kv[0].empty() ? "" : c.kv[0]), std::string::npos) << r.err;
    }
  }
}

TEST_F(FrontEnd, LevelsOutsideWhatIsSentAreRefusedWithTheRange) {
  const std::string d = Drive(test::HealthyDisk());
  struct Case {
    std::string action, level, range;
  } cases[] = {{"apm", "255", "1..254"}, {"apm", "0x100", "1..254"}, {"aam", "127", "128..254"}, {"aam", "255", "128..254"}};
  for (const auto& c : cases) {
    const auto r = Cli({"--simulate", d, "--trace-commands", "control", "0D", c.action, c.level});
    EXPECT_EQ(r.rc, 2) << c.action << " " << c.level;
    EXPECT_NE(r.err.find(c.range), std::string::npos) << r.err;
    // No trace line at all, so the level is rejected before any command, even a read, goes to the
    // drive.
    EXPECT_TRUE(TraceLines(r.err).empty()) << "nothing is sent";
  }
}

bool SentSetFeatures(const std::string& err) {
  for (const auto& l : TraceLines(err))
    if (l.value("command", "") == "0xEF") return true;
  return false;
}

TEST_F(FrontEnd, UnsupportedCommandsAreRefusedBeforeAnythingIsSent) {
  auto noApm = test::HealthyDisk();
  noApm.apm = false;
  noApm.aam = false;
  const std::string plain = Drive(noApm);
  for (const std::string action : {"apm", "aam"}) {
    const auto r = Cli({"--simulate", plain, "--trace-commands", "control", "0D", action, "off"});
    // Code 1 marks a feature the drive lacks, unlike code 2 for levels out of range above.
    EXPECT_EQ(r.rc, 1) << action;
    EXPECT_NE(r.err.find("does not support"), std::string::npos) << r.err;
    EXPECT_FALSE(SentSetFeatures(r.err)) << action;
  }
  // No extended self-test time: the extended self-test is not offered.
  const std::string shortOnly = Drive(test::HealthyDisk(), {{373, 0}});
  auto r = Cli({"--simulate", shortOnly, "--trace-commands", "control", "0D", "selftest", "extended"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("no extended self-test"), std::string::npos) << r.err;
  // Other commands may still be traced; only an execute off-line with features 0xD4 must be
  // absent.
  for (const auto& l : TraceLines(r.err)) EXPECT_NE(l.value("features", ""), "0xD4") << "EXECUTE OFF-LINE sent";
  // No self-tests at all.
  const std::string none = Drive(test::HealthyDisk(), {{367, 0x01}});
  r = Cli({"--simulate", none, "control", "0D", "selftest", "short"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("no self-tests"), std::string::npos) << r.err;
  // S.M.A.R.T. off: switches other than S.M.A.R.T. itself are refused with the way out.
  auto off = test::HealthyDisk();
  off.smartEnabled = false;
  const std::string disabled = Drive(off);
  r = Cli({"--simulate", disabled, "control", "0D", "offline", "on"});
  EXPECT_EQ(r.rc, 1);
  // The refusal names "smart on", the command that turns S.M.A.R.T. back on.
  EXPECT_NE(r.err.find("smart on"), std::string::npos) << r.err;
}

TEST_F(FrontEnd, ExtendedSelfTestTimeBeyondOneByteIsTheWord) {
  // Byte 373 FFh: the time is the word at 375..376 (284 = 0x011C).
  const std::string d = Drive(test::HealthyDisk(), {{373, 0xFF}, {375, 0x1C}, {376, 0x01}});
  const auto r = Cli({"--simulate", d, "control", "0D", "selftest", "extended"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Extended Self-Test Duration: 284 minutes"), std::string::npos) << r.out;
  const auto info = Cli({"--simulate", d, "smart", "0D"});
  // The same word value also appears in the smart view's capability row.
  EXPECT_NE(info.out.find("Yes (completion time: 284 minutes)"), std::string::npos);
}

TEST_F(FrontEnd, SwitchesShowTheStateReadBack) {
  const std::string d = Drive(test::HealthyDisk());
  auto r = Cli({"--simulate", d, "control", "0D", "smart", "off"});
  EXPECT_EQ(r.rc, 0) << r.err;
  // Each switch reports the state read back from the drive, not just what was requested.
  EXPECT_NE(r.out.find("S.M.A.R.T. is now off (read back from the drive)"), std::string::npos) << r.out;
  r = Cli({"--simulate", d, "control", "0D", "offline", "off"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Automatic off-line data collection is now off (read back from the drive)"), std::string::npos)
      << r.out;
  r = Cli({"--simulate", d, "control", "0D", "offline", "on"});
  EXPECT_NE(r.out.find("Automatic off-line data collection is now on"), std::string::npos) << r.out;
  r = Cli({"--simulate", d, "control", "0D", "autosave", "on"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Attribute autosave"), std::string::npos) << r.out;
  // 0x90 is 144, which lies inside the AAM range 128..254 checked above.
  r = Cli({"--simulate", d, "control", "0D", "aam", "0x90"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("AAM: enabled at level 0x90"), std::string::npos) << r.out;
}

TEST_F(FrontEnd, WaitFollowsTheSelfTestToItsEnd) {
  const std::string d = Drive(test::HealthyDisk());  // short self-test: 2 minutes
  const auto r = Cli({"--simulate", d, "control", "0D", "selftest", "short", "--wait"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Self-test routine in progress"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Status: 100%, Completed without error"), std::string::npos) << r.out;
  // The in-progress line must come before the completion line in the output.
  EXPECT_LT(r.out.find("in progress"), r.out.find("Completed without error"));
}

}  // namespace
}  // namespace df::cli
