// The window's periodic work and watchers: the S.M.A.R.T. refresh and history timers behind their
// menus, the tray icons, the alert window, and device arrival and removal (udev and the mount table).
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "monitoring/DeviceEvents.h"
#include "monitoring/DeviceWatch.h"
#include "monitoring/DriveAlerts.h"
#include "monitoring/History.h"
#include "monitoring/HistoryRecorder.h"
#include "monitoring/Refresh.h"
#include "monitoring/Timers.h"
#include "settings/ISettings.h"
#include "ui/AlertDialog.h"
#include "ui/TrayIcons.h"

namespace df::ui {

class MainWindow;

class WindowMonitor : public QObject {
  Q_OBJECT
 public:
  WindowMonitor(MainWindow& window, ISettings& settings);
  ~WindowMonitor() override;

  // ---- replaceable for tests ----
  // Milliseconds of a monotonic clock; the timers run on it.
  std::function<std::int64_t()> now;
  // The save dialog of "Save S.M.A.R.T. Intervall"; nothing when cancelled.
  std::function<std::optional<std::string>()> askHistoryFile;
  // A message box (text); the default opens one.
  std::function<void(const QString&)> message;
  // UTC seconds now: the time of the readings stored in the history database.
  std::function<std::int64_t()> utcNow;
  // An alert for the desktop's notification service (title, drive, reason); false when none took it,
  // and the tray icon shows the message instead. The default speaks to the session bus.
  std::function<bool(const QString&, const QString&, const QString&)> desktopNotify;

  // Loading: the update timer from the stored "AUI" (stores it again).
  void SetUpdateTimer();
  // Menu choices of "Update Intervall" and "Save S.M.A.R.T. Intervall" (the check moves here).
  void ChooseUpdateInterval(int index);
  void ChooseSaveInterval(int index);
  // Reset Settings checked "Off" in both menus: the indexes follow, running timers keep running.
  void IndexesReset() { updateIndex_ = saveIndex_ = 0; }
  // The drive list was filled: the tray icons follow the catalogue.
  void ListFilled();
  // Starts the device watchers (udev and the mount table).
  void Hook();

  // ---- tick actions ----
  // The refresh: the drives are read on a thread of their own, and their values, tiles, tray, alerts
  // and history follow here when the read is done. A tick due while a read still runs is skipped.
  void Timer_ReadSMART();
  void Timer_SaveSMART();
  // Waits for the read in flight, if any, and takes its values over (tests and benchmarks).
  void WaitForRead();
  bool ReadInFlight() const { return reader_.joinable(); }
  // The longest time, in milliseconds, a refresh held this thread (its start or its finish).
  double LongestTickBlockMs() const { return longestBlockNs_ / 1e6; }
  // The history database tick: a refresh (which records) unless the refresh timer already runs as often.
  void Timer_HistoryDB();
  // Runs the ticks due now and arms the Qt timer for the next one.
  void Pump();
  // A device-change text: to the debug log; a logical drive asks for a (coalesced) rebuild.
  void DevChangeInfo(const std::string& text);
  // Raises an alert: with "Show Message" checked the alert window and a desktop notification.
  void ShowAlert(int warningType, int value, const std::string& driveName, int position = 1);
  // An alert beyond temperature, gated by "Show Message" as well.
  void ShowDriveAlert(const monitoring::DriveAlert& alert, int position);

  // ---- state for tests ----
  monitoring::MonitorTimers& Timers() { return timers_; }
  monitoring::PeriodicTimer& HistoryDbTimer() { return historyDbTimer_; }
  history::DatabaseRecorder* Database() const { return database_.get(); }
  TrayIcons* Tray() const { return tray_.get(); }
  frmAlert* AlertWindow() const { return alert_; }
  monitoring::RebuildCoalescer& Coalescer() { return coalescer_; }
  const std::string& HistoryPath() const { return history_.Writer().Path(); }
  int UpdateIndex() const { return updateIndex_; }
  int SaveIndex() const { return saveIndex_; }
  bool SkipSleeping() const;

 signals:
  void DeviceText(const QString& text);

 private:
  enum class ReadKind { Refresh, History };
  void StartRead(std::unique_ptr<monitoring::TickRead> read, ReadKind kind);
  // The worker is done: the answers are taken over (or dropped when the catalogue changed meanwhile).
  void ReadDone();
  void FinishRefresh(monitoring::TickRead& read);
  void FinishHistory(monitoring::TickRead& read);
  void NoteBlock(const QElapsedTimer& t);
  void RefreshTray();
  // Stores the drives read in a refresh (or, without ticks, in the acquisition just done).
  void RecordHistory(const std::vector<monitoring::DriveTick>* ticks);
  void UpdateTiles();
  void OnUdev();
  void OnMountTable();
  std::vector<std::shared_ptr<clsDiskFacts>> Drives() const;

  MainWindow& w_;
  ISettings& settings_;
  QElapsedTimer elapsed_;
  QTimer pump_;
  monitoring::MonitorTimers timers_;
  monitoring::RefreshLoop loop_;
  monitoring::HistoryRecorder history_;
  std::unique_ptr<history::DatabaseRecorder> database_;
  monitoring::PeriodicTimer historyDbTimer_;
  monitoring::RebuildCoalescer coalescer_;
  std::unique_ptr<TrayIcons> tray_;
  QPointer<frmAlert> alert_;
  // Alerts beyond temperature; kept beside the history database so a restart does not repeat them.
  monitoring::DriveAlertTracker driveAlerts_;
  std::string alertStatePath_;
  std::string alertStateSaved_;
  std::unique_ptr<monitoring::UdevWatcher> udev_;
  std::unique_ptr<monitoring::MountTableWatcher> mounts_;
  QSocketNotifier* udevNotifier_ = nullptr;
  QSocketNotifier* mountNotifier_ = nullptr;
  int updateIndex_ = 0;
  int saveIndex_ = 0;
  bool hooked_ = false;
  // The read in flight: the worker runs it and owns it until it posts ReadDone.
  std::thread reader_;
  std::unique_ptr<monitoring::TickRead> inFlight_;
  ReadKind inFlightKind_ = ReadKind::Refresh;
  monitoring::TickOptions inFlightOptions_;
  std::vector<std::shared_ptr<clsDiskFacts>> inFlightCatalogue_;
  std::uint64_t readId_ = 0;  // of the read in flight, or the last one
  std::int64_t longestBlockNs_ = 0;
};

}  // namespace df::ui
