// The demo NVMe drives through the command-line front end: every command shows complete output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Commands.h"

namespace df::cli {
namespace {

namespace fs = std::filesystem;

// Each process gets its own settings file through DISKFACTS_SETTINGS_FILE, with setenv allowed to
// overwrite. TearDown removes the file, so runs do not share stored settings.
class NvmeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = fs::path(::testing::TempDir()) / ("diskfacts-nvme-cli-" + std::to_string(::getpid()) + ".conf");
    ::setenv("DISKFACTS_SETTINGS_FILE", settings_.c_str(), 1);
  }
  void TearDown() override { fs::remove(settings_); }

  struct Result {
    int rc;
    std::string out, err;
  };
  // One demo drive folder on its own: its key is 0D.
  Result Run(const std::string& drive, std::vector<std::string> args) {
    // The pointers in argv point into all, which lives until RunCli returns.
    std::vector<std::string> all = {"diskfacts-cli", "--simulate", std::string(DISKFACTS_DEMO_DRIVES) + "/" + drive};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : all) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int rc = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {rc, out.str(), err.str()};
  }
  // Substring search, so the expected lines may sit anywhere in the output.
  static bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
  fs::path settings_;
};

constexpr const char* kGood = "ssd-wd-black-nvme";
constexpr const char* kWorn = "ssd-worn-nvme";

TEST_F(NvmeCli, InfoShowsIdentityAndHealth) {
  // Uses the worn drive so that the health line shows the dangerous verdict next to the identity
  // fields.
  const auto r = Run(kWorn, {"info", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  for (const char* line : {"Product ID: Samsung SSD 970 EVO Plus 500GB", "Serial: S4EVNX0N512345A",
                           "Firmware: 2B2QEXM7", "BUS Type: NVMe", "NVMe Version: 1.3", "IEEE OUI: 00-25-38",
                           "Controller ID: 4", "Size: 500.1 GB", "Temperature: 56 °C", "Power On Time: 1303 days",
                           "Health Status: Life: 3 % (DANGEROUS!)", "Percentage Used: 97 %",
                           "Features: Volatile Write Cache, Format NVM, Self-test"})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
  // An ATA-only field must not leak into the output of an NVMe drive.
  EXPECT_FALSE(Has(r.out, "ATA Standard"));
}

TEST_F(NvmeCli, SmartShowsTheHealthTable) {
  const auto good = Run(kGood, {"smart", "0D"});
  ASSERT_EQ(good.rc, 0) << good.err;
  EXPECT_TRUE(Has(good.out, "Life: 98 % (Good)")) << good.out;
  EXPECT_TRUE(Has(good.out, "Data Units Written")) << good.out;
  // The size and the raw unit count must both appear on the Data Units Written row.
  EXPECT_TRUE(Has(good.out, "11.2 TB (21,936,224 units)")) << good.out;
  const auto worn = Run(kWorn, {"smart", "0D"});
  EXPECT_TRUE(Has(worn.out, "Life: 3 % (DANGEROUS!)"));
  // The two markers differ in strength. Available Spare gets the double mark, which the JSON below
  // confirms as DANGEROUS! with raw value 8, while the media error row gets a single mark.
  EXPECT_TRUE(Has(worn.out, "!!  Available Spare")) << worn.out;
  EXPECT_TRUE(Has(worn.out, "!   Media and Data Integrity Errors")) << worn.out;

  const auto j = nlohmann::json::parse(Run(kWorn, {"--json", "smart", "0D"}).out);
  EXPECT_EQ(j["layout"], "nvme");
  EXPECT_EQ(j["nvme"]["verdict"], "DANGEROUS!");
  EXPECT_EQ(j["Healthy"], "DANGEROUS!");
  bool spare = false;
  // If several rows had this key the last one would decide. If none has it, spare stays false and
  // the check fails.
  for (const auto& row : j["nvme"]["rows"])
    if (row["key"] == "available_spare") spare = row["level"] == "DANGEROUS!" && row["raw"] == "8";
  EXPECT_TRUE(spare) << j["nvme"]["rows"].dump();
}

TEST_F(NvmeCli, PropsJsonHasTheNvmeKeys) {
  const auto r = Run(kGood, {"--json", "props", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["Drive_ProductID"], "WD_BLACK SN770 1TB");
  EXPECT_EQ(j["Drive_IsSSD"], true);
  EXPECT_EQ(j["NVMe"], true);
  EXPECT_EQ(j["NVMe_Version"], "1.4");
  EXPECT_EQ(j["NVMe_IEEE_OUI"], "00-1B-44");
  // Props in JSON form expose the NVMe fields as typed values, both numbers and booleans. Health
  // fields are nested objects whose raw value is a string.
  EXPECT_EQ(j["NVMe_Namespaces"], 1);
  EXPECT_EQ(j["NVMe_BlockSize"], 512);
  EXPECT_EQ(j["NVMe_SelfTest"], true);
  EXPECT_EQ(j["NVMe_Sanitize"], true);
  EXPECT_EQ(j["NVMe_Verdict"], "Good");
  EXPECT_EQ(j["NVMe_RemainingLife"], 98);
  EXPECT_EQ(j["NVMe_Health"]["power_on_hours"]["raw"], "2874");
  EXPECT_EQ(j["NVMe_Health"]["data_units_read"]["raw"], "18452137");
  EXPECT_EQ(j["Temperature_Only3"], 41);
}

TEST_F(NvmeCli, LogsListAndViews) {
  const auto list = Run(kWorn, {"logs", "0D"});
  ASSERT_EQ(list.rc, 0) << list.err;
  for (const char* l : {"01h   Error Information", "02h   SMART / Health Information", "06h   Device Self-test"})
    EXPECT_TRUE(Has(list.out, l)) << list.out;
  // Log numbers are given without the h suffix: "1" and "6" pick the pages listed as 01h and 06h.
  const auto errors = Run(kWorn, {"log", "0D", "1"});
  ASSERT_EQ(errors.rc, 0) << errors.err;
  EXPECT_TRUE(Has(errors.out, "Entries with an error: 3")) << errors.out;
  EXPECT_TRUE(Has(errors.out, "Unrecovered Read Error")) << errors.out;
  const auto tests = Run(kWorn, {"--json", "log", "0D", "6"});
  ASSERT_EQ(tests.rc, 0) << tests.err;
  const auto j = nlohmann::json::parse(tests.out);
  ASSERT_EQ(j["results"].size(), 3u);
  EXPECT_EQ(j["results"][0]["failing_lba"], 512119936);
  // E0 is not in the drive's NVMe log list, so the command fails with exit code 1.
  EXPECT_EQ(Run(kWorn, {"log", "0D", "E0"}).rc, 1);  // no such NVMe log
}

TEST_F(NvmeCli, ControlRunsTheSelfTestAndRefusesAtaSettings) {
  // With --wait the command stays until the test ends, so one output holds both the in-progress
  // line and the logged result.
  const auto r = Run(kGood, {"control", "0D", "selftest", "short", "--wait"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "Self-test: succeeded")) << r.out;
  EXPECT_TRUE(Has(r.out, "Short self-test in progress")) << r.out;
  EXPECT_TRUE(Has(r.out, "last: Short self-test, Completed without error (at 2874 power-on hours)")) << r.out;
  const auto status = Run(kGood, {"control", "0D", "selftest-status"});
  EXPECT_EQ(status.rc, 0);
  EXPECT_TRUE(Has(status.out, "No self-test in progress")) << status.out;
  // APM is an ATA setting. For an NVMe drive it is refused before anything is sent and exits with
  // 1.
  const auto apm = Run(kGood, {"control", "0D", "apm", "128"});
  EXPECT_EQ(apm.rc, 1);
  EXPECT_TRUE(Has(apm.err, "nothing was sent")) << apm.err;
}

TEST_F(NvmeCli, OnlyNvmeCommandsReachAnNvmeDrive) {
  // Every command the acquisition sends, traced: the four admin commands (Identify Controller and
  // Namespace, the health and the self-test log) and sector reads, nothing else.
  const auto r = Run(kGood, {"--trace-commands", "props", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::istringstream lines(r.err);
  std::string line;
  int admin = 0;
  while (std::getline(lines, line)) {
    // Trace records are JSON objects, one per line on the error stream. Any line not starting with
    // '{' is other output and is skipped.
    if (line.empty() || line[0] != '{') continue;
    const auto j = nlohmann::json::parse(line);
    EXPECT_TRUE(j["transport"] == "nvme" || j["transport"] == "read" || j["transport"] == "sectors") << line;
    // The bool from the comparison adds 0 or 1, so only nvme-transport records are counted.
    admin += j["transport"] == "nvme";
  }
  EXPECT_EQ(admin, 4) << r.err;
}

TEST_F(NvmeCli, WholeDemoFolderListsBothNvmeDrives) {
  // Pointing --simulate at the whole demo folder loads every drive in it, so both NVMe drives must
  // be listed among the others.
  std::vector<std::string> all = {"diskfacts-cli", "--simulate", DISKFACTS_DEMO_DRIVES, "list"};
  std::vector<const char*> argv;
  for (const auto& a : all) argv.push_back(a.c_str());
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
  EXPECT_TRUE(Has(out.str(), "WD_BLACK SN770 1TB")) << out.str();
  EXPECT_TRUE(Has(out.str(), "Samsung SSD 970 EVO Plus 500GB")) << out.str();
  EXPECT_TRUE(Has(out.str(), "[NVMe]")) << out.str();
}

}  // namespace
}  // namespace df::cli
