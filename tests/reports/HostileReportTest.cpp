// A drive whose strings, boot sectors and volume are full of markup, quotes and control bytes: the
// report must carry all of it as text. Python's HTML parser reads the file and may find no element or
// attribute the report does not write itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ReportRig.h"
#include "reports/HtmlText.h"
#include "reports/ReportFile.h"

namespace df::test {
namespace {

const std::string kModel = "<script>alert(\"m\")</script>&'\x01\x1B";        // 40 bytes at most
const std::string kSerial = "\"><svg onload=1>\x02";                            // 20 bytes at most
const std::string kFirmware = "<u>&\"\x07";                                      // 8 bytes at most
const std::string kBootCode = "<script>alert(1)</script>\x01\x1B\"&<img src=x onerror=alert(1)>";
const std::string kOem = "<i>&\"'<>";                                            // 8 bytes
const std::string kLabel = "</span><script>alert('label')</script>\x1B<a href=\"javascript:x\">";
const std::string kMount = "/mnt/<b onmouseover=\"x\">&";

// IDENTIFY strings: byte pairs swapped, padded with blanks.
void PutString(std::vector<std::uint8_t>& id, int firstWord, int words, const std::string& s) {
  std::string padded = s;
  padded.resize(static_cast<std::size_t>(2 * words), ' ');
  for (int i = 0; i < words; ++i) {
    id[static_cast<std::size_t>(2 * (firstWord + i))] = static_cast<std::uint8_t>(padded[2 * i + 1]);
    id[static_cast<std::size_t>(2 * (firstWord + i) + 1)] = static_cast<std::uint8_t>(padded[2 * i]);
  }
}

void FixChecksum(std::vector<std::uint8_t>& id) {
  if (id[510] != 0xA5) return;
  unsigned sum = 0;
  for (int i = 0; i < 511; ++i) sum += id[static_cast<std::size_t>(i)];
  id[511] = static_cast<std::uint8_t>(-sum);
}

class HostileReport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("df-hostile-report-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    fx_ = DemoFixture("ssd-sata");
    PutString(fx_.identify, 27, 20, kModel);
    PutString(fx_.identify, 10, 10, kSerial);
    PutString(fx_.identify, 23, 4, kFirmware);
    FixChecksum(fx_.identify);
    fx_.vendor = "<b>";
    fx_.product = kModel;
    // The disk image with markup in the MBR's boot code and the boot record's OEM name.
    std::string image = ReadBytes(fx_.imagePath);
    ASSERT_GT(image.size(), 1048576u + 512u);
    image.replace(0, kBootCode.size(), kBootCode);
    image.replace(1048576 + 3, kOem.size(), kOem);
    fx_.imagePath = (dir_ / "disk.img").string();
    std::ofstream(fx_.imagePath, std::ios::binary) << image;
    auto volumes = std::make_shared<FixedVolumes>();
    platform::VolumeFacts v;
    v.mountPoint = kMount;
    v.devNode = "/dev/sdz1";
    v.startByte = 2048ull * 512;
    v.fsType = "vfat";
    v.label = kLabel;
    v.uuid = "\"onclick=\"x";
    v.totalBytes = 1048576;
    v.freeBytes = v.availBytes = 524288;
    volumes->volumes.push_back(v);
    drive_ = std::make_unique<SimDrive>(fx_, volumes, std::vector<std::string>{kMount});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  sim::DriveFixture fx_;
  std::unique_ptr<SimDrive> drive_;
};

// What a reader sees of a hostile text: control characters as ".".
std::string Shown(const std::string& s) {
  std::string out;
  for (char c : s) out += static_cast<unsigned char>(c) < 0x20 ? '.' : c;
  return out;
}

TEST_F(HostileReport, TheDriveReallyCarriesTheHostileTexts) {
  auto& d = *drive_->drive;
  EXPECT_NE(d.Drives_Caption().find("<script>"), std::string::npos) << d.Drives_Caption();
  EXPECT_NE(d.Drive_Serial().find("<svg"), std::string::npos) << d.Drive_Serial();
  ASSERT_GE(d.Partition_Count(), 1);
  EXPECT_NE(d.Partition_Label(1).find("<script>"), std::string::npos) << d.Partition_Label(1);
  EXPECT_EQ(d.Partition_DriveChar(1), kMount);
  EXPECT_NE(d.Partition_VBR_FileSystemEx(1).find("<i>"), std::string::npos) << d.Partition_VBR_FileSystemEx(1);
}

TEST_F(HostileReport, EveryMarkupCharacterInTheFileComesFromTheReportsOwnText) {
  const std::string text = Report({drive_->drive.get()}, true, AllSections());
  // Every "<" opens one of the report's own tags.
  static const char* kTags[] = {"HTML>", "HEAD>", "META ", "style>", "/style>", "BODY ", "span", "/span>", "br>",
                                "HR>", "b>", "/b>", "a href=", "/a>", "h3>", "/h3>", "h4>", "/h4>", "h5>", "/h5>",
                                "u>", "/u>", "table ", "/table>", "tbody>", "/tbody>", "tr>", "/tr>", "td ", "/td>",
                                "/body>", "/html>", "/head>"};
  for (std::size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1)) {
    bool known = false;
    for (const char* t : kTags) known = known || text.compare(i + 1, std::strlen(t), t) == 0;
    ASSERT_TRUE(known) << "offset " << i << ": " << text.substr(i, 60);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) {
      ASSERT_TRUE(c == '\r' || c == '\n' || c == '\t') << "control byte " << int(c) << " at " << i;
    }
  }
}

TEST_F(HostileReport, AnHtmlParserReadsTheHostileValuesAsText) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string file = (dir_ / "hostile.html").string();
  ASSERT_FALSE(report::WriteFileAtomically(
      file, [&](std::ostream& o) { report::WriteReport(o, TestHead(), {drive_->drive.get()}, false, [] {
        report::Options o;
        o.sections = AllSections();
        o.secondsSinceMidnight = kTestClock;
        return o;
      }(), nullptr); }));
  // DISKFACTS_KEEP_REPORT=FILE keeps a copy to look at in a browser.
  if (const char* keep = std::getenv("DISKFACTS_KEEP_REPORT"))
    std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
  const std::string script = std::string(DISKFACTS_SOURCE_DIR) + "/tests/reports/check_report_html.py";
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  // The texts as the parser must hand them over: markup characters back as characters, control bytes dots.
  const std::string cmd = "python3 " + quote(script) + " " + quote(file) + " " +
                          quote(Shown(kLabel)) + " " + quote(Shown(kMount)) + " " +
                          quote("<script>alert(1)") + " " + quote(Shown(kModel).substr(0, 20)) +
                          " > " + quote(file + ".out") + " 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << ReadBytes(file + ".out");
}

}  // namespace
}  // namespace df::test
