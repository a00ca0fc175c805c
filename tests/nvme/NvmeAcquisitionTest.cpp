// What the acquisition of an NVMe drive tells besides identity and health: the debug log of what was
// sent and decided, the self-test execution status from the controller's own self-test log, and the
// namespace count for what it is (the largest namespace ID the controller takes).
#include <gtest/gtest.h>

#include <sstream>

#include "NvmeTestUtil.h"
#include "app/InfoPage.h"
#include "cli/Commands.h"
#include "drives/DebugLog.h"

namespace df::test {
namespace {

// A self-test log: the running test (code, percent) and results, newest first (code, result).
Page SelfTestLog(std::uint8_t running, std::uint8_t percent, std::vector<std::pair<std::uint8_t, std::uint8_t>> results) {
  Page p(nvme::kSelfTestLogSize, 0);
  p[0] = running;
  p[1] = percent;
  for (std::size_t i = 0; i < nvme::kSelfTestEntries; ++i) {
    const std::size_t off = 4 + i * nvme::kSelfTestEntrySize;
    if (i < results.size()) {
      p[off] = static_cast<std::uint8_t>((results[i].first << 4) | results[i].second);
      Put(p, off + 4, 100 + i, 8);
    } else {
      p[off] = 0x0F;  // entry not used
    }
  }
  return p;
}

std::string InfoRow(clsDiskFacts& d, const std::string& caption) {
  for (const auto& r : infopage::Build(d, -1, false).rows)
    if (r.caption == caption) return r.value;
  return "(no row)";
}

TEST(NvmeAcquisition, SelfTestExecutionStatusIsTheControllersOwn) {
  CtrlDesc noSelfTest;
  noSelfTest.oacs = 0x0006;  // format and firmware, no Device Self-test
  struct Case {
    const char* what;
    sim::DriveFixture fx;
    std::string status;
  };
  auto with = [](Page log, std::vector<std::string> refuse = {}) {
    auto fx = NvmeFixture();
    if (!log.empty()) fx.nvmeLogs[0x06] = std::move(log);
    fx.nvmeRefuse = std::move(refuse);
    return fx;
  };
  std::vector<Case> cases = {
      // The last self-test failed: never "Completed without error" from an all-zero ATA page.
      {"failed last", with(SelfTestLog(0, 0, {{1, 7}, {2, 0}})),
       "Completed with one or more failed segments (Short self-test)"},
      {"passed last", with(SelfTestLog(0, 0, {{2, 0}, {1, 5}})), "Completed without error (Extended self-test)"},
      {"running", with(SelfTestLog(2, 40, {{1, 0}})), "Extended self-test in progress: 40 % done"},
      {"none logged", with(SelfTestLog(0, 0, {})), "No self-test logged"},
      {"log refused", with({}, {"log-06"}), "n/a"},
      {"no self-test", NvmeFixture(IdentifyCtrl(noSelfTest)), "n/a"},
  };
  for (auto& c : cases) {
    NvmeRig rig(c.fx);
    EXPECT_EQ(rig.drive->SMART_SC_SelftestExecutionStatus(), c.status) << c.what;
    EXPECT_EQ(InfoRow(*rig.drive, "Selftest Execution Status"), c.status) << c.what;
  }
}

TEST(NvmeAcquisition, NamespacesAreCaptionedAsTheMaximum) {
  CtrlDesc c;
  c.nn = 32;
  NvmeRig rig(NvmeFixture(IdentifyCtrl(c)));
  EXPECT_EQ(InfoRow(*rig.drive, "Namespaces (maximum)"), "32 (this is namespace 1)");
  EXPECT_EQ(InfoRow(*rig.drive, "Namespaces"), "(no row)");
}

TEST(NvmeAcquisition, TheDebugLogTellsWhatWasSentAndDecided) {
  GlobalDebugLog().Clear();
  NvmeRig rig(NvmeFixture());
  const std::string log = GlobalDebugLog().Text();
  for (const char* line : {"NVMe admin commands only", "Get NVMe Identify Controller",
                           "NVMe admin command 06h (NSID 0x0, CDW10 0x00000001, 4096 bytes in) OK",
                           "Get NVMe Identify Namespace 1", "Get NVMe SMART / Health Information log (02h)",
                           "NVMe admin command 02h (NSID 0xFFFFFFFF, CDW10 0x007F0002, 512 bytes in) OK",
                           "Get NVMe Device Self-test log (06h)",
                           "controller read, namespace read, health log read, self-test log read"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // A refused page is logged with its status.
  auto fx = NvmeFixture();
  fx.nvmeRefuse = {"log-02"};
  GlobalDebugLog().Clear();
  NvmeRig refused(fx);
  EXPECT_NE(GlobalDebugLog().Text().find("NVMe admin command 02h (NSID 0xFFFFFFFF, CDW10 0x007F0002) FAILED [status 0x109]"),
            std::string::npos)
      << GlobalDebugLog().Text();

  // `--debug-log` of the command line prints it for the demo NVMe drive.
  std::ostringstream out, err;
  const std::string dir = std::string(DISKFACTS_DEMO_DRIVES) + "/ssd-worn-nvme";
  const char* argv[] = {"diskfacts-cli", "--simulate", dir.c_str(), "--debug-log", "info"};
  ASSERT_EQ(cli::RunCli(5, argv, out, err), 0) << err.str();
  const std::string text = out.str();
  const auto at = text.find("--- debug log ---\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(text.find("Get NVMe Identify Controller", at), std::string::npos) << text.substr(at);
}

}  // namespace
}  // namespace df::test
