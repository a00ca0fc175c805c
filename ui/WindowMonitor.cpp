/*
 * Runs the window's periodic work from one single-shot Qt timer: Pump runs the refresh,
 * history-file and history-database ticks and the device-change rebuild that are due, then re-arms
 * itself for the earliest of them. A refresh or history tick starts one read on a worker thread.
 * The worker posts back to this object, where ReadDone joins it and passes the values to
 * FinishRefresh or FinishHistory, which drive alerts, tiles, tray icons and history. Only one read
 * runs at a time; reader_, inFlight_, inFlightCatalogue_ and readId_ describe it. The udev and
 * mount-table watchers feed texts into DevChangeInfo, which can ask for a coalesced catalogue
 * rebuild.
 */
#include "ui/WindowMonitor.h"

#include <climits>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drives/DebugLog.h"
#include "monitoring/Metrics.h"
#include "monitoring/Prometheus.h"
#include "monitoring/TrayFace.h"
#include "ui/DesktopNotifier.h"
#include "ui/HistoryPage.h"
#include "ui/MainWindow.h"
#include "ui/PlainText.h"

namespace df::ui {

namespace {

// Falls back to 0 when the key is absent (default "0"), when no digits start the text (e.g.
// "abc"), or when the value does not fit an int. strtol stops at the first non-digit, so "3x"
// gives 3, and negative values pass through.
int StoredIndex(const ISettings& s, const char* key) {
  const std::string t = s.Get(key, "0");
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (end == t.c_str() || v < INT_MIN || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

}  // namespace

// Every replaceable hook gets its default here, so tests can overwrite them after construction.
// The window is the QObject parent.
WindowMonitor::WindowMonitor(MainWindow& window, ISettings& settings) : QObject(&window), w_(window), settings_(settings) {
  elapsed_.start();
  // Milliseconds since construction. elapsed_ is started on the line before so the first call is
  // already valid.
  now = [this] { return elapsed_.elapsed(); };
  askHistoryFile = [this]() -> std::optional<std::string> {
    const QString f = QFileDialog::getSaveFileName(&w_, QStringLiteral("Enter Filename ..."),
                                                   QDir::homePath(), QStringLiteral("*.txt (*.txt)"));
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
  };
  message = [this](const QString& text) {
    ShowPlainMessage(&w_, QMessageBox::Warning, QStringLiteral("Orlo DiskFacts"), text);
  };
  utcNow = [] { return history::UtcNow(); };
  desktopNotify = [](const QString& title, const QString& drive, const QString& reason) {
    return DesktopNotifier().Notify(title, drive, reason);
  };
  // The database and the alert state exist only with a writable, named history database. The alert
  // state lives beside it, e.g. a database in directory D gives D/alerts.json.
  if (w_.Options().historyWritable && !w_.Options().historyDb.empty()) {
    database_ = std::make_unique<history::DatabaseRecorder>(w_.Options().historyDb,
                                                             history::RecordingIntervalSeconds(settings_));
    alertStatePath_ = (std::filesystem::path(w_.Options().historyDb).parent_path() / "alerts.json").string();
    // A missing file leaves `in` failed, so neither branch runs and the tracker starts empty
    // without a log line. After a good load, alertStateSaved_ holds the serialised state, so
    // FinishRefresh writes the file only when it differs.
    std::ifstream in(alertStatePath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    if (in && driveAlerts_.Load(text.str(), &why)) alertStateSaved_ = driveAlerts_.Save();
    else if (in) DebugLog("The alert state " + alertStatePath_ + " cannot be read (" + why + "); it starts afresh");
  }
  // Single-shot: Pump arms it anew for each next due time. The coarse type lets the wake-up drift
  // slightly.
  pump_.setSingleShot(true);
  pump_.setTimerType(Qt::CoarseTimer);
  connect(&pump_, &QTimer::timeout, this, &WindowMonitor::Pump);
  // Only the indexes are restored here. No timer starts until SetUpdateTimer or a menu choice.
  updateIndex_ = StoredIndex(settings_, "AUI");
  saveIndex_ = StoredIndex(settings_, "ASI");
  // The icons have no Qt parent; the unique_ptr owns them, and the destructor resets it
  // explicitly.
  tray_ = std::make_unique<TrayIcons>(w_.windowIcon());
  connect(tray_.get(), &TrayIcons::ShowWindowRequested, &w_, [this] {
    w_.showNormal();
    w_.raise();
    w_.activateWindow();
  });
  // Queued: the tray menu is done with its "Exit" before the window (and with it the menu) goes.
  connect(tray_.get(), &TrayIcons::ExitRequested, &w_, &MainWindow::Quit, Qt::QueuedConnection);
  // "Leave Sleeping Drives Asleep" in the Settings menu, above "Reset Settings": periodic reads ask a
  // drive's power mode first and leave one in standby alone.
  if (auto* reset = w_.findChild<QAction*>(QStringLiteral("mnuResetSettings"))) {
    // Both items are added only when the reset action exists and belongs to a QMenu.
    if (auto* menu = qobject_cast<QMenu*>(reset->parent())) {
      auto* skip = new QAction(QStringLiteral("Leave Sleeping Drives Asleep"), menu);
      skip->setObjectName(QStringLiteral("mnuSkipSleeping"));
      skip->setCheckable(true);
      skip->setChecked(SkipSleeping());
      const auto acts = menu->actions();
      // When the action before Reset is a separator, the new item goes above that separator. For
      // example, [A, separator, Reset] becomes [A, skip, separator, Reset]; record is then
      // inserted before skip.
      const int at = static_cast<int>(acts.indexOf(reset));
      menu->insertAction(at > 0 && acts[at - 1]->isSeparator() ? acts[at - 1] : reset, skip);
      // Only the setting is stored. SkipSleeping() reads it at each tick, so the change takes
      // effect from the next read.
      connect(skip, &QAction::triggered, this, [this](bool on) { settings_.Save("SkipSleeping", FlagText(on)); });
      // "Record S.M.A.R.T. History": the dated history database (setting HistoryDB).
      auto* record = new QAction(QStringLiteral("Record S.M.A.R.T. History"), menu);
      record->setObjectName(QStringLiteral("mnuHistoryDB"));
      record->setCheckable(true);
      record->setChecked(history::RecordingEnabled(settings_));
      // Without a database the item stays visible and shows the stored setting, but cannot be
      // toggled.
      record->setEnabled(database_ != nullptr);
      menu->insertAction(skip, record);
      connect(record, &QAction::triggered, this, [this](bool on) { settings_.Save("HistoryDB", FlagText(on)); });
    }
  }
  const auto& upd = w_.UpdateIntervalActions();
  const auto& sav = w_.SaveIntervalActions();
  // Each action's position is captured by value and becomes the interval index passed to the
  // chooser.
  for (int i = 0; i < static_cast<int>(upd.size()); ++i) {
    upd[static_cast<std::size_t>(i)]->setEnabled(true);
    connect(upd[static_cast<std::size_t>(i)], &QAction::triggered, this, [this, i] { ChooseUpdateInterval(i); });
  }
  for (int i = 0; i < static_cast<int>(sav.size()); ++i) {
    sav[static_cast<std::size_t>(i)]->setEnabled(true);
    connect(sav[static_cast<std::size_t>(i)], &QAction::triggered, this, [this, i] { ChooseSaveInterval(i); });
  }
}

// The join comes first so the worker cannot still be running job->Run while the members it reaches
// through this object are torn down.
WindowMonitor::~WindowMonitor() {
  // A read in flight ends first: its worker holds this object's address for the answer it posts
  // (the posted answer goes with this object).
  if (reader_.joinable()) reader_.join();
  // Shutdown order: the watchers first, then the icons; the timers stop with the object.
  delete udevNotifier_;
  delete mountNotifier_;
  udevNotifier_ = mountNotifier_ = nullptr;
  udev_.reset();
  mounts_.reset();
  tray_.reset();
  timers_.ReleaseAll();
  pump_.stop();
  // alert_ is a QPointer, so it is null when the alert window is already gone.
  if (alert_) alert_->close();
}

// A value never stored reads as "1", which means sleeping drives are left alone.
bool WindowMonitor::SkipSleeping() const { return FlagFromText(settings_.Get("SkipSleeping", "1"), true); }

// A snapshot of the catalogue's shared drive objects, empty without an App. ReadDone compares two
// snapshots by pointer identity.
std::vector<std::shared_ptr<clsDiskFacts>> WindowMonitor::Drives() const {
  std::vector<std::shared_ptr<clsDiskFacts>> v;
  if (auto* app = w_.App())
    for (const auto& e : app->Catalogue()) v.push_back(e.drive);
  return v;
}

// The timer's phase starts now. The index is persisted, and Pump re-arms pump_ for the new due
// time.
void WindowMonitor::SetUpdateTimer() {
  timers_.SetUpdateTimer(updateIndex_, now());
  settings_.Save("AUI", std::to_string(updateIndex_));
  Pump();
}

// The index both moves the check mark and selects the timer period. An index outside the menu
// leaves every item unchecked.
void WindowMonitor::ChooseUpdateInterval(int index) {
  const auto& upd = w_.UpdateIntervalActions();
  for (std::size_t i = 0; i < upd.size(); ++i) upd[i]->setChecked(static_cast<int>(i) == index);
  updateIndex_ = index;
  SetUpdateTimer();
}

void WindowMonitor::ChooseSaveInterval(int index) {
  const auto& sav = w_.SaveIntervalActions();
  for (std::size_t i = 0; i < sav.size(); ++i) sav[i]->setChecked(static_cast<int>(i) == index);
  saveIndex_ = index;
  settings_.Save("ASI", std::to_string(index));
  // The history timer always stops first, so even picking the same interval restarts it. Index 0
  // leaves it stopped with no dialog.
  timers_.history.Stop();
  if (index == 0) return;
  const auto file = askHistoryFile ? askHistoryFile() : std::nullopt;
  auto* app = w_.App();
  // When no drive is current, Start receives a default-constructed reading.
  monitoring::DriveReading current;
  if (app && app->CurrentDrive)
    current = monitoring::ReadingOf(*app->CurrentDrive, DriveCatalogue::KeyOf(app->CurrentDrive->Drive_Number()));
  using R = monitoring::HistoryRecorder::StartResult;
  // Only Started arms the timer. CannotWrite reports the writer's error once through the log and
  // the message hook, and any other result leaves the timer stopped.
  switch (history_.Start(index, file, current)) {
    case R::Started:
      timers_.SetHistoryTimer(index, now());
      break;
    case R::CannotWrite:
      if (auto e = history_.Writer().TakeError()) {
        DebugLog(*e);
        if (message) message(QString::fromStdString(*e));
      }
      break;
    default:
      break;
  }
  Pump();
}

void WindowMonitor::ListFilled() {
  // Without a tray nothing could bring a hidden window back: minimising then minimises.
  w_.SetHideOnMinimise(QSystemTrayIcon::isSystemTrayAvailable());
  // Started only once, so later refills keep its phase.
  if (!timers_.activity.Running()) timers_.activity.Start(now(), monitoring::kActivityPeriodMs);
  // The drives were just read: that is the first reading of the history; then one an interval.
  RecordHistory(nullptr);
  // Interval() is in seconds, e.g. 300 gives a 300000 ms period. A later fill keeps the running
  // timer.
  if (database_ && !historyDbTimer_.Running()) historyDbTimer_.Start(now(), database_->Interval() * 1000);
  // Icons beyond the new drive count are removed and missing ones added, so tray position i+1
  // matches catalogue entry i.
  tray_->SetCount(static_cast<int>(Drives().size()));
  RefreshTray();
  Pump();
}

// A failed Update leaves that icon's previous picture and tip.
void WindowMonitor::RefreshTray() {
  const auto drives = Drives();
  const int limit = w_.AlertTemperature();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const auto r = monitoring::ReadingOf(*drives[i], DriveCatalogue::KeyOf(drives[i]->Drive_Number()));
    const auto face = monitoring::TrayFaceFor(r.temperatureC, limit);
    const std::string tip = monitoring::TrayTip(r.product, r.temperatureText, r.sleeping);
    tray_->Update(static_cast<int>(i) + 1, face, QString::fromStdString(tip));
  }
}

// Tiles whose drive key is no longer in the catalogue keep what they showed.
void WindowMonitor::UpdateTiles() {
  auto* app = w_.App();
  if (!app) return;
  for (int i = 1; i <= w_.TileCount(); ++i) {
    DriveTile* t = w_.Tile(i);
    if (!t) continue;
    auto d = app->Catalogue().ByKey(DriveCatalogue::KeyOf(t->DiskIndex()));
    if (d) t->ShowData(t->DiskIndex(), d.get(), w_.AlertTemperature(), t->PartitionIndex());
  }
}

// The early returns inside try skip NoteBlock, so only a started read or a caught exception counts
// toward LongestTickBlockMs.
void WindowMonitor::Timer_ReadSMART() {
  QElapsedTimer held;
  held.start();
  try {
    auto* app = w_.App();
    if (!app) return;
    if (ReadInFlight()) {
      DebugLog("S.M.A.R.T. refresh: the last read still runs; this tick is skipped");
      return;
    }
    // The loop is handed the current catalogue at each tick, so reads follow a rebuild.
    loop_.SetDrives(Drives());
    monitoring::TickOptions o;
    o.skipSleeping = SkipSleeping();
    o.alertLimit = w_.AlertTemperature();
    // Kept for FinishTick, which must see the same options the tick began with.
    inFlightOptions_ = o;
    StartRead(loop_.BeginTick(o), ReadKind::Refresh);
  } catch (const std::exception& e) {
    DebugLog(std::string("Timer_ReadSMART: ") + e.what());
  }
  NoteBlock(held);
}

// A null read means nothing to read. No thread starts, and ReadInFlight stays false.
void WindowMonitor::StartRead(std::unique_ptr<monitoring::TickRead> read, ReadKind kind) {
  if (!read) return;
  inFlight_ = std::move(read);
  inFlightKind_ = kind;
  // Snapshot taken at start. ReadDone drops the values if the catalogue differs by then.
  inFlightCatalogue_ = Drives();
  monitoring::TickRead* job = inFlight_.get();
  // Example: read 5 is taken over by WaitForRead and read 6 starts. When read 5's posted answer
  // arrives it sees readId_ 6 and does nothing, so it cannot join read 6 early.
  const std::uint64_t id = ++readId_;
  // The worker only runs the job and posts. The job stays owned by inFlight_ and is moved out only
  // after the join in ReadDone.
  reader_ = std::thread([this, job, id] {
    job->Run();
    // The answer of a read WaitForRead already took over is no answer to a later read.
    QMetaObject::invokeMethod(this, [this, id] { if (id == readId_) ReadDone(); }, Qt::QueuedConnection);
  });
}

// ReadDone blocks on the join here. The answer posted later then finds reader_ not joinable and
// returns.
void WindowMonitor::WaitForRead() {
  if (ReadInFlight()) ReadDone();
}

void WindowMonitor::NoteBlock(const QElapsedTimer& t) { longestBlockNs_ = std::max<std::int64_t>(longestBlockNs_, t.nsecsElapsed()); }

// Runs on this object's thread, either from the posted answer or from WaitForRead.
void WindowMonitor::ReadDone() {
  if (!reader_.joinable()) return;  // already taken over (WaitForRead before the posted answer)
  reader_.join();
  QElapsedTimer held;
  held.start();
  // Both members are emptied here; the moved-from vector is cleared so it holds a defined empty
  // state.
  auto read = std::move(inFlight_);
  const auto catalogue = std::move(inFlightCatalogue_);
  inFlightCatalogue_.clear();
  // The catalogue was rebuilt while the drives were read: the answers are those of drive objects no
  // longer shown, and are dropped.
  if (read && catalogue == Drives()) {
    if (inFlightKind_ == ReadKind::Refresh) FinishRefresh(*read);
    else FinishHistory(*read);
  } else if (read) {
    DebugLog("S.M.A.R.T. refresh: the drive list changed during the read; its values are dropped");
  }
  read.reset();
  NoteBlock(held);
}

void WindowMonitor::FinishRefresh(monitoring::TickRead& read) {
  try {
    auto* app = w_.App();
    if (!app) return;
    // The options stored when the tick began, not the settings as they are now.
    const auto ticks = loop_.FinishTick(read, inFlightOptions_);
    bool currentRead = false;
    // Alerts beyond temperature first: the window's own temperature alert, when there is one, is the
    // message the alert window ends with.
    const auto metrics = monitoring::MetricsOf(ticks);
    // Metric i is reported through tray position i+1.
    for (std::size_t i = 0; i < metrics.size(); ++i)
      for (const auto& a : driveAlerts_.Check(metrics[i])) {
        DebugLog(a.text);
        ShowDriveAlert(a, static_cast<int>(i) + 1);
      }
    // Written only when the serialised state changed. A failed write keeps the old saved text, so
    // the next refresh tries again.
    if (const auto state = driveAlerts_.Save(); !alertStatePath_.empty() && state != alertStateSaved_) {
      std::string err;
      if (monitoring::WriteFileAtomically(alertStatePath_, state, &err)) alertStateSaved_ = state;
      else DebugLog(err);
    }
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const auto& t = ticks[i];
      // For the current drive's key, the last matching tick decides whether its page is redrawn.
      if (app->CurrentDrive && t.reading.key == DriveCatalogue::KeyOf(app->CurrentDrive->Drive_Number()))
        currentRead = t.state == monitoring::TickState::Read;
      if (t.alert) {
        DebugLog(monitoring::AlertMessage(t.alert->driveName, t.alert->celsius));
        // Warning type 1 is the only one ShowAlert passes to the desktop or tray notification.
        ShowAlert(1, t.alert->celsius, t.alert->driveName, static_cast<int>(i) + 1);
      }
    }
    RecordHistory(&ticks);
    // The attribute page of the drive shown is drawn again when its values were read.
    if (currentRead && w_.CurrentPage() == PageKind::Smart) w_.ShowSmartPage();
    UpdateTiles();
    RefreshTray();
  } catch (const std::exception& e) {
    DebugLog(std::string("Timer_ReadSMART: ") + e.what());
  }
}

// The tick writes only while the attribute page of a current drive is shown; otherwise it passes
// without a read.
void WindowMonitor::Timer_SaveSMART() {
  QElapsedTimer held;
  held.start();
  try {
    auto* app = w_.App();
    if (!app || !app->CurrentDrive) return;
    const bool smartShowing = w_.CurrentPage() == PageKind::Smart;
    if (!smartShowing) return;
    if (ReadInFlight()) {
      DebugLog("S.M.A.R.T. history file: the last read still runs; this tick is skipped");
      return;
    }
    loop_.SetDrives(Drives());
    StartRead(loop_.BeginReadOne(DriveCatalogue::KeyOf(app->CurrentDrive->Drive_Number()), SkipSleeping()),
              ReadKind::History);
  } catch (const std::exception& e) {
    DebugLog(std::string("Timer_SaveSMART: ") + e.what());
  }
  NoteBlock(held);
}

void WindowMonitor::FinishHistory(monitoring::TickRead& read) {
  try {
    // The clock is taken when the answer is handled on this thread, not when the read began.
    const std::string clock = monitoring::LocalClockNow();
    const auto reading = monitoring::RefreshLoop::FinishReadOne(read);
    if (!history_.Tick(true, reading, clock))
      if (auto e = history_.Writer().TakeError()) {
        DebugLog(*e);
        if (message) message(QString::fromStdString(*e));
      }
  } catch (const std::exception& e) {
    DebugLog(std::string("Timer_SaveSMART: ") + e.what());
  }
}

void WindowMonitor::RecordHistory(const std::vector<monitoring::DriveTick>* ticks) {
  // Needs both a database and the HistoryDB setting.
  if (!database_ || !history::RecordingEnabled(settings_)) return;
  int written = 0;
  if (ticks) {
    written = database_->Record(*ticks, utcNow());
  } else {
    std::vector<monitoring::DriveReading> readings;
    for (const auto& d : Drives()) readings.push_back(monitoring::ReadingOf(*d, DriveCatalogue::KeyOf(d->Drive_Number())));
    written = database_->RecordReadings(readings, utcNow());
  }
  if (auto e = database_->TakeError()) DebugLog("S.M.A.R.T. history: " + *e);
  // The history page is reloaded only when rows were written and it is the page shown.
  if (written > 0 && w_.CurrentPage() == PageKind::History && w_.History()) w_.History()->Refresh();
}

void WindowMonitor::Timer_HistoryDB() {
  if (!database_ || !history::RecordingEnabled(settings_)) return;
  // Example: an update period of 60000 ms and a database interval of 300 s (300000 ms) means the
  // refresh already records often enough, so nothing runs. With the update timer stopped, or at
  // 600000 ms, a refresh runs.
  if (timers_.update.Running() && timers_.update.Period() <= database_->Interval() * 1000) return;
  Timer_ReadSMART();
}

void WindowMonitor::Pump() {
  const std::int64_t t = now();
  // The database tick is checked before the others, so its refresh starts first and a same-instant
  // update tick finds a read in flight and is skipped.
  if (historyDbTimer_.TakeDue(t)) Timer_HistoryDB();
  for (auto k : timers_.TakeDue(t)) {
    if (k == monitoring::TimerKind::Update) Timer_ReadSMART();
    if (k == monitoring::TimerKind::History) Timer_SaveSMART();
  }
  // A rebuild is posted only when the coalescer's quiet period has elapsed.
  if (coalescer_.TakeDue(t)) {
    DebugLog("Device change: the drive catalogue is rebuilt");
    // After this pump: the rebuild lets events run, and a quit among them ends this object.
    QMetaObject::invokeMethod(&w_, &MainWindow::RebuildAfterDeviceChange, Qt::QueuedConnection);
  }
  // The activity timer of the window runs on its own; it is not pumped here.
  std::optional<std::int64_t> next;
  // next is the earliest due time among the running timers and a pending rebuild. With none, pump_
  // stops until something re-arms it.
  for (const monitoring::PeriodicTimer* p : {&timers_.update, &timers_.history, &historyDbTimer_})
    if (p->Running()) next = next ? std::min(*next, p->NextDue()) : p->NextDue();
  if (auto c = coalescer_.DueAt()) next = next ? std::min(*next, *c) : *c;
  // A time already past gives 0 and fires at once, e.g. due 1500 ms ago gives 0. The 24-hour cap
  // keeps the value inside int.
  if (next)
    pump_.start(static_cast<int>(std::clamp<std::int64_t>(*next - now(), 0, 24LL * 3600 * 1000)));
  else
    pump_.stop();
}

void WindowMonitor::ShowAlert(int warningType, int value, const std::string& driveName, int position) {
  // "AM" defaults to "0", so alerts stay silent until enabled.
  if (!FlagFromText(settings_.Get("AM", "0"), false)) return;
  // One alert window is reused while it exists. The QPointer turns null once it is deleted, and
  // the next alert opens a new one.
  if (!alert_) {
    alert_ = new frmAlert(&w_);
    alert_->show();
  }
  alert_->SetAlert(warningType, value, driveName);
  alert_->raise();
  // For other warning types only the alert window shows the alert.
  const QString reason = QString::fromStdString(monitoring::AlertMessage(driveName, value));
  // The desktop's notification service first; the tray icon's message where there is none.
  if (warningType == 1 && !(desktopNotify && desktopNotify(QStringLiteral("DiskFacts - CAUTION!"),
                                                            QString::fromStdString(driveName), reason)))
    tray_->Notify(position, QStringLiteral("DiskFacts - CAUTION!"), reason);
}

void WindowMonitor::ShowDriveAlert(const monitoring::DriveAlert& a, int position) {
  if (!FlagFromText(settings_.Get("AM", "0"), false)) return;
  if (!alert_) {
    alert_ = new frmAlert(&w_);
    alert_->show();
  }
  alert_->SetAlertText(a.text);
  alert_->raise();
  const QString reason = QString::fromStdString(a.text);
  // With model M and device D the label reads "M (D)"; with no model just D.
  const QString drive = QString::fromStdString(a.model.empty() ? a.device : a.model + " (" + a.device + ")");
  if (!(desktopNotify && desktopNotify(QStringLiteral("DiskFacts - CAUTION!"), drive, reason)))
    tray_->Notify(position, QStringLiteral("DiskFacts - CAUTION!"), reason);
}

void WindowMonitor::DevChangeInfo(const std::string& text) {
  DebugLog(text);
  emit DeviceText(QString::fromStdString(text));
  // Only texts AsksForRebuild accepts request a rebuild. The coalescer merges a burst into one,
  // and Pump schedules its due time.
  if (monitoring::AsksForRebuild(text)) {
    coalescer_.Request(now());
    Pump();
  }
}

void WindowMonitor::Hook() {
  // A second call does nothing, even when a watcher failed to open the first time.
  if (hooked_) return;
  hooked_ = true;
  udev_ = std::make_unique<monitoring::UdevWatcher>();
  if (udev_->Open()) {
    // Parented to this object; the destructor deletes it before the watcher.
    udevNotifier_ = new QSocketNotifier(udev_->Fd(), QSocketNotifier::Read, this);
    connect(udevNotifier_, &QSocketNotifier::activated, this, &WindowMonitor::OnUdev);
  } else {
    DebugLog("Device changes: " + udev_->Error() + "; disks plugged in or out are seen after Refresh (F5)");
    // Reset so OnUdev returns early; the mount-table watcher is still tried.
    udev_.reset();
  }
  mounts_ = std::make_unique<monitoring::MountTableWatcher>();
  if (mounts_->Open()) {
    // The kernel marks the mount table exceptional (POLLPRI) when it changes.
    mountNotifier_ = new QSocketNotifier(mounts_->Fd(), QSocketNotifier::Exception, this);
    connect(mountNotifier_, &QSocketNotifier::activated, this, &WindowMonitor::OnMountTable);
  } else {
    DebugLog("Device changes: the mount table cannot be read; volumes mounted or unmounted are seen after Refresh (F5)");
    mounts_.reset();
  }
}

void WindowMonitor::OnUdev() {
  if (!udev_) return;
  // Drains every pending event per activation; events with no text are skipped.
  for (const auto& e : udev_->ReadAll())
    if (auto text = monitoring::TextForUdevEvent(e)) DevChangeInfo(*text);
}

void WindowMonitor::OnMountTable() {
  if (!mounts_) return;
  // Each changed line is handled like a udev text.
  for (const auto& text : mounts_->ReadChanges()) DevChangeInfo(text);
}

}  // namespace df::ui
