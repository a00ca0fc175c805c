/*
 * Runs the CLI "system" command with captured streams and compares its plain and JSON output with
 * clsOperatingSystem::ForThisMachine. The expected values come from the same machine at run time,
 * so the tests hold on any host.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Commands.h"
#include "system/clsOperatingSystem.h"

namespace df {
namespace {

int RunCliCapture(std::vector<const char*> args, std::string& out) {
  // RunCli expects argv[0] to be the program name, so one is put in front. Anything written to
  // stderr is dropped.
  args.insert(args.begin(), "diskfacts-cli");
  std::ostringstream o, e;
  const int rc = cli::RunCli(static_cast<int>(args.size()), args.data(), o, e);
  out = o.str();
  return rc;
}

TEST(SystemCommand, PrintsTheFiveMembersOfThisMachine) {
  const auto os = clsOperatingSystem::ForThisMachine();
  std::string out;
  ASSERT_EQ(RunCliCapture({"system"}, out), 0);
  // Plain output is one "Name: value" line per member in this fixed order, with TRIM printed as a
  // number.
  const std::string expected = "FullName: " + os.FullName(1) + "\nArchitecture: " + os.Architecture() +
                               "\nIsVirtual: " + os.IsVirtual() + "\nWMICPUName: " + os.WMICPUName() +
                               "\nTRIM_OSSupport: " + std::to_string(os.TRIM_OSSupport()) + "\n";
  EXPECT_EQ(out, expected);
}

TEST(SystemCommand, Json) {
  const auto os = clsOperatingSystem::ForThisMachine();
  std::string out;
  ASSERT_EQ(RunCliCapture({"--json", "system"}, out), 0);
  const auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j.at("FullName"), os.FullName(1));
  EXPECT_EQ(j.at("Architecture"), os.Architecture());
  EXPECT_EQ(j.at("IsVirtual"), os.IsVirtual());
  EXPECT_EQ(j.at("WMICPUName"), os.WMICPUName());
  // In JSON, TRIM_OSSupport is compared as a number, not as text.
  EXPECT_EQ(j.at("TRIM_OSSupport"), os.TRIM_OSSupport());
}

}  // namespace
}  // namespace df
