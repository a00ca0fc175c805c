// `diskfacts-cli watch` on the simulated demo drives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/Commands.h"

namespace df::cli {
namespace fs = std::filesystem;

namespace {

// Puts the program name in front so the vector matches an argv whose first entry is the program,
// as RunCli expects. The char pointers point into args, which outlives the call. Both streams come
// back as strings and the exit code is returned.
int RunArgs(std::vector<std::string> args, std::string* out, std::string* err) {
  args.insert(args.begin(), "diskfacts-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream o, e;
  const int rc = RunCli(static_cast<int>(argv.size()), argv.data(), o, e);
  *out = o.str();
  *err = e.str();
  return rc;
}

// Binary mode keeps the history file's CRLF line endings exactly as written, which the regex
// checks below depend on.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(WatchCli, ThreeTicksWithHistoryAndPrometheusFile) {
  // The folder is named after the process id so that concurrent test processes do not share it.
  // Removing it first clears anything left by an earlier run that stopped before its own cleanup.
  const fs::path dir = fs::temp_directory_path() / ("df-watch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string out, err;
  const int rc = RunArgs({"--simulate", DISKFACTS_DEMO_DRIVES, "watch", "--count", "3", "--interval", "1", "--history",
                      (dir / "h.txt").string(), "--prometheus", (dir / "d.prom").string()},
                     &out, &err);
  ASSERT_EQ(rc, 0) << err;
  // The count is exact: ticks 1 to 3 must appear and tick 4 must not.
  for (int n = 1; n <= 3; ++n) EXPECT_NE(out.find("tick " + std::to_string(n) + " at "), std::string::npos) << out;
  EXPECT_EQ(out.find("tick 4"), std::string::npos);
  EXPECT_NE(out.find(" 0D "), std::string::npos);
  EXPECT_NE(out.find("temperature"), std::string::npos);
  const std::string h = ReadAll(dir / "h.txt");
  // An rfind that starts at position 0 can only match at the start, so this is a prefix check on
  // the history header.
  ASSERT_EQ(h.rfind("Orlo DiskFacts S.M.A.R.T.\r\n\r\n\r\nTime\t", 0), 0u) << h;
  // Header plus three data lines.
  const std::regex data("\r\n\\d\\d:\\d\\d:\\d\\d(\t\t\\d+\t\\d+)+(?=\r\n)");
  // A data line is a HH:MM:SS time followed by one or more groups of two tabs and two
  // tab-separated numbers. The lookahead requires the trailing CRLF without consuming it, so the
  // next line's leading CRLF is still there to match.
  EXPECT_EQ(std::distance(std::sregex_iterator(h.begin(), h.end(), data), std::sregex_iterator()), 3) << h;
  const std::string prom = ReadAll(dir / "d.prom");
  EXPECT_NE(prom.find("diskfacts_drive_info{device=\"hdd-failing\",serial=\"JP2940HZ3SIM02\""), std::string::npos) << prom;
  fs::remove_all(dir);
}

// A limit of 0 puts every reported temperature above it.
TEST(WatchCli, AlertsGoToTheErrorStreamOncePerEpisode) {
  std::string out, err;
  ASSERT_EQ(RunArgs({"--simulate", DISKFACTS_DEMO_DRIVES, "watch", "--count", "3", "--interval", "60",
                 "--alert-temperature", "0"},
                &out, &err),
            0)
      << err;
  // Every drive with a temperature alerts in the first tick only:
  const std::regex alert("ALERT: Temperature of Drive .* is \\d+ \xC2\xB0" "C! \\(limit 0 \xC2\xB0" "C\\)");
  const auto alerts = std::distance(std::sregex_iterator(err.begin(), err.end(), alert), std::sregex_iterator());
  EXPECT_GE(alerts, 1);
  // as many alerts as drives of the first tick that showed a temperature.
  const std::string firstTick = out.substr(0, out.find("tick 2"));
  const std::regex hot("temperature \\d+ ");
  EXPECT_EQ(alerts, std::distance(std::sregex_iterator(firstTick.begin(), firstTick.end(), hot), std::sregex_iterator()))
      << out << err;
}

TEST(WatchCli, BadArgumentsAreRefused) {
  std::string out, err;
  // Refused argument values give exit code 2. An unwritable history path gives 1 and a message on
  // the error stream.
  EXPECT_EQ(RunArgs({"--simulate", DISKFACTS_DEMO_DRIVES, "watch", "--interval", "0"}, &out, &err), 2);
  EXPECT_EQ(RunArgs({"--simulate", DISKFACTS_DEMO_DRIVES, "watch", "--count", "-1"}, &out, &err), 2);
  EXPECT_EQ(RunArgs({"--simulate", DISKFACTS_DEMO_DRIVES, "watch", "--count", "1", "--history", "/nonexistent-dir/h.txt"},
                &out, &err),
            1);
  EXPECT_NE(err.find("cannot be written"), std::string::npos) << err;
}

}  // namespace df::cli
