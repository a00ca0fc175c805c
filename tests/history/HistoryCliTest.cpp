// `watch` writing the history database and `history` reading it, on the simulated demo drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "CliRunner.h"
#include "HistoryTestUtil.h"
#include "monitoring/HistoryModel.h"

namespace df::history {
namespace {

namespace fs = std::filesystem;
using df::test::RunCliArgs;

::testing::Environment* const kSettings =
    ::testing::AddGlobalTestEnvironment(new df::test::TempSettingsFile("history-cli.conf"));

// Counts newline characters only, so a CSV output with a header and N rows ending in newlines
// gives N + 1, and a last line without a newline is not counted.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Each test gets its own temporary folder, so every test starts from a history database that does
// not exist yet.
class HistoryCli : public ::testing::Test {
 protected:
  // `dir_` is built before SetUp runs, so the database path can be taken from it here.
  void SetUp() override { db_ = dir_.File("h.sqlite"); }
  // Three ticks ten minutes apart over the demo drives.
  void Watch(const std::string& drives = DISKFACTS_DEMO_DRIVES) {
    // Three ticks give exactly three readings per awake drive, which the later counts of 3 points
    // and 4 CSV lines depend on. The ASSERT inside this void helper leaves only Watch on failure,
    // not the calling test.
    const auto r = RunCliArgs({"--simulate", drives.c_str(), "--history-db", db_.c_str(), "watch", "--count", "3",
                               "--interval", "600"});
    ASSERT_EQ(r.rc, 0) << r.err;
  }
  df::test::CliResult History(std::vector<const char*> args) {
    // The global options must come before the `history` word. `db_.c_str()` stays valid because
    // `db_` lives in the fixture for the whole call.
    args.insert(args.begin(), {"--simulate", DISKFACTS_DEMO_DRIVES, "--history-db", db_.c_str(), "history"});
    return RunCliArgs(args);
  }
  test::TempFolder dir_;
  std::string db_;
};

TEST_F(HistoryCli, WatchStoresEveryDriveAndHistoryShowsItAsTextCsvAndJson) {
  Watch();
  const auto drives = History({"--drives", "--csv"});
  ASSERT_EQ(drives.rc, 0) << drives.err;
  // Every demo drive with S.M.A.R.T. and an identity: 8 folders, all of them awake.
  EXPECT_EQ(Lines(drives.out), 1 + 8) << drives.out;
  EXPECT_NE(drives.out.find("WDC WD10EZEX-08WN4A0,WD-WCC6Y0SIM001,50014EE2B5A1C3D7"), std::string::npos) << drives.out;
  EXPECT_NE(drives.out.find(",NVMe,"), std::string::npos);

  const auto text = History({"1D"});
  ASSERT_EQ(text.rc, 0) << text.err;
  EXPECT_NE(text.out.find("WDC WD10EZEX-08WN4A0, serial WD-WCC6Y0SIM001"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("3 readings"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Attributes stored (--attribute N): 1 "), std::string::npos) << text.out;

  const auto csv = History({"1D", "--csv"});
  ASSERT_EQ(csv.rc, 0) << csv.err;
  // One header line plus one row for each of the three readings.
  EXPECT_EQ(Lines(csv.out), 4) << csv.out;
  EXPECT_EQ(csv.out.rfind("time_utc,resolution,readings,verdict_worst,verdict,", 0), 0u) << csv.out;
  // The first row after the header is a single raw reading, not a merged bucket: resolution
  // `reading` and a count of 1.
  EXPECT_TRUE(std::regex_search(csv.out, std::regex("\n\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ,reading,1,Good,Good,")))
      << csv.out;

  // Finding the drive by serial instead of by its name gives the same drive, with one point for
  // each tick.
  const auto attr = History({"--serial", "WD-WCC6Y0SIM001", "--attribute", "194", "--json"});
  ASSERT_EQ(attr.rc, 0) << attr.err;
  const auto j = nlohmann::json::parse(attr.out);
  EXPECT_EQ(j["drive"]["serial"], "WD-WCC6Y0SIM001");
  ASSERT_EQ(j["points"].size(), 3u);
  EXPECT_TRUE(j["points"][0]["raw"].is_number());
  EXPECT_EQ(j["series"]["attribute"], 194);

  // An NVMe drive (read at least when watch starts): the health-log fields, and the wear figure of the
  // trend.
  const auto nvme = History({"6D", "--attribute", "1005", "--json"});
  ASSERT_EQ(nvme.rc, 0) << nvme.err;
  const auto n = nlohmann::json::parse(nvme.out);
  EXPECT_EQ(n["drive"]["kind"], "NVMe");
  ASSERT_GE(n["points"].size(), 1u);
  EXPECT_TRUE(n["points"][0]["raw"].is_number());
  // For this NVMe field only the raw number is stored, so `value` is null.
  EXPECT_TRUE(n["points"][0]["value"].is_null());
  ASSERT_TRUE(n.contains("wear"));
  // Three ticks ten minutes apart are far short of 14 days, so the wear figure has no date yet.
  EXPECT_NE(n["wear"]["estimate"].get<std::string>().find("needs at least 14 days"), std::string::npos);
}

TEST_F(HistoryCli, SinceAndUntilChooseTheRows) {
  Watch();
  const auto all = History({"0D", "--csv", "--attribute", "temperature"});
  ASSERT_EQ(all.rc, 0) << all.err;
  ASSERT_EQ(Lines(all.out), 4);
  // The second reading's time, in UTC, as --since and --until.
  const std::string second = all.out.substr(all.out.find('\n', all.out.find('\n') + 1) + 1, 20);
  const auto from = History({"0D", "--csv", "--attribute", "temperature", "--since", second.c_str()});
  // Both bounds include the given time. Since the second reading keeps the second and third rows,
  // until the second reading keeps the first and second, so each output is the header plus 2 rows.
  EXPECT_EQ(Lines(from.out), 3) << from.out << from.err;
  const auto to = History({"0D", "--csv", "--attribute", "temperature", "--until", second.c_str()});
  EXPECT_EQ(Lines(to.out), 3) << to.out << to.err;
  // The span lies before every stored reading. That still exits with 0, and the output explains
  // that there are no readings.
  const auto none = History({"0D", "--since", "2000-01-01", "--until", "2000-01-02"});
  EXPECT_EQ(none.rc, 0);
  EXPECT_NE(none.out.find("No readings between"), std::string::npos) << none.out;
}

TEST_F(HistoryCli, ASleepingDriveWritesNothing) {
  // Two drives; the first is found in standby at every tick.
  const fs::path drives = dir_.Path() / "drives";
  fs::create_directories(drives);
  fs::copy(fs::path(DISKFACTS_DEMO_DRIVES) / "hdd-sata", drives / "a", fs::copy_options::recursive);
  fs::copy(fs::path(DISKFACTS_DEMO_DRIVES) / "hdd-seagate", drives / "b", fs::copy_options::recursive);
  {
    std::ifstream in(drives / "a" / "drive.json");
    auto j = nlohmann::json::parse(in);
    j["power_mode"] = "standby";
    // The drive's file is rewritten before Watch runs, so the drive is in standby at every tick.
    std::ofstream(drives / "a" / "drive.json") << j.dump(2);
  }
  Watch(drives.string());
  // This run has no `--simulate`. It reads the database file only, and expects the header plus the
  // one awake drive.
  const auto r = RunCliArgs({"--history-db", db_.c_str(), "history", "--drives", "--csv"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Lines(r.out), 2) << r.out;
  EXPECT_EQ(r.out.find("WD-WCC6Y0SIM001"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ZFL0SIM3"), std::string::npos) << r.out;
}

TEST_F(HistoryCli, MistakesGetAClearMessage) {
  struct Case {
    bool json;
    std::vector<const char*> args;
    int rc;
    const char* says;
  };
  // These cases run before any Watch, so the database is still empty. A missing history exits with
  // 1, and each misuse of the options exits with 2. `2025-02-30` is written in the right shape but
  // names no real day, and it gets the same message as `yesterday`.
  const Case cases[] = {
      {false, {"0D"}, 1, "no history has been stored in"},
      {false, {"0D", "--since", "yesterday"}, 2, "a date is YYYY-MM-DD"},
      {false, {"0D", "--since", "2025-02-30"}, 2, "a date is YYYY-MM-DD"},
      {false, {"0D", "--attribute", "speed"}, 2, "--attribute takes"},
      {true, {"0D", "--csv"}, 2, "exclude each other"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = {"--simulate", DISKFACTS_DEMO_DRIVES, "--history-db", db_.c_str()};
    // `--json` is a global option, so it goes before `history`, where it clashes with the `--csv`
    // given after it.
    if (c.json) args.push_back("--json");
    args.push_back("history");
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunCliArgs(args);
    EXPECT_EQ(r.rc, c.rc) << c.says << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Once data exist, lookups that match nothing exit with 1 rather than 2.
  Watch();
  const auto unknown = History({"0D", "--attribute", "250"});
  EXPECT_EQ(unknown.rc, 1);
  EXPECT_NE(unknown.err.find("attribute 250 is not in the history"), std::string::npos) << unknown.err;
  const auto serial = History({"--serial", "NOPE"});
  EXPECT_EQ(serial.rc, 1);
  EXPECT_NE(serial.err.find("no drive with serial NOPE"), std::string::npos) << serial.err;
  // Simulated drives are never looked up in (or written to) the user's own history.
  const auto none = RunCliArgs({"--simulate", DISKFACTS_DEMO_DRIVES, "history", "0D"});
  EXPECT_EQ(none.rc, 1);
  EXPECT_NE(none.err.find("--history-db"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace df::history
