// The HTML report: a demo drive with every section against a reviewed file, and the cases where
// sections must be left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "ReportRig.h"
#include "logs/LogFixtures.h"
#include "reports/HtmlText.h"
#include "smart/NvmeHealthPage.h"

namespace df::test {
namespace {

using report::Sections;

// The reviewed files are read from the source tree, so a rewrite with DISKFACTS_UPDATE_GOLDEN
// changes them there.
const std::string kGoldenDir = std::string(DISKFACTS_SOURCE_DIR) + "/tests/reports/golden";

// Matches whole lines only.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// rfind(prefix, 0) can only match at position 0, so this is a starts-with test over every line.
bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Compares line by line so a difference names its line. DISKFACTS_UPDATE_GOLDEN=1 rewrites the file
// (to be reviewed before it is committed).
void ExpectGolden(const std::string& text, const std::string& name) {
  const std::string path = kGoldenDir + "/" + name;
  // Only the presence of the variable is tested, so any value rewrites the file, even 0. The test
  // is then skipped rather than passed, so a rewriting run never counts as a success.
  if (std::getenv("DISKFACTS_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    GTEST_SKIP() << "rewrote " << path;
  }
  const std::string expected = ReadBytes(path);
  // A missing file reads as empty. Stopping here keeps a missing file from being compared as a
  // report of zero lines.
  ASSERT_FALSE(expected.empty()) << path;
  const auto want = Lines(expected);
  const auto got = Lines(text);
  // The common lines are compared first, so a failure names the first line that differs. After
  // that come the line counts, and last the whole text. Only the whole text catches a bare LF or
  // CR, which Lines keeps inside its line, and a missing final CR LF: both "a\r\n" and "a" split
  // to the same single line.
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
    ASSERT_EQ(got[i], want[i]) << name << " line " << i + 1;
  ASSERT_EQ(got.size(), want.size()) << name;
  EXPECT_EQ(text, expected);  // the line ends too
}

TEST(ReportGolden, DemoSsdWithEverySection) {
  SimDrive d(DemoFixture("ssd-sata"));
  std::vector<std::string> errors;
  const std::string text = Report({d.drive.get()}, false, AllSections(), &errors);
  // The message after << is built only when the expectation fails, that is, when errors is not
  // empty, so front() always has an element there.
  EXPECT_TRUE(errors.empty()) << errors.front();
  ExpectGolden(text, "ssd-sata-all.html");
}

TEST(ReportGolden, DemoHddWithLogsAndPartitions) {
  SimDrive d(DemoFixture("hdd-sata"));
  Sections s;
  // Only these two are switched on over a default-constructed Sections.
  s[report::kSmartLogs] = s[report::kPartitions] = true;
  ExpectGolden(Report({d.drive.get()}, false, s), "hdd-sata-logs.html");
}

// The hdd-failing fixture logs errors. The lines are fixed relative to the title: the table opens
// at title+4, tbody and the header row share title+5, the header cells run from title+6 to
// title+9, and the header row closes at title+10. The first data row, numbered 1, starts at
// title+11.
TEST(Report, ErrorLogTableOpensWithTbodyAndRowOnOneLineAndShowsTheLoggedErrors) {
  SimDrive d(DemoFixture("hdd-failing"));
  Sections s;
  s[report::kSmartLogs] = true;
  const auto lines = Lines(Report({d.drive.get()}, false, s));
  const auto title = std::find(lines.begin(), lines.end(), "<br><h4><u>S.M.A.R.T. Error log</u></h4>");
  ASSERT_NE(title, lines.end());
  // Version, lifetime count, count, then the table.
  ASSERT_GT(lines.end() - title, 10);
  EXPECT_EQ(title[1].rfind("Log Version: ", 0), 0u) << title[1];
  EXPECT_EQ(title[2].rfind("Device Error count during lifetime: ", 0), 0u) << title[2];
  EXPECT_NE(title[3].find("Error Log(s)<br>"), std::string::npos) << title[3];
  EXPECT_EQ(title[4].rfind(" <table style=\"text-align: left; width: 100%;\"", 0), 0u);
  EXPECT_EQ(title[5], " <tbody><tr>");
  EXPECT_EQ(title[6], "<td style=\"width: 40px;\"><b>No</b></td>");
  EXPECT_EQ(title[9], "<td style=\"width: 120px;\"><b>Error Information</b></td>");
  EXPECT_EQ(title[10], " </tr>");
  const auto end = std::find(title, lines.end(), " </tbody></table>");
  ASSERT_NE(end, lines.end());
  // Data rows are counted as lines that are exactly " <tr>", from the first data row to the first
  // table end after the title.
  const long rows = std::count(title + 11, end, std::string(" <tr>"));
  EXPECT_GE(rows, 1);
  EXPECT_LE(rows, 5);  // never more rows than one page holds, whatever the count says
  EXPECT_EQ(title[11], " <tr>");
  EXPECT_EQ(title[12], "<td style=\"width: 40px;\">1</td>");
}

// Each drive's section shows that drive's SCT status and history: a drive that is busy with an SCT
// command (no table read) does not show the table of the drive reported before it. Its self-test log
// lists every test the ring holds, newest first.
TEST(Report, EachDriveShowsItsOwnSctHistoryAndItsSelfTestsNewestFirst) {
  SimDrive a(DemoFixture("hdd-sata"));
  auto fx = DemoFixture("hdd-sata");
  fx.logs[0xE0][14] = 0xFF;  // extended status FFFFh: an SCT command is executing, no table is asked for
  fx.logs[0xE0][15] = 0xFF;
  fx.logs[6] = SelfTestLog(false, 1, 24, 3);
  SimDrive b(fx);
  Sections s;
  s[report::kSmartLogs] = true;
  // Drive a is the unchanged hdd-sata and is reported first, so its SCT title names the history
  // and its table follows. Drive b's title must end without that part.
  const auto lines = Lines(Report({a.drive.get(), b.drive.get()}, true, s));
  const std::string sctTitle = "<br><h4><u>SCT Status (Temperature log)";
  std::vector<std::size_t> titles;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(sctTitle, 0) == 0) titles.push_back(i);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(lines[titles[0]], sctTitle + ", SCT Temperature History</u></h4>");
  EXPECT_EQ(lines[titles[1]], sctTitle + "</u></h4>");
  // This runs to the end of the report, because b's section comes last. An "Entry No" line
  // anywhere after b's title would mean a's table was written again.
  for (std::size_t i = titles[1]; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].find("Entry No"), std::string::npos) << "line " << i << ": " << lines[i];
  // The second drive's standard self-test log: 21 rows, the newest (1024, a read failure) first.
  std::size_t st = 0;
  // The loop does not stop at the first match, so st ends on the last self-test title, which is
  // b's.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "<br><h4><u>S.M.A.R.T. Self-Test log</u></h4>") st = i;
  ASSERT_GT(st, titles[0]);
  const auto end = std::find(lines.begin() + static_cast<std::ptrdiff_t>(st), lines.end(), " </tbody></table>");
  ASSERT_NE(end, lines.end());
  EXPECT_EQ(lines[st + 2], "21 Self-Test(s)");
  // The count runs from b's self-test title to the first table end after it.
  EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(st), end, std::string(" <tr>")), 22);
  // Row 1 must be the newest test: its third cell holds 1024 and its fourth the read failure.
  const auto first = std::find(lines.begin() + static_cast<std::ptrdiff_t>(st), end, "<td style=\"width: 40px;\">1</td>");
  ASSERT_NE(first, end);
  EXPECT_EQ(first[2], "<td style=\"width: 120px;\">1024</td>");
  EXPECT_EQ(first[3], "<td style=\"width: 120px;\">Completed: read failure</td>");
}

TEST(Report, EveryLineEndsInCrLfAndTheFileIsWindows1252) {
  SimDrive d(DemoFixture("hdd-sata"));
  const std::string text = Report({d.drive.get()}, false, AllSections());
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Every LF must follow a CR, so no line ends in a bare LF.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ASSERT_EQ(text[i - 1], '\r') << "offset " << i;
    }
  // The degree sign of the temperature is one byte (0xB0), not the two of UTF-8.
  EXPECT_NE(text.find("\xB0" "C"), std::string::npos);
  EXPECT_EQ(text.find("\xC2\xB0"), std::string::npos);
}

TEST(Report, AllDrivesFollowsEachSectionWithAGapAndKeepsTheCatalogueOrder) {
  SimDrive a(DemoFixture("hdd-sata"));
  SimDrive b(DemoFixture("ssd-sata"));
  // Default sections, with all set. Each drive's section is followed by the three-break gap, so
  // the expected order is caption a, gap, caption b, gap.
  const auto lines = Lines(Report({a.drive.get(), b.drive.get()}, true, Sections()));
  std::vector<std::size_t> captions, gaps;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("<span class=hb>", 0) == 0) captions.push_back(i);
    if (lines[i] == "<br><br><br>") gaps.push_back(i);
  }
  ASSERT_EQ(captions.size(), 2u);
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_LT(captions[0], gaps[0]);
  EXPECT_LT(gaps[0], captions[1]);
  EXPECT_LT(captions[1], gaps[1]);
  EXPECT_EQ(lines[captions[0]], "<span class=hb>" + a.drive->Drives_Caption() + "</span><br><br>");
  EXPECT_EQ(lines[captions[1]], "<span class=hb>" + b.drive->Drives_Caption() + "</span><br><br>");
  EXPECT_TRUE(Has(lines, "Serial: " + a.drive->Drive_Serial() + "<br>"));
  EXPECT_TRUE(Has(lines, "Serial: " + b.drive->Drive_Serial() + "<br>"));
  // The serials differ, so one drive's line cannot satisfy both checks.
  EXPECT_NE(a.drive->Drive_Serial(), b.drive->Drive_Serial());
  EXPECT_EQ(lines.back(), "</span></body></html>");
  // The second gap must be the line just before the closing line.
  EXPECT_EQ(gaps[1] + 1, lines.size() - 1);
}

TEST(Report, AllDrivesWithoutDrivesHoldsTheHeadAndTheClosingLineOnly) {
  const auto lines = Lines(Report({}, true, AllSections()));
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "<HTML>");
  EXPECT_EQ(lines[2], "<META NAME=\"GENERATOR\" CONTENT=\"Orlo DiskFacts 5.4.614\">");
  EXPECT_EQ(lines[9], "<span class=ha><br>Orlo DiskFacts 5.4.614 - Drive Report</span><br><HR>");
  EXPECT_EQ(lines[10], "<b>Date: 13.12.2026 04:05:06</b><br>");
  EXPECT_EQ(lines[11], "<b>OS: Debian GNU/Linux 12 (bookworm) (x64)</b><br><br>");
  EXPECT_EQ(lines[12], "<a href=\"http://www.example.invalid/df.php\">Visit DiskFacts Homepage</a><br>");
  EXPECT_EQ(lines[13], "<a href=\"mailto:author@example.invalid\">Send Mail to Author</a><br><br>");
  EXPECT_EQ(lines[14], "</span></body></html>");
}

// RAID drives: caption, the "DiskFactss" line, then only controller, adapter, boot sector and
// partitions. A snapshot is reported as the drive it came from (its health from its tables), without
// the logs and the controller, which the file does not hold.
TEST(Report, SnapshotAndRaidDrivesGetNoIdentityHealthOrIdentifyLines) {
  {
    SimDrive d(DemoFixture("ssd-sata"));
    const auto drive = Lines(Report({d.drive.get()}, false, AllSections()));
    // The same drive is made a snapshot and read again. Its health and S.M.A.R.T. status lines
    // must equal those of the physical report, so they come from the drive's tables. The logs and
    // the Controller section go.
    d.drive->MutableRecord().Drive_Type = kDriveTypeSnapshot;
    d.drive->GetDiskFacts();
    const auto lines = Lines(Report({d.drive.get()}, false, AllSections()));
    for (const char* kept : {"Manufactor: ", "Features:", "Temperature: ", "<br><h3>Health Status</h3>", "Health Status: ",
                             "<br><h4>S.M.A.R.T. Data</h4>", "<br><h3>IDENTIFY DEVICE Structure</h3>"}) {
      EXPECT_TRUE(HasPrefix(lines, kept)) << kept;
    }
    for (const char* prefix : {"Health Status: ", "S.M.A.R.T. Drive Status: "}) {
      const auto is = [&](const std::string& l) { return l.rfind(prefix, 0) == 0; };
      const auto want = std::find_if(drive.begin(), drive.end(), is), got = std::find_if(lines.begin(), lines.end(), is);
      ASSERT_NE(want, drive.end()) << prefix;
      ASSERT_NE(got, lines.end()) << prefix;
      EXPECT_EQ(*got, *want);
    }
    EXPECT_FALSE(HasPrefix(lines, "<br><h3>S.M.A.R.T. Logs</h3>"));
    EXPECT_FALSE(HasPrefix(lines, "<br><h3>Controller</h3>"));
  }
  // RAID types are looped over. The line right after the DiskFactss line must be the Controller
  // heading, so no identity, health or IDENTIFY line is written between them.
  for (int type : {kDriveTypeRaid}) {
    SimDrive d(DemoFixture("ssd-sata"));
    d.drive->MutableRecord().Drive_Type = type;
    const auto lines = Lines(Report({d.drive.get()}, false, AllSections()));
    const auto start = std::find(lines.begin(), lines.end(), "<b>DiskFactss:</b><br><br>");
    ASSERT_NE(start, lines.end()) << type;
    EXPECT_EQ(*(start + 1), "<br><h3>Controller</h3>") << type;
    for (const char* gone : {"Manufactor: ", "Features:", "Temperature: ", "<br><h3>Health Status</h3>",
                             "<br><h4>S.M.A.R.T. Data</h4>", "<br><h3>S.M.A.R.T. Logs</h3>",
                             "<br><h3>IDENTIFY DEVICE Structure</h3>"})
      EXPECT_FALSE(HasPrefix(lines, gone)) << type << " " << gone;
    EXPECT_TRUE(Has(lines, "<h3>Master Boot Record</h3>")) << type;
    EXPECT_TRUE(Has(lines, "<br><h3>Partitions</h3>")) << type;
  }
}

TEST(Report, DriveWithoutSmartGetsNoTemperatureHealthAttributeOrLogLines) {
  auto fx = DemoFixture("ssd-sata");
  // Word n starts at byte 2n with its low byte first, so word 82 bit 0 is bit 0 of byte 164. Word
  // 85 bit 0 is cleared the same way, and the data and threshold tables are emptied. The drive
  // must then report S.M.A.R.T. as unavailable, while the IDENTIFY table stays.
  fx.identify[2 * 82] &= static_cast<std::uint8_t>(~1u);  // word 82 bit 0: S.M.A.R.T. not supported
  fx.identify[2 * 85] &= static_cast<std::uint8_t>(~1u);
  fx.smartData.clear();
  fx.smartThresholds.clear();
  SimDrive d(fx);
  ASSERT_FALSE(d.drive->SMART_Available());
  const auto lines = Lines(Report({d.drive.get()}, false, AllSections()));
  EXPECT_TRUE(HasPrefix(lines, "Manufactor: "));
  for (const char* gone : {"Temperature: ", "Power On Time: ", "<br><h3>Health Status</h3>", "Health Status: ",
                           "<br><h3>S.M.A.R.T.</h3>", "<br><h4>S.M.A.R.T. Data</h4>", "<br><h3>S.M.A.R.T. Logs</h3>"})
    EXPECT_FALSE(HasPrefix(lines, gone)) << gone;
  EXPECT_TRUE(Has(lines, "<br><h3>IDENTIFY DEVICE Structure</h3>"));
}

// NVMe: the health log in place of the attribute table, with the verdict and its reasons; no ATA log
// or IDENTIFY word is shown, as the drive has none.
TEST(Report, NvmeDriveGetsItsHealthTableInPlaceOfTheAttributes) {
  SimDrive d(DemoFixture("ssd-worn-nvme"));
  ASSERT_TRUE(d.drive->IsNvme());
  // The page is built from the same drive the report reads. The expected cells are passed through
  // report::Escape, so they match the escaping the report applies to each caption and raw value.
  const auto page = nvmepage::Build(*d.drive);
  ASSERT_TRUE(page.read);
  const auto lines = Lines(Report({d.drive.get()}, false, AllSections()));
  EXPECT_TRUE(Has(lines, "Health Status:  <b>" + page.status + "</b><br><br>"));
  EXPECT_NE(page.status.find("DANGEROUS!"), std::string::npos);
  ASSERT_FALSE(page.verdict.reasons.empty());
  EXPECT_TRUE(Has(lines, page.verdict.reasons.front() + "<br>"));
  EXPECT_TRUE(Has(lines, "<br><h4>NVMe Health Information</h4>"));
  for (const auto& r : page.rows) {
    EXPECT_TRUE(Has(lines, "<td style=\"width: 300px;\">" + report::Escape(r.caption) + "</td>")) << r.caption;
    EXPECT_TRUE(Has(lines, "<td style=\"width: 200px;\">" + report::Escape(r.raw) + "</td>")) << r.raw;
  }
  for (const char* gone : {"<br><h4>S.M.A.R.T. Data</h4>", "<br><h3>S.M.A.R.T. Logs</h3>",
                           "<br><h3>IDENTIFY DEVICE Structure</h3>"})
    EXPECT_FALSE(Has(lines, gone)) << gone;
}

TEST(Report, DriveWithoutPartitionsWritesNoPartitionHeadingNorBootRecord) {
  SimDrive d(DemoFixture("hdd-failing"));  // no disk image: an empty table
  ASSERT_EQ(d.drive->Partition_Count(), 0);
  const auto lines = Lines(Report({d.drive.get()}, false, AllSections()));
  EXPECT_FALSE(Has(lines, "<br><h3>Partitions</h3>"));
  EXPECT_FALSE(Has(lines, "<h3>Master Boot Record</h3>"));
  EXPECT_FALSE(HasPrefix(lines, "<h4>Partition "));
}

TEST(Report, UncheckedSectionsAreLeftOut) {
  SimDrive d(DemoFixture("ssd-sata"));
  Sections none;
  none.on.fill(false);
  const auto lines = Lines(Report({d.drive.get()}, false, none));
  // With every section off, the optional headings go and the health part stays.
  for (const char* gone : {"<br><h3>Controller</h3>", "<br><h3>Adapter</h3>", "<h3>Master Boot Record</h3>",
                           "<br><h3>Partitions</h3>", "<br><h4>S.M.A.R.T. Data</h4>", "<br><h3>S.M.A.R.T. Logs</h3>",
                           "<br><h3>IDENTIFY DEVICE Structure</h3>"})
    EXPECT_FALSE(Has(lines, gone)) << gone;
  // The standard part stays.
  EXPECT_TRUE(Has(lines, "<br><h3>Health Status</h3>"));
  // Partitions without "Volume Boot Record": the blocks, but no hex dump.
  Sections parts = none;
  // Partitions without the boot-record section give the partition blocks but not the hex dump.
  parts[report::kPartitions] = true;
  const auto withParts = Lines(Report({d.drive.get()}, false, parts));
  EXPECT_TRUE(Has(withParts, "<h4>Partition 1</h4>"));
  EXPECT_FALSE(Has(withParts, "<h5>Volume Boot Record (Hex-Dump)</h5>"));
}

TEST(Report, AdapterSectionOnlyForABridgedDrive) {
  // With default sections, the directly attached drive gets no Adapter section. The bridged USB
  // fixture gets one, with a name line that holds a tab and the escaped controller name.
  Sections s;
  SimDrive direct(DemoFixture("hdd-sata"));
  EXPECT_FALSE(Has(Lines(Report({direct.drive.get()}, false, s)), "<br><h3>Adapter</h3>"));
  SimDrive usb(DemoFixture("hdd-usb-jmicron"));
  const auto lines = Lines(Report({usb.drive.get()}, false, s));
  ASSERT_TRUE(Has(lines, "<br><h3>Adapter</h3>"));
  EXPECT_TRUE(Has(lines, "Name: \t" + report::Escape(usb.drive->Adapter_Controller()) + "<br>"));
}

TEST(Report, ADriveWhoseAcquisitionFailedStillGetsItsSectionWithNeutralValues) {
  // A drive with no platform, where reading fails. The report must still write its section without
  // calling the error callback: the DiskFactss and Manufactor lines appear, and the boot record
  // and partitions do not.
  clsDiskFacts d;  // no platform: nothing can be opened or read
  d.AddDisk(7, "gone", kDriveTypePhysical);
  EXPECT_FALSE(d.GetDiskFacts() && d.IDENTIFY_IS_OK());
  std::vector<std::string> errors;
  const auto lines = Lines(Report({&d}, true, AllSections(), &errors));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(Has(lines, "<b>DiskFactss:</b><br><br>"));
  EXPECT_TRUE(HasPrefix(lines, "Manufactor: "));
  EXPECT_FALSE(Has(lines, "<h3>Master Boot Record</h3>"));
  EXPECT_FALSE(Has(lines, "<br><h3>Partitions</h3>"));
  EXPECT_EQ(lines.back(), "</span></body></html>");
}

// A stream buffer that takes `room` bytes, then refuses every further byte.
class FullDisk : public std::streambuf {
 public:
  // No put area is ever set, so every character reaches overflow. After room_ bytes it returns
  // eof, which makes the stream set badbit.
  explicit FullDisk(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) || taken.size() >= room_) return traits_type::eof();
    taken += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t room_;
};

TEST(Report, AnErrorInsideADriveSectionIsReportedAndTheWritingGoesOn) {
  SimDrive d(DemoFixture("hdd-sata"));
  std::ostringstream head;
  report::WriteHead(head, TestHead());
  // Head size plus 100, so the head and the first 100 bytes of the first drive's section fit.
  FullDisk buf(head.str().size() + 100);  // the head and the start of the drive section fit
  std::ostream out(&buf);
  // With badbit exceptions on, the first refused byte throws inside the writer.
  out.exceptions(std::ios::badbit);
  std::vector<std::string> errors;
  report::Options o;
  // The same drive is passed twice. Each section's failure is caught and passed to the callback,
  // so there must be two errors in the program's own wording. The throw that escapes comes later,
  // from the closing line.
  EXPECT_THROW(report::WriteReport(out, TestHead(), {d.drive.get(), d.drive.get()}, true, o,
                                   [&](const std::string& e) { errors.push_back(e); }),
               std::exception);  // the closing line cannot be written either: that is the caller's error
  ASSERT_EQ(errors.size(), 2u);  // both drives were taken up
  for (const auto& e : errors) {
    EXPECT_EQ(e.rfind("Error ", 0), 0u) << e;
    EXPECT_NE(e.find(") in procedure mnuSaveHTML_Click of Formular frmMain"), std::string::npos) << e;
  }
  // What was taken must begin with the complete head.
  EXPECT_EQ(buf.taken.rfind(head.str(), 0), 0u);
}

TEST(Report, ANullDriveIsReportedAndTheOthersAreStillWritten) {
  SimDrive d(DemoFixture("hdd-sata"));
  std::vector<std::string> errors;
  // The null entry gives exactly one error in the given wording. The second drive's caption and
  // the closing line are still written.
  const auto lines = Lines(Report({nullptr, d.drive.get()}, true, Sections(), &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error 91 (Object variable not set) in procedure 'Report' of Formular frmReport");
  EXPECT_TRUE(HasPrefix(lines, "<span class=hb>"));
  EXPECT_EQ(lines.back(), "</span></body></html>");
}

}  // namespace
}  // namespace df::test
