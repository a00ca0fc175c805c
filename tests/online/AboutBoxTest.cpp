#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "drives/IdNames.h"
#include "online/AboutBox.h"

namespace df::online {
namespace {

TEST(AboutBox, TextsAndLinks) {
  OnlineAddresses a;
  a.server = "http://srv.example";
  a.mail = "me@srv.example";
  a.picturePage = "http://srv.example/pic";
  const AboutBoxModel m = BuildAboutBox(a, ProgramVersion{5, 4, 614}, 1874, 1155, 25770);
  EXPECT_EQ(m.caption, "Info about DiskFacts");
  EXPECT_EQ(m.title, "Orlo DiskFacts");
  EXPECT_EQ(m.versionLine, "Version 5.4.614");
  EXPECT_EQ(m.linesLine, "Lines: 25770");
  EXPECT_EQ(m.database, "Database:\nVendor ID's: 1874\nDevice ID's: 1155");
  EXPECT_EQ(m.webLabel, "Web: http://srv.example");
  EXPECT_EQ(m.webUrl, "http://srv.example/df.php");
  EXPECT_EQ(m.mailLabel, "E-Mail: me@srv.example");
  EXPECT_EQ(m.mailUrl, "mailto:me@srv.example");
  EXPECT_EQ(m.pictureUrl, "http://srv.example/pic");
  EXPECT_EQ(m.okLabel, "OK");
  EXPECT_FALSE(m.legalNotice.empty());
}

// The figures are this build's: the loaded PCI tables and the counted source lines.
TEST(AboutBox, FiguresOfThisProgram) {
  const MemorySettings fresh;
  const AboutBoxModel m = ThisAboutBox(fresh);
  EXPECT_EQ(m.database, "Database:\nVendor ID's: " + std::to_string(VendorCount()) +
                            "\nDevice ID's: " + std::to_string(DeviceCount()));
  EXPECT_EQ(m.versionLine, "Version " + ThisProgramVersion().Text());
  EXPECT_EQ(m.versionLine, std::string("Version ") + DISKFACTS_VERSION);
  // The count covers the program's sources: at least the lines of this library's own download class.
  std::ifstream file(std::string(DISKFACTS_SOURCE_DIR) + "/online/CDownload.cpp");
  ASSERT_TRUE(file);
  const auto ownLines = std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n');
  EXPECT_GT(SourceLineCount(), 10 * ownLines);
  EXPECT_EQ(m.linesLine, "Lines: " + std::to_string(SourceLineCount()));
}

}  // namespace
}  // namespace df::online
