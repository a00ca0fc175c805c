// The window's monitoring offscreen over the simulated demo drives: tray icon pictures, the timers
// behind their menus on a fake clock, the history file, alerts, device-change rebuilds and the standby
// rule. The QApplication comes from the environment of this test program (MainWindowTest.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "drives/DebugLog.h"
#include "monitoring/Activity.h"
#include "platform/sim/SimBlockStats.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/MainWindow.h"
#include "ui/WindowMonitor.h"
#include "WindowRig.h"

using namespace df;
using namespace df::ui;
namespace fs = std::filesystem;

namespace {

// Pixels drawn fully opaque in exactly this colour (the cores of the glyph strokes).
int SolidPixels(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (p.alpha() == 255 && p.red() == c.red() && p.green() == c.green() && p.blue() == c.blue()) ++n;
    }
  return n;
}

int OpaquePixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y).alpha() > 0;
  return n;
}

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

struct MonitorRig {
  MemorySettings settings;
  std::shared_ptr<platform::Platform> platform;
  std::unique_ptr<MainWindow> w;
  std::int64_t clock = 0;
  std::vector<QString> messages;
  std::vector<std::array<QString, 3>> notifications;  // title, drive, reason sent to the desktop

  MonitorRig() {
    std::string error;
    platform = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &error);
    EXPECT_TRUE(platform) << error;
  }
  void Open() {
    WindowOptions o;
    o.simulated = true;
    o.message = [this](const QString& text, const QString&) { messages.push_back(text); };
    w = std::make_unique<MainWindow>(platform, settings, o);
    M().now = [this] { return clock; };
    M().message = [this](const QString& text) { messages.push_back(text); };
    M().desktopNotify = [this](const QString& title, const QString& drive, const QString& reason) {
      notifications.push_back({title, drive, reason});
      return true;
    };
    w->show();
    w->Start();
    QCoreApplication::processEvents();
  }
  WindowMonitor& M() { return *w->Monitor(); }
  // One refresh, waited for.
  void Tick() {
    M().Timer_ReadSMART();
    M().WaitForRead();
  }
  void Advance(std::int64_t ms) {
    clock += ms;
    M().Pump();
    M().WaitForRead();  // a refresh the pump started reads on its own thread
    QCoreApplication::processEvents();  // a rebuild asked for runs after the pump
  }
  sim::SimTarget* Target(int n) { return sim::SimulatorOf(*platform)->Target(n).get(); }
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(TrayIcon, TemperatureColoursAndLimitBoundaries) {
  struct Case {
    std::optional<int> celsius;
    int limit;
    QColor colour;
  } cases[] = {
      {std::nullopt, 50, kBlue},  // no temperature: "--" in blue
      {50, 50, kGreen},           // equal to the limit: green
      {51, 50, kRed},             // one degree more: red
      {99, 100, kGreen},          // "Off" is a limit of 100 °C
      {100, 100, kGreen},
      {29, 30, kGreen},
  };
  for (const auto& c : cases) {
    const auto face = monitoring::TrayFaceFor(c.celsius, c.limit);
    const QImage img = DrawTrayIcon(face, 16);
    ASSERT_EQ(img.size(), QSize(16, 16));
    SCOPED_TRACE(face.text);
    EXPECT_GT(SolidPixels(img, c.colour), 3);
    for (const QColor& other : {kRed, kGreen, kBlue})
      if (other != c.colour) {
        EXPECT_EQ(SolidPixels(img, other), 0);
      }
    // Transparent around the text: the picture is not filled.
    EXPECT_LT(OpaquePixels(img), 16 * 16 / 2);
    EXPECT_EQ(img.pixelColor(15, 15).alpha(), 0);
  }
  EXPECT_EQ(monitoring::TrayFaceFor(std::nullopt, 50).text, "--");
  // Three digits are not clipped to two: 100 °C does not read as "10".
  const QImage hundred = DrawTrayIcon(monitoring::TrayFaceFor(100, 90), 16);
  const QImage ten = DrawTrayIcon(monitoring::TrayFaceFor(10, 90), 16);
  EXPECT_NE(hundred, ten);  // clipped, "100" would be exactly the picture of "10"
  // Different numbers give different pictures.
  EXPECT_NE(DrawTrayIcon(monitoring::TrayFaceFor(35, 50)), DrawTrayIcon(monitoring::TrayFaceFor(38, 50)));
}

TEST(TrayIcon, TipNamesTheDriveAndASleepingOne) {
  EXPECT_EQ(monitoring::TrayTip("ST1000", "35 \xC2\xB0" "C", false), "ST1000: 35 \xC2\xB0" "C");
  EXPECT_EQ(monitoring::TrayTip("ST1000", "", true), "ST1000: -- (sleeping)");
  EXPECT_EQ(monitoring::TrayTip(std::string(300, 'x'), "1", false).size(), 127u);
}

TEST(WindowMonitor, TrayIconsFollowTheCatalogueAndMinimisingStaysSafeWithoutATray) {
  MonitorRig rig;
  rig.Open();
  const int drives = rig.w->App()->Catalogue().Count();
  ASSERT_EQ(rig.M().Tray()->Count(), drives);
  for (int i = 1; i <= drives; ++i) {
    ASSERT_TRUE(rig.M().Tray()->Face(i));
    EXPECT_FALSE(rig.M().Tray()->Face(i)->text.empty());
    EXPECT_FALSE(rig.M().Tray()->Icon(i)->toolTip().isEmpty());
  }
  EXPECT_TRUE(rig.M().Tray()->Icon(1)->toolTip().startsWith(
      QString::fromStdString(rig.w->App()->Catalogue().ByPosition(1)->Drive_ProductID() + ": ")));
  // The tray menu.
  const auto acts = rig.M().Tray()->Menu()->actions();
  ASSERT_EQ(acts.size(), 3);
  EXPECT_EQ(acts[0]->text(), "Show Mainwindow");
  EXPECT_EQ(rig.M().Tray()->Menu()->defaultAction(), acts[0]);
  EXPECT_TRUE(acts[1]->isSeparator());
  EXPECT_EQ(acts[2]->text(), "Exit");
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // No tray here: minimising must not hide the window, or nothing could bring it back.
    rig.w->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.w->isHidden());
  }
  // "Show Mainwindow" brings a hidden window back.
  rig.w->hide();
  acts[0]->trigger();
  EXPECT_TRUE(rig.w->isVisible());
}

TEST(WindowMonitor, UpdateTimerStartsAndStopsWithItsMenu) {
  MonitorRig rig;
  rig.settings.Save("AUI", "1");  // stored "1 min": running from loading on
  rig.Open();
  auto& t = rig.M().Timers();
  ASSERT_TRUE(t.update.Running());
  EXPECT_EQ(t.update.Period(), 60'000);
  const auto& menu = rig.w->UpdateIntervalActions();
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_TRUE(menu[2]->isEnabled());
  menu[2]->trigger();  // "5 min"
  EXPECT_TRUE(menu[2]->isChecked());
  EXPECT_FALSE(menu[1]->isChecked());
  EXPECT_EQ(t.update.Period(), 300'000);
  EXPECT_EQ(rig.settings.Get("AUI", ""), "2");
  menu[0]->trigger();  // "Off"
  EXPECT_FALSE(t.update.Running());
  EXPECT_EQ(rig.settings.Get("AUI", ""), "0");
  // Shutdown stops the timers.
  menu[4]->trigger();
  EXPECT_TRUE(t.update.Running());
  rig.w->Shutdown();
  EXPECT_EQ(rig.w->Monitor(), nullptr);
}

TEST(WindowMonitor, HistoryFileRecordsTheSelectedDriveOnlyWhileItsSmartPageShows) {
  MonitorRig rig;
  rig.Open();
  const fs::path dir = fs::temp_directory_path() / ("df-uihistory-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  rig.M().askHistoryFile = [&] { return std::optional<std::string>((dir / "hist").string()); };
  rig.w->SaveIntervalActions()[1]->trigger();  // "1 min"
  EXPECT_EQ(rig.settings.Get("ASI", ""), "1");
  ASSERT_TRUE(rig.M().Timers().history.Running());
  EXPECT_EQ(rig.M().HistoryPath(), (dir / "hist.txt").string());
  const std::string header = ReadAll(dir / "hist.txt");
  ASSERT_EQ(header.rfind("Orlo DiskFacts S.M.A.R.T.\r\n\r\n\r\nTime\t", 0), 0u);
  rig.Advance(60'000);  // information page: nothing
  EXPECT_EQ(ReadAll(dir / "hist.txt"), header);
  ASSERT_TRUE(rig.w->ShowPageByName("smart"));
  rig.Advance(60'000);
  rig.Advance(30'000);  // not due
  rig.Advance(30'000);
  const std::string after = ReadAll(dir / "hist.txt");
  ASSERT_GT(after.size(), header.size());
  const std::string lines = after.substr(header.size());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  // "Off" stops it; cancelling the dialog of a new choice leaves it stopped.
  rig.w->SaveIntervalActions()[0]->trigger();
  EXPECT_FALSE(rig.M().Timers().history.Running());
  rig.M().askHistoryFile = [] { return std::optional<std::string>(); };
  rig.w->SaveIntervalActions()[2]->trigger();
  EXPECT_FALSE(rig.M().Timers().history.Running());
  EXPECT_EQ(rig.settings.Get("ASI", ""), "2");
  // A file that cannot be written: one message.
  rig.M().askHistoryFile = [&] { return std::optional<std::string>((dir / "no" / "h").string()); };
  rig.messages.clear();
  rig.w->SaveIntervalActions()[3]->trigger();
  EXPECT_FALSE(rig.M().Timers().history.Running());
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_TRUE(rig.messages[0].contains("cannot be written"));
  fs::remove_all(dir);
}

TEST(WindowMonitor, HotDriveAlertsOnceWithShowMessage) {
  MonitorRig rig;
  rig.settings.Save("AM", "1");
  rig.settings.Save("WT", "1");  // 30 °C
  rig.Open();
  rig.Tick();
  frmAlert* a = rig.M().AlertWindow();
  ASSERT_TRUE(a) << "no demo drive above 30 \xC2\xB0" "C?";
  EXPECT_EQ(a->windowTitle(), "DiskFacts - CAUTION!");
  EXPECT_TRUE(a->MessageText().startsWith("Temperature of Drive "));
  EXPECT_TRUE(a->MessageText().endsWith(QString::fromUtf8(" \xC2\xB0" "C!")));
  // The desktop's notification service got one notification per hot drive, each with the drive and the
  // reason; the dialog shows the last.
  // (The demo drives' other alerts, such as a worse verdict, come first.)
  int hot = 0;
  for (const auto& [title, drive, reason] : rig.notifications) {
    EXPECT_EQ(title, "DiskFacts - CAUTION!");
    EXPECT_FALSE(drive.isEmpty());
    if (!reason.startsWith("Temperature of Drive ")) continue;
    ++hot;
    EXPECT_TRUE(reason.startsWith("Temperature of Drive " + drive + " is ")) << reason.toStdString();
  }
  EXPECT_GT(hot, 0);
  EXPECT_EQ(rig.notifications.back()[2], a->MessageText());
  const std::size_t notified = rig.notifications.size();
  a->close();
  QCoreApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rig.Tick();  // still hot: no second alert
  EXPECT_FALSE(rig.M().AlertWindow());
  EXPECT_EQ(rig.notifications.size(), notified);
  // Red icons for the hot drives.
  bool red = false;
  for (int i = 1; i <= rig.M().Tray()->Count(); ++i) red |= rig.M().Tray()->Face(i)->colour == monitoring::Rgb8{255, 0, 0};
  EXPECT_TRUE(red);
  // Without "Show Message" nothing opens.
  MonitorRig quiet;
  quiet.settings.Save("WT", "1");
  quiet.Open();
  quiet.Tick();
  EXPECT_FALSE(quiet.M().AlertWindow());
}

// A worse verdict, grown sector counts, a failed self-test or an NVMe critical warning alert once as
// well (the demo drives have all of them), again gated by "Show Message".
TEST(WindowMonitor, AlertsBeyondTemperatureComeOnceWithShowMessage) {
  MonitorRig rig;
  rig.settings.Save("AM", "1");  // the temperature limit stays at 100 °C: no temperature alert
  rig.Open();
  rig.Tick();
  frmAlert* a = rig.M().AlertWindow();
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->MessageText().isEmpty());
  EXPECT_FALSE(a->MessageText().startsWith("Temperature of Drive")) << a->MessageText().toStdString();
  EXPECT_TRUE(a->MessageText().startsWith("Drive ") || a->MessageText().startsWith("Health of Drive ") ||
              a->MessageText().startsWith("Self-test of Drive "))
      << a->MessageText().toStdString();
  // Each went to the desktop's notification service too, with its drive.
  ASSERT_FALSE(rig.notifications.empty());
  for (const auto& [title, drive, reason] : rig.notifications) {
    EXPECT_EQ(title, "DiskFacts - CAUTION!");
    EXPECT_TRUE(reason.contains(drive)) << reason.toStdString() << " / " << drive.toStdString();
  }
  EXPECT_EQ(rig.notifications.back()[2], a->MessageText());
  const std::size_t notified = rig.notifications.size();
  a->close();
  QCoreApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rig.Tick();  // nothing new: no second alert
  EXPECT_FALSE(rig.M().AlertWindow());
  EXPECT_EQ(rig.notifications.size(), notified);
  MonitorRig quiet;
  quiet.Open();
  quiet.Tick();
  EXPECT_FALSE(quiet.M().AlertWindow());
}

TEST(WindowMonitor, ABurstOfDeviceChangesIsLookedAtOnceAndRebuildsOnlyWhenADiskOfTheListChanged) {
  test::Machine machine;
  MonitorRig rig;
  rig.platform = machine.platform;
  rig.Open();
  ASSERT_TRUE(rig.w->ShowPageByName("smart"));
  auto& cat = rig.w->App()->Catalogue();
  const auto oldFirst = cat.ByPosition(1);
  const auto oldThird = cat.ByKey("2D");
  ASSERT_TRUE(oldThird);
  GlobalDebugLog().Clear();
  for (int i = 0; i < 10; ++i) {
    rig.M().DevChangeInfo("New logical drive /media/stick" + std::to_string(i) + " detected.");
    rig.Advance(20);
  }
  rig.M().DevChangeInfo("New media in Drive /dev/sdc inserted.");  // no rebuild of its own
  rig.Advance(1000);
  rig.Advance(1000);
  auto count = [](const char* text) {
    int n = 0;
    for (const auto& l : GlobalDebugLog().Lines()) n += l.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("catalogue is rebuilt"), 1);
  // Mounts elsewhere changed no disk of the list: the list, its objects and the page stay.
  EXPECT_EQ(count("no disk of the list changed"), 1);
  EXPECT_EQ(rig.w->App()->Catalogue().ByPosition(1), oldFirst);
  EXPECT_EQ(rig.w->App()->CurrentDrive, oldFirst);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Smart);
  EXPECT_EQ(count("New media in Drive /dev/sdc inserted."), 1);

  // A volume mounted on a disk of the list: that disk is read again, the others keep their objects,
  // and the tiles, icons and page follow.
  ASSERT_TRUE(machine.Mount(2, 0, "/media/stick"));
  rig.M().DevChangeInfo("New logical drive /media/stick detected.");
  rig.Advance(1000);
  auto& now = rig.w->App()->Catalogue();
  EXPECT_EQ(now.ByPosition(1), oldFirst);
  ASSERT_TRUE(now.ByKey("2D"));
  EXPECT_NE(now.ByKey("2D"), oldThird);
  EXPECT_EQ(now.ByKey("2D")->Record().DriveLetters, std::vector<std::string>{"/media/stick"});
  EXPECT_EQ(rig.M().Tray()->Count(), now.Count());
  EXPECT_EQ(rig.w->App()->CurrentDrive, oldFirst);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Smart);
  EXPECT_TRUE(rig.w->Tile(rig.w->SelectedTile())->Selected());
  EXPECT_EQ(rig.w->Tile(rig.w->SelectedTile())->DiskIndex(), oldFirst->Drive_Number());
}

TEST(WindowMonitor, TheSleepingRuleHasAMenuEntryStoredAsSkipSleeping) {
  MonitorRig rig;
  rig.Open();
  auto* a = rig.w->findChild<QAction*>(QStringLiteral("mnuSkipSleeping"));
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isChecked());  // on by default
  EXPECT_TRUE(rig.M().SkipSleeping());
  a->trigger();
  EXPECT_FALSE(a->isChecked());
  EXPECT_FALSE(rig.M().SkipSleeping());
  EXPECT_EQ(rig.settings.Get("SkipSleeping", ""), "0");
  // Off: a refresh reads (and wakes) a drive in standby.
  sim::SimTarget* t = rig.Target(1);
  t->Drive().SetPowerMode(0x00);
  t->ClearReceived();
  rig.Tick();
  EXPECT_EQ(t->SpinUpsRecorded(), 1);
}

TEST(WindowMonitor, RefreshesLeaveAStandbyDriveAsleepUntilTheUserSelectsIt) {
  MonitorRig rig;
  rig.Open();
  sim::SimTarget* t = rig.Target(1);
  ASSERT_TRUE(t);
  rig.Tick();
  t->Drive().SetPowerMode(0x00);
  t->ClearReceived();
  for (int i = 0; i < 60; ++i) {
    t->Drive().Clock().Advance(60);
    rig.Tick();
  }
  EXPECT_EQ(t->SpinUpsRecorded(), 0);
  // The tile and the tip say so.
  DriveTile* tile = nullptr;
  for (int i = 1; i <= rig.w->TileCount(); ++i)
    if (rig.w->Tile(i)->DiskIndex() == 1 && rig.w->Tile(i)->PartitionIndex() == 0) tile = rig.w->Tile(i);
  ASSERT_TRUE(tile);
  EXPECT_TRUE(tile->Data().health.contains("sleeping")) << tile->Data().health.toStdString();
  EXPECT_TRUE(rig.M().Tray()->Icon(2)->toolTip().endsWith("(sleeping)"));
  // Clicking the tile is the user's request: the drive is read, and wakes.
  QMetaObject::invokeMethod(tile, "Clicked", Q_ARG(int, tile->TileIndex()), Q_ARG(int, 1), Q_ARG(int, 0));
  EXPECT_GE(t->SpinUpsRecorded(), 1);
  EXPECT_FALSE(t->Drive().InStandby());
}

TEST(WindowMonitor, ADriveThatStopsAnsweringShowsAFailedReadingNotItsLastTemperature) {
  MonitorRig rig;
  rig.Open();
  sim::SimTarget* t = rig.Target(1);
  ASSERT_TRUE(t);
  rig.Tick();
  DriveTile* tile = nullptr;
  for (int i = 1; i <= rig.w->TileCount(); ++i)
    if (rig.w->Tile(i)->DiskIndex() == 1 && rig.w->Tile(i)->PartitionIndex() == 0) tile = rig.w->Tile(i);
  ASSERT_TRUE(tile);
  ASSERT_TRUE(tile->Data().temperatureShown);
  t->SetFault(sim::SimFault::NoAnswer);  // the node stays, the drive answers nothing
  rig.Tick();
  EXPECT_FALSE(tile->Data().temperatureShown);
  EXPECT_EQ(tile->Data().health.toStdString(), "read failed");
  EXPECT_TRUE(rig.M().Tray()->Icon(2)->toolTip().endsWith(": --")) << rig.M().Tray()->Icon(2)->toolTip().toStdString();
  t->SetFault(sim::SimFault::None);
  rig.Tick();
  EXPECT_TRUE(tile->Data().temperatureShown);
}

namespace {
struct CountingActivity : monitoring::IActivitySource {
  int samples = 0;
  std::size_t drives = 0;
  mutable int asked = 0;
  void Sample(const std::vector<std::shared_ptr<clsDiskFacts>>& d) override {
    ++samples;
    drives = d.size();
  }
  monitoring::DriveActivity ActivityOf(const clsDiskFacts&, int) const override {
    ++asked;
    return {true, true, false};
  }
};
}  // namespace

TEST(WindowMonitor, ActivityTickRunsThroughTheHook) {
  MonitorRig rig;
  rig.Open();
  rig.w->SetActivitySource(nullptr);
  rig.w->UpdateDiskActivity();  // no source: the lights stay dark, nothing fails
  auto src = std::make_shared<CountingActivity>();
  rig.w->SetActivitySource(src);
  rig.w->UpdateDiskActivity();
  EXPECT_EQ(src->samples, 1);
  EXPECT_EQ(src->drives, static_cast<std::size_t>(rig.w->App()->Catalogue().Count()));
  EXPECT_EQ(src->asked, rig.w->TileCount());
}

// The window's own source: the system's I/O counters of each drive light its tile between two ticks.
TEST(WindowMonitor, ActivityLightsFollowTheDriveCounters) {
  MonitorRig rig;
  rig.Open();
  auto* stats = dynamic_cast<sim::SimBlockStats*>(rig.platform->stats.get());
  ASSERT_NE(stats, nullptr);
  DriveTile* tile = rig.w->Tile(1);
  ASSERT_NE(tile, nullptr);
  auto drive = rig.w->App()->Catalogue().ByKey(DriveCatalogue::KeyOf(tile->DiskIndex()));
  ASSERT_TRUE(drive);
  const std::string node = drive->KeptDisk().devNode;
  auto& clock = rig.Target(0)->Drive().Clock();
  rig.w->UpdateDiskActivity();
  clock.Advance(2);
  stats->Add(node, 300, 0);
  rig.w->UpdateDiskActivity();
  EXPECT_EQ(tile->ReadLight(), QColor(255, 0, 0));
  EXPECT_EQ(tile->WriteLight(), QColor(Qt::white));
  clock.Advance(2);
  stats->Add(node, 0, 40);
  rig.w->UpdateDiskActivity();
  EXPECT_EQ(tile->ReadLight(), QColor(Qt::white));
  EXPECT_EQ(tile->WriteLight(), QColor(0, 0, 255));
  clock.Advance(2);
  rig.w->UpdateDiskActivity();  // quiet
  EXPECT_EQ(tile->ReadLight(), QColor(Qt::white));
  EXPECT_EQ(tile->WriteLight(), QColor(Qt::white));
}

// The refresh reads the drives on a thread of its own: while a slow drive answers, the window's event
// loop keeps turning and the tiles keep their values; the new values come when the read is done. A
// tick due meanwhile is skipped, not queued.
namespace {
// Turns the event loop until the read in flight is done; answers how often a 0-ms timer fired meanwhile.
int TurnsWhileReading(WindowMonitor& m, const std::function<void()>& during = {}) {
  int turns = 0;
  QTimer spin;
  spin.setInterval(0);
  QObject::connect(&spin, &QTimer::timeout, [&] { ++turns; });
  spin.start();
  QElapsedTimer limit;
  limit.start();
  while (m.ReadInFlight() && limit.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (during) during();
  }
  return turns;
}

DriveTile* WholeDiskTile(MainWindow& w, int disk) {
  for (int i = 1; i <= w.TileCount(); ++i)
    if (w.Tile(i)->DiskIndex() == disk && w.Tile(i)->PartitionIndex() == 0) return w.Tile(i);
  return nullptr;
}
}  // namespace

TEST(WindowMonitor, ARefreshReadsOffTheWindowThreadAndTheTilesFollowWhenItIsDone) {
  MonitorRig rig;
  rig.Open();
  sim::SimTarget* t = rig.Target(1);
  ASSERT_TRUE(t);
  rig.Tick();
  DriveTile* tile = WholeDiskTile(*rig.w, 1);
  ASSERT_TRUE(tile);
  ASSERT_TRUE(tile->Data().temperatureShown);

  // The drive stops answering, and answers (with nothing) only after 150 ms a request.
  t->SetFault(sim::SimFault::NoAnswer);
  t->SetAnswerDelayMs(150);
  t->ClearReceived();
  GlobalDebugLog().Clear();
  QElapsedTimer held;
  held.start();
  rig.M().Timer_ReadSMART();
  EXPECT_LT(held.elapsed(), 100) << "the tick waited for the drive";
  ASSERT_TRUE(rig.M().ReadInFlight());
  bool oldValuesKept = true;
  const int turns = TurnsWhileReading(rig.M(), [&] {
    if (!rig.M().ReadInFlight()) return;
    oldValuesKept = oldValuesKept && tile->Data().temperatureShown;
    rig.M().Timer_ReadSMART();  // due again while the read runs: skipped
  });
  EXPECT_GT(turns, 10);
  EXPECT_TRUE(oldValuesKept);
  EXPECT_FALSE(rig.M().ReadInFlight());
  EXPECT_FALSE(tile->Data().temperatureShown);
  EXPECT_EQ(tile->Data().health.toStdString(), "read failed");
  int skipped = 0;
  for (const auto& l : GlobalDebugLog().Lines()) skipped += l.find("this tick is skipped") != std::string::npos;
  EXPECT_GT(skipped, 0);

  // It answers again: the tile shows the values once more, and a tick with ticks skipped during it
  // sends what one tick sends.
  t->SetFault(sim::SimFault::None);
  t->ClearReceived();
  rig.M().Timer_ReadSMART();
  EXPECT_GT(TurnsWhileReading(rig.M()), 10);
  EXPECT_TRUE(tile->Data().temperatureShown);
  const auto sentInOneTick = t->Received().size();
  t->ClearReceived();
  rig.M().Timer_ReadSMART();
  TurnsWhileReading(rig.M(), [&] {
    if (rig.M().ReadInFlight()) rig.M().Timer_ReadSMART();
  });
  EXPECT_EQ(t->Received().size(), sentInOneTick);
  EXPECT_LT(rig.M().LongestTickBlockMs(), 150.0);
  t->SetAnswerDelayMs(0);
}

TEST(WindowMonitor, QuittingOrRebuildingDuringARefreshEndsCleanly) {
  {  // The window closes while a slow drive is being read.
    MonitorRig rig;
    rig.Open();
    rig.Target(1)->SetAnswerDelayMs(200);
    rig.M().Timer_ReadSMART();
    ASSERT_TRUE(rig.M().ReadInFlight());
    rig.w->close();
    EXPECT_EQ(rig.w->Monitor(), nullptr);
    rig.w.reset();
    QCoreApplication::processEvents();  // the read's answer, posted to the monitor gone, is dropped
  }
  // The catalogue is rebuilt while the drives are read: the values read belong to the old drive
  // objects and are dropped; the new objects are left as the rebuild made them.
  test::Machine machine;
  MonitorRig rig;
  rig.platform = machine.platform;
  rig.Open();
  rig.Tick();
  auto* sim = sim::SimulatorOf(*rig.platform);
  ASSERT_TRUE(sim);
  sim->Target(2)->SetAnswerDelayMs(150);
  GlobalDebugLog().Clear();
  rig.M().Timer_ReadSMART();
  ASSERT_TRUE(rig.M().ReadInFlight());
  const auto old = rig.w->App()->Catalogue().ByKey("2D");
  ASSERT_TRUE(machine.Mount(2, 0, "/media/stick"));
  rig.w->RebuildAfterDeviceChange();
  ASSERT_NE(rig.w->App()->Catalogue().ByKey("2D"), old);
  TurnsWhileReading(rig.M());
  int dropped = 0;
  for (const auto& l : GlobalDebugLog().Lines()) dropped += l.find("its values are dropped") != std::string::npos;
  EXPECT_EQ(dropped, 1);
  sim->Target(2)->SetAnswerDelayMs(0);
  rig.Tick();  // the next refresh reads the new objects
  EXPECT_TRUE(WholeDiskTile(*rig.w, 2) && WholeDiskTile(*rig.w, 2)->Data().temperatureShown);
}
