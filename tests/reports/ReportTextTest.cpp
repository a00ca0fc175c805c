// The report's text pieces: escaping, the code page, the hex-table characters, the file name rule,
// the section list, the enabling rule, and writing the file whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ReportRig.h"
#include "reports/HtmlText.h"
#include "reports/ReportFile.h"

namespace df::report {
namespace {

// Each pair is input and expected output. The markup characters become entities. A control
// character becomes one dot, whether it is one byte or a valid two-byte sequence. A byte that is
// not part of a valid UTF-8 character becomes one dot per byte: an overlong form, a surrogate or a
// cut sequence of two or three bytes gives two or three dots. Valid multibyte characters pass
// through unchanged.
TEST(Escape, MarkupQuotesAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"WDC WD10EZEX", "WDC WD10EZEX"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b", "a&amp;b"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {std::string("a\0b\x01\x1F\x7F", 6), "a.b..."},
      {"tab\there\r\nline", "tab.here..line"},
      {"34 \xC2\xB0" "C", "34 \xC2\xB0" "C"},            // U+00B0 stays
      {"\xC2\x85 next line", ". next line"},              // U+0085 is a control character
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                   // the euro sign stays
      {"\xFF\xFE bad", ".. bad"},                         // no UTF-8
      {"\xC0\xBC overlong", ".. overlong"},               // an overlong "<" is not a character
      {"\xE0\x80\xBC", "..."},                            // nor in three bytes
      {"\xED\xA0\x80", "..."},                            // a surrogate
      {"cut \xE2\x82", "cut .."},                         // a sequence cut short
  };
  // The streamed input names the failing case in the test output.
  for (const auto& [in, want] : cases) EXPECT_EQ(Escape(in), want) << in;
}

TEST(Windows1252, CharactersTheCodePageHoldsBecomeOneByteOthersAQuestionMark) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ASCII <b>", "plain ASCII <b>"},
      {"\xC2\xB0" "C", "\xB0" "C"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xE4\xF6\xFC\xDF"},
      {"\xE2\x82\xAC", "\x80"},                  // euro sign
      {"\xE2\x80\xA2", "\x95"},                  // bullet
      {"\xE2\x84\xA2", "\x99"},                  // trade mark sign
      {"\xC5\xB8", "\x9F"},                      // Y with diaeresis
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},        // CJK
      {"\xF0\x9F\x92\xBE", "?"},                 // outside the BMP
      {"\xC2\x81", "?"},                         // U+0081 has no code
      {"\xFF", "?"},                             // not UTF-8
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ToWindows1252(in), want) << in;
}

// SectorChar gives the text of one byte in the hex table's character column. Bytes below 0x20 and
// 0x7F become dots, and markup characters are escaped as in Escape.
TEST(SectorChar, ZeroAndControlBytesAreDotsOthersTheirCharacter) {
  EXPECT_EQ(SectorChar(0x00), ".");
  EXPECT_EQ(SectorChar(0x0A), ".");
  EXPECT_EQ(SectorChar(0x1B), ".");
  EXPECT_EQ(SectorChar(0x7F), ".");
  EXPECT_EQ(SectorChar('A'), "A");
  EXPECT_EQ(SectorChar(' '), " ");
  EXPECT_EQ(SectorChar('<'), "&lt;");
  EXPECT_EQ(SectorChar('&'), "&amp;");
  EXPECT_EQ(SectorChar('"'), "&quot;");
  // These high bytes also come out as dots. The loop below skips every dot result and checks the
  // rest.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(SectorChar(static_cast<std::uint8_t>(b)), ".") << b;
  // Every other byte from 0x80 comes out of the file as that same byte.
  for (int b = 0x80; b <= 0xFF; ++b) {
    // SectorChar returns UTF-8. Converting it back through ToWindows1252 must give the starting
    // byte, so the character shown matches the byte in the saved file.
    const std::string c = SectorChar(static_cast<std::uint8_t>(b));
    if (c == ".") continue;
    EXPECT_EQ(ToWindows1252(c), std::string(1, static_cast<char>(b))) << b;
  }
}

// Only an exact lowercase ".html" ending is kept. "report.HTML" and ".htm" get the suffix, and so
// does a bare "html" without the dot, while ".html" alone already ends in it.
TEST(ReportFileName, HtmlIsAppendedUnlessTheNameEndsInIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"report", "report.html"},
      {"report.HTML", "report.HTML.html"},
      {"report.html", "report.html"},
      {"/tmp/a.htm", "/tmp/a.htm.html"},
      {"html", "html.html"},
      {".html", ".html"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ReportFileName(in), want) << in;
}

// A default Sections holds the dialog's initial ticks. The volume boot record section depends on
// the partitions section, so it is disabled by default and enabled once kPartitions is set.
TEST(Sections, TheDialogsInitialStateAndTheEnablingRule) {
  const Sections s;
  EXPECT_TRUE(s[kController]);
  EXPECT_TRUE(s[kAdapter]);
  EXPECT_TRUE(s[kMasterBootRecord]);
  EXPECT_FALSE(s[kIdentify]);
  EXPECT_TRUE(s[kSmartData]);
  EXPECT_FALSE(s[kSmartLogs]);
  EXPECT_FALSE(s[kPartitions]);
  EXPECT_FALSE(s[kVolumeBootRecord]);
  EXPECT_FALSE(VolumeBootRecordEnabled(s));
  // A copy, so s keeps the defaults for the check above.
  Sections p = s;
  p[kPartitions] = true;
  EXPECT_TRUE(VolumeBootRecordEnabled(p));
}

// Names are comma separated, and spaces around them are accepted. "logs" sets kSmartLogs and "vbr"
// sets kVolumeBootRecord. An empty list gives no sections at all, not the defaults. An unknown
// name fails and is quoted in why. "vbr" without "partitions" fails and why names the missing
// section.
TEST(Sections, ParsedFromTheCommandLineList) {
  std::string why;
  auto s = ParseSections("smart, logs,partitions,vbr", &why);
  ASSERT_TRUE(s) << why;
  EXPECT_TRUE((*s)[kSmartData] && (*s)[kSmartLogs] && (*s)[kPartitions] && (*s)[kVolumeBootRecord]);
  EXPECT_FALSE((*s)[kController] || (*s)[kAdapter] || (*s)[kMasterBootRecord] || (*s)[kIdentify]);
  auto empty = ParseSections("", &why);
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::count(empty->on.begin(), empty->on.end(), true), 0);
  EXPECT_FALSE(ParseSections("smart,bogus", &why));
  EXPECT_NE(why.find("bogus"), std::string::npos);
  EXPECT_FALSE(ParseSections("vbr", &why));
  EXPECT_NE(why.find("partitions"), std::string::npos);
}

// The text is 19 characters: dd.mm.yyyy, a space, then hh:mm:ss. Only positions that do not depend
// on the local time zone are checked: the separators, the year's first three digits and the
// seconds.
TEST(DateText, DayMonthYearAndTime) {
  const std::time_t t = 1700000000;  // 14.11.2023 22:13:20 UTC
  const std::string d = DateText(t);
  ASSERT_EQ(d.size(), 19u);
  EXPECT_EQ(d[2], '.');
  EXPECT_EQ(d[5], '.');
  EXPECT_EQ(d.substr(6, 3), "202");
  EXPECT_EQ(d[10], ' ');
  EXPECT_EQ(d.substr(16), ":20");
}

// Each text puts number and description in the same pattern and only the procedure and form
// differ. ErrorInfoOf maps std::out_of_range to number 9, and it takes a runtime_error's message
// as the description.
TEST(ErrorTexts, NameTheProcedureAndTheWindow) {
  const ErrorInfo e{76, "Path not found"};
  EXPECT_EQ(SaveReportErrorText(e), "Error 76 (Path not found) in procedure 'Save_Report' of Formular frmReport");
  EXPECT_EQ(DriveSectionErrorText(e), "Error 76 (Path not found) in procedure mnuSaveHTML_Click of Formular frmMain");
  EXPECT_EQ(ReportErrorText(e), "Error 76 (Path not found) in procedure 'Report' of Formular frmReport");
  EXPECT_EQ(ErrorInfoOf(std::out_of_range("x")).number, 9);
  EXPECT_EQ(ErrorInfoOf(std::runtime_error("y")).description, "y");
}

// Each test gets a temporary folder named after the process id, removed with its contents
// afterwards. Entries counts what is left in it, to show that no temporary file remains.
class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("df-report-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  std::filesystem::path dir_;
};

// An empty result means success. The replaced file must keep the 0640 mode set on the old one, and
// the folder must hold exactly one entry.
TEST_F(AtomicWrite, WritesTheTextAndReplacesAnExistingFileKeepingItsMode) {
  const std::string path = (dir_ / "r.html").string();
  std::ofstream(path) << "old";
  ::chmod(path.c_str(), 0640);
  EXPECT_FALSE(WriteFileAtomically(path, [](std::ostream& o) { o << "new\r\n"; }));
  EXPECT_EQ(test::ReadBytes(path), "new\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(), 1u);  // no temporary file left
}

// The writer's exception is returned as an error carrying its message. The partial "half" never
// reaches the target and the temporary file is removed, so one entry remains.
TEST_F(AtomicWrite, AFailingWriterLeavesTheOldFileAndNoTemporaryFile) {
  const std::string path = (dir_ / "r.html").string();
  std::ofstream(path) << "old";
  const auto e = WriteFileAtomically(path, [](std::ostream& o) {
    o << "half";
    throw std::runtime_error("the head failed");
  });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->description, "the head failed");
  EXPECT_EQ(test::ReadBytes(path), "old");
  EXPECT_EQ(Entries(), 1u);
}

// A missing folder gives ENOENT, and the save error text contains the path. A plain file used as a
// folder gives ENOTDIR.
TEST_F(AtomicWrite, AFolderThatCannotBeWrittenIsAClearErrorAndLeavesNothing) {
  const std::string missing = (dir_ / "no-such-folder" / "r.html").string();
  auto e = WriteFileAtomically(missing, [](std::ostream& o) { o << "x"; });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number, ENOENT);
  EXPECT_NE(SaveReportErrorText(*e).find("no-such-folder"), std::string::npos);
  std::ofstream((dir_ / "plain").string()) << "a file, not a folder";
  e = WriteFileAtomically((dir_ / "plain" / "r.html").string(), [](std::ostream& o) { o << "x"; });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number, ENOTDIR);
  // A folder in place of the file: the rename is refused, the temporary file removed.
  std::filesystem::create_directories(dir_ / "taken.html" / "inner");
  e = WriteFileAtomically((dir_ / "taken.html").string(), [](std::ostream& o) { o << "x"; });
  ASSERT_TRUE(e);
  // The two entries are "plain" and the taken.html folder, so no temporary file is left.
  EXPECT_EQ(Entries(), 2u);
}

}  // namespace
}  // namespace df::report
