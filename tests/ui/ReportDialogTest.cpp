// The report dialog and the structure viewer, offscreen over the demo drives: the check boxes and their
// enabling rule, the save dialog's answers, the written file, "Show Report?", and the viewer's kinds.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "ui/MainWindow.h"
#include "ui/ReportDialog.h"
#include "ui/StructureViewer.h"
#include "WindowRig.h"

using namespace df;
using namespace df::ui;

namespace {

class RecordingOpener : public online::IUrlOpener {
 public:
  bool Open(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  std::vector<std::string> urls;
};

struct ReportRig : test::WindowRig {
  QTemporaryDir dir;

  std::vector<std::shared_ptr<clsDiskFacts>> All() const {
    std::vector<std::shared_ptr<clsDiskFacts>> v;
    for (const auto& e : w->App()->Catalogue()) v.push_back(e.drive);
    return v;
  }
};

std::string ReadAll(const QString& path) {
  std::ifstream f(path.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The dialog is built for drive 1D, and its check box states are read before any click, so they
// show the defaults the dialog starts with.
TEST(ReportDialog, InitialStateCaptionsAndTheVolumeBootRecordRule) {
  ReportRig r;
  ASSERT_TRUE(r.w->SelectByKey("1D"));
  auto d = r.w->MakeReportDialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), "Report");
  // Captions by check box index; the two spaces after "S.M.A.R.T." are part of the expected text
  // and must match exactly.
  const char* captions[] = {"Controller Info", "Adapter Info", "Master Boot Record", "Device Identify Structure",
                            "Partitions", "Volume Boot Record", "S.M.A.R.T.  Data", "S.M.A.R.T.  Logs"};
  // Default checks: with "Partitions" (4) unchecked, "Volume Boot Record" (5) is also expected to
  // start disabled, which the next check confirms.
  const bool checked[] = {true, true, true, false, false, false, true, false};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(d->Check(i)->text(), captions[i]) << i;
    EXPECT_EQ(d->Check(i)->isChecked(), checked[i]) << i;
  }
  EXPECT_FALSE(d->Check(5)->isEnabled());
  EXPECT_TRUE(d->Option(0)->isChecked());
  EXPECT_EQ(d->Option(0)->text(),
            QString::fromStdString("Selected Drive (" + r.w->App()->CurrentDrive->Drives_Caption() + ")"));
  EXPECT_EQ(d->Option(1)->text(), "All Drives");
  EXPECT_TRUE(d->Count()->text().isEmpty());
  // Clicking any box enables "Volume Boot Record" exactly while "Partitions" is checked; its own
  // check stays as it was.
  d->Check(4)->click();
  EXPECT_TRUE(d->Check(5)->isEnabled());
  d->Check(5)->click();
  EXPECT_TRUE(d->Check(5)->isChecked());
  d->Check(4)->click();
  EXPECT_FALSE(d->Check(5)->isEnabled());
  EXPECT_TRUE(d->Check(5)->isChecked());
  // Clicking an unrelated box applies the enabling rule again; "Partitions" is still unchecked, so
  // box 5 stays disabled.
  d->Check(0)->click();
  EXPECT_FALSE(d->Check(5)->isEnabled());
}

TEST(ReportDialog, OkWritesTheNamedFileAndAsksToShowIt) {
  ReportRig r;
  ASSERT_TRUE(r.w->SelectByKey("0D"));
  RecordingOpener opener;
  QString askedTitle, askedFilter;
  QString asked;
  ReportDialogOptions o;
  // The save hook returns a name with no extension, and the file expected below is "report.html",
  // so the dialog adds ".html" to the name it gets.
  o.askFile = [&](const QString& title, const QString&, const QString& filter) {
    askedTitle = title;
    askedFilter = filter;
    return r.dir.filePath("report");
  };
  // Text and title are joined with "|" so one comparison checks both; answering Yes is what makes
  // the dialog pass the file to the opener.
  o.ask = [&](const QString& text, const QString& title) {
    asked = text + "|" + title;
    return QMessageBox::Yes;
  };
  o.error = [&](const QString& text) { r.messages.push_back(text); };
  o.opener = &opener;
  ReportDialog d(r.w->App()->CurrentDrive, r.All(), r.settings, o);
  // With "All Drives" chosen the report holds one section per catalogue drive, and each section is
  // counted by its "<span class=hb>" heading.
  d.Option(1)->setChecked(true);  // all drives
  d.Ok();
  EXPECT_EQ(askedTitle, "Enter Filename ...");
  EXPECT_EQ(askedFilter, "*.html (*.html)");
  EXPECT_EQ(asked, "Show Report?|Orlo DiskFacts");
  const QString file = r.dir.filePath("report.html");
  EXPECT_EQ(d.WrittenFile(), file);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(r.messages.empty()) << r.messages.front().toStdString();
  const std::string text = ReadAll(file);
  ASSERT_FALSE(text.empty());
  // rfind with start position 0 can only match at the very beginning, so this checks that the file
  // opens with "<HTML>" followed by CRLF.
  EXPECT_EQ(text.rfind("<HTML>\r\n", 0), 0u);
  std::size_t sections = 0;
  // Each search starts one past the last hit, so every occurrence of the heading is counted once.
  for (std::size_t i = text.find("<span class=hb>"); i != std::string::npos; i = text.find("<span class=hb>", i + 1))
    ++sections;
  EXPECT_EQ(sections, r.All().size());
  ASSERT_EQ(opener.urls.size(), 1u);
  // The opener receives the file URL built from the local path, not the bare path.
  EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(file).toString().toStdString());
}

TEST(ReportDialog, CancellingTheSaveDialogWritesNothing) {
  ReportRig r;
  ReportDialogOptions o;
  bool askedToShow = false;
  // An empty name stands for a cancelled save dialog: the report dialog still accepts, writes
  // nothing and never asks "Show Report?".
  o.askFile = [](const QString&, const QString&, const QString&) { return QString(); };
  o.ask = [&](const QString&, const QString&) {
    askedToShow = true;
    return QMessageBox::No;
  };
  ReportDialog d(r.w->App()->CurrentDrive, r.All(), r.settings, o);
  d.Ok();
  EXPECT_TRUE(d.WrittenFile().isEmpty());
  EXPECT_FALSE(askedToShow);
  EXPECT_EQ(d.result(), QDialog::Accepted);  // the dialog closes
  EXPECT_TRUE(QDir(r.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(ReportDialog, AFolderThatCannotBeWrittenShowsTheErrorAndKeepsTheDialogOpen) {
  ReportRig r;
  ReportDialogOptions o;
  bool askedToShow = false;
  o.askFile = [&](const QString&, const QString&, const QString&) {
    // The "missing" subfolder is never created, so writing the file fails and the error hook gets
    // exactly one message.
    return r.dir.filePath("missing/report.html");
  };
  o.ask = [&](const QString&, const QString&) {
    askedToShow = true;
    return QMessageBox::No;
  };
  o.error = [&](const QString& text) { r.messages.push_back(text); };
  ReportDialog d(r.w->App()->CurrentDrive, r.All(), r.settings, o);
  // Shown first, so that staying visible after Ok proves the failure kept the dialog open.
  d.show();
  d.Ok();
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_TRUE(r.messages[0].startsWith("Error 2 (")) << r.messages[0].toStdString();
  EXPECT_TRUE(r.messages[0].endsWith(") in procedure 'Save_Report' of Formular frmReport"));
  EXPECT_FALSE(askedToShow);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.Count()->text().isEmpty());
  EXPECT_TRUE(QDir(r.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(StructureViewer, ToolsEntriesAreEnabledAndOpenTheirKinds) {
  ReportRig r;
  ASSERT_TRUE(r.w->SelectByKey("1D"));  // a drive with a configuration overlay
  // For drive 1D all four Tools entries must be enabled before any viewer is opened.
  for (const char* name : {"mnuFeatureList", "mnuIdentifyStructure", "mnuDcoStructure", "mnuSaveHTML"}) {
    auto* a = r.w->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_TRUE(a) << name;
    EXPECT_TRUE(a->isEnabled()) << name;
  }
  const std::pair<int, const char*> kinds[] = {{1, "Orlo DiskFacts - IDENTIFY DEVICE"},
                                               {2, "Orlo DiskFacts - Complete Feature / Command List"},
                                               {3, "Orlo DiskFacts - DEVICE CONFIGURATION OVERLAY IDENTIFY"}};
  for (const auto& [type, caption] : kinds) {
    auto v = r.w->MakeStructureViewer(type);
    ASSERT_TRUE(v);
    v->show();
    // Processing events lets show and layout finish before visibility and geometry are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(v->windowTitle(), caption);
    EXPECT_TRUE(v->Panel()->isVisible());
    EXPECT_FALSE(v->Text()->isVisible());
    EXPECT_FALSE(v->CopyButton()->isVisible());
    ASSERT_TRUE(v->View());
    EXPECT_FALSE(v->View()->rows.empty()) << caption;
    // The surface is 256 lines and 256 pixels high; the bar moves it.
    EXPECT_EQ(v->Surface()->height(), 256 * v->Surface()->LineHeight() + 256);
    EXPECT_GT(v->ScrollBar()->maximum(), 0);
    v->ScrollBar()->setValue(100);
    // A scroll value of 100 moves the surface up by 100 pixels, so its y is the negated bar value.
    EXPECT_EQ(v->Surface()->y(), -100);
    // The surface draws without trouble.
    EXPECT_FALSE(v->Surface()->grab().isNull());
  }
}

TEST(StructureViewer, DebugLogInTheTextBoxAndUnknownKindsChangeNothing) {
  ReportRig r;
  ASSERT_TRUE(r.w->SelectByKey("0D"));
  // Kind 0 opens the debug log in the text box, with the panel hidden.
  auto v = r.w->MakeStructureViewer(0);
  ASSERT_TRUE(v);
  v->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(v->windowTitle(), "Orlo DiskFacts - DebugLog");
  EXPECT_TRUE(v->Text()->isVisible());
  EXPECT_FALSE(v->Panel()->isVisible());
  // Kind 7 is not one of the kinds handled above, and the title stays unchanged.
  v->ShowInfo(7, {});
  EXPECT_EQ(v->windowTitle(), "Orlo DiskFacts - DebugLog");
  v->resize(500, 300);
  QCoreApplication::processEvents();
  // The window is resized to 300 pixels high; bottom() is top + height - 1, so 300 - 4 - 1 = 295
  // leaves a 4-pixel margin under the OK button.
  EXPECT_EQ(v->OkButton()->geometry().bottom(), 300 - 4 - 1);
}

}  // namespace
