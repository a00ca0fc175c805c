// The main window driven offscreen over the simulated demo drives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/CommandTrace.h"
#include "platform/helper/HelperClient.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "smart/AttributePage.h"
#include "ui/MainWindow.h"

using namespace df;
using namespace df::ui;

namespace {

// A gtest global environment that creates the single QApplication for the whole test program
// before the first test and destroys it after the last, so every test can build widgets without
// owning an application itself.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The platform is chosen when QApplication is constructed, so the variable must be set before
    // that; it is only defaulted to offscreen when unset, which leaves a caller free to pick a
    // real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The statics keep argc and argv alive as long as app_, since QApplication requires both to
    // stay valid for its whole lifetime.
    static int argc = 1;
    static char name[] = "tests_ui";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Resetting here destroys the application once all tests are done, before static destruction
  // runs.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registering at static initialisation puts the environment in place before the tests run; gtest
// takes ownership of the object and the pointer itself is never read.
[[maybe_unused]] const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Per-test fixture holding in-memory settings, a platform, the user messages caught, and the
// window. The window is declared last, so it is destroyed first, before the settings and platform
// it was built from.
struct Rig {
  MemorySettings settings;
  std::shared_ptr<platform::Platform> platform;
  std::vector<QString> messages;
  std::unique_ptr<MainWindow> w;

  // A null platform means the simulated demo drives; a failure is recorded with its error text.
  // With start false, a test can store settings or build its own window before Open runs.
  explicit Rig(std::shared_ptr<platform::Platform> p = nullptr, bool start = true) {
    std::string error;
    platform = p ? std::move(p) : platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &error);
    EXPECT_TRUE(platform) << error;
    if (start) Open();
  }
  void Open() {
    WindowOptions o;
    o.simulated = true;
    // User messages are collected instead of shown, with the title dropped, so tests can count
    // them and match their text.
    o.message = [this](const QString& text, const QString&) { messages.push_back(text); };
    w = std::make_unique<MainWindow>(platform, settings, o);
    w->show();
    w->Start();
    // Lets queued work from Start finish before a test makes its first assertion.
    QCoreApplication::processEvents();
  }
  // The "<absent>" default tells a missing key apart from a key stored empty.
  std::string Setting(const std::string& key) { return settings.Get(key, "<absent>"); }
  // Several actions share one object name (the mnuOW temperature entries, for example); index
  // picks the nth one in findChildren order. An index past the end gives nullptr, which callers
  // can assert on.
  QAction* Action(const char* name, int index = 0) {
    const auto all = w->findChildren<QAction*>(QString::fromLatin1(name));
    return index < all.size() ? all[index] : nullptr;
  }
  // The raw pointer is valid only while the rig's platform lives.
  sim::SimTarget* Target(int driveNumber) { return sim::SimulatorOf(*platform)->Target(driveNumber).get(); }
  // Counts the checked buttons among tool indexes 0 to 7; the tests expect exactly one pressed at
  // a time.
  int CheckedTools() {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += w->ToolButton(i)->isChecked() ? 1 : 0;
    return n;
  }
};

// Exact colour match over every pixel, stopping at the first hit; an empty image gives false.
bool PictureHas(const QImage& img, QColor c) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == c) return true;
  return false;
}

}  // namespace

TEST(MainWindow, StartsWithEveryDemoDriveTheTotalsAndTheFirstInformationPage) {
  Rig rig;
  const int drives = rig.w->App()->Catalogue().Count();
  ASSERT_GT(drives, 0);
  int partitions = 0;
  for (const auto& e : rig.w->App()->Catalogue()) partitions += e.drive->Partition_Count();
  // One tile for each drive and one for each partition, so two drives with three partitions in
  // total give five tiles.
  EXPECT_EQ(rig.w->TileCount(), drives + partitions);
  EXPECT_EQ(rig.w->Header(3)->text(),
            QString::number(drives) + " disks, " + QString::number(partitions) + " partitions");
  EXPECT_FALSE(rig.w->Header(2)->text().isEmpty());
  // Tiles are numbered from 1, so the first drive's tile is selected at start.
  EXPECT_EQ(rig.w->SelectedTile(), 1);
  EXPECT_TRUE(rig.w->Tile(1)->Selected());
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Info);
  EXPECT_TRUE(rig.w->ToolButton(kToolInfo)->isChecked());
  // The information page is as wide as the area (and no narrower than 600 pixels).
  EXPECT_EQ(rig.w->Area()->Canvas()->Picture().width(), std::max(rig.w->Area()->ViewWidth(), 600));
  EXPECT_TRUE(rig.w->windowTitle().startsWith("Orlo DiskFacts "));
  EXPECT_TRUE(rig.w->ToolButton(kToolLogs)->isEnabled());
  EXPECT_TRUE(rig.w->ToolButton(kToolSectors)->isEnabled());
  // Features of later versions are shown but cannot be used.
  ASSERT_TRUE(rig.Action("mnuSaveHTML"));
  EXPECT_TRUE(rig.Action("mnuSaveHTML")->isEnabled());
  EXPECT_TRUE(rig.Action("mnuSaveHTML")->isVisible());
  EXPECT_TRUE(rig.messages.empty());
}

TEST(MainWindow, TilesAndToolButtonsChooseDriveAndPage) {
  Rig rig;
  // The second drive's tile (partition tiles may follow the first).
  DriveTile* second = nullptr;
  // The search starts at 2 because tile 1 is the first drive; a tile with PartitionIndex 0 stands
  // for a whole drive, not a partition.
  for (int i = 2; i <= rig.w->TileCount() && !second; ++i)
    if (rig.w->Tile(i)->PartitionIndex() == 0) second = rig.w->Tile(i);
  ASSERT_TRUE(second);
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(rig.w->SelectedTile(), second->TileIndex());
  EXPECT_TRUE(second->Selected());
  EXPECT_FALSE(rig.w->Tile(1)->Selected());
  ASSERT_TRUE(rig.w->App()->CurrentDrive);
  EXPECT_EQ(rig.w->App()->CurrentDrive->Drive_Number(), second->DiskIndex());

  ASSERT_TRUE(rig.w->ToolButton(kToolSmart)->isEnabled());
  QTest::mouseClick(rig.w->ToolButton(kToolSmart), Qt::LeftButton);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Smart);
  EXPECT_EQ(rig.CheckedTools(), 1);
  // A page built separately for the same drive gives the width the canvas is expected to have.
  auto page = attrpage::BuildPage(*rig.w->App()->CurrentDrive);
  EXPECT_EQ(rig.w->Area()->Canvas()->Picture().width(), attrpage::PageWidth(page));

  QTest::mouseClick(rig.w->ToolButton(kToolControl), Qt::LeftButton);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Control);
  EXPECT_TRUE(rig.w->Control()->isVisible());
  // The control panel takes the place of the drawing area, so only one of the two is visible.
  EXPECT_FALSE(rig.w->Area()->isVisible());
  EXPECT_EQ(rig.CheckedTools(), 1);

  // Back to the first drive: its information page, "Information" pressed.
  QTest::mouseClick(rig.w->Tile(1), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Info);
  EXPECT_TRUE(rig.w->ToolButton(kToolInfo)->isChecked());
  EXPECT_EQ(rig.CheckedTools(), 1);
  EXPECT_TRUE(rig.w->Area()->isVisible());
}

TEST(MainWindow, FailingDriveAttributePageShowsWarningRowsAndStatusColours) {
  Rig rig;
  ASSERT_TRUE(rig.w->SelectByKey("0D"));  // hdd-failing
  ASSERT_TRUE(rig.w->ShowPageByName("smart"));
  const QImage& img = rig.w->Area()->Canvas()->Picture();
  auto page = attrpage::BuildPage(*rig.w->App()->CurrentDrive);
  bool anyWarning = false;
  // A row counts as a warning when its warning value is above zero.
  for (const auto& r : page.rows) anyWarning = anyWarning || r.warning > 0;
  ASSERT_TRUE(anyWarning) << "the failing demo drive should carry a warning row";
  EXPECT_TRUE(PictureHas(img, QColor(10, 10, 10)));  // header background
  // Either of the two colours is accepted as proof that a warning was drawn.
  const bool warnDrawn = PictureHas(img, QColor(255, 170, 170)) || PictureHas(img, QColor(255, 0, 0));
  EXPECT_TRUE(warnDrawn);
}

TEST(MainWindow, MenusChangeTheSettings) {
  Rig rig;
  const QImage before = rig.w->Area()->Canvas()->Picture();
  // The action toggles: the first trigger stores true and redraws the page, the second stores
  // false again.
  rig.Action("mnuHideSerial")->trigger();
  EXPECT_TRUE(rig.w->HideSerial());
  EXPECT_EQ(rig.Setting("HS"), FlagText(true));
  EXPECT_NE(rig.w->Area()->Canvas()->Picture(), before);  // the serial row was drawn again
  rig.Action("mnuHideSerial")->trigger();
  EXPECT_EQ(rig.Setting("HS"), FlagText(false));

  rig.Action("mnuAutoEnableSMART")->trigger();
  EXPECT_EQ(rig.Setting("AES"), FlagText(true));

  // Entry 3 is stored as "3" under WT and gives a limit of 50; entry 0 gives 100, and only the
  // triggered entry stays checked.
  rig.Action("mnuOW", 3)->trigger();
  EXPECT_EQ(rig.Setting("WT"), "3");
  EXPECT_EQ(rig.w->AlertTemperature(), 50);
  EXPECT_TRUE(rig.Action("mnuOW", 3)->isChecked());
  EXPECT_FALSE(rig.Action("mnuOW", 0)->isChecked());
  rig.Action("mnuOW", 0)->trigger();
  EXPECT_EQ(rig.w->AlertTemperature(), 100);  // "Off" is a limit of 100 °C

  // This option is only stored; the single message asks for a restart rather than changing the
  // window.
  rig.Action("mnuShowDrivesAndPartitions")->trigger();
  EXPECT_EQ(rig.Setting("DAP"), FlagText(false));
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_EQ(rig.messages[0], "DiskFacts must restart to affect this setting");
}

TEST(MainWindow, StoredAlertTemperatureOutOfRangeChecksNothing) {
  Rig rig(nullptr, false);
  // "9" lies past the eight menu entries 0 to 7, so it must be stored before Open reads the
  // settings.
  rig.settings.Save("WT", "9");
  rig.Open();
  // An out-of-range stored value gives a limit of 110 and leaves every entry unchecked.
  EXPECT_EQ(rig.w->AlertTemperature(), 110);
  for (int i = 0; i <= 7; ++i) EXPECT_FALSE(rig.Action("mnuOW", i)->isChecked()) << i;
}

TEST(MainWindow, DraggingTheSplitterStoresSplitterY) {
  Rig rig;
  // Tall enough that the page keeps its least height with the list at the stored split.
  rig.w->resize(1000, 900);
  QCoreApplication::processEvents();
  SplitterBar* s = rig.w->Splitter();
  const int top = s->y();
  // Press 3 pixels into the bar, move 30 pixels down with the left button held, then release; the
  // bar should end 30 pixels lower.
  const QPoint at(50, 3);
  QMouseEvent press(QEvent::MouseButtonPress, at, s->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(s, &press);
  const QPoint to(50, 3 + 30);
  QMouseEvent move(QEvent::MouseMove, to, s->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(s, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, s->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(s, &release);
  EXPECT_EQ(s->y(), top + 30);
  const auto stored = NumberFromText(rig.Setting("SplitterY"));
  ASSERT_TRUE(stored);
  // SplitterY is stored in a unit other than pixels; converting it back through Px must give the
  // new position.
  EXPECT_EQ(rig.w->Px(*stored), top + 30);
}

TEST(MainWindow, ResizingStoresTheSizeInTwips) {
  Rig rig;
  rig.w->resize(900, 700);
  QCoreApplication::processEvents();
  // The stored sizes are the pixel sizes converted by Twips and formatted by SizeText.
  EXPECT_EQ(rig.Setting("WndW"), SizeText(rig.w->Twips(900)));
  EXPECT_EQ(rig.Setting("WndH"), SizeText(rig.w->Twips(700)));
}

TEST(MainWindow, GeometryOffEveryScreenIsPutBackOnAVisibleScreen) {
  Rig rig(nullptr, false);
  // Left and Top lie far outside any screen, and the other keys give a size and a split to restore
  // along with them.
  const std::pair<const char*, const char*> geometry[] = {
      {"WndW", "12000"}, {"WndH", "9000"}, {"Left", "3000000"}, {"Top", "-2000000"}, {"SplitterY", "4000"}};
  for (const auto& [k, v] : geometry) rig.settings.Save(k, v);
  rig.Open();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Only an overlap with the available area is required, not that the window fits inside it.
  EXPECT_TRUE(screen.intersects(QRect(rig.w->pos(), rig.w->size())));
}

TEST(MainWindow, MinimisingHidesTheWindowInsteadOfMinimisingIt) {
  Rig rig;
  rig.w->SetHideOnMinimise(true);
  rig.w->showMinimized();
  QCoreApplication::processEvents();
  // Hidden and not minimised: the minimise request was turned into a hide.
  EXPECT_TRUE(rig.w->isHidden());
  EXPECT_FALSE(rig.w->isMinimized());
}

TEST(MainWindow, ChangingTheFontSetsRowHeightAndTheFontSettings) {
  Rig rig;
  const double dpi = rig.w->logicalDpiY();
  QFont big(QStringLiteral("DejaVu Sans"));
  big.setPointSizeF(20);
  big.setBold(true);
  big.setUnderline(true);
  rig.w->ApplyFont(big);
  // The row height takes the point size plus 2, converts it to pixels and adds 4: at 96 dpi, 22 ×
  // 96 / 72 = 29.33 rounds to 29, plus 4 gives 33.
  EXPECT_EQ(rig.w->RowHeight(), static_cast<int>(std::lround(22 * dpi / 72.0)) + 4);
  EXPECT_EQ(rig.w->Area()->Canvas()->RowHeight(), rig.w->RowHeight());
  // The page font drops the underline even though the chosen font has one.
  EXPECT_FALSE(rig.w->Area()->Canvas()->InfoFont().underline());
  EXPECT_EQ(rig.Setting("Fontsize"), FontsizeText(20));
  // Booleans are stored as the words "True" and "False".
  EXPECT_EQ(rig.Setting("Fontbold"), "True");
  EXPECT_EQ(rig.Setting("Fontitalic"), "False");
  EXPECT_EQ(rig.Setting("Fontname"), big.family().toStdString());

  QFont tiny(QStringLiteral("DejaVu Sans"));
  tiny.setPointSizeF(4);
  rig.w->ApplyFont(tiny);
  EXPECT_EQ(rig.w->RowHeight(), 17);  // never below 17
}

TEST(MainWindow, ResetSettingsDeletesEveryKeyAndResetsTheMenus) {
  Rig rig;
  // Two settings are stored so the reset has something to delete.
  rig.Action("mnuOW", 5)->trigger();
  rig.Action("mnuAutoEnableSMART")->trigger();
  ASSERT_FALSE(rig.settings.All().empty());
  rig.Action("mnuResetSettings")->trigger();
  EXPECT_TRUE(rig.settings.All().empty());
  EXPECT_EQ(rig.w->AlertTemperature(), 100);
  // After the reset the menus show the defaults: entry 0 of the temperature menu and auto-enable
  // unchecked.
  EXPECT_TRUE(rig.Action("mnuOW", 0)->isChecked());
  EXPECT_FALSE(rig.Action("mnuAutoEnableSMART")->isChecked());
}

TEST(MainWindow, ControlPanelCommandReachesTheDrive) {
  Rig rig;
  // The first drive whose S.M.A.R.T. frame is shown.
  int tile = 1;
  // Each tile is clicked until the control tool becomes enabled; if none enables it, tile ends
  // past TileCount and the assertion below fails.
  for (; tile <= rig.w->TileCount(); ++tile) {
    QTest::mouseClick(rig.w->Tile(tile), Qt::LeftButton, {}, QPoint(20, 20));
    if (rig.w->ToolButton(kToolControl)->isEnabled()) break;
  }
  ASSERT_LE(tile, rig.w->TileCount());
  QTest::mouseClick(rig.w->ToolButton(kToolControl), Qt::LeftButton);
  ControlPanel* c = rig.w->Control();
  ASSERT_TRUE(c->SmartFrame()->isVisible());
  ASSERT_TRUE(c->SmartPair().on->isChecked());
  auto* target = rig.Target(rig.w->Tile(tile)->DiskIndex());
  ASSERT_TRUE(target);
  // Earlier commands are cleared so that only those caused by the next click are inspected.
  target->ClearReceived();

  QTest::mouseClick(c->SmartPair().off, Qt::LeftButton);
  bool disableSent = false;
  // One of the recorded commands must carry this pair of register values.
  for (const auto& cmd : target->AtaCommands())
    disableSent = disableSent || (cmd.regs.command == 0xB0 && cmd.regs.features == 0xD9);
  EXPECT_TRUE(disableSent);
  EXPECT_TRUE(c->SmartPair().off->isChecked());
  EXPECT_FALSE(c->SmartPair().on->isChecked());
  // The simulated drive's own state changed, not only the buttons.
  EXPECT_FALSE(target->Drive().SmartEnabled());

  // Pressing the pressed button again sends nothing.
  target->ClearReceived();
  QTest::mouseClick(c->SmartPair().off, Qt::LeftButton);
  EXPECT_TRUE(target->AtaCommands().empty());
  EXPECT_TRUE(c->SmartPair().off->isChecked());

  // A command the drive refuses changes nothing and says why.
  target->SetFault(sim::SimFault::AbortAll);
  QTest::mouseClick(c->SmartPair().on, Qt::LeftButton);
  EXPECT_TRUE(c->SmartPair().off->isChecked());
  EXPECT_FALSE(c->SmartPair().on->isChecked());
  EXPECT_TRUE(c->ResultLabel()->text().contains("failed")) << c->ResultLabel()->text().toStdString();
}

TEST(MainWindow, EmptyCatalogueShowsTheListeFuellenMessageAndStaysOpen) {
  // A platform with no targets gives an empty catalogue.
  Rig rig(sim::MakePlatformFromTargets({}));
  EXPECT_EQ(rig.w->TileCount(), 0);
  ASSERT_EQ(rig.messages.size(), 1u);
  // The one message names the routine that found no drives; the window still opens.
  EXPECT_TRUE(rig.messages[0].contains("ListeFuellen of Formular frmMain"));
  EXPECT_TRUE(rig.w->isVisible());
  // The menus still work.
  rig.Action("mnuHideSerial")->trigger();
  EXPECT_EQ(rig.Setting("HS"), FlagText(true));
}

TEST(PageFramework, RowHeightFollowsTheFontAndIsAtLeast17) {
  QFont f;
  f.setPointSizeF(12);
  // The size is raised by 2 points before conversion: 12 pt becomes 14 pt = 18.67 px, and 14 × 192
  // / 72 = 37.33 rounds to 37, plus 4 gives 41.
  EXPECT_EQ(RowHeightFor(f, 96), 23);  // 14 pt = 18.67 px -> 19, + 4
  f.setPointSizeF(6);
  EXPECT_EQ(RowHeightFor(f, 96), 17);
  f.setPointSizeF(12);
  EXPECT_EQ(RowHeightFor(f, 192), 41);
}

TEST(MainWindow, DraggingAColumnBorderStoresTheWidthAndRedrawsThePage) {
  Rig rig;
  ASSERT_TRUE(rig.w->SelectByKey("1D"));
  ASSERT_TRUE(rig.w->ShowPageByName("smart"));
  PageCanvas* c = rig.w->Area()->Canvas();
  const int oldWidth = c->Picture().width();
  // The middle of the second row, which is the first row under the header.
  const int y = c->RowHeight() + c->RowHeight() / 2;  // the first attribute row
  // Events are sent straight to the canvas, with the global position mapped from the canvas point.
  auto send = [c](QEvent::Type t, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(t, at, c->mapToGlobal(at), b, held, {});
    QApplication::sendEvent(c, &e);
  };
  // Away from a border the pointer is normal; on the right border of "Name" (15 + 300) it sizes.
  send(QEvent::MouseMove, QPoint(200, y), Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(c->OnBorder());
  send(QEvent::MouseMove, QPoint(315, y), Qt::NoButton, Qt::NoButton);
  ASSERT_TRUE(c->OnBorder());
  send(QEvent::MouseButtonPress, QPoint(315, y), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(365, y), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(365, y), Qt::LeftButton, Qt::NoButton);
  // The border moved from 315 to 365, so the column grows from 300 to 350; that value is stored
  // under l2c_3_1 and the page widens by the same 50 pixels.
  EXPECT_EQ(rig.Setting("l2c_3_1"), "350");
  EXPECT_EQ(c->Picture().width(), oldWidth + 50);
}

TEST(MainWindow, SelfTestStartsPollsItsProgressAndEnds) {
  Rig rig;
  ASSERT_TRUE(rig.w->SelectByKey("1D"));  // hdd-sata: a hard disk with self-tests
  ASSERT_TRUE(rig.w->ShowPageByName("control"));
  ControlPanel* c = rig.w->Control();
  ASSERT_TRUE(c->SelfTestFrame()->isVisible());
  // The test expects entry data 16 to be selected by default.
  ASSERT_EQ(c->SelfTests()->currentData().toInt(), 16);
  ASSERT_TRUE(c->SelfTestButton()->isEnabled());
  auto* target = rig.Target(1);
  target->ClearReceived();
  QTest::mouseClick(c->SelfTestButton(), Qt::LeftButton);
  bool started = false;
  for (const auto& cmd : target->AtaCommands())
    started = started || (cmd.regs.command == 0xB0 && cmd.regs.features == 0xD4 && cmd.regs.lbaLow == 0x01);
  EXPECT_TRUE(started);
  EXPECT_EQ(c->SelfTestButton()->text(), "Stop");
  EXPECT_EQ(c->StatusLabel()->text(), "Status: 0%, Self-test routine in progress");
  EXPECT_TRUE(c->SelfTestTimer()->isActive());
  // Progress is polled every 10000 ms.
  EXPECT_EQ(c->SelfTestTimer()->interval(), 10000);

  // The poll is called directly instead of waiting for the timer.
  c->Timer_SelfTest();  // still running: the timer goes on
  EXPECT_TRUE(c->StatusLabel()->text().endsWith("Self-test routine in progress")) << c->StatusLabel()->text().toStdString();
  EXPECT_TRUE(c->SelfTestTimer()->isActive());

  // Moves the simulated drive's clock by a day, so the next poll finds the test finished.
  target->Drive().Clock().Advance(24 * 3600);  // long past the short test's time
  c->Timer_SelfTest();
  EXPECT_FALSE(c->SelfTestTimer()->isActive());
  EXPECT_EQ(c->SelfTestButton()->text(), "Start");
  EXPECT_TRUE(c->StatusLabel()->text().startsWith("Status: 100%, ")) << c->StatusLabel()->text().toStdString();
}

TEST(MainWindow, SaysPlainlyWhenRootRightsAreMissing) {
  // Not started: the test builds its own window with other options and uses the rig only for the
  // platform, the settings and the messages.
  Rig rig(nullptr, false);
  WindowOptions o;
  o.simulated = false;  // as if the drives were this machine's
  o.startHelper = false;  // a test never asks for a password
  o.message = [&rig](const QString& text, const QString&) { rig.messages.push_back(text); };
  MainWindow w(rig.platform, rig.settings, o);
  w.show();
  w.Start();
  // The notice is visible exactly when the effective user id is not 0.
  EXPECT_EQ(w.RightsNotice()->isVisible(), geteuid() != 0);
  EXPECT_TRUE(w.RightsNotice()->text().contains("root"));
  EXPECT_GT(w.TileCount(), 0);  // the window opens either way
}

// A user's window without the helper offers "Start the helper"; a helper that does not start leaves the
// notice and the button with a message, one that starts serves the drives and the notice goes.
TEST(MainWindow, StartTheHelperButtonReadsTheDrivesThroughTheHelper) {
  const std::string helper = helper::HelperProgramPath();
  // An empty path means there is no helper program, so the test is skipped.
  if (helper.empty()) GTEST_SKIP() << "diskfacts-helper is not built";
  Rig rig(nullptr, false);
  WindowOptions o;
  o.simulated = false;
  o.asUser = true;
  o.startHelper = false;  // as after the password was declined at start
  o.message = [&rig](const QString& text, const QString&) { rig.messages.push_back(text); };
  // The commands the window sends to its own (simulated) drives, past the helper.
  auto sink = std::make_shared<platform::CommandTraceSink>();
  std::atomic<int> direct{0};
  sink->write = [&direct](const std::string&) { ++direct; };
  platform::EnableCommandTrace(*rig.platform, sink);
  ::setenv("DISKFACTS_HELPER", "/bin/false", 1);  // a helper that ends at once, as pkexec does when declined
  MainWindow w(rig.platform, rig.settings, o);
  w.show();
  w.Start();
  EXPECT_TRUE(w.RightsNotice()->isVisible());
  ASSERT_TRUE(w.StartHelperButton()->isVisible());
  QTest::mouseClick(w.StartHelperButton(), Qt::LeftButton);
  // The helper ended at once, so there is no connection; the notice and the button stay and one
  // message explains why.
  EXPECT_FALSE(w.Helper());
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_TRUE(rig.messages[0].startsWith("The privileged helper did not start")) << rig.messages[0].toStdString();
  EXPECT_TRUE(w.RightsNotice()->isVisible());
  EXPECT_TRUE(w.StartHelperButton()->isVisible());

  ::setenv("DISKFACTS_HELPER", (helper + " --simulate " + DISKFACTS_DEMO_DRIVES).c_str(), 1);
  // Before any helper ran, the window had read its drives itself.
  EXPECT_GT(direct.load(), 0) << "without the helper the window read its drives itself";
  // Reset so that only commands sent after the helper started are counted.
  direct = 0;
  QTest::mouseClick(w.StartHelperButton(), Qt::LeftButton);
  ::unsetenv("DISKFACTS_HELPER");
  ASSERT_TRUE(w.Helper()) << (rig.messages.size() > 1 ? rig.messages.back().toStdString() : "");
  // The helper was started with --simulate, so its hello reply says it is simulated.
  EXPECT_TRUE(w.Helper()->Hello().value("simulated", false));
  EXPECT_FALSE(w.RightsNotice()->isVisible());
  EXPECT_FALSE(w.StartHelperButton()->isVisible());
  EXPECT_GT(w.TileCount(), 0);  // the demo drives, listed by the helper
  // S.M.A.R.T. came through the helper: the failing drive's page is there, and no command went to the
  // drives past it.
  ASSERT_TRUE(w.SelectByKey("0D"));
  EXPECT_TRUE(w.ShowPageByName("smart"));
  // The page could be shown with no direct command, so its data came through the helper.
  EXPECT_EQ(direct.load(), 0);
}

TEST(MainWindow, SelectingAnotherDriveEndsThePollOfTheFormerOne) {
  Rig rig;
  ASSERT_TRUE(rig.w->SelectByKey("1D"));
  ASSERT_TRUE(rig.w->ShowPageByName("control"));
  ControlPanel* c = rig.w->Control();
  QTest::mouseClick(c->SelfTestButton(), Qt::LeftButton);
  ASSERT_TRUE(c->SelfTestTimer()->isActive());
  // Selecting another drive stops the former drive's poll, sets the button back to "Start" and
  // empties the status.
  ASSERT_TRUE(rig.w->SelectByKey("2D"));
  EXPECT_FALSE(c->SelfTestTimer()->isActive());
  EXPECT_EQ(c->SelfTestButton()->text(), "Start");
  EXPECT_EQ(c->StatusLabel()->text(), "Status:");
}
