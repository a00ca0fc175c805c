// The mouse wheel, the keyboard, the Tab order, copying as text, the tool tips of cut texts and the
// small things around them. The QApplication comes from MainWindowTest.cpp.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/DriveSnapshot.h"
#include "app/InfoPage.h"
#include "online/UrlOpener.h"
#include "ui/MainWindow.h"
#include "ui/StructureViewer.h"
#include "WindowRig.h"

using namespace df;
using namespace df::ui;
namespace fs = std::filesystem;

namespace {

// One notch of the wheel (down when `down`) at `at` of `w`, delivered as the system does: to the
// widget under the pointer, passed on to its parents while nobody takes it.
void Wheel(QWidget* w, QPoint at, bool down = true) {
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// Where the row with this caption is on the canvas (its value), or (-1, -1).
QPoint ValueOfRow(PageCanvas* c, const QString& caption) {
  for (int y = 0; y < c->Picture().height(); y += 3) {
    const auto row = c->RowAt(QPoint(10, y));
    if (row && row->startsWith(caption + "\t")) return QPoint(c->CaptionWidth() + 20, y);
  }
  return QPoint(-1, -1);
}

TEST(WindowInput, TheWheelScrollsThePageTheDriveListAndTheStructureTable) {
  test::WindowRig rig;
  auto& w = *rig.w;
  w.resize(800, 600);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.ShowPageByName("smart"));
  ASSERT_GT(w.Area()->VBar()->maximum(), 0);
  EXPECT_EQ(w.Area()->VBar()->value(), 0);
  Wheel(w.Area()->Canvas(), QPoint(50, 50));
  const int scrolled = w.Area()->VBar()->value();
  EXPECT_GT(scrolled, 0);
  Wheel(w.Area()->Canvas(), QPoint(50, 50), false);
  EXPECT_EQ(w.Area()->VBar()->value(), 0);

  ASSERT_GT(w.List()->ScrollBar()->maximum(), 0);
  Wheel(w.Tile(1), QPoint(400, 40));
  EXPECT_EQ(w.List()->ScrollBar()->value(), 1);
  EXPECT_EQ(w.Tile(2)->y(), 0);  // one tile per notch

  auto viewer = w.MakeStructureViewer(1);
  ASSERT_TRUE(viewer);
  viewer->show();
  QCoreApplication::processEvents();
  ASSERT_GT(viewer->ScrollBar()->maximum(), 0);
  Wheel(viewer->Surface(), QPoint(100, 100));
  EXPECT_GT(viewer->ScrollBar()->value(), 0);
  EXPECT_EQ(viewer->Surface()->y(), -viewer->ScrollBar()->value());
}

TEST(WindowInput, KeysMoveThroughDrivesAndPagesAndChooseATile) {
  test::WindowRig rig;
  auto& w = *rig.w;
  w.resize(800, 600);
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  DriveList* list = w.List();
  list->setFocus();
  EXPECT_EQ(list->MarkedTile(), 1);
  EXPECT_TRUE(w.Tile(1)->FocusMark());
  // The arrows move the mark (and keep it in view); Enter chooses the marked tile.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->MarkedTile(), 3);
  EXPECT_TRUE(w.Tile(3)->FocusMark());
  EXPECT_FALSE(w.Tile(1)->FocusMark());
  EXPECT_EQ(w.SelectedTile(), 1);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(w.SelectedTile(), 3);
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(list->MarkedTile(), w.TileCount());
  const QRect inView = w.Tile(w.TileCount())->geometry();
  EXPECT_TRUE(list->rect().contains(inView)) << inView.y();
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(w.SelectedTile(), w.TileCount());
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_PageDown);
  EXPECT_EQ(list->MarkedTile(), 1 + list->VisibleTiles());

  // From anywhere in the window: Ctrl+Up and Ctrl+Down choose the next tile, Ctrl+Page Down and
  // Ctrl+Page Up the next page.
  w.SelectByKey("0D");
  QTest::keyClick(&w, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(w.SelectedTile(), 2);
  QTest::keyClick(&w, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(w.SelectedTile(), 1);
  EXPECT_EQ(w.CurrentPage(), PageKind::Info);
  QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), PageKind::Smart);
  QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), PageKind::Logs);
  QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(w.CurrentPage(), PageKind::Info);
  QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);  // round to the last page
  EXPECT_EQ(w.CurrentPage(), PageKind::Benchmark);

  // The page area scrolls with the arrow, page, Home and End keys.
  ASSERT_TRUE(w.ShowPageByName("smart"));
  PageArea* area = w.Area();
  QTest::keyClick(area, Qt::Key_PageDown);
  EXPECT_GT(area->VBar()->value(), 0);
  QTest::keyClick(area, Qt::Key_End);
  EXPECT_EQ(area->VBar()->value(), area->VBar()->maximum());
  QTest::keyClick(area, Qt::Key_Home);
  EXPECT_EQ(area->VBar()->value(), 0);
  QTest::keyClick(area, Qt::Key_Down);
  EXPECT_EQ(area->VBar()->value(), std::min(area->Canvas()->RowHeight(), area->VBar()->maximum()));
}

TEST(WindowInput, TabReachesTheListEveryToolButtonThePageAndItsControls) {
  test::WindowRig rig;
  auto& w = *rig.w;
  w.resize(1120, 900);
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  auto walk = [&](int steps) {
    std::vector<QWidget*> seen;
    w.List()->setFocus();
    for (int i = 0; i < steps; ++i) {
      seen.push_back(QApplication::focusWidget());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return seen;
  };
  auto reached = [](const std::vector<QWidget*>& seen, QWidget* x) {
    return std::find(seen.begin(), seen.end(), x) != seen.end();
  };
  auto seen = walk(40);
  EXPECT_TRUE(reached(seen, w.List()));
  for (int i : {kToolInfo, kToolSmart, kToolLogs, kToolControl, kToolSectors, kToolBenchmark})
    EXPECT_TRUE(reached(seen, w.ToolButton(i))) << i;
  EXPECT_TRUE(reached(seen, w.Area()));
  EXPECT_TRUE(reached(seen, w.Area()->Canvas()->CanvasButton(2)));  // "Web" on the page
  EXPECT_TRUE(reached(seen, w.WebPicture()));
  // The list, then the tool buttons in the tool bar's order, then the page.
  auto at = [&](QWidget* x) { return std::find(seen.begin(), seen.end(), x) - seen.begin(); };
  EXPECT_LT(at(w.List()), at(w.ToolButton(kToolInfo)));
  EXPECT_LT(at(w.ToolButton(kToolInfo)), at(w.ToolButton(kToolSmart)));
  EXPECT_LT(at(w.ToolButton(kToolSmart)), at(w.ToolButton(kToolLogs)));
  EXPECT_LT(at(w.ToolButton(kToolLogs)), at(w.ToolButton(kToolControl)));
  EXPECT_LT(at(w.ToolButton(kToolBenchmark)), at(w.Area()));
  // Space on a tool button chooses its page; one button stays pressed.
  w.ToolButton(kToolSmart)->setFocus();
  QTest::keyClick(w.ToolButton(kToolSmart), Qt::Key_Space);
  EXPECT_EQ(w.CurrentPage(), PageKind::Smart);
  QTest::keyClick(w.ToolButton(kToolSmart), Qt::Key_Space);  // pressing it again keeps it pressed
  int pressed = 0;
  for (int i = 0; i < 8; ++i) pressed += w.ToolButton(i)->isChecked() ? 1 : 0;
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(w.ToolButton(kToolSmart)->isChecked());
  w.ToolButton(kToolInfo)->click();

  // On the sector view the strip's box and buttons; on the Control panel its switches.
  ASSERT_TRUE(w.ShowPageByName("sector"));
  seen = walk(40);
  EXPECT_TRUE(reached(seen, w.Sectors()->SectorBox()));
  EXPECT_TRUE(reached(seen, w.Sectors()->SaveButton()));
  ASSERT_TRUE(w.ShowPageByName("control"));
  seen = walk(60);
  EXPECT_TRUE(reached(seen, w.Control()->SmartPair().on));
  EXPECT_TRUE(reached(seen, w.Control()->SelfTests()));
}

TEST(WindowInput, ValueRowAndPageAreCopiedAsTheModelsText) {
  test::WindowRig rig;
  auto& w = *rig.w;
  ASSERT_TRUE(w.SelectByKey("1D"));
  PageCanvas* c = w.Area()->Canvas();
  auto drive = w.App()->CurrentDrive;
  const auto model = infopage::Build(*drive, 255, false);
  QClipboard* clip = QApplication::clipboard();

  const QPoint serial = ValueOfRow(c, "Serial");
  ASSERT_GE(serial.y(), 0);
  auto menu = c->MakeContextMenu(serial);
  auto action = [&](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
  ASSERT_TRUE(action("mnuCopyValue"));
  action("mnuCopyValue")->trigger();
  EXPECT_EQ(clip->text().toStdString(), drive->Drive_Serial());
  action("mnuCopyRow")->trigger();
  EXPECT_EQ(clip->text().toStdString(), "Serial\t" + drive->Drive_Serial());
  action("mnuCopyPage")->trigger();
  // The page as text: one line per row of the model (sections by their title), cells by tabs.
  std::string expected;
  for (const auto& r : model.rows) expected += r.section ? r.caption + "\n" : r.caption + (r.value.empty() ? "" : "\t" + r.value) + "\n";
  EXPECT_EQ(clip->text().toStdString(), expected);
  // Where there is no text, only the page can be copied.
  auto empty = c->MakeContextMenu(QPoint(c->width() - 2, c->height() - 2));
  EXPECT_FALSE(empty->findChild<QAction*>(QStringLiteral("mnuCopyValue"))->isEnabled());
  EXPECT_TRUE(empty->findChild<QAction*>(QStringLiteral("mnuCopyPage"))->isEnabled());

  // Ctrl+C: the page, or the row that was clicked.
  clip->clear();
  QTest::keyClick(w.Area(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip->text().toStdString(), expected);
  const QPoint product = ValueOfRow(c, "Product ID");
  QTest::mouseClick(c, Qt::LeftButton, {}, product);
  ASSERT_TRUE(c->MarkedPoint());
  QTest::keyClick(w.Area(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip->text().toStdString(), "Product ID\t" + drive->Drive_ProductID());
  QTest::keyClick(w.Area(), Qt::Key_Escape);
  EXPECT_FALSE(c->MarkedPoint());

  // A table page: a row of the attribute table is its cells, the sector view its line.
  ASSERT_TRUE(w.ShowPageByName("sector"));
  const auto line = c->RowAt(QPoint(5, c->RowHeight() + 3));
  ASSERT_TRUE(line);
  const auto& dump = *w.Sectors()->Model();
  std::string first = dump.lines.at(0).offset;
  for (const auto& h : dump.lines.at(0).hex) first += "\t" + h;
  first += "\t" + dump.lines.at(0).chars;
  EXPECT_EQ(line->toStdString(), first);
}

TEST(WindowInput, CutTextsShowWholeInTheirToolTips) {
  test::WindowRig rig;
  auto& w = *rig.w;
  w.resize(800, 600);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.ShowPageByName("smart"));
  PageCanvas* c = w.Area()->Canvas();
  // A "Data Hex" cell of the attribute table is cut at its default width.
  std::optional<QString> cut;
  QPoint where;
  for (int y = c->RowHeight() + 3; y < c->height() && !cut; y += c->RowHeight())
    for (int x = 0; x < c->width() && !cut; x += 10)
      if ((cut = c->CutTextAt(QPoint(x, y)))) where = QPoint(x, y);
  ASSERT_TRUE(cut);
  EXPECT_EQ(c->ValueAt(where), cut);
  EXPECT_TRUE(cut->startsWith("0x"));
  QHelpEvent help(QEvent::ToolTip, where, c->mapToGlobal(where));
  QApplication::sendEvent(c, &help);
  EXPECT_EQ(QToolTip::text(), *cut);
  QToolTip::hideText();
  // The header's host text is cut at 800 pixels and keeps its whole text as its tip.
  auto* os = static_cast<ElidedLabel*>(w.Header(0));
  if (os->Cut()) {
    EXPECT_EQ(os->toolTip(), os->text());
  }
  EXPECT_LE(os->geometry().right(), w.WebPicture()->geometry().left());
}

// ---------------------------------------------------------------- small things

class NoBrowser final : public online::IUrlOpener {
 public:
  std::vector<std::string> asked;
  bool Open(const std::string& url) override {
    asked.push_back(url);
    return false;
  }
};

TEST(WindowInput, SmallThingsAroundThePages) {
  NoBrowser browser;
  test::WindowRig rig{platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, nullptr)};
  rig.Open([&](WindowOptions& o) { o.urlOpener = &browser; });
  auto& w = *rig.w;
  w.resize(800, 600);
  QCoreApplication::processEvents();

  // A drive chosen by its key is scrolled into view and marked.
  ASSERT_TRUE(w.SelectByKey("7D"));
  DriveTile* t = w.Tile(w.SelectedTile());
  EXPECT_TRUE(t->Selected());
  EXPECT_TRUE(w.List()->rect().contains(t->geometry())) << t->y();

  // A sector number that is not a number is refused where it was typed.
  ASSERT_TRUE(w.ShowPageByName("sector"));
  w.ShowSector(3);
  QLineEdit* box = w.Sectors()->SectorBox();
  box->setText(QStringLiteral("12abc"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(w.Sectors()->Refused());
  EXPECT_FALSE(box->toolTip().isEmpty());
  EXPECT_EQ(w.Sectors()->BrowserSector(), 3u);
  QTest::keyClicks(box, QStringLiteral("x"));  // typing again takes the mark away
  EXPECT_FALSE(w.Sectors()->Refused());
  box->setText(QStringLiteral("7"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_FALSE(w.Sectors()->Refused());
  EXPECT_EQ(w.Sectors()->BrowserSector(), 7u);

  // A browser that cannot be started is reported, not passed over in silence.
  ASSERT_TRUE(w.SelectByKey("0D"));
  QPushButton* web = w.Area()->Canvas()->CanvasButton(2);
  ASSERT_TRUE(web->isVisible());
  rig.messages.clear();
  QTest::mouseClick(web, Qt::LeftButton);
  ASSERT_EQ(browser.asked.size(), 1u);
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_EQ(rig.messages[0].toStdString(), "No web browser could be started for " + browser.asked[0] + ".");
  w.findChild<QAction*>(QStringLiteral("mnuMail"))->trigger();
  ASSERT_EQ(rig.messages.size(), 2u);
  EXPECT_TRUE(rig.messages[1].startsWith("No mail program could be started for mailto:"));
}

TEST(WindowInput, AnOpenedSnapshotIsShownAndTheAttributePageOfADriveWithoutSmartSaysSo) {
  test::WindowRig rig;
  auto& w = *rig.w;
  w.resize(800, 600);
  QCoreApplication::processEvents();
  const fs::path file = fs::temp_directory_path() / ("df-snap-" + std::to_string(::getpid()) + ".ozd");
  ASSERT_EQ(Save_Disk(*w.App()->Catalogue().ByKey("1D"), file.string()), "");
  ASSERT_EQ(w.OpenDiskFile(file.string()), "");
  fs::remove(file);
  DriveTile* t = w.Tile(w.SelectedTile());
  EXPECT_GE(t->DiskIndex(), 1000);
  EXPECT_TRUE(w.List()->rect().contains(t->geometry()));
  EXPECT_EQ(w.App()->CurrentDrive->Drive_Type(), kDriveTypeSnapshot);

  // A drive without S.M.A.R.T. (no IDENTIFY data at all): its attribute page says why it is empty.
  const fs::path dir = fs::temp_directory_path() / ("df-bare-ui-" + std::to_string(::getpid()));
  fs::create_directories(dir / "vda");
  std::ofstream(dir / "vda" / "drive.json") << R"({"bus": 14, "sectors": 41943040})";
  std::ofstream(dir / "vda" / "identify.bin", std::ios::binary) << std::string(512, '\0');
  test::WindowRig bare((dir / "vda").string());
  ASSERT_EQ(bare.w->TileCount(), 1);
  EXPECT_EQ(bare.w->Tile(1)->Data().name, "vda");
  EXPECT_EQ(bare.w->Tile(1)->Data().size, "21.5 GB (20.0 GiB)");
  EXPECT_EQ(bare.w->Tile(1)->Data().type, "Virtual");
  EXPECT_FALSE(bare.w->ToolButton(kToolSmart)->isEnabled());
  bare.w->ShowSmartPage();
  EXPECT_EQ(bare.w->Area()->Canvas()->PageText(), "S.M.A.R.T. is not supported by this drive.\n");
  fs::remove_all(dir);

  // A SATA drive that does not answer at all is no drive without S.M.A.R.T.: its tile says the read
  // failed and its attribute page says why.
  fs::create_directories(dir);
  fs::copy(fs::path(DISKFACTS_DEMO_DRIVES) / "hdd-sata", dir / "d", fs::copy_options::recursive);
  {
    auto meta = nlohmann::json::parse(std::ifstream(dir / "d" / "drive.json"));
    meta["fault"] = "ioctl-error";
    std::ofstream(dir / "d" / "drive.json") << meta.dump();
  }
  test::WindowRig silent((dir / "d").string());
  ASSERT_EQ(silent.w->TileCount(), 2);  // the drive and its partition
  EXPECT_EQ(silent.w->Tile(1)->Data().health, "read failed");
  EXPECT_TRUE(silent.w->ToolButton(kToolSmart)->isEnabled());
  silent.w->ShowSmartPage();
  EXPECT_EQ(silent.w->Area()->Canvas()->PageText().toStdString().rfind("IDENTIFY DEVICE brought nothing back (", 0), 0u)
      << silent.w->Area()->Canvas()->PageText().toStdString();
  fs::remove_all(dir);
}

}  // namespace
