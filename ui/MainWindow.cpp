#include "ui/MainWindow.h"

#include "monitoring/Activity.h"
#include "ui/WindowMonitor.h"
#include "app/StructureInputs.h"
#include "ui/ReportDialog.h"
#include "ui/StructureViewer.h"
#include "ui/HistoryPage.h"

#include <fmt/format.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QIntValidator>
#include <QFontMetrics>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <stdexcept>

#include "app/DriveSnapshot.h"
#include "app/InfoPage.h"
#include "online/AboutBox.h"
#include "online/widgets/DesktopUrlOpener.h"
#include "online/widgets/frmSplash.h"
#include "drives/DebugLog.h"
#include "drives/TextHelpers.h"
#include "partitions/PartitionPage.h"
#include "partitions/Snapshot.h"
#include "settings/ResetSettings.h"
#include "settings/SettingsReaders.h"
#include "smart/AttributePage.h"
#include "smart/NvmeLogPages.h"
#include "system/clsOperatingSystem.h"
#include "ui/NvmeHealthView.h"
#include "ui/PlainText.h"

namespace df::ui {

namespace {

constexpr int kActivityMs = 2000;
constexpr int kHeaderHeight = 50;
constexpr int kRightsHeight = 28;
constexpr int kToolsHeight = 30;
constexpr int kSplitterHeight = 6;
constexpr const char* kTitle = "Orlo DiskFacts";
constexpr const char* kPolicyFile = "/usr/share/polkit-1/actions/org.orlo.diskfacts.policy";

QString Q(const std::string& s) { return QString::fromStdString(s); }

QColor ToQ(const Rgb& c) { return QColor(c.r, c.g, c.b); }
QColor ToQ(const logpage::Rgb& c) { return QColor(c.r, c.g, c.b); }

double Dpi(const QWidget* w) {
  const double d = w->logicalDpiY();
  return d > 0 ? d : 96.0;
}

QFont GlowFont(double points, bool bold) {
  QFont f(QStringLiteral("Verdana"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

}  // namespace

int RowHeightFor(const QFont& font, double dpi) {
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / dpi;
  const int h = static_cast<int>(std::lround((points + 2) * dpi / 72.0)) + 4;
  return std::max(h, 17);
}

// ---------------------------------------------------------------------------------------------

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) { setCursor(Qt::SizeVerCursor); }

void SplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, height() / 2 - 1, width(), 2), QColor(192, 192, 192));
}

void SplitterBar::mousePressEvent(QMouseEvent* e) { pressY_ = qRound(e->position().y()); }

void SplitterBar::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  const int dy = qRound(e->position().y()) - pressY_;
  if (dy != 0) emit Dragged(dy);
}

// ---------------------------------------------------------------------------------------------

MainWindow::MainWindow(std::shared_ptr<platform::Platform> platform, ISettings& settings, WindowOptions options)
    : platform_(std::move(platform)), settings_(settings), options_(std::move(options)) {
  setObjectName(QStringLiteral("frmMain"));
  needsRoot_ = !options_.simulated && geteuid() != 0;
  BuildWidgets();
  BuildMenus();
  LoadWindow();
  timer1_.setInterval(kActivityMs);
  connect(&timer1_, &QTimer::timeout, this, &MainWindow::UpdateDiskActivity);
  activity_ = std::make_shared<monitoring::CounterActivity>();
  monitor_ = std::make_unique<WindowMonitor>(*this, settings_);
  monitor_->SetUpdateTimer();
}

MainWindow::~MainWindow() { Shutdown(); }

void MainWindow::Message(const QString& text, const QString& title, QMessageBox::Icon icon) {
  if (options_.message)
    options_.message(text, title);
  else
    ShowPlainMessage(this, icon, title, text);
}

QAction* MainWindow::AddAction(QMenu* menu, const QString& caption, const char* name, bool enabled) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  a->setEnabled(enabled);
  return a;
}

void MainWindow::BuildWidgets() {
  auto* central = new QWidget(this);
  central->setAutoFillBackground(true);
  setCentralWidget(central);

  outerglow2_ = new QLabel(central);
  for (auto*& l : ogInfo_) l = new QLabel(central);
  outerglow2_->setFont(GlowFont(11, true));
  ogInfo_[0]->setFont(GlowFont(11, true));
  ogInfo_[1]->setFont(GlowFont(9, false));
  ogInfo_[2]->setFont(GlowFont(9, false));
  for (QLabel* l : {outerglow2_, ogInfo_[0], ogInfo_[1], ogInfo_[2]}) l->setStyleSheet("color: rgb(0, 0, 128);");
  // The header shows the system's and the processor's names as they stand.
  for (QLabel* l : {outerglow2_, ogInfo_[0], ogInfo_[1], ogInfo_[2]}) MakePlain(l);
  webPicture_ = new QPushButton(QStringLiteral("www"), central);
  webPicture_->setToolTip(QStringLiteral("Web page"));

  lblRights_ = new QLabel(central);
  lblRights_->setStyleSheet("background: rgb(255, 240, 160); color: black; padding: 2px;");
  lblRights_->setText(QStringLiteral(
      "Not running as root: only what sysfs gives is shown. S.M.A.R.T. and the drive commands need root rights."));
  cmdRestartRoot_ = new QPushButton(QStringLiteral("Restart as root"), central);
  cmdRestartRoot_->setVisible(false);
  lblRights_->setVisible(false);
  connect(cmdRestartRoot_, &QPushButton::clicked, this, &MainWindow::RestartAsRoot);

  picDriveList_ = new QWidget(central);
  picDriveList_->setObjectName(QStringLiteral("picDriveList"));
  picDriveList_->setAutoFillBackground(true);
  QPalette pal = picDriveList_->palette();
  pal.setColor(QPalette::Window, Qt::white);
  picDriveList_->setPalette(pal);
  scrDriveList_ = new QScrollBar(Qt::Vertical, picDriveList_);
  connect(scrDriveList_, &QScrollBar::valueChanged, this, &MainWindow::ScrollDriveList);

  splitter_ = new SplitterBar(central);
  splitter_->setObjectName(QStringLiteral("picSplitter"));
  connect(splitter_, &SplitterBar::Dragged, this, &MainWindow::MoveSplitter);

  picTools_ = new QWidget(central);
  picTools_->setStyleSheet(QStringLiteral(
      "QPushButton:checked { background-color: rgb(150, 200, 255); border: 1px solid rgb(0, 0, 128); }"));
  toolGroup_ = new QButtonGroup(this);
  toolGroup_->setExclusive(true);
  const char* captions[9] = {"Information", "S.M.A.R.T.", "Control", "Benchmark", "Sector Browser", "VBR", "MFT",
                             "S.M.A.R.T. Logs", "History"};
  const int order[] = {0, 1, 7, 8, 2, 4, 5, 6, 3};
  int x = 0;
  for (int i : order) {
    auto* b = new QPushButton(QString::fromLatin1(captions[i]), picTools_);
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("cmdTool%1").arg(i));
    const int w = std::max(b->sizeHint().width(), 90);
    b->setGeometry(x, 0, w, kToolsHeight - 2);
    toolGroup_->addButton(b, i);
    cmdTool_[i] = b;
    if (i == kToolVbr || i == kToolMft) {
      b->hide();
    } else {
      x += w + 4;
    }
  }
  connect(toolGroup_, &QButtonGroup::idClicked, this, &MainWindow::ToolClicked);

  area_ = new PageArea(central);
  area_->setObjectName(QStringLiteral("picInfoParent"));
  connect(area_->Canvas(), &PageCanvas::ColumnResized, this, &MainWindow::ColumnResized);
  connect(area_->Canvas(), &PageCanvas::CanvasButtonClicked, this, &MainWindow::CanvasButton);
  connect(area_->Canvas(), &PageCanvas::RowClicked, this, [this](int address) {
    if (page_ == PageKind::Logs) ShowLogView(address);
  });
  // Back, page number and forward of the log view; shown while a log view is open.
  logPager_ = new QWidget(picTools_);
  logPager_->setObjectName(QStringLiteral("picLogPage"));
  cmdPage_[0] = new QPushButton(QStringLiteral("<"), logPager_);
  cmdPage_[0]->setObjectName(QStringLiteral("cmdPage0"));
  cmdPage_[0]->setToolTip(QStringLiteral("Previous page"));
  txtPage_ = new QLineEdit(QStringLiteral("1"), logPager_);
  txtPage_->setObjectName(QStringLiteral("txtPage"));
  txtPage_->setAlignment(Qt::AlignCenter);
  txtPage_->setValidator(new QIntValidator(1, 255, txtPage_));
  cmdPage_[1] = new QPushButton(QStringLiteral(">"), logPager_);
  cmdPage_[1]->setObjectName(QStringLiteral("cmdPage1"));
  cmdPage_[1]->setToolTip(QStringLiteral("Next page"));
  cmdPage_[0]->setGeometry(0, 0, 28, kToolsHeight - 2);
  txtPage_->setGeometry(30, 0, 40, kToolsHeight - 2);
  cmdPage_[1]->setGeometry(72, 0, 28, kToolsHeight - 2);
  logPager_->setVisible(false);
  connect(cmdPage_[0], &QPushButton::clicked, this, [this] { StepLogPage(-1); });
  connect(cmdPage_[1], &QPushButton::clicked, this, [this] { StepLogPage(1); });
  connect(txtPage_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const int p = txtPage_->text().toInt(&ok);
    if (ok && p != logPageCounter_) SetLogPage(p);
  });
  control_ = new ControlPanel(central);
  control_->setObjectName(QStringLiteral("Picture2"));
  tasks_ = new PartitionTasks(central);
  tasks_->hide();
  controlHomeX_ = cmdTool_[kToolControl]->x();
  sectorPage_ = new SectorPage(
      area_->Canvas(), picTools_,
      [this](const QString& title, const QString& filter) {
        return options_.askFile ? options_.askFile(title, filter, true)
                                : QFileDialog::getSaveFileName(this, title, QCoreApplication::applicationDirPath(),
                                                               filter);
      },
      [this](const QString& text) { Message(text); });
  connect(sectorPage_, &SectorPage::Shown, this, [this] { SetPageKind(PageKind::Sector); });
  benchmark_ = new BenchmarkPage(platform_ ? platform_->bench : nullptr, central);
  benchmark_->hide();
  history_ = new HistoryPage(settings_, options_.historyDb, central);
  history_->hide();

  lblScanner_ = new QLabel(central);
  QFont sf(QStringLiteral("Verdana"));
  sf.setStyleHint(QFont::SansSerif);
  sf.setPointSizeF(27.75);
  sf.setBold(true);
  lblScanner_->setFont(sf);
  lblScanner_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  QAction* save = AddAction(file, QStringLiteral("Save Report"), "mnuSaveHTML");
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(save, &QAction::triggered, this, [this] {
    if (auto d = MakeReportDialog()) d->exec();
  });
  // Drive snapshots are useful enough to be shown.
  connect(AddAction(file, QStringLiteral("Save Disk"), "mnuSaveDisk"), &QAction::triggered, this,
          &MainWindow::SaveDisk);
  connect(AddAction(file, QStringLiteral("Open Disk"), "mnuOpenDisk"), &QAction::triggered, this,
          &MainWindow::OpenDisk);
  AddAction(file, QStringLiteral("Open Virtual Disk"), "mnuOpenVirtualDisk", false)->setVisible(false);

  QMenu* set = bar->addMenu(QStringLiteral("S&ettings"));
  QAction* f5 = AddAction(set, QStringLiteral("Refresh"), "mnuF5");
  f5->setShortcut(QKeySequence(Qt::Key_F5));
  connect(f5, &QAction::triggered, this, &MainWindow::RebuildCatalogue);
  mnuAutoEnableSMART_ = AddAction(set, QStringLiteral("Enable S.M.A.R.T. at Startup"), "mnuAutoEnableSMART");
  mnuAutoEnableSMART_->setCheckable(true);
  connect(mnuAutoEnableSMART_, &QAction::triggered, this,
          [this](bool on) { settings_.Save("AES", FlagText(on)); });
  mnuHideSerial_ = AddAction(set, QStringLiteral("Hide Serialnumber"), "mnuHideSerial");
  mnuHideSerial_->setCheckable(true);
  connect(mnuHideSerial_, &QAction::triggered, this, [this](bool on) {
    hideSerial_ = on;
    settings_.Save("HS", FlagText(on));
    ChangeSerial();
  });
  QMenu* alert = set->addMenu(QStringLiteral("Alert"));
  mnuAlertMessage_ = AddAction(alert, QStringLiteral("Show Message"), "mnuAlertMessage");
  mnuAlertMessage_->setCheckable(true);
  connect(mnuAlertMessage_, &QAction::triggered, this, [this](bool on) { settings_.Save("AM", FlagText(on)); });
  QMenu* temp = alert->addMenu(QStringLiteral("Alert Temperature"));
  const QString degrees = QString::fromUtf8(" \xC2\xB0" "C");
  for (int i = 0; i <= 7; ++i) {
    QAction* a = AddAction(temp, i == 0 ? QStringLiteral("Off") : QString::number(20 + 10 * i) + degrees,
                           "mnuOW");
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] {
      settings_.Save("WT", NumberText(i));
      SetAlertTemperatureIndex(i);
    });
    mnuOW_.push_back(a);
  }
  const QStringList intervals = {QStringLiteral("Off"), QStringLiteral("1 min"), QStringLiteral("5 min"),
                                 QStringLiteral("10 min"), QStringLiteral("60 min")};
  // The refresh and history menus are wired by the window's monitor.
  QMenu* upd = set->addMenu(QStringLiteral("Update Intervall"));
  QMenu* sav = set->addMenu(QStringLiteral("Save S.M.A.R.T. Intervall"));
  for (const QString& c : intervals) {
    QAction* a = AddAction(upd, c, "mnuUpdateIntervall", false);
    a->setCheckable(true);
    mnuUpdateIntervall_.push_back(a);
    QAction* b = AddAction(sav, c, "mnuSaveSmartIntervall", false);
    b->setCheckable(true);
    mnuSaveSmartIntervall_.push_back(b);
  }
  set->addSeparator();
  connect(AddAction(set, QStringLiteral("Reset Settings"), "mnuResetSettings"), &QAction::triggered, this,
          &MainWindow::ResetSettingsNow);

  QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
  AddAction(tools, QStringLiteral("search disk online..."), "mnuSearchOnline", false);
  tools->addSeparator();
  QAction* debugLog = AddAction(tools, QStringLiteral("show debug /error Log"), "mnuDebugLog");
  debugLog->setVisible(false);
  const std::pair<QAction*, int> viewers[] = {
      {debugLog, 0},
      {AddAction(tools, QStringLiteral("show feature / command list"), "mnuFeatureList"), 2},
      {AddAction(tools, QStringLiteral("show IDENTIFY-DEVICE structure"), "mnuIdentifyStructure"), 1},
      {AddAction(tools, QStringLiteral("show DCO IDENTIFY structure"), "mnuDcoStructure"), 3}};
  for (const auto& [action, type] : viewers)
    connect(action, &QAction::triggered, this, [this, type = type] {
      if (auto v = MakeStructureViewer(type)) v->exec();
    });

  QMenu* look = bar->addMenu(QStringLiteral("&Appearance"));
  mnuSMARTStandard_ = AddAction(look, QStringLiteral("S.M.A.R.T. Standard"), "mnuSMARTStandard");
  mnuSMARTSSD_ = AddAction(look, QStringLiteral("S.M.A.R.T. SSD specific"), "mnuSMARTSSD");
  for (QAction* a : {mnuSMARTStandard_, mnuSMARTSSD_}) {
    a->setCheckable(true);
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, a] {
      const bool ssd = a == mnuSMARTSSD_;
      mnuSMARTSSD_->setChecked(ssd);
      mnuSMARTStandard_->setChecked(!ssd);
      settings_.Save("S_SSD", FlagText(ssd));
      if (page_ == PageKind::Smart) ShowSmartPage();
    });
  }
  mnuShowDrivesAndPartitions_ =
      AddAction(look, QStringLiteral("Show Drives And Partitions"), "mnuShowDrivesAndPartitions");
  mnuShowDrivesAndPartitions_->setCheckable(true);
  connect(mnuShowDrivesAndPartitions_, &QAction::triggered, this, [this](bool on) {
    if (app_) app_->ShowPartitions = on;
    settings_.Save("DAP", FlagText(on));
    Message(QStringLiteral("DiskFacts must restart to affect this setting"), QString::fromLatin1(kTitle));
  });
  look->addSeparator();
  QAction* font = AddAction(look, QStringLiteral("Change Font"), "mnuFont");
  font->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(font, &QAction::triggered, this, [this] {
    QFont preset;
    preset.setItalic(area_->Canvas()->InfoFont().italic());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, preset, this, QStringLiteral("Change Font"));
    if (ok) ApplyFont(chosen);
  });

  QMenu* info = bar->addMenu(QStringLiteral("&Info"));
  AddAction(info, QStringLiteral("Web"), "mnuWeb", false);
  AddAction(info, QStringLiteral("Forum"), "mnuForum", false)->setVisible(false);
  AddAction(info, QStringLiteral("E-Mail"), "mnuMail", false);
  info->addSeparator();
  AddAction(info, QStringLiteral("Check for Updates"), "mnuUpdate", false);
  AddAction(info, QStringLiteral("About"), "mnuAbout", false);
  BuildOnlineMenus(tools, info);
}

void MainWindow::LoadWindow() {
  // 1-2: captions
  outerglow2_->setText(QString::fromLatin1(kTitle));
  ogInfo_[0]->setText(QString::fromLatin1(kTitle));
  setWindowTitle(QString::fromLatin1(kTitle) + QStringLiteral(" ") + QStringLiteral(DISKFACTS_VERSION));
  lblScanner_->setText(QStringLiteral("scan system for drives\nplease wait..."));
  // 3: host facts
  try {
    const auto os = clsOperatingSystem::ForThisMachine();
    ogInfo_[0]->setText(Q(os.FullName(0)) + QStringLiteral(" (") + Q(os.Architecture()) + QStringLiteral(")"));
    ogInfo_[1]->setText(Q(os.WMICPUName()));
    osVersion_ = os.Version();
    trimOsSupport_ = os.TRIM_OSSupport();
  } catch (const std::exception&) {
  }
  ogInfo_[2]->clear();
  // 4
  formLoaded_ = false;
  mnuShowDrivesAndPartitions_->setChecked(ReadFlag(settings_, "DAP"));
  // 5: geometry (twips)
  const auto g = ReadWindowGeometry(settings_);
  resize(Px(g.width.value_or(10000)), Px(g.height.value_or(10000)));
  move(Px(g.left.value_or(0)), Px(g.top.value_or(0)));
  splitterTwips_ = g.splitterY;
  PutOnVisibleScreen();
  // 6
  const auto interval = [this](const char* key) {
    return WholeNumberFromText(ReadText(settings_, key), LONG_MIN, LONG_MAX).value_or(0);
  };
  saveIntervalIndex_ = static_cast<int>(interval("ASI"));
  updateIntervalIndex_ = static_cast<int>(interval("AUI"));
  for (int i = 0; i < 5; ++i) {
    mnuSaveSmartIntervall_[static_cast<std::size_t>(i)]->setChecked(i == saveIntervalIndex_);
    mnuUpdateIntervall_[static_cast<std::size_t>(i)]->setChecked(i == updateIntervalIndex_);
  }
  // 7
  mnuAutoEnableSMART_->setChecked(ReadFlag(settings_, "AES"));
  hideSerial_ = ReadFlag(settings_, "HS");
  mnuHideSerial_->setChecked(hideSerial_);
  mnuAlertMessage_->setChecked(ReadFlag(settings_, "AM"));
  const bool ssd = ReadFlag(settings_, "S_SSD");
  mnuSMARTSSD_->setChecked(ssd);
  mnuSMARTStandard_->setChecked(!ssd);
  // 8
  SetAlertTemperatureIndex(interval("WT"));
  // 9: the S.M.A.R.T. refresh timer starts with the monitoring functions.
  // 10
  formLoaded_ = true;
  DoLayout();
  // 11: the canvas font
  QFont f(Q(ReadText(settings_, "Fontname")));
  f.setPointSizeF(ReadReal(settings_, "Fontsize").value_or(12));
  if (f.pointSizeF() <= 0 || f.pointSizeF() > 200) f.setPointSizeF(12);
  f.setBold(ReadFlag(settings_, "Fontbold"));
  f.setItalic(ReadFlag(settings_, "Fontitalic"));
  f.setUnderline(false);
  f.setStrikeOut(false);
  rowHeight_ = RowHeightFor(f, Dpi(this));
  area_->Canvas()->SetInfoFont(f, rowHeight_);

  // Before the list is filled: only the scanner label shows.
  for (QWidget* w : {static_cast<QWidget*>(picDriveList_), static_cast<QWidget*>(splitter_), picTools_,
                     static_cast<QWidget*>(area_), static_cast<QWidget*>(control_), static_cast<QWidget*>(tasks_)})
    w->hide();
  lblScanner_->show();
  if (needsRoot_) {
    lblRights_->show();
    cmdRestartRoot_->setVisible(!QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty());
  }
}

void MainWindow::SetAlertTemperatureIndex(long index) {
  alertTemperatureIndex_ = index;
  for (std::size_t i = 0; i < mnuOW_.size(); ++i) mnuOW_[i]->setChecked(static_cast<long>(i) == index);
  alertTemperature_ = index == 0 ? 100 : static_cast<int>(index * 10 + 20);
}

int MainWindow::Px(double twips) const { return static_cast<int>(std::lround(twips * Dpi(this) / 1440.0)); }
float MainWindow::Twips(int px) const { return static_cast<float>(std::round(px * 1440.0 / Dpi(this))); }
int MainWindow::SplitterTopPx() const { return Px(splitterTwips_); }

void MainWindow::PutOnVisibleScreen() {
  const QRect frame(pos(), size());
  for (QScreen* s : QGuiApplication::screens())
    if (s->availableGeometry().intersects(frame.adjusted(20, 20, -20, -20))) return;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect a = s->availableGeometry();
    resize(std::min(width(), a.width()), std::min(height(), a.height()));
    move(a.topLeft());
  }
}

void MainWindow::DoLayout() {
  QWidget* c = centralWidget();
  if (!c) return;
  const int w = c->width();
  const int h = c->height();
  const int m = Px(60);
  webPicture_->setGeometry(w - 44, 2, 40, 22);
  outerglow2_->setGeometry(4, 2, Px(3540) - 8, 22);
  ogInfo_[2]->setGeometry(4, 26, Px(3540) - 8, 20);
  ogInfo_[0]->setGeometry(Px(3540), 2, std::max(w - Px(3540) - 50, 10), 22);
  ogInfo_[1]->setGeometry(Px(3540), 26, std::max(w - Px(3540) - 50, 10), 20);
  int top = kHeaderHeight;
  if (lblRights_->isVisible()) {
    const int bw = cmdRestartRoot_->isVisible() ? 130 : 0;
    lblRights_->setGeometry(m, top, w - 3 * m - bw, kRightsHeight - 4);
    cmdRestartRoot_->setGeometry(w - 2 * m - bw, top, bw, kRightsHeight - 4);
    top += kRightsHeight;
  }
  lblScanner_->setGeometry(0, top, w, std::max(h - top, 0));

  int split = Px(splitterTwips_);
  split = std::clamp(split, top + DriveTile::kHeight / 2, std::max(h - 120, top + DriveTile::kHeight / 2));
  splitter_->setGeometry(0, split, w, kSplitterHeight);
  picTools_->setGeometry(m, split + kSplitterHeight + m, w - 3 * m, kToolsHeight);
  const int pageTop = picTools_->geometry().bottom() + 1 + m;
  area_->setGeometry(m, pageTop, w - 3 * m, std::max(h - pageTop - m, 20));
  logPager_->setGeometry(std::max(picTools_->width() - 100, 0), 0, 100, kToolsHeight - 2);
  area_->FitScrollBars();
  control_->setGeometry(m, picTools_->geometry().bottom() + 1 + m, w - 2 * m,
                        std::max(h - picTools_->geometry().bottom() - 1 - 2 * m, 20));
  benchmark_->setGeometry(control_->geometry());
  history_->setGeometry(control_->geometry());
  tasks_->setGeometry(control_->geometry());
  {
    QWidget* strip = sectorPage_->Strip();
    const int sw = strip->sizeHint().width();
    strip->setGeometry(std::max(picTools_->width() - sw, 0), 0, sw, kToolsHeight - 2);
  }

  picDriveList_->setGeometry(m, top, w - 3 * m, std::max(split - top, 0));
  const int sw = scrDriveList_->sizeHint().width();
  scrDriveList_->setGeometry(picDriveList_->width() - sw, 0, sw, picDriveList_->height());
  for (auto* t : tiles_) t->resize(std::max(picDriveList_->width() - sw - 1, 10), DriveTile::kHeight);
  const int visible = picDriveList_->height() / DriveTile::kHeight;
  scrDriveList_->setMaximum(std::max(TileCount() - visible, 0));
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (formLoaded_) {
    settings_.Save("WndH", SizeText(Twips(height())));
    settings_.Save("WndW", SizeText(Twips(width())));
  }
  DoLayout();
}

void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && hideOnMinimise_ && (windowState() & Qt::WindowMinimized)) {
    Qt::WindowStates st = windowState();
    st.setFlag(Qt::WindowMinimized, false);
    setWindowState(st);
    hide();
  }
}

void MainWindow::MoveSplitter(int dy) {
  splitterTwips_ = Twips(Px(splitterTwips_) + dy);
  settings_.Save("SplitterY", SizeText(splitterTwips_));
  DoLayout();
}

void MainWindow::ScrollDriveList(int value) {
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    tiles_[i]->move(0, (static_cast<int>(i) - value) * DriveTile::kHeight);
}

void MainWindow::Start() {
  StartupOptions so;
  so.acquire = false;
  so.processEvents = [] { QCoreApplication::processEvents(); };
  so.messageBox = [this](const std::string& text, const std::string& title) { Message(Q(text), Q(title)); };
  app_ = std::make_unique<Application>(platform_, settings_, so);
  QCoreApplication::processEvents();
  if (!app_->Main(osVersion_)) return;
  // The first scan runs before the window's settings are read, so "AES" applies from the next reading
  // of the attributes on; from then on the drive objects read it themselves.
  for (const auto& e : app_->Catalogue()) {
    e.drive->GetDiskFacts();
    QCoreApplication::processEvents();
  }
  for (const auto& e : app_->Catalogue()) e.drive->SetSettings(&settings_);
  ListeFuellen();
  if (monitor_) monitor_->Hook();
}

std::shared_ptr<clsDiskFacts> MainWindow::DriveFor(int driveNumber) const {
  if (!app_) return nullptr;
  auto d = app_->Catalogue().ByKey(DriveCatalogue::KeyOf(driveNumber));
  return d ? d : app_->Catalogue().ByPosition(driveNumber);
}

void MainWindow::ListeFuellen() {
  int line = 1;
  try {
    scrDriveList_->setValue(0);
    scrDriveList_->setMinimum(0);
    totalDiskBytes_ = 0;
    for (auto* t : tiles_) t->deleteLater();
    tiles_.clear();
    totalPartitions_ = 0;
    selectedTile_ = 0;
    line = 2;
    if (app_) {
      for (const auto& e : app_->Catalogue()) {
        auto* t = new DriveTile(TileCount() + 1, picDriveList_);
        t->ShowData(e.drive->Drive_Number(), e.drive.get(), alertTemperature_);
        t->move(0, TileCount() * DriveTile::kHeight);
        t->UnSelectMe();
        t->show();
        connect(t, &DriveTile::Clicked, this, &MainWindow::TileClicked);
        tiles_.push_back(t);
        totalDiskBytes_ += e.drive->Drive_SizeInSectors() * 512.0;
        const int parts = e.drive->Partition_Count();
        totalPartitions_ += parts;
        // Without "Show Drives And Partitions" only the drive tiles appear.
        for (int p = 1; app_->ShowPartitions && p <= parts; ++p) {
          auto* pt = new DriveTile(TileCount() + 1, picDriveList_);
          pt->ShowData(e.drive->Drive_Number(), e.drive.get(), alertTemperature_, p);
          pt->move(0, TileCount() * DriveTile::kHeight);
          pt->UnSelectMe();
          pt->show();
          connect(pt, &DriveTile::Clicked, this, &MainWindow::TileClicked);
          tiles_.push_back(pt);
        }
      }
    }
    scrDriveList_->raise();
    line = 3;
    if (tiles_.empty()) throw std::runtime_error("no drive found");
    selectedTile_ = 1;
    selectedIsDisk_ = true;
    tiles_.front()->SelectMe();
    SelectDisk(tiles_.front()->DiskIndex());
    line = 4;
    lblScanner_->hide();
    for (QWidget* w : {static_cast<QWidget*>(picDriveList_), static_cast<QWidget*>(splitter_), picTools_,
                       static_cast<QWidget*>(area_)})
      w->show();
    timer1_.start();
    firstFill_ = false;
    line = 5;
    DoLayout();
    line = 6;
    const int drives = app_ ? app_->Catalogue().Count() : 0;
    if (app_ && app_->ShowPartitions)
      outerglow2_->setText(QString::number(drives) + QStringLiteral(" disks, ") + QString::number(totalPartitions_) +
                           QStringLiteral(" partitions"));
    else
      outerglow2_->setText(QString::number(drives) + QStringLiteral(" disks"));
    ogInfo_[2]->setText(Q(FormatSize(totalDiskBytes_, false)));
    line = 7;
    if (monitor_) monitor_->ListFilled();
  } catch (const std::exception& e) {
    if (tiles_.empty()) lblScanner_->setText(QStringLiteral("no drives found"));
    Message(Q(fmt::format("Error {} ({}) in procedure in line {} ListeFuellen of Formular frmMain",
                          line == 3 ? 9 : 5, e.what(), line)));
  }
}

DriveTile* MainWindow::Tile(int index) const {
  if (index < 1 || index > TileCount()) return nullptr;
  return tiles_[static_cast<std::size_t>(index - 1)];
}

QPushButton* MainWindow::ToolButton(int index) const { return index >= 0 && index < 9 ? cmdTool_[index] : nullptr; }

QLabel* MainWindow::Header(int i) const { return i >= 0 && i < 3 ? ogInfo_[i] : outerglow2_; }

void MainWindow::ReleaseTools(bool disable) {
  toolGroup_->setExclusive(false);
  for (auto* b : cmdTool_) {
    b->setChecked(false);
    if (disable) b->setEnabled(false);
  }
  toolGroup_->setExclusive(true);
}

void MainWindow::TileClicked(int tileIndex, int diskIndex, int partitionIndex) {
  if (tileIndex == selectedTile_) return;
  if (auto* old = Tile(selectedTile_)) old->UnSelectMe();
  if (auto* t = Tile(tileIndex)) t->SelectMe();
  selectedTile_ = tileIndex;
  area_->Canvas()->HideButtons();
  if (partitionIndex > 0) {
    SelectPartition(diskIndex, partitionIndex);
    return;
  }
  selectedIsDisk_ = true;
  // The user asked for this drive: one left asleep by the periodic reads is read now.
  if (auto d = DriveFor(diskIndex); d && d->Drive_Sleeping()) {
    d->SetMayWake(true);
    d->GetDiskFacts();
    d->SetMayWake(false);
    if (auto* t = Tile(tileIndex)) t->ShowData(diskIndex, d.get(), alertTemperature_, 0);
  }
  SelectDisk(diskIndex);
  for (const char* name : {"mnuIdentifyStructure", "mnuDcoStructure"})
    if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(true);
  cmdTool_[kToolInfo]->show();
  cmdTool_[kToolSmart]->show();
  cmdTool_[kToolControl]->move(controlHomeX_, 0);
  cmdTool_[kToolControl]->show();
  cmdTool_[kToolSectors]->show();
  cmdTool_[kToolLogs]->show();
  cmdTool_[kToolHistory]->show();
  cmdTool_[kToolBenchmark]->show();
  cmdTool_[kToolVbr]->hide();
  cmdTool_[kToolMft]->hide();
}

void MainWindow::SelectPartition(int diskIndex, int partitionIndex) {
  control_->UiReady = false;
  ReleaseTools(true);
  control_->hide();
  auto drive = DriveFor(diskIndex);
  if (app_) app_->CurrentDrive = drive;
  control_->SetDrive(drive);
  selectedIsDisk_ = false;
  selectedPartition_ = partitionIndex;
  for (int i : {kToolSmart, kToolControl, kToolSectors, kToolLogs, kToolHistory, kToolBenchmark}) cmdTool_[i]->hide();
  history_->hide();
  sectorPage_->SetDrive(drive);
  sectorPage_->Strip()->hide();
  benchmark_->hide();
  tasks_->hide();
  tasks_->SetPartition(drive, partitionIndex);
  // The VBR and MFT/FAT buttons lead into the sector view.
  cmdTool_[kToolVbr]->setEnabled(true);
  cmdTool_[kToolMft]->setEnabled(true);
  // With the drive's buttons hidden, "Control" (the file scan, NTFS only), "VBR" and "MFT"/"FAT" follow
  // "Information".
  const int gap = 4;
  int next = cmdTool_[kToolInfo]->geometry().right() + 1 + gap;
  if (drive && drive->Partition_Is_NTFS(partitionIndex)) {
    cmdTool_[kToolControl]->move(next, 0);
    cmdTool_[kToolControl]->setEnabled(true);
    cmdTool_[kToolControl]->show();
    next = cmdTool_[kToolControl]->geometry().right() + 1 + gap;
  }
  cmdTool_[kToolVbr]->move(next, 0);
  cmdTool_[kToolMft]->move(cmdTool_[kToolVbr]->geometry().right() + 1 + gap, 0);
  cmdTool_[kToolVbr]->show();
  cmdTool_[kToolMft]->hide();
  for (const char* name : {"mnuIdentifyStructure", "mnuDcoStructure"})
    if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(false);
  cmdTool_[kToolInfo]->setEnabled(true);
  cmdTool_[kToolInfo]->setChecked(true);
  ToolClicked(kToolInfo);
  control_->UiReady = true;
}

void MainWindow::SelectDisk(int n) {
  control_->UiReady = false;
  try {
    ReleaseTools(true);
    control_->Reset();
    cmdTool_[kToolInfo]->setEnabled(true);
    cmdTool_[kToolSectors]->setEnabled(true);
    cmdTool_[kToolBenchmark]->setEnabled(true);
    control_->hide();
    history_->hide();
    sectorPage_->Strip()->hide();
    benchmark_->hide();
    tasks_->hide();
    auto drive = DriveFor(n);
    tasks_->SetPartition(drive, 0);
    if (app_) app_->CurrentDrive = drive;
    control_->SetDrive(drive);
    sectorPage_->SetDrive(drive);
    benchmark_->SetDrive(drive.get());
    history_->SetDrive(drive);
    cmdTool_[kToolHistory]->setEnabled(drive && drive->Drive_Type() == kDriveTypePhysical);
    if (drive && (drive->Drive_Type() == kDriveTypePhysical || drive->Drive_Type() == kDriveTypeSnapshot)) {
      if (control_->Prepare()) {
        cmdTool_[kToolSmart]->setEnabled(true);
        cmdTool_[kToolControl]->setEnabled(true);
        cmdTool_[kToolLogs]->setEnabled(true);
      }
    }
    cmdTool_[kToolInfo]->setChecked(true);
    ToolClicked(kToolInfo);
  } catch (const std::exception&) {
  }
  control_->UiReady = true;
}

void MainWindow::ToolClicked(int index) {
  area_->Canvas()->HideButtons();
  if (!app_ || !app_->CurrentDrive) return;
  if (index != kToolBenchmark) benchmark_->hide();
  if (index != kToolHistory) history_->hide();
  if (index != kToolControl) tasks_->hide();
  // Only "Sector Browser" shows the navigation strip.
  if (index != kToolSectors && index != kToolBenchmark) sectorPage_->Strip()->hide();
  switch (index) {
    case kToolInfo:
      control_->hide();
      area_->show();
      if (selectedIsDisk_)
        ShowInfo();
      else
        ShowPartitionInfo();
      break;
    case kToolSmart:
      control_->hide();
      area_->show();
      ShowSmartPage();
      break;
    case kToolControl:
      if (selectedIsDisk_)
        ShowControl();
      else
        ShowPartitionTasks();
      break;
    case kToolLogs:
      control_->hide();
      area_->show();
      ShowLogList();
      break;
    case kToolSectors:
      control_->hide();
      area_->show();
      sectorPage_->Strip()->show();
      sectorPage_->Strip()->raise();
      sectorPage_->Show(0);
      break;
    case kToolVbr:
    case kToolMft: {
      if (selectedIsDisk_) break;
      const auto& drive = *app_->CurrentDrive;
      std::optional<std::uint64_t> target;
      if (index == kToolVbr && drive.PartitionAt(selectedPartition_))
        target = drive.Partition_StartSector(selectedPartition_);
      if (index == kToolMft) target = sectorview::AreaSector(drive, selectedPartition_);
      // Tool 6 on a partition that is neither NTFS nor FAT32 does nothing.
      if (!target) break;
      control_->hide();
      area_->show();
      sectorPage_->Show(*target);
      break;
    }
    case kToolHistory:
      SetPageKind(PageKind::History);
      area_->hide();
      control_->hide();
      history_->show();
      history_->raise();
      history_->Refresh();
      break;
    case kToolBenchmark:
      SetPageKind(PageKind::Benchmark);
      area_->hide();
      control_->hide();
      sectorPage_->Strip()->hide();
      benchmark_->show();
      benchmark_->raise();
      break;
    default:
      break;
  }
}

void MainWindow::ShowInfo() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  PageCanvas* c = area_->Canvas();
  SetPageKind(PageKind::Info);
  int line = 1;
  try {
    c->BeginPage(1056);
    line = 2;
    const auto page = infopage::Build(*drive, trimOsSupport_, hideSerial_);
    bool first = true;
    for (const auto& row : page.rows) {
      ++line;
      if (row.section) {
        if (!first) c->SectionGap();
        c->DrawSectionTitle(Q(row.caption));
      } else {
        if (row.button == infopage::Button::Web)
          c->PlaceButton(2, QStringLiteral("Web"), true);
        else if (row.button != infopage::Button::None)
          c->PlaceButton(static_cast<int>(row.button), QStringLiteral("search"), true);
        if (row.serial) serialRowY_ = c->PageY();
        c->DrawInfoRow(Q(row.caption), Q(row.value), true, row.colour ? ToQ(*row.colour) : QColor(), row.italic);
      }
      first = false;
    }
    control_->SetFromInfoPage();
    c->EndPage();
  } catch (const std::exception& e) {
    c->EndPage();
    Message(Q(fmt::format("Error 5 ({}) in procedure ShowInfo in line {} of Formular frmMain", e.what(), line)));
  }
}

void MainWindow::ShowPartitionInfo() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  PageCanvas* c = area_->Canvas();
  SetPageKind(PageKind::Partition);
  int line = 1;
  try {
    c->BeginPage(1056);
    line = 2;
    const PartitionPageModel page = BuildPartitionPage(*drive, selectedPartition_, hideSerial_);
    for (const auto& row : page.rows) {
      ++line;
      if (row.kind == PageRow::Kind::Section) {
        c->DrawSectionTitle(Q(row.caption));
      } else if (row.kind == PageRow::Kind::Gap) {
        c->SectionGap();
      } else {
        // The "change" button sits at the right end of the label row.
        if (row.caption == "Partition Label" && page.changeButton)
          c->PlaceButton(0, QStringLiteral("change"), true);
        c->DrawInfoRow(Q(row.caption), Q(row.value), row.framed);
      }
    }
    if (!page.sixCaption.empty()) {
      cmdTool_[kToolMft]->setText(Q(page.sixCaption));
      cmdTool_[kToolMft]->show();
    }
    c->EndPage();
  } catch (const std::exception& e) {
    c->EndPage();
    Message(Q(fmt::format("Error 5 ({}) in procedure ShowPartitionInfo in line {} of Formular frmMain", e.what(),
                          line)));
  }
}

void MainWindow::ChangePartitionLabel() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive || selectedIsDisk_ || !drive->PartitionAt(selectedPartition_)) return;
  const QString prompt = Q("Set Label for Partition " + drive->Partition_DriveChar(selectedPartition_));
  const QString title = QString::fromLatin1(kTitle);
  const QString preset = Q(drive->Partition_Label(selectedPartition_));
  const QString name = options_.askText ? options_.askText(prompt, title, preset)
                                        : AskPlainText(this, title, prompt, preset);
  if (name.isEmpty()) return;
  // The new label shows once the drive's facts are gathered again.
  const std::string why = drive->Partition_SetName(selectedPartition_, name.toStdString());
  if (!why.empty()) Message(QStringLiteral("The label was not changed: ") + Q(why), title);
}

void MainWindow::ChangeSerial() {
  if (page_ == PageKind::Partition) {
    ShowPartitionInfo();
    return;
  }
  if (page_ != PageKind::Info || serialRowY_ < 0 || !app_ || !app_->CurrentDrive) return;
  try {
    const std::string serial = app_->CurrentDrive->Drive_Serial();
    area_->Canvas()->RedrawInfoRow(serialRowY_, QStringLiteral("Serial"),
                                   Q(hideSerial_ ? infopage::MaskSerial(serial) : serial));
  } catch (const std::exception& e) {
    Message(Q(fmt::format("Error 5 ({}) in procedure ChangeSerial of Formular frmMain", e.what())));
  }
}

void MainWindow::ShowSmartPage() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  PageCanvas* c = area_->Canvas();
  SetPageKind(PageKind::Smart);
  if (drive->IsNvme()) return DrawNvmeHealthPage(c, *drive);
  auto page = attrpage::BuildPage(*drive);
  attrpage::ApplyWidths(page, settings_);
  const int width = attrpage::PageWidth(page);
  c->BeginPage(width);
  const int rh = c->RowHeight();
  // header
  c->FillRect(QRect(0, c->PageY(), width, rh), ToQ(attrpage::kHeaderBackground));
  int x = attrpage::kSymbolColumnWidth;
  for (const auto& col : page.columns)
    c->DrawCell(x, col.width, Q(col.caption), false, false, ToQ(attrpage::kHeaderText), false, true);
  c->NextRow();
  for (const auto& row : page.rows) {
    const int y = c->PageY();
    if (auto bg = attrpage::WarningBackground(row.warning)) c->FillRect(QRect(0, y, width, rh), ToQ(*bg));
    int sx = 0;
    c->DrawCell(sx, attrpage::kSymbolColumnWidth, QString::fromLatin1(attrpage::StatusSymbol(row.statusIndex)),
                false, true, ToQ(attrpage::StatusColour(row.statusIndex)), true);
    x = attrpage::kSymbolColumnWidth;
    for (std::size_t i = 0; i < page.columns.size() && i < row.cells.size(); ++i) {
      const auto& col = page.columns[i];
      const bool status = col.key == 0;
      if (status && row.bar) {
        const int g = *row.bar;
        c->GradientRect(QRect(x, y + 4, std::min(g, col.width), std::max(rh - 8, 1)),
                        ToQ(attrpage::HealthBarColour(g)));
        c->DrawCell(x, col.width, Q(row.cells[i]), true, true);
      } else if (status && row.deltaSign != 0) {
        c->DrawCell(x, col.width, Q(row.cells[i]), true, false, ToQ(attrpage::DeltaColour(row.deltaSign)));
      } else {
        c->DrawCell(x, col.width, Q(row.cells[i]), true, false);
      }
    }
    c->NextRow();
  }
  if (page.legend) {
    int lx = attrpage::kSymbolColumnWidth;
    c->DrawCell(lx, width - lx, QString::fromLatin1(attrpage::kLegend), false, false);
    c->NextRow();
  }
  std::vector<std::pair<int, int>> cols;
  for (const auto& col : page.columns) cols.emplace_back(col.key, col.width);
  c->EndPage();
  c->SetColumns(std::move(cols));
}

void MainWindow::ColumnResized(int id, int width) {
  // The Status column keeps its fixed width.
  if (id != 0) settings_.Save(ColumnWidthKey(id), NumberText(width));
  if (page_ == PageKind::Smart) ShowSmartPage();
}

void MainWindow::ShowControl() {
  SetPageKind(PageKind::Control);
  area_->hide();
  control_->show();
  control_->raise();
}

void MainWindow::ShowPartitionTasks() {
  SetPageKind(PageKind::PartitionTasks);
  area_->hide();
  control_->hide();
  sectorPage_->Strip()->hide();
  tasks_->show();
  tasks_->raise();
}

void MainWindow::CanvasButton(int index) {
  if (page_ == PageKind::Partition) {
    if (index == 0) ChangePartitionLabel();
    return;
  }
  if (!app_ || !app_->CurrentDrive) return;
  const auto drive = app_->CurrentDrive;
  try {
    if (index == 0 || index == 1) {
      // Both "search" buttons look up the controller.
      online_->LookUpController(drive->Drives_Controller_VendorID(), drive->Drives_Controller_ChipID());
      return;
    }
    if (index != 2) return;
    const QUrl url(Q(drive->Drive_ManufactorURL()));
    if (url.isValid() && (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")))
      opener_->Open(url.toString(QUrl::FullyEncoded).toStdString());
  } catch (const std::exception& e) {
    Message(Q(fmt::format("Error 5 ({}) in procedure picInfo_Button of Formular frmMain", e.what())));
  }
}

void MainWindow::BuildOnlineMenus(QMenu* tools, QMenu* info) {
  if (options_.urlOpener) {
    opener_ = options_.urlOpener;
  } else {
    ownOpener_ = std::make_unique<online::DesktopUrlOpener>();
    opener_ = ownOpener_.get();
  }
  online_ = std::make_unique<online::OnlineServices>(settings_, *opener_, [this](const online::OnlineMessage& m) {
    Message(Q(m.text), Q(m.title),
            m.icon == online::MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information);
  });
  auto wire = [this](QMenu* menu, const char* name, auto slot) {
    for (QAction* a : menu->actions()) {
      if (a->objectName() != QLatin1String(name)) continue;
      a->setEnabled(true);
      connect(a, &QAction::triggered, this, slot);
    }
  };
  wire(tools, "mnuSearchOnline", [this] {
    if (app_ && app_->CurrentDrive) online_->SearchDiskOnline(app_->CurrentDrive->Drive_ProductID());
  });
  wire(info, "mnuWeb", [this] { online_->OpenWeb(); });
  wire(info, "mnuMail", [this] { online_->OpenMail(); });
  wire(info, "mnuUpdate", [this] { online_->CheckForUpdates(); });
  wire(info, "mnuAbout", [this] { ShowAboutBox(); });
  webPicture_->setEnabled(true);
  connect(webPicture_, &QPushButton::clicked, this, [this] { online_->OpenPicturePage(); });
}

void MainWindow::ShowAboutBox() {
  if (about_) {
    about_->raise();
    return;
  }
  try {
    auto* box = new online::frmSplash(online::ThisAboutBox(settings_), *opener_, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    about_ = box;
    box->show();
  } catch (const std::exception& e) {
    Message(Q(fmt::format("Error 5 ({}) in procedure mnuAbout_Click of Formular frmMain", e.what())));
  }
}

void MainWindow::ShowLogList() {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  SetPageKind(PageKind::Logs);
  logView_.reset();
  try {
    // The directory is read anew each time the page is chosen.
    logList_ = drive->IsNvme() ? nvmelog::BuildList(*drive) : logpage::BuildLogList(*drive);
  } catch (const std::exception& e) {
    logList_.reset();
    DebugLog(fmt::format("ShowLogList: {}", e.what()));
  }
  DrawLogPage();
}

void MainWindow::SetPageKind(PageKind kind) {
  page_ = kind;
  if (kind != PageKind::Logs && logPager_) logPager_->setVisible(false);
}

void MainWindow::StepLogPage(int delta) { SetLogPage(logPageCounter_ + delta); }

// The page counter goes out as one byte: it stays within 1 to 255.
void MainWindow::SetLogPage(int page) {
  if (!logView_) return;
  ShowLogView(logView_->address, std::clamp(page, 1, 255));
}

void MainWindow::ShowLogView(int address, int page) {
  auto drive = app_ ? app_->CurrentDrive : nullptr;
  if (!drive) return;
  if (!logList_) ShowLogList();
  SetPageKind(PageKind::Logs);
  logPageCounter_ = std::clamp(page, 1, 255);
  try {
    logView_ = drive->IsNvme() ? nvmelog::BuildView(*drive, address)
                               : logpage::BuildLogView(*drive, address, logPageCounter_);
  } catch (const std::exception& e) {
    // A read that failed in an unexpected way shows as a log that could not be read.
    logpage::LogView v;
    v.address = address;
    v.page = logPageCounter_;
    v.readOk = false;
    logpage::Row title, line;
    title.kind = logpage::RowKind::Title;
    title.cells = {{SmartLogFacts::SMART_LOG_Name(address), 0}};
    line.cells = {{"Error retrieving log", 0}};
    v.rows.push_back(std::move(title));
    v.rows.push_back(std::move(line));
    logView_ = std::move(v);
    DebugLog(fmt::format("ShowLogView: {}", e.what()));
  }
  DrawLogPage();
}

void MainWindow::DrawLogPage() {
  PageCanvas* c = area_->Canvas();
  c->BeginPage(logpage::kListWidth);
  int bottom = 0;
  if (logList_) bottom = DrawLogRows(logList_->rows, 0, 0, true);
  if (logView_) {
    // The view lies on white right of the list (the fresh page is white already).
    c->FillRect(QRect(logpage::kViewLeft, 0, logpage::kListWidth - logpage::kViewLeft, 1),
                ToQ(logpage::kViewBack));
    bottom = std::max(bottom, DrawLogRows(logView_->rows, logpage::kViewLeft, 5, false));
  }
  c->SetPageY(bottom);
  c->EndPage();
  logPager_->setVisible(logView_.has_value());
  txtPage_->setText(QString::number(logPageCounter_));
  cmdPage_[0]->setEnabled(logPageCounter_ > 1);
  cmdPage_[1]->setEnabled(logPageCounter_ < 255);
}

int MainWindow::DrawLogRows(const std::vector<logpage::Row>& rows, int left, int top, bool clickable) {
  PageCanvas* c = area_->Canvas();
  const int rh = c->RowHeight();
  const QFont base = c->InfoFont();
  int y = top;
  for (const auto& row : rows) {
    const QColor colour = row.colour ? ToQ(*row.colour) : QColor();
    QFont f = base;
    f.setItalic(base.italic() || row.italic);
    switch (row.kind) {
      case logpage::RowKind::Title: {
        f.setBold(true);
        f.setUnderline(true);
        const QString text = row.cells.empty() ? QString() : Q(row.cells[0].text);
        c->DrawTextIn(QRect(left + 2, y + 2, logpage::kListWidth - left - 4, rh), text, f, colour);
        y += rh + 4;
        break;
      }
      case logpage::RowKind::Line: {
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.75);
        const QString text = row.cells.empty() ? QString() : Q(row.cells[0].text);
        const int h = std::max(QFontMetrics(f).height() + 2, 1);
        c->DrawTextIn(QRect(left + 2, y + 1, logpage::kListWidth - left - 4, h), text, f, colour);
        y += h;
        break;
      }
      case logpage::RowKind::Header: {
        c->FillRect(QRect(left, y, row.right - left, rh), ToQ(logpage::kHeaderBack));
        int x = left;
        for (const auto& cell : row.cells) {
          c->DrawTextIn(QRect(x + 2, y + 2, cell.width - 2, rh), Q(cell.text), f, colour);
          x += cell.width;
        }
        y += rh;
        break;
      }
      case logpage::RowKind::Cells: {
        // A cell may hold several lines; the row is as high as its tallest cell.
        std::size_t lines = 1;
        std::vector<QStringList> parts;
        for (const auto& cell : row.cells) {
          parts.push_back(Q(cell.text).remove(QLatin1Char('\r')).split(QLatin1Char('\n')));
          lines = std::max<std::size_t>(lines, static_cast<std::size_t>(parts.back().size()));
        }
        const int h = rh * static_cast<int>(lines);
        int x = left;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
          const int w = row.cells[i].width;
          for (int k = 0; k < parts[i].size(); ++k)
            c->DrawTextIn(QRect(x + 2, y + 2 + k * rh, w - 2, rh), parts[i][k], f, colour);
          c->FrameRect(QRect(x, y, w, h));
          x += w;
        }
        if (clickable && row.address >= 0) c->AddClickRow(QRect(left, y, x - left, h), row.address);
        y += h;
        break;
      }
    }
  }
  return y;
}

void MainWindow::ApplyFont(const QFont& chosen) {
  QFont f(chosen.family());
  f.setPointSizeF(chosen.pointSizeF() > 0 ? chosen.pointSizeF() : 12);
  f.setBold(chosen.weight() >= QFont::Bold);
  f.setItalic(chosen.italic());
  f.setUnderline(false);
  f.setStrikeOut(false);
  rowHeight_ = RowHeightFor(f, Dpi(this));
  area_->Canvas()->SetInfoFont(f, rowHeight_);
  settings_.Save("Fontsize", FontsizeText(f.pointSizeF()));
  settings_.Save("Fontbold", FontStyleText(f.bold()));
  settings_.Save("Fontitalic", FontStyleText(f.italic()));
  settings_.Save("Fontname", f.family().toStdString());
}

void MainWindow::ResetSettingsNow() {
  const ResetSettingsResult r = ResetSettings(settings_);
  for (std::size_t i = 0; i < mnuUpdateIntervall_.size(); ++i) {
    mnuUpdateIntervall_[i]->setChecked(static_cast<int>(i) == r.updateIntervalIndex);
    mnuSaveSmartIntervall_[i]->setChecked(static_cast<int>(i) == r.saveIntervalIndex);
  }
  updateIntervalIndex_ = r.updateIntervalIndex;
  saveIntervalIndex_ = r.saveIntervalIndex;
  SetAlertTemperatureIndex(r.alertTemperatureIndex);
  mnuAutoEnableSMART_->setChecked(r.enableSmartAtStartup);
  if (monitor_) monitor_->IndexesReset();
}

void MainWindow::UpdateDiskActivity() {
  try {
    if (!activity_ || !app_) {
      for (auto* t : tiles_) t->UpdateActivity(false, false, false);
      return;
    }
    std::vector<std::shared_ptr<clsDiskFacts>> drives;
    for (const auto& e : app_->Catalogue()) drives.push_back(e.drive);
    activity_->Sample(drives);
    for (auto* t : tiles_) {
      auto d = app_->Catalogue().ByKey(DriveCatalogue::KeyOf(t->DiskIndex()));
      const auto a = d ? activity_->ActivityOf(*d, t->PartitionIndex()) : monitoring::DriveActivity{};
      t->UpdateActivity(a.available, a.reads, a.writes);
    }
  } catch (const std::exception&) {
    // An error ends the tick silently.
  }
}

void MainWindow::RebuildCatalogue() {
  if (!app_) return;
  // What was shown, to show it again from the new catalogue.
  const DriveTile* shown = Tile(selectedTile_);
  const int disk = shown ? shown->DiskIndex() : -1;
  const int partition = shown ? shown->PartitionIndex() : 0;
  const PageKind page = page_;
  app_->GetList();
  for (const auto& e : app_->Catalogue()) {
    e.drive->SetSettings(&settings_);
    e.drive->GetDiskFacts();
    QCoreApplication::processEvents();
  }
  // The tiles held the old drive objects: the list is filled from the new catalogue.
  ListeFuellen();
  if (disk < 0 || !app_->Catalogue().Contains(DriveCatalogue::KeyOf(disk))) return;
  if (partition > 0) {
    SelectPartitionByKey(DriveCatalogue::KeyOf(disk), partition);
    return;
  }
  SelectByKey(DriveCatalogue::KeyOf(disk));
  if (page == PageKind::Smart) ShowPageByName("smart");
  if (page == PageKind::Logs) ShowPageByName("logs");
  if (page == PageKind::History) ShowPageByName("history");
  if (page == PageKind::Control) ShowPageByName("control");
}

void MainWindow::RestartAsRoot() {
  const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
  if (pkexec.isEmpty()) return;
  const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  QStringList args;
  if (QFileInfo::exists(QString::fromLatin1(kPolicyFile))) {
    // The installed policy lets pkexec keep the display variables for this program.
    args << self;
  } else {
    // The generic pkexec action clears the environment: pass the display on explicitly.
    args << QStringLiteral("/usr/bin/env");
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR"}) {
      const QByteArray value = qgetenv(v);
      if (!value.isEmpty()) args << QString::fromLatin1(v) + QStringLiteral("=") + QString::fromLocal8Bit(value);
    }
    args << self;
  }
  if (QProcess::startDetached(pkexec, args))
    close();
  else
    Message(QStringLiteral("pkexec could not be started."), QString::fromLatin1(kTitle));
}

bool MainWindow::SelectByKey(const std::string& key) {
  for (auto* t : tiles_) {
    if (t->PartitionIndex() == 0 && DriveCatalogue::KeyOf(t->DiskIndex()) == key) {
      TileClicked(t->TileIndex(), t->DiskIndex(), t->PartitionIndex());
      return true;
    }
  }
  return false;
}

bool MainWindow::SelectPartitionByKey(const std::string& key, int partition) {
  for (auto* t : tiles_) {
    if (t->PartitionIndex() == partition && DriveCatalogue::KeyOf(t->DiskIndex()) == key) {
      // Brings the tile into view: a partition far down the list would otherwise stay hidden.
      scrDriveList_->setValue(std::min(t->TileIndex() - 1, scrDriveList_->maximum()));
      TileClicked(t->TileIndex(), t->DiskIndex(), t->PartitionIndex());
      return true;
    }
  }
  return false;
}

bool MainWindow::ShowPageByName(const std::string& name) {
  int index = -1;
  if (name == "info") index = kToolInfo;
  if (name == "smart") index = kToolSmart;
  if (name == "control") index = kToolControl;
  if (name == "files" && !selectedIsDisk_) index = kToolControl;
  if (name == "logs") index = kToolLogs;
  if (name == "history") index = kToolHistory;
  if (name == "sector") index = kToolSectors;
  if (name == "benchmark") index = kToolBenchmark;
  if (name == "vbr") index = kToolVbr;
  if (name == "mft") index = kToolMft;
  if (index < 0 || !cmdTool_[index]->isEnabled() || cmdTool_[index]->isHidden()) return false;
  cmdTool_[index]->click();
  return true;
}

void MainWindow::ShowSector(std::uint64_t sector) {
  if (!app_ || !app_->CurrentDrive) return;
  sectorPage_->Show(sector);
}

void MainWindow::SaveDisk() {
  if (!app_ || !app_->CurrentDrive) return;
  const QString title = QStringLiteral("Enter Filename ...");
  const QString filter = QStringLiteral("*.ozd");
  const QString chosen = options_.askFile ? options_.askFile(title, filter, true)
                                          : QFileDialog::getSaveFileName(
                                                this, title, QCoreApplication::applicationDirPath(), filter);
  if (chosen.isEmpty()) return;
  const std::string why = Save_Disk(*app_->CurrentDrive, chosen.toStdString());
  if (!why.empty()) Message(QStringLiteral("The snapshot was not saved: ") + Q(why), QString::fromLatin1(kTitle));
}

void MainWindow::OpenDisk() {
  if (!app_) return;
  try {
    const QString title = QStringLiteral("Enter Filename ...");
    const QString filter = QStringLiteral("*.ozd");
    const QString chosen = options_.askFile ? options_.askFile(title, filter, false)
                                            : QFileDialog::getOpenFileName(
                                                  this, title, QCoreApplication::applicationDirPath(), filter);
    if (chosen.isEmpty()) return;
    const std::string why = OpenDiskFile(chosen.toStdString());
    if (!why.empty()) Message(QStringLiteral("The snapshot was not opened: ") + Q(why), QString::fromLatin1(kTitle));
  } catch (const std::exception& e) {
    Message(Q(fmt::format("Error 5 ({}) in procedure mnuOpenDisk_Click of Formular frmMain", e.what())));
  }
}

std::string MainWindow::OpenDiskFile(const std::string& path) {
  if (!app_) return "the drive list is not ready";
  std::string why;
  auto drive = Open_Disk(app_->Catalogue(), platform_, path, snapshot::NumberNow(), &why);
  if (!drive) return why;
  drive->SetSettings(&settings_);
  ListeFuellen();
  return {};
}

void MainWindow::Shutdown() {
  // The device-change watcher and the tray icons go first, then the timers.
  monitor_.reset();
  timer1_.stop();
  if (control_) {
    control_->SelfTestTimer()->stop();
    control_->SetDrive(nullptr);
  }
  if (tasks_) tasks_->SetPartition(nullptr, 0);
  app_.reset();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  Shutdown();
  e->accept();
}

std::unique_ptr<ReportDialog> MainWindow::MakeReportDialog() {
  if (!app_) return nullptr;
  std::vector<std::shared_ptr<clsDiskFacts>> all;
  for (const auto& e : app_->Catalogue()) all.push_back(e.drive);
  ReportDialogOptions o;
  o.opener = opener_;
  if (options_.message) o.error = [this](const QString& text) { options_.message(text, QString()); };
  return std::make_unique<ReportDialog>(app_->CurrentDrive, std::move(all), settings_, std::move(o), this);
}

std::unique_ptr<StructureViewer> MainWindow::MakeStructureViewer(int infoType) {
  if (!app_ || !app_->CurrentDrive) return nullptr;
  auto v = std::make_unique<StructureViewer>(this);
  v->ShowInfo(infoType, structure::InputsOf(*app_->CurrentDrive));
  return v;
}

}  // namespace df::ui
