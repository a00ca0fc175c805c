/*
 * Runs the command-line front end in-process through RunCliArgs and checks its exit code, stdout
 * and stderr. The cases cover usage errors, help, text and JSON listings of the running machine,
 * the trailing debug log, and a missing simulation folder. A global test environment points the
 * whole binary at a temporary settings file.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "CliRunner.h"
#include "cli/Commands.h"

namespace df::cli {
namespace {

// gtest takes ownership of the environment; the pointer is kept only so registration happens
// during static initialisation.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::TempSettingsFile("diskfacts-cli-test.conf"));

using Run = test::CliResult;
Run Cli(std::vector<const char*> args) { return test::RunCliArgs(std::move(args)); }

TEST(Cli, BadUsageIsOneLineAndNonZero) {
  for (auto args : std::vector<std::vector<const char*>>{{}, {"nonsense"}, {"list", "--frobnicate"}}) {
    auto r = Cli(args);
    EXPECT_NE(r.rc, 0);
    EXPECT_TRUE(r.out.empty());
    ASSERT_FALSE(r.err.empty());
    // Exactly one newline, and it is the last character.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST(Cli, HelpListsTheCommands) {
  auto r = Cli({"--help"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("list"), std::string::npos);
  EXPECT_NE(r.out.find("--simulate"), std::string::npos);
}

TEST(Cli, ListsThisMachineAsTextAndJson) {
  auto text = Cli({"list"});
  ASSERT_EQ(text.rc, 0) << text.err;
  auto json = Cli({"--json", "list"});
  ASSERT_EQ(json.rc, 0) << json.err;
  auto arr = nlohmann::json::parse(json.out);
  ASSERT_TRUE(arr.is_array());
  std::size_t lines = 0;
  for (char c : text.out) lines += c == '\n';
  // Text output has one line per disk, the same count as the JSON array.
  EXPECT_EQ(lines, arr.size());
  for (const auto& d : arr) {
    // Each key is the disk number followed by "D", for example 0 gives "0D".
    EXPECT_EQ(d["key"].get<std::string>(), std::to_string(d["number"].get<int>()) + "D");
    EXPECT_NE(text.out.find(d["device"].get<std::string>()), std::string::npos);
  }
}

TEST(Cli, DebugLogIsPrintedAtTheEnd) {
  auto r = Cli({"--debug-log", "list"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("--- debug log ---"), std::string::npos);
}

TEST(Cli, MissingSimulationFolderIsAClearError) {
  auto r = Cli({"--simulate", "/nonexistent/drives", "list"});
  EXPECT_NE(r.rc, 0);
  EXPECT_NE(r.err.find("/nonexistent/drives"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace df::cli
