// `logs`, `log` and `props` on the demo drives, through the command-line front end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "cli/Commands.h"
#include "LogFixtures.h"

namespace df::cli {
namespace {

namespace fs = std::filesystem;

class LogCli : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = fs::path(::testing::TempDir()) / ("diskfacts-log-cli-" + std::to_string(::getpid()) + ".conf");
    ::setenv("DISKFACTS_SETTINGS_FILE", settings_.c_str(), 1);
  }
  void TearDown() override { fs::remove(settings_); }

  struct Result {
    int rc;
    std::string out, err;
  };
  Result Run(std::vector<std::string> args, const std::string& drives = DISKFACTS_DEMO_DRIVES) {
    std::vector<std::string> all = {"diskfacts-cli", "--simulate", drives};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : all) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int rc = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {rc, out.str(), err.str()};
  }
  fs::path settings_;
};

// Every demo drive lists its logs, and every listed log that the program decodes shows its view.
TEST_F(LogCli, EveryDemoDriveListsAndShowsItsLogs) {
  for (const char* key : {"0D", "1D", "2D", "3D", "4D", "5D"}) {
    const auto list = Run({"--json", "logs", key});
    ASSERT_EQ(list.rc, 0) << key << list.err;
    const auto j = nlohmann::json::parse(list.out);
    EXPECT_TRUE(j["directory_read"].get<bool>()) << key;
    ASSERT_FALSE(j["logs"].empty()) << key;
    for (const auto& e : j["logs"]) {
      if (!e["decoded"].get<bool>()) continue;
      const auto view = Run({"--json", "log", key, e["address_hex"].get<std::string>()});
      EXPECT_EQ(view.rc, 0) << key << " " << e["address_hex"] << view.err;
      const auto v = nlohmann::json::parse(view.out);
      EXPECT_EQ(v["name"], e["name"]);
      EXPECT_EQ(v.value("ErrorNumber", 0), 0) << key << " " << e["address_hex"];
    }
  }
}

TEST_F(LogCli, SelfTestLogAsTextAndJson) {
  const auto text = Run({"log", "0D", "6"});
  ASSERT_EQ(text.rc, 0) << text.err;
  EXPECT_NE(text.out.find("S.M.A.R.T. Self-Test log\n====="), std::string::npos);
  EXPECT_NE(text.out.find("Completed: read failure"), std::string::npos);
  EXPECT_NE(text.out.find("371920455"), std::string::npos);
  const auto json = Run({"--json", "log", "0D", "7"});
  ASSERT_EQ(json.rc, 0);
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["Version"], "Extended S.M.A.R.T. Self-Test Log Version: 1");
  EXPECT_EQ(j["Count"], "3 Self-Test(s)");
  EXPECT_TRUE(j["checksum_ok"].get<bool>());
  const auto& e = j["entries"][2];
  for (const char* k : {"TestType", "TestExecutionState", "TestProgress", "TestTimestamp", "TestCheckpoint", "TestLBA"})
    EXPECT_TRUE(e.contains(k)) << k;
}

TEST_F(LogCli, ListTextShowsAddressesAndFeatureSets) {
  const auto r = Run({"logs", "1D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("03h   Extended Comprehensive S.M.A.R.T. Error log        6  GPL      yes"), std::string::npos);
  EXPECT_NE(r.out.find("E1h   SCT Data Transfer"), std::string::npos);
}

TEST_F(LogCli, BadArgumentsAndUnreadableLogs) {
  EXPECT_EQ(Run({"log", "1D", "XYZ"}).rc, 2);
  EXPECT_EQ(Run({"log", "1D", "100"}).rc, 2);
  EXPECT_EQ(Run({"log", "1D", "6", "--page", "0"}).rc, 2);
  // A log the drive does not list: the read fails and says what was tried.
  const auto r = Run({"log", "1D", "30"});
  EXPECT_EQ(r.rc, 0);  // no view for 30h: the title only, nothing sent
  const auto bad = Run({"log", "4D", "9"});
  EXPECT_EQ(bad.rc, 1);
  EXPECT_NE(bad.out.find("Error retrieving log"), std::string::npos);
  EXPECT_NE(bad.err.find("tried: "), std::string::npos);
}

// One demo drive copied into a folder of its own (it is drive 0D there), to change its log files.
struct DriveCopy {
  fs::path root, drive;
  explicit DriveCopy(const std::string& name) {
    root = fs::path(::testing::TempDir()) / ("diskfacts-log-drive-" + std::to_string(::getpid()));
    fs::remove_all(root);
    drive = root / name;
    fs::create_directories(root);
    fs::copy(fs::path(DISKFACTS_DEMO_DRIVES) / name, drive, fs::copy_options::recursive);
  }
  ~DriveCopy() { fs::remove_all(root); }
  void Write(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(drive / file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// The command line lists the circular logs as the window does: every entry, newest first.
TEST_F(LogCli, CircularLogsNewestFirstInTextAndJson) {
  DriveCopy copy("hdd-failing");
  copy.Write("log-06.bin", test::SelfTestLog(false, 1, 24, 3));
  copy.Write("log-07.bin", test::SelfTestLog(true, 2, 21, 1));
  copy.Write("log-01.bin", test::ErrorLog(false, 1, 5, 5));
  const auto text = Run({"log", "0D", "6"}, copy.root.string());
  ASSERT_EQ(text.rc, 0) << text.err;
  EXPECT_NE(text.out.find("21 Self-Test(s)"), std::string::npos);
  const auto first = text.out.find("1024");
  ASSERT_NE(first, std::string::npos) << text.out;
  EXPECT_LT(first, text.out.find("1023"));
  EXPECT_LT(text.out.find("1005"), text.out.find("1004"));
  const auto ext = Run({"--json", "log", "0D", "7"}, copy.root.string());
  ASSERT_EQ(ext.rc, 0) << ext.err;
  const auto j = nlohmann::json::parse(ext.out);
  ASSERT_EQ(j["entries"].size(), 21u);
  EXPECT_EQ(j["entries"][0]["TestLBA"], "78187493521");
  EXPECT_EQ(j["entries"][0]["TestTimestamp"], 1021);
  const auto errors = Run({"--json", "log", "0D", "1"}, copy.root.string());
  ASSERT_EQ(errors.rc, 0) << errors.err;
  const auto e = nlohmann::json::parse(errors.out);
  ASSERT_EQ(e["entries"].size(), 5u);
  EXPECT_EQ(e["entries"][0]["ErrorTimestamp"], 1005);
}

// An empty directory that was read is not one that "could not be read"; a page that arrived but does
// not add up is a checksum error.
TEST_F(LogCli, EmptyDirectoryAndChecksumErrorSayWhatHappened) {
  DriveCopy copy("hdd-seagate");
  std::vector<std::uint8_t> dir(512, 0);
  dir[0] = 1;
  copy.Write("log-00.bin", dir);
  auto log06 = test::SelfTestLog(false, 1, 2, 0);
  log06[100] ^= 0x5A;
  copy.Write("log-06.bin", log06);
  const auto list = Run({"logs", "0D"}, copy.root.string());
  ASSERT_EQ(list.rc, 0) << list.err;
  EXPECT_EQ(list.out.find("could not be read"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("The log directory was read and lists no logs"), std::string::npos) << list.out;
  const auto json = Run({"--json", "logs", "0D"}, copy.root.string());
  EXPECT_TRUE(nlohmann::json::parse(json.out)["directory_empty"].get<bool>());
  // (The simulated drive refuses what its directory does not list: without one it lists its files.)
  fs::remove(copy.drive / "log-00.bin");
  const auto bad = Run({"log", "0D", "6"}, copy.root.string());
  EXPECT_EQ(bad.rc, 1);
  EXPECT_NE(bad.out.find("Checksum Error"), std::string::npos);
  EXPECT_NE(bad.err.find("log 06h page 1 checksum error"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find("could not be read"), std::string::npos) << bad.err;
}

TEST_F(LogCli, PropsCarryTheDirectory) {
  const auto r = Run({"--json", "props", "5D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_TRUE(j["IsGPLSupported"].get<bool>());
  EXPECT_EQ(j["LogDirectory"]["04"]["SMART_LOG_TYPE"], "GPL / S");
  EXPECT_EQ(j["LogDirectory"]["07"]["SMART_LOG_Name"], "Extended S.M.A.R.T. Self-Test log");
}

}  // namespace
}  // namespace df::cli
