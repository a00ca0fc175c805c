// `report` and `structure` on the command line: the same drive section the writer gives, the name rule,
// the section list, and a folder that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "ReportRig.h"
#include "cli/Commands.h"

namespace df::test {
namespace {

// Exit status and the two captured streams of one run of the command line inside this process.
struct CliRun {
  int rc = 0;
  std::string out, err;
};

// Puts the program name, --simulate and the demo folder in front of the caller's arguments, so
// each test's list starts with the command. argv is built only after the insert and holds the
// c_str pointers of the strings in `args`. Those strings are not touched again before RunCli
// returns, so the pointers stay valid.
CliRun Cli(std::vector<std::string> args) {
  args.insert(args.begin(), {"diskfacts-cli", "--simulate", DISKFACTS_DEMO_DRIVES});
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CliRun r;
  r.rc = cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Each test gets a scratch folder under the system temp folder, named after the process id, and
// TearDown removes it with everything in it. Tests in one process reuse the same name one after
// another.
class CliReport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("df-cli-report-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// The lines from the drive's caption on.
std::vector<std::string> FromCaption(const std::string& text) {
  auto lines = Lines(text);
  // rfind at position 0 can match only at the start, so this finds the first line that begins with
  // the caption span. If no line does, the result is empty, which the callers check.
  const auto it = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("<span class=hb>", 0) == 0; });
  return {it, lines.end()};
}

TEST_F(CliReport, WritesTheWritersDriveSectionUnderTheNameRule) {
  const auto r = Cli({"report", "5D", "-o", File("report")});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "Report written to " + File("report.html") + "\n");
  const std::string text = ReadBytes(File("report.html"));
  SimDrive same(DemoFixture("ssd-sata"));
  const auto want = FromCaption(Report({same.drive.get()}, false, report::Sections()));
  const auto got = FromCaption(text);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got, want);
  EXPECT_EQ(Lines(text).front(), "<HTML>");
}

// A name ending in .HTML still gets .html appended, giving r.HTML.html. With only identify chosen,
// the IDENTIFY heading is written and the Controller heading is not. vbr alone fails with status 2
// and an error that mentions partitions. One unknown name in the list fails the whole command, and
// no file is written.
TEST_F(CliReport, SectionsListAndItsErrors) {
  auto r = Cli({"report", "1D", "-o", File("r.HTML"), "--sections", "identify"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto lines = Lines(ReadBytes(File("r.HTML.html")));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "<br><h3>IDENTIFY DEVICE Structure</h3>"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "<br><h3>Controller</h3>"), lines.end());
  r = Cli({"report", "1D", "-o", File("x"), "--sections", "vbr"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("partitions"), std::string::npos);
  r = Cli({"report", "1D", "-o", File("x"), "--sections", "smart,nonsense"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_FALSE(std::filesystem::exists(File("x.html")));
}

// The folder inside the scratch folder does not exist. The command fails with status 1 and an
// error naming the save procedure. The scratch folder must hold no entry afterwards: no report, no
// partly written file and no created folder.
TEST_F(CliReport, AnUnwritableFolderIsReportedAndLeavesNothing) {
  const auto r = Cli({"report", "--all", "-o", File("missing/report.html")});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("in procedure 'Save_Report' of Formular frmReport"), std::string::npos) << r.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 0);
}

TEST(CliStructure, TablesAsTextAndJson) {
  auto r = Cli({"structure", "1D", "identify"});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::istringstream in(r.out);
  std::string first, header, word0;
  std::getline(in, first);
  std::getline(in, header);
  std::getline(in, word0);
  EXPECT_EQ(first, "Orlo DiskFacts - IDENTIFY DEVICE");
  EXPECT_EQ(header, "Word  Value (Hex)  Value (Bin)       Meaning");
  // Word 0 is written as its decimal index, four hex digits and sixteen bits. 0040h has only bit 6
  // set, so it gives 0000000001000000.
  EXPECT_EQ(word0, "0     0040         0000000001000000");
  // --json goes before the command.
  r = Cli({"--json", "structure", "1D", "features"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["caption"], "Orlo DiskFacts - Complete Feature / Command List");
  ASSERT_EQ(j["rows"].size(), 102u);
  bool smartEnabled = false;
  // The loop keeps the verdict of the last row whose first cell is S.M.A.R.T. That row needs Yes
  // in its third cell and the enabled background.
  for (const auto& row : j["rows"])
    if (row["cells"][0] == "S.M.A.R.T.") smartEnabled = row["cells"][2] == "Yes" && row["enabled_background"] == true;
  EXPECT_TRUE(smartEnabled);
  // words is not a structure name, so the command fails with status 2.
  r = Cli({"structure", "1D", "words"});
  EXPECT_EQ(r.rc, 2);
}

}  // namespace
}  // namespace df::test
