// The window as users handle it: quitting from every place (in a child process, for the exit code),
// device changes while a page is open, sizes from 800 x 600 to 1920 x 1080 without overlapping
// controls, the --size and --palette options. The QApplication comes from MainWindowTest.cpp.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "drives/DebugLog.h"
#include "settings/QtSettingsStore.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"
#include "ui/Theme.h"
#include "ui/WindowMonitor.h"
#include "WindowRig.h"

using namespace df;
using namespace df::ui;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- quitting

// Runs the program over the demo drives and, once its event loop runs, leaves it the way `how` names.
// Answers the program's exit code.
int RunAndLeave(const std::string& how, const std::string& settingsFile) {
  qputenv("DISKFACTS_SETTINGS_FILE", QByteArray::fromStdString(settingsFile));
  QTimer::singleShot(30000, [] { std::_Exit(99); });  // a program that does not end fails the test
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    MainWindow* w = nullptr;
    QMenu* tray = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<MainWindow*>(t)) w = m;
      if (t->objectName() == QLatin1String("TrayIconMenu")) tray = qobject_cast<QMenu*>(t);
    }
    if (!w || w->TileCount() == 0 || QThread::currentThread()->loopLevel() < 1) return;
    poll.stop();
    if (how == "tray") {
      // As the user does it: the tray menu pops up and its "Exit" is chosen in it.
      tray->popup(QPoint(10, 10));
      for (QAction* a : tray->actions())
        if (a->text() == QLatin1String("Exit")) tray->setActiveAction(a);
      QTest::keyClick(tray, Qt::Key_Return);
    } else if (how == "menu") {
      w->findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
    } else if (how == "close") {
      w->close();
    } else if (how == "sigterm") {
      ::raise(SIGTERM);
    } else if (how == "session") {
      QCoreApplication::quit();  // what the end of the session does to the event loop
    }
  });
  poll.start();
  return RunProgram(QStringList{QStringLiteral("diskfacts"), QStringLiteral("--simulate"),
                                QStringLiteral(DISKFACTS_DEMO_DRIVES), QStringLiteral("--size"),
                                QStringLiteral("900x700")});
}

TEST(WindowUse, QuittingFromEveryPlaceEndsWithZeroAndLeavesTheSettingsSaved) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from the start: it finds the files' names in its environment.
  if (!qEnvironmentVariableIsSet("DF_TEST_QUIT_BASE"))
    qputenv("DF_TEST_QUIT_BASE", (fs::temp_directory_path() / ("df-quit-" + std::to_string(::getpid()))).c_str());
  const std::string base = qgetenv("DF_TEST_QUIT_BASE").toStdString();
  for (const char* how : {"tray", "menu", "close", "sigterm", "session"}) {
    const fs::path file = base + "-" + how + ".ini";
    fs::remove(file);
    // _Exit: the program has ended when RunProgram returns; the test program's own statics (its
    // QApplication) are not to be torn down in the child.
    EXPECT_EXIT(std::_Exit(RunAndLeave(how, file.string())), ::testing::ExitedWithCode(0), "") << how;
    QtSettingsStore stored(file.string());
    // The size set at start and the place of the window are kept for the next start.
    EXPECT_NE(stored.Get("WndW", ""), "") << how;
    EXPECT_NE(stored.Get("WndH", ""), "") << how;
    EXPECT_NE(stored.Get("Left", ""), "") << how;
    EXPECT_NE(stored.Get("Top", ""), "") << how;
    fs::remove(file);
  }
}

// ---------------------------------------------------------------- device changes

struct ChangeRig {
  test::Machine machine;
  test::WindowRig rig{machine.platform};
  std::int64_t clock = 0;
  ChangeRig() {
    rig.Open();
    rig.w->Monitor()->now = [this] { return clock; };
  }
  MainWindow& W() { return *rig.w; }
  // A device-change text, then enough quiet time for the (coalesced) rebuild to run.
  void Change(const std::string& text) {
    W().Monitor()->DevChangeInfo(text);
    clock += 5000;
    W().Monitor()->Pump();
    QCoreApplication::processEvents();
  }
  const DriveTile* TileOf(int disk, int partition) {
    for (int i = 1; i <= W().TileCount(); ++i)
      if (W().Tile(i)->DiskIndex() == disk && W().Tile(i)->PartitionIndex() == partition) return W().Tile(i);
    return nullptr;
  }
};

TEST(WindowUse, MountsWhileTheSectorViewIsOpenKeepTheViewUntilItsDiskLeaves) {
  ChangeRig r;
  auto& w = r.W();
  w.resize(900, 700);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.SelectByKey("2D"));
  ASSERT_TRUE(w.ShowPageByName("sector"));
  w.ShowSector(5);
  w.Area()->VBar()->setValue(w.Area()->VBar()->maximum() / 2);
  w.List()->ScrollBar()->setValue(1);
  const auto shown = w.App()->CurrentDrive;
  const int tile = w.SelectedTile();
  const int vScroll = w.Area()->VBar()->value();
  ASSERT_GT(vScroll, 0);
  const QImage page = w.Area()->Canvas()->Picture();
  auto kept = [&](const char* step) {
    EXPECT_EQ(w.CurrentPage(), PageKind::Sector) << step;
    EXPECT_EQ(w.Sectors()->BrowserSector(), 5u) << step;
    EXPECT_EQ(w.App()->CurrentDrive, shown) << step;
    EXPECT_EQ(w.SelectedTile(), tile) << step;
    ASSERT_TRUE(w.Tile(tile)) << step;
    EXPECT_TRUE(w.Tile(tile)->Selected()) << step;
    EXPECT_EQ(w.Tile(tile)->DiskIndex(), 2) << step;
    EXPECT_EQ(w.Area()->VBar()->value(), vScroll) << step;
    EXPECT_EQ(w.List()->ScrollBar()->value(), 1) << step;
    EXPECT_TRUE(w.Sectors()->Strip()->isVisible()) << step;
    EXPECT_EQ(w.Area()->Canvas()->Picture(), page) << step;  // not even drawn again
  };

  // A mount of no disk of the list (a network share): nothing is rebuilt.
  GlobalDebugLog().Clear();
  r.Change("New network volume /mnt/share detected.");
  r.Change("New logical drive /mnt/share detected.");
  kept("unrelated mount");
  bool quiet = false;
  for (const auto& l : GlobalDebugLog().Lines()) quiet |= l.find("no disk of the list changed") != std::string::npos;
  EXPECT_TRUE(quiet);

  // A volume mounted on another disk of the list: its tile shows the mount, the view stays.
  ASSERT_TRUE(r.machine.Mount(1, 1, "/media/stick"));
  r.Change("New logical drive /media/stick detected.");
  kept("mount on another disk");
  const DriveTile* stick = r.TileOf(1, 1);
  ASSERT_TRUE(stick);
  EXPECT_TRUE(stick->Data().name.startsWith("/media/stick")) << stick->Data().name.toStdString();

  // Another disk leaves: its tiles go, the view stays.
  r.machine.Unmount("/media/stick");
  r.machine.disks->gone = {1};
  r.Change("Logical drive /media/stick removed.");
  EXPECT_FALSE(r.TileOf(1, 0));
  EXPECT_FALSE(r.W().App()->Catalogue().Contains("1D"));
  // Tiles above the shown one went: it moved up, and is still the selected one.
  ASSERT_TRUE(r.TileOf(2, 0));
  EXPECT_EQ(w.SelectedTile(), r.TileOf(2, 0)->TileIndex());
  EXPECT_TRUE(r.TileOf(2, 0)->Selected());
  EXPECT_EQ(w.CurrentPage(), PageKind::Sector);
  EXPECT_EQ(w.Sectors()->BrowserSector(), 5u);
  EXPECT_EQ(w.App()->CurrentDrive, shown);

  // The shown disk itself leaves: the first drive's information page is shown.
  r.machine.disks->gone = {1, 2};
  r.Change("Logical drive /dev/sdc removed.");
  EXPECT_FALSE(w.App()->Catalogue().Contains("2D"));
  EXPECT_EQ(w.CurrentPage(), PageKind::Info);
  EXPECT_EQ(w.SelectedTile(), 1);
  EXPECT_EQ(w.App()->CurrentDrive, w.App()->Catalogue().ByPosition(1));
  EXPECT_FALSE(w.Sectors()->Strip()->isVisible());
  EXPECT_TRUE(r.rig.messages.empty());
}

TEST(WindowUse, RefreshReadsEveryDriveAgainAndShowsTheSameDrivePageAndLog) {
  test::WindowRig rig;
  auto& w = *rig.w;
  ASSERT_TRUE(w.SelectByKey("1D"));
  ASSERT_TRUE(w.ShowPageByName("logs"));
  w.ShowLogView(0x06);
  const auto before = w.App()->CurrentDrive;
  w.findChild<QAction*>(QStringLiteral("mnuF5"))->trigger();
  EXPECT_NE(w.App()->CurrentDrive, before);  // read anew
  ASSERT_TRUE(w.App()->CurrentDrive);
  EXPECT_EQ(w.App()->CurrentDrive->Drive_Number(), 1);
  EXPECT_EQ(w.CurrentPage(), PageKind::Logs);
  ASSERT_TRUE(w.LogViewModel());
  EXPECT_EQ(w.LogViewModel()->address, 0x06);
  EXPECT_TRUE(rig.messages.empty());
}

// ---------------------------------------------------------------- sizes

bool IsControl(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return !l->text().isEmpty() || !l->pixmap().isNull();
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<QAbstractSlider*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QProgressBar*>(w) ||
         qobject_cast<QAbstractItemView*>(w) || qobject_cast<PageArea*>(w) || qobject_cast<DriveList*>(w);
}

// The part of `w` that shows inside `root` (its ancestors clip it), in root's coordinates.
QRect ShownRect(QWidget* w, QWidget* root) {
  QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
  for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
    r &= QRect(p->mapTo(root, QPoint(0, 0)), p->size());
  return r & root->rect();
}

// Pairs of shown controls below `root` that cover each other (neither inside the other).
std::vector<std::string> Overlaps(QWidget* root) {
  std::vector<QWidget*> shown;
  for (QWidget* c : root->findChildren<QWidget*>())
    if (c->isVisible() && IsControl(c) && !ShownRect(c, root).isEmpty()) shown.push_back(c);
  auto name = [](QWidget* w) {
    QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) n += " '" + b->text() + "'";
    if (auto* l = qobject_cast<QLabel*>(w)) n += " '" + l->text().left(20) + "'";
    return n.toStdString();
  };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      QWidget* a = shown[i];
      QWidget* b = shown[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      if (ShownRect(a, root).intersects(ShownRect(b, root))) out.push_back(name(a) + " / " + name(b));
    }
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "; ";
  return s;
}

TEST(WindowUse, EveryPageFitsFrom800x600To1920x1080WithoutOverlappingControls) {
  test::WindowRig rig;
  auto& w = *rig.w;
  // The first start (no stored size: 10000 x 10000 twips) opens at least 800 x 600.
  const QSize firstStart = w.size();
  EXPECT_GE(firstStart.width(), 800);
  EXPECT_GE(firstStart.height(), 600);
  for (const QSize size : {firstStart, QSize(800, 600), QSize(1920, 1080), QSize(1120, 900)}) {
    w.resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.size(), size);
    const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
    ASSERT_TRUE(w.SelectByKey("0D"));
    for (const char* page : {"info", "smart", "logs", "control", "sector", "benchmark"}) {
      ASSERT_TRUE(w.ShowPageByName(page)) << page;
      if (std::string(page) == "logs") w.ShowLogView(0x06);
      QCoreApplication::processEvents();
      EXPECT_EQ(Overlaps(w.centralWidget()), std::vector<std::string>{}) << at << " " << page << ": "
                                                                          << Joined(Overlaps(w.centralWidget()));
      // The page gets a fair share of the window below the drive list.
      EXPECT_GE(w.ShownPage()->height(), 150) << at << " " << page;
      // Every tool button shows whole.
      for (int i = 0; i < 8; ++i) {
        QPushButton* b = w.ToolButton(i);
        if (b->isVisible()) {
          EXPECT_EQ(ShownRect(b, w.centralWidget()).size(), b->size()) << at << " " << i;
        }
      }
    }
    // The information page uses the width (no horizontal scroll bar, no space left over).
    ASSERT_TRUE(w.ShowPageByName("info"));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Area()->Canvas()->Picture().width(), std::max(w.Area()->ViewWidth(), 600)) << at;
    EXPECT_EQ(w.Area()->HBar()->isVisible(), w.Area()->ViewWidth() < 600) << at;
    ASSERT_TRUE(w.SelectPartitionByKey("1D", 1));
    for (const char* page : {"info", "files", "vbr"}) {
      if (std::string(page) != "info") {
        ASSERT_TRUE(w.ShowPageByName(page)) << page;
      }
      QCoreApplication::processEvents();
      EXPECT_EQ(Overlaps(w.centralWidget()), std::vector<std::string>{}) << at << " partition " << page << ": "
                                                                          << Joined(Overlaps(w.centralWidget()));
    }
  }
  // The tiles give the room of a wide window to the name: the name of the first drive is whole at
  // 1920 pixels and cut (with its whole text in the tool tip) at 800.
  w.resize(1920, 1080);
  QCoreApplication::processEvents();
  DriveTile* first = w.Tile(1);
  EXPECT_GT(TileColumnsFor(first->width()).nameEnd, 308);
  EXPECT_FALSE(first->CutTextAt(QPoint(100, 15)));
  w.resize(800, 600);
  QCoreApplication::processEvents();
  ASSERT_TRUE(first->CutTextAt(QPoint(100, 15)));
  EXPECT_EQ(*first->CutTextAt(QPoint(100, 15)), first->Data().name);
  EXPECT_TRUE(rig.messages.empty());
}

TEST(WindowUse, ALargeFontKeepsTheControlsApartAndWidensTheCaptionColumn) {
  const QFont old = QApplication::font();
  QFont big = old;
  big.setPointSizeF(20);
  QApplication::setFont(big);
  {
    test::WindowRig rig;
    auto& w = *rig.w;
    w.resize(800, 600);
    QCoreApplication::processEvents();
    for (const char* page : {"info", "control", "sector", "benchmark"}) {
      ASSERT_TRUE(w.ShowPageByName(page)) << page;
      QCoreApplication::processEvents();
      EXPECT_EQ(Overlaps(w.centralWidget()), std::vector<std::string>{}) << page << ": "
                                                                          << Joined(Overlaps(w.centralWidget()));
    }
    // The canvas font at 20 points: the caption column grows so the captions are not all cut.
    QFont canvas = w.Area()->Canvas()->InfoFont();
    canvas.setPointSizeF(20);
    w.ApplyFont(canvas);
    ASSERT_TRUE(w.ShowPageByName("info"));
    QCoreApplication::processEvents();
    EXPECT_GT(w.Area()->Canvas()->CaptionWidth(), kCaptionWidth);
    const QFontMetrics fm(w.Area()->Canvas()->InfoFont());
    EXPECT_GE(w.Area()->Canvas()->CaptionWidth(), fm.horizontalAdvance(QStringLiteral("Transfer Mode and Version")));
  }
  QApplication::setFont(old);
}

// ---------------------------------------------------------------- --size and --palette

TEST(WindowUse, SizeAndPaletteOptionsSetTheWindowsSizeAndColours) {
  const QPalette oldPalette = QApplication::palette();
  const QString oldStyle = QApplication::style()->name();
  const fs::path dir = fs::temp_directory_path() / ("df-shots-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto shot = [&](const QStringList& more, const std::string& file) {
    QStringList args{QStringLiteral("diskfacts"), QStringLiteral("--simulate"), QStringLiteral(DISKFACTS_DEMO_DRIVES)};
    args << more << QStringLiteral("--screenshot") << QString::fromStdString((dir / file).string());
    return RunProgram(args);
  };
  ASSERT_EQ(shot({QStringLiteral("--size"), QStringLiteral("800x600"), QStringLiteral("--palette"), QStringLiteral("light")},
                 "light.png"),
            0);
  QImage light((dir / "light.png").c_str());
  EXPECT_EQ(light.size(), QSize(800, 600));
  ASSERT_EQ(shot({QStringLiteral("--size"), QStringLiteral("1920x1080"), QStringLiteral("--palette"), QStringLiteral("dark")},
                 "dark.png"),
            0);
  QImage dark((dir / "dark.png").c_str());
  EXPECT_EQ(dark.size(), QSize(1920, 1080));
  // The page area's background: white on the light palette, near black on the dark one.
  const QPoint inPage(light.width() / 2, light.height() - 8);
  EXPECT_GT(light.pixelColor(inPage).lightness(), 200);
  EXPECT_LT(dark.pixelColor(QPoint(dark.width() - 40, dark.height() - 30)).lightness(), 80);
  EXPECT_EQ(shot({QStringLiteral("--size"), QStringLiteral("wide")}, "bad.png"), 2);
  EXPECT_EQ(shot({QStringLiteral("--palette"), QStringLiteral("blue")}, "bad.png"), 2);
  fs::remove_all(dir);
  QApplication::setStyle(oldStyle);
  QApplication::setPalette(oldPalette);
}

// Contrast of two colours as the accessibility guidelines count it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  auto lum = [](const QColor& c) {
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
  };
  const double x = lum(a), y = lum(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(WindowUse, ColoursThatCarryMeaningStayReadableOnLightAndDarkPalettes) {
  for (bool darkPalette : {false, true}) {
    const Theme t = Theme::Of(PaletteNamed(darkPalette));
    EXPECT_EQ(t.Dark(), darkPalette);
    // Texts in a meaning colour on the page: red verdicts and warnings, the dark blue bus and header
    // texts, the green of a good NVMe verdict, the dark red of a refusal.
    for (const QColor ink : {QColor(255, 0, 0), QColor(0, 0, 128), QColor(0, 128, 0), QColor(160, 0, 0), QColor()})
      EXPECT_GE(Contrast(t.Ink(ink), t.Base()), 3.0) << darkPalette << " " << ink.name().toStdString();
    // Normal text on the backgrounds of warning rows, enabled features and the checked tool button.
    for (const QColor fill : {QColor(255, 255, 128), QColor(255, 128, 128), QColor(255, 192, 192),
                              QColor(192, 255, 192), QColor(150, 200, 255)})
      EXPECT_GE(Contrast(t.Text(), t.Fill(fill)), 4.5) << darkPalette << " " << fill.name().toStdString();
    // The header bars: their light grey text on their dark fill.
    EXPECT_GE(Contrast(t.Ink(QColor(200, 200, 200)), t.Fill(QColor(10, 10, 10))), 4.5) << darkPalette;
    // White is the page itself.
    EXPECT_EQ(t.Fill(QColor(Qt::white)), t.Base());
  }
  // The light palette keeps the page's own colours.
  const Theme light = Theme::Of(PaletteNamed(false));
  EXPECT_EQ(light.Ink(QColor(0, 0, 128)), QColor(0, 0, 128));
  EXPECT_EQ(light.Frame(), QColor(192, 192, 255));
}

}  // namespace
