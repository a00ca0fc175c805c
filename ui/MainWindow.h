// The main window: header, drive list, splitter, tool bar, page area and Control panel, menus,
// stored geometry and the orderly shutdown.
#pragma once
#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "online/OnlineServices.h"
#include "online/UrlOpener.h"
#include "platform/Platform.h"
#include "settings/ISettings.h"
#include "smart/LogPages.h"
#include "app/InfoPage.h"
#include "partitions/PartitionPage.h"
#include "ui/ControlPanel.h"
#include "ui/DriveList.h"
#include "ui/DriveTile.h"
#include "ui/PageCanvas.h"
#include "ui/BenchmarkPage.h"
#include "ui/PartitionTasks.h"
#include "ui/SectorPage.h"

namespace df::monitoring {
class IActivitySource;
}
namespace df::helper {
class HelperClient;
}

namespace df::ui {

class WindowMonitor;
class HistoryPage;
class ReportDialog;
class StructureViewer;

struct WindowOptions {
  // Shows a message box (text, title); the default opens a QMessageBox.
  std::function<void(const QString&, const QString&)> message;
  // Drives come from a simulation: no notice about missing root rights.
  bool simulated = false;
  // Asks for a line of text (prompt, title, preset); the default opens a QInputDialog. Empty: cancelled.
  std::function<QString(const QString&, const QString&, const QString&)> askText;
  // Opens web pages and mail links; null: the desktop's browser and mail program.
  online::IUrlOpener* urlOpener = nullptr;
  // Asks for a file name (title, filter, true to save); the default opens a QFileDialog in the home
  // folder. Empty: cancelled.
  std::function<QString(const QString&, const QString&, bool)> askFile;
  // The S.M.A.R.T. history database ("" = none) and whether the window records into it.
  std::string historyDb;
  bool historyWritable = false;
  // Without root rights: start the privileged helper (through pkexec) when the window starts.
  bool startHelper = true;
  // Behave as a user without root rights even when run as root (tests of the helper's button).
  bool asUser = false;
};

// A label that shows its text cut with an ellipsis when it does not fit, and then the whole text as
// its tool tip; it never makes the window wider.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;
  // True when the text is shown cut.
  bool Cut() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void UpdateTip();
};

// Tool bar buttons by their index.
enum ToolIndex { kToolInfo = 0, kToolSmart = 1, kToolControl = 2, kToolBenchmark = 3, kToolSectors = 4,
                 kToolVbr = 5, kToolMft = 6, kToolLogs = 7, kToolHistory = 8 };

enum class PageKind { None, Info, Smart, Control, Partition, Logs, Sector, Benchmark, PartitionTasks, History };

// The splitter bar between the drive list and the tool bar; dragging it moves the split.
class SplitterBar : public QWidget {
  Q_OBJECT
 public:
  explicit SplitterBar(QWidget* parent = nullptr);
 signals:
  void Dragged(int dy);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  int pressY_ = 0;
};

// The page area and the panels in one place; one of them is shown at a time, and all of them keep the
// place's size, shown or not.
class PageStack : public QWidget {
  Q_OBJECT
 public:
  explicit PageStack(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent*) override;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(std::shared_ptr<platform::Platform> platform, ISettings& settings, WindowOptions options = {});
  ~MainWindow() override;

  // After the window is shown: the catalogue is built and filled (scanner label showing), then the list.
  void Start();
  void ListeFuellen();
  // Ends the program in order (the tray's and the File menu's "Exit", SIGTERM, the end of the session):
  // the window's position is stored, the watchers and icons go, the event loop ends with 0.
  void Quit();
  bool Quitting() const { return quitting_; }
  void SelectDisk(int driveNumber);
  void ShowInfo();
  void ShowSmartPage();
  void ShowControl();
  // The partition tasks panel of the selected partition (the file scan).
  void ShowPartitionTasks();
  // The information page of the selected partition.
  void ShowPartitionInfo();
  // The log page: the log list of the current drive, and beside it the view of one log.
  void ShowLogList();
  // Opens the view of one log at `page` (1 = the first; the list opens every log at 1).
  void ShowLogView(int address, int page = 1);
  // The back (-1) and forward (+1) buttons of the log view, and a page typed into its box.
  void StepLogPage(int delta);
  void SetLogPage(int page);
  int LogPageCounter() const { return logPageCounter_; }
  void ChangeSerial();
  // "Change Font" after the dialog was confirmed.
  void ApplyFont(const QFont& font);
  void ResetSettingsNow();
  // Clicks the tile of the drive with this key ("0D"); false when there is none.
  bool SelectByKey(const std::string& key);
  // Clicks the tile of partition `partition` (1-based) of the drive with this key; false when there is none.
  bool SelectPartitionByKey(const std::string& key, int partition);
  bool SelectedIsDisk() const { return selectedIsDisk_; }
  int SelectedPartition() const { return selectedPartition_; }
  int TotalPartitions() const { return totalPartitions_; }
  // Clicks the tool button of a page ("info", "smart", "control", "logs", "sector", "benchmark", and for a
  // partition "vbr", "mft", and "control" or "files" for the partition tasks); false when it is not available.
  bool ShowPageByName(const std::string& name);
  // The sector view at this sector (as the sector number box does).
  void ShowSector(std::uint64_t sector);
  // "Save Disk" and "Open Disk" of the File menu.
  void SaveDisk();
  void OpenDisk();
  // Adds the snapshot in `path` as a drive and refills the list; empty on success, else why not.
  std::string OpenDiskFile(const std::string& path);
  SectorPage* Sectors() const { return sectorPage_; }
  BenchmarkPage* Benchmark() const { return benchmark_; }
  HistoryPage* History() const { return history_; }
  const WindowOptions& Options() const { return options_; }
  // Hides instead of minimising. Only wanted while something (a tray icon) can bring the window back.
  void SetHideOnMinimise(bool on) { hideOnMinimise_ = on; }
  void Shutdown();
  // "Refresh" (F5): rebuilds the catalogue and reads every drive again, then fills the drive list again
  // and shows the drive, page, log, sector and scroll position that were shown, when the drive is still
  // there.
  void RebuildCatalogue();
  // A device change: the list is rebuilt only when a disk of it arrived, left or changed; the drive,
  // page, log, sector and scroll positions shown stay (the page is not even drawn again while its
  // drive did not change). Safe against a second change arriving while the first is handled.
  void RebuildAfterDeviceChange();
  // Selects the tile `delta` tiles below (above, when negative) the selected one (Ctrl+Down, Ctrl+Up),
  // and the next or previous page of the tool bar (Ctrl+Page Down, Ctrl+Page Up).
  void SelectNeighbour(int delta);
  void StepPage(int delta);
  // The menu entries of "Update Intervall" and "Save S.M.A.R.T. Intervall" (Off, 1, 5, 10, 60 min).
  const std::vector<QAction*>& UpdateIntervalActions() const { return mnuUpdateIntervall_; }
  const std::vector<QAction*>& SaveIntervalActions() const { return mnuSaveSmartIntervall_; }
  // The refresh and history timers, tray icons, alerts and device watchers.
  WindowMonitor* Monitor() const { return monitor_.get(); }
  // Where the 2-second activity tick takes each drive's read/write activity from; without one the
  // tick runs and the lights stay dark.
  void SetActivitySource(std::shared_ptr<monitoring::IActivitySource> source) { activity_ = std::move(source); }
  // The activity tick (every 2 seconds): samples the source, then every tile's lights.
  void UpdateDiskActivity();
  // The report dialog over the current drive and the catalogue ("Save Report"), and the structure
  // viewer showing an info type of the current drive (the Tools entries); the menus show them modally.
  std::unique_ptr<ReportDialog> MakeReportDialog();
  std::unique_ptr<StructureViewer> MakeStructureViewer(int infoType);

  // ---- state for callers and tests ----
  Application* App() { return app_.get(); }
  int TileCount() const { return driveList_ ? driveList_->Count() : 0; }
  DriveTile* Tile(int index) const;  // 1-based
  DriveList* List() const { return driveList_; }
  QWidget* ToolBar() const { return picTools_; }
  // The panel of the page shown, or the page area; the overlap checks of the tests walk it.
  QWidget* ShownPage() const;
  int SelectedTile() const { return selectedTile_; }
  QPushButton* ToolButton(int index) const;
  SplitterBar* Splitter() const { return splitter_; }
  PageArea* Area() const { return area_; }
  ControlPanel* Control() const { return control_; }
  PartitionTasks* Tasks() const { return tasks_; }
  QLabel* Header(int i) const;  // 0..2 ogInfo, 3 Outerglow2
  QPushButton* WebPicture() const { return webPicture_; }
  QLabel* RightsNotice() const { return lblRights_; }
  QPushButton* StartHelperButton() const { return cmdStartHelper_; }
  // The privileged helper the drives are reached through; null while there is none.
  const std::shared_ptr<helper::HelperClient>& Helper() const { return helper_; }
  // "Start the helper": starts it (asking for the password through pkexec), then lists and reads the
  // drives again through it. False, with the reason shown, when it did not start.
  bool StartHelper();
  int RowHeight() const { return rowHeight_; }
  int AlertTemperature() const { return alertTemperature_; }
  bool HideSerial() const { return hideSerial_; }
  PageKind CurrentPage() const { return page_; }
  // The models of the log page as last drawn.
  const logpage::LogList* LogListModel() const { return logList_ ? &*logList_ : nullptr; }
  const logpage::LogView* LogViewModel() const { return logView_ ? &*logView_ : nullptr; }
  online::OnlineServices* Online() const { return online_.get(); }
  // The about box while it is open.
  QDialog* AboutBox() const { return about_; }
  int SplitterTopPx() const;
  // Twips of the window's logical DPI, and back.
  int Px(double twips) const;
  float Twips(int px) const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void BuildMenus();
  void BuildWidgets();
  void LoadWindow();
  void DoLayout();
  void PutOnVisibleScreen();
  void TileClicked(int tileIndex, int diskIndex, int partitionIndex);
  // Makes a tile the selection; `wake` lets a sleeping drive be read (a user's choice).
  void ChooseTile(int tileIndex, bool wake);
  // The tiles, totals and header of the catalogue, without selecting anything.
  void FillTiles();
  // What is shown, to show it again after the list was filled anew.
  struct ViewState {
    int disk = -1;
    int partition = 0;
    PageKind page = PageKind::None;
    int logAddress = -1;
    int logPage = 1;
    std::uint64_t sector = 0;
    int vScroll = 0, hScroll = 0, listScroll = 0;
  };
  ViewState SaveView() const;
  // Selects the drive of `view` (without waking it) and shows its page again; false when it is gone.
  bool RestoreView(const ViewState& view);
  // Puts the sector strip or the log pager into the tool bar's row, or into a second row when the
  // buttons leave no room.
  void PlaceToolStrips();
  // Draws the information (or partition) page again from its model at the area's width.
  void RedrawForWidth();
  void DrawInfoPage();
  void DrawPartitionPage();
  void SetTabOrder();
  void StoreGeometry();
  void ApplyTheme();
  void ToolClicked(int index);
  void SelectPartition(int diskIndex, int partitionIndex);
  void ChangePartitionLabel();
  void ReleaseTools(bool disable);
  void MoveSplitter(int dy);
  void SetAlertTemperatureIndex(long index);
  void ColumnResized(int id, int width);
  void CanvasButton(int index);
  void BuildOnlineMenus(QMenu* tools, QMenu* info);
  void ShowAboutBox();
  void DrawLogPage();
  // Draws model rows from x = left, y = top; returns the y below the last row.
  int DrawLogRows(const std::vector<logpage::Row>& rows, int left, int top, bool clickable);
  // Starts the helper and waits for it with the event loop running; true when it is ready.
  bool ConnectHelper(std::string* why);
  // Makes the catalogue anew and reads every drive (start, and after the helper came).
  void ReadDrives();
  void ShowRightsNotice(bool show);
  void Message(const QString& text, const QString& title = {}, QMessageBox::Icon icon = QMessageBox::Information);
  QAction* AddAction(QMenu* menu, const QString& caption, const char* name, bool enabled = true);
  std::shared_ptr<clsDiskFacts> DriveFor(int driveNumber) const;

  std::shared_ptr<platform::Platform> platform_;
  ISettings& settings_;
  WindowOptions options_;
  std::unique_ptr<Application> app_;

  // header
  ElidedLabel* outerglow2_;
  ElidedLabel* ogInfo_[3];
  QPushButton* webPicture_;
  QLabel* lblRights_;
  QPushButton* cmdStartHelper_;
  std::shared_ptr<helper::HelperClient> helper_;
  // drive list
  DriveList* driveList_;
  SplitterBar* splitter_;
  QWidget* picTools_;
  QHBoxLayout* toolsRow_ = nullptr;   // the tool buttons, then the strip when it fits
  QHBoxLayout* toolsRow2_ = nullptr;  // the strip when it does not
  QWidget* pageHost_ = nullptr;       // the page area and the panels, one shown at a time
  QPushButton* cmdTool_[9];
  PageArea* area_;
  ControlPanel* control_;
  PartitionTasks* tasks_ = nullptr;
  QLabel* lblScanner_;
  SectorPage* sectorPage_ = nullptr;
  BenchmarkPage* benchmark_ = nullptr;
  HistoryPage* history_ = nullptr;

  // menus
  QAction* mnuAutoEnableSMART_ = nullptr;
  QAction* mnuHideSerial_ = nullptr;
  QAction* mnuAlertMessage_ = nullptr;
  QAction* mnuShowDrivesAndPartitions_ = nullptr;
  QAction* mnuSMARTStandard_ = nullptr;
  QAction* mnuSMARTSSD_ = nullptr;
  std::vector<QAction*> mnuOW_, mnuUpdateIntervall_, mnuSaveSmartIntervall_;

  QTimer timer1_;  // activity lights, every 2 seconds
  std::shared_ptr<monitoring::IActivitySource> activity_;
  std::unique_ptr<WindowMonitor> monitor_;

  bool formLoaded_ = false;
  bool hideOnMinimise_ = false;
  bool needsRoot_ = false;
  double totalDiskBytes_ = 0;
  int totalPartitions_ = 0;
  int selectedTile_ = 0;
  bool selectedIsDisk_ = true;
  int selectedPartition_ = 0;
  bool hideSerial_ = false;
  int updateIntervalIndex_ = 0, saveIntervalIndex_ = 0;
  long alertTemperatureIndex_ = 0;
  int alertTemperature_ = 100;
  int rowHeight_ = 17;
  int serialRowY_ = -1;
  float splitterTwips_ = 5700;
  PageKind page_ = PageKind::None;
  bool firstFill_ = true;
  // Host facts, read once while the window loads.
  int osVersion_ = 10;
  int trimOsSupport_ = 255;

  // online services
  std::unique_ptr<online::IUrlOpener> ownOpener_;
  // Says so when no browser or mail program took an address.
  std::unique_ptr<online::IUrlOpener> reportingOpener_;
  online::IUrlOpener* opener_ = nullptr;
  std::unique_ptr<online::OnlineServices> online_;
  QPointer<QDialog> about_;
  // log page
  std::optional<logpage::LogList> logList_;
  std::optional<logpage::LogView> logView_;
  int logPageCounter_ = 1;
  QWidget* logPager_ = nullptr;
  QPushButton* cmdPage_[2] = {nullptr, nullptr};
  QLineEdit* txtPage_ = nullptr;
  void SetPageKind(PageKind kind);
  // The models of the information and partition pages as last built (drawn again at another width).
  std::optional<infopage::Page> infoModel_;
  std::optional<PartitionPageModel> partitionModel_;
  QTimer redrawTimer_;
  int drawnWidth_ = 0;
  // Scans that let events run (start, Refresh, device changes) keep the catalogue while they run; a
  // quit meanwhile releases it when they are done.
  int busy_ = 0;
  struct BusyScope {
    explicit BusyScope(MainWindow& w) : w_(w) { ++w_.busy_; }
    ~BusyScope() {
      if (--w_.busy_ == 0 && w_.quitting_) w_.app_.reset();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    MainWindow& w_;
  };
  bool rebuilding_ = false;
  bool rebuildAgain_ = false;
  bool quitting_ = false;
};

// The canvas row height for a font: its size plus 2 points in pixels, rounded, plus 4; at least 17.
int RowHeightFor(const QFont& font, double dpi);

}  // namespace df::ui
