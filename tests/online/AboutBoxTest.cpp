/*
 * Checks the about box in two layers: BuildAboutBox turns the online addresses, a version and
 * three counts into an AboutBoxModel of ready-made strings, and frmSplash shows such a model as a
 * modal dialog whose link buttons hand their URLs to an IUrlOpener. The tests read the model's
 * fields directly, then find the dialog's labels by object name and click its buttons.
 * RecordingOpener collects each opened address instead of launching anything. Further tests check
 * that the figures come from this build, that address text is shown literally, and that the dialog
 * closes on any key or mouse release.
 */
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <iterator>

#include "drives/IdNames.h"
#include "online/AboutBox.h"
#include "online/widgets/frmSplash.h"

namespace df::online {
namespace {

// The three numbers after the version fill the vendor count, the device count and the line count,
// in that order, as the expected database and lines strings show. The web URL is the server
// address with /df.php appended, while the picture URL is taken unchanged.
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
  // Only the presence of the notice is checked, so its wording can change without breaking this
  // test.
  EXPECT_FALSE(m.legalNotice.empty());
}

// The figures are this build's: the loaded PCI tables and the counted source lines.
TEST(AboutBox, FiguresOfThisProgram) {
  // Only the figures and the version are compared here, so the addresses in these settings do not
  // matter.
  const MemorySettings fresh;
  const AboutBoxModel m = ThisAboutBox(fresh);
  EXPECT_EQ(m.database, "Database:\nVendor ID's: " + std::to_string(VendorCount()) +
                            "\nDevice ID's: " + std::to_string(DeviceCount()));
  EXPECT_EQ(m.versionLine, "Version " + ThisProgramVersion().Text());
  // Both comparisons must hold, so ThisProgramVersion().Text() has to match the DISKFACTS_VERSION
  // macro the build defines.
  EXPECT_EQ(m.versionLine, std::string("Version ") + DISKFACTS_VERSION);
  // The count covers the program's sources: at least the lines of this library's own download class.
  std::ifstream file(std::string(DISKFACTS_SOURCE_DIR) + "/online/CDownload.cpp");
  ASSERT_TRUE(file);
  // Counting newline characters gives the file's line count. The reported total must exceed ten
  // times that, so a count taken from this one file alone, or from a small fixed number, fails.
  const auto ownLines = std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n');
  EXPECT_GT(SourceLineCount(), 10 * ownLines);
  EXPECT_EQ(m.linesLine, "Lines: " + std::to_string(SourceLineCount()));
}

// Records each address in call order and reports success, so link clicks can be compared without
// opening anything.
class RecordingOpener final : public IUrlOpener {
 public:
  bool Open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

TEST(AboutBoxDialog, ShowsTheContentAndOpensItsLinks) {
  OnlineAddresses a;
  a.server = "http://srv.example";
  a.mail = "me@srv.example";
  a.picturePage = "http://srv.example/pic";
  const AboutBoxModel m = BuildAboutBox(a, ProgramVersion{5, 4, 614}, 12, 34, 5678);
  RecordingOpener opener;
  frmSplash box(m, opener);
  EXPECT_EQ(box.windowTitle(), "Info about DiskFacts");
  EXPECT_TRUE(box.isModal());
  // Looks up a label by object name and yields a marker string when none exists, so a renamed
  // label fails the comparison instead of dereferencing null.
  const auto text = [&box](const char* name) {
    const auto* label = box.findChild<QLabel*>(name);
    return label ? label->text().toStdString() : std::string("(missing)");
  };
  EXPECT_EQ(text("lblTitle"), "Orlo DiskFacts");
  EXPECT_EQ(text("lblVersion"), "Version 5.4.614");
  EXPECT_EQ(text("lblLines"), "Lines: 5678");
  EXPECT_EQ(text("lblDatabase"), "Database:\nVendor ID's: 12\nDevice ID's: 34");
  const QFont titleFont = box.findChild<QLabel*>("lblTitle")->font();
  EXPECT_TRUE(titleFont.bold());
  EXPECT_TRUE(titleFont.italic());
  EXPECT_EQ(titleFont.pointSize(), 18);
  EXPECT_EQ(box.WebButton()->text(), "Web: http://srv.example");
  EXPECT_EQ(box.MailButton()->text(), "E-Mail: me@srv.example");

  // Shown first so that the visibility checks start from a visible dialog and the OK click can be
  // seen to hide it.
  box.show();
  QTest::mouseClick(box.WebButton(), Qt::LeftButton);
  QTest::mouseClick(box.MailButton(), Qt::LeftButton);
  QTest::mouseClick(box.PictureButton(), Qt::LeftButton);
  // The expected list follows the click order: web, mail, then picture. The link clicks must leave
  // the dialog open.
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"http://srv.example/df.php", "mailto:me@srv.example", "http://srv.example/pic"}));
  EXPECT_TRUE(box.isVisible());
  QTest::mouseClick(box.OkButton(), Qt::LeftButton);
  EXPECT_FALSE(box.isVisible());
  // OK must close the dialog with the Accepted result, not merely hide it.
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

// The addresses come from the settings: an "&" in them is a character, markup in them is text.
TEST(AboutBoxDialog, AddressesAndNoticeAreShownAsTheyStand) {
  // An ampersand on a QPushButton marks a keyboard mnemonic, so the dialog has to double it. A
  // QLabel in Qt::PlainText shows markup characters as typed.
  OnlineAddresses a;
  a.server = "http://srv.example/?a=1&b=<b>2</b>";
  a.mail = "R&D@srv.example";
  const AboutBoxModel m = BuildAboutBox(a, ProgramVersion{5, 4, 614}, 1, 2, 3);
  RecordingOpener opener;
  frmSplash box(m, opener);
  // Empty labels are skipped. Every label with text must use plain text, so markup in the server
  // address is never rendered.
  for (const QLabel* label : box.findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
  }
  // QKeySequence::mnemonic returns an empty sequence when no single & marks a shortcut, which
  // shows that each & was doubled.
  for (const QPushButton* b : {box.WebButton(), box.MailButton()})
    EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
  EXPECT_EQ(box.WebButton()->text(), "Web: http://srv.example/?a=1&&b=<b>2</b>");
  EXPECT_EQ(box.MailButton()->text(), "E-Mail: R&&D@srv.example");
}

TEST(AboutBoxDialog, ReleasingAKeyOrMouseButtonClosesIt) {
  RecordingOpener opener;
  // Empty addresses and zero counts are enough here because only closing is tested. The opener
  // must stay empty, so a release never counts as a link click.
  const AboutBoxModel m = BuildAboutBox(OnlineAddresses{}, ProgramVersion{1, 2, 3}, 0, 0, 1);
  // A fresh dialog for each pass: the first is closed by releasing a key, the second by releasing
  // the right mouse button at (2,2) inside it.
  for (const bool key : {true, false}) {
    frmSplash box(m, opener);
    box.show();
    if (key)
      QTest::keyRelease(&box, Qt::Key_A);
    else
      QTest::mouseRelease(&box, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_FALSE(box.isVisible()) << (key ? "key" : "mouse");
  }
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace df::online
