/*
 * Runs the main window of the drive viewer. The constructor builds the widgets and menus, restores
 * settings such as geometry in twips, fonts and menu checks, and leaves only the scanner label
 * showing. Start optionally connects the privileged helper, then ReadDrives creates the
 * Application, reads every drive and fills the tile list. A chosen tile goes through ChooseTile to
 * SelectDisk or SelectPartition, which enable the tool buttons and call ToolClicked. ToolClicked
 * shows exactly one page in the PageStack, where all pages share the same rectangle.
 * app_->CurrentDrive, selectedTile_, selectedIsDisk_ and page_ are the state these steps share.
 */
#include "ui/MainWindow.h"

#include "monitoring/Activity.h"
#include "ui/WindowMonitor.h"
#include "app/StructureInputs.h"
#include "ui/ReportDialog.h"
#include "ui/StructureViewer.h"
#include "ui/HistoryPage.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QIntValidator>
#include <QFontMetrics>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <stdexcept>

#include "app/DriveSnapshot.h"
#include "online/AboutBox.h"
#include "online/widgets/DesktopUrlOpener.h"
#include "online/widgets/frmSplash.h"
#include "drives/DebugLog.h"
#include "drives/TextHelpers.h"
#include "partitions/Snapshot.h"
#include "settings/ResetSettings.h"
#include "settings/SettingsReaders.h"
#include "system/clsOperatingSystem.h"
#include "ui/PlainText.h"
#include "ui/FlowLayout.h"
#include "ui/Theme.h"
#include "platform/helper/HelperPlatform.h"

namespace df::ui {

namespace {

// Period of timer1_, which samples disk activity for the tiles; the timer starts only once the
// list is filled.
constexpr int kActivityMs = 2000;
// The bar is fixed at this height; its paint draws a 2 px line through the middle.
constexpr int kSplitterHeight = 6;
// The page keeps at least this much of the window's height; the drive list gives way.
constexpr int kMinPageHeight = 150;
// The window is laid out for sizes from this one up.
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;
// Used for the window title, the header's first captions and the title of most messages.
constexpr const char* kTitle = "Orlo DiskFacts";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Falls back to 96 when the widget reports no positive DPI, so Px, Twips and RowHeightFor never
// divide by zero.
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

// Passes addresses on and says so when no program took one.
class ReportingOpener final : public online::IUrlOpener {
 public:
  ReportingOpener(online::IUrlOpener& target, std::function<void(const QString&)> say)
      : target_(target), say_(std::move(say)) {}
  // The "mailto:" test is a prefix check (rfind at position 0) that picks the wording. Failure is
  // reported only when a say callback was given, and false is returned either way.
  bool Open(const std::string& url) override {
    if (target_.Open(url)) return true;
    const bool mail = url.rfind("mailto:", 0) == 0;
    if (say_)
      say_((mail ? QStringLiteral("No mail program could be started for ") : QStringLiteral("No web browser could be started for ")) +
           Q(url) + QStringLiteral("."));
    return false;
  }

 private:
  online::IUrlOpener& target_;
  std::function<void(const QString&)> say_;
};

}  // namespace

// Takes the size in points, or converts a pixel-sized font at this DPI, then computes
// round((points + 2) * dpi / 72) + 4 with a floor of 17. For example, 12 pt at 96 dpi gives 19 + 4
// = 23, and 8 pt at 72 dpi gives 14, raised to 17.
int RowHeightFor(const QFont& font, double dpi) {
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / dpi;
  const int h = static_cast<int>(std::lround((points + 2) * dpi / 72.0)) + 4;
  return std::max(h, 17);
}

// ---------------------------------------------------------------------------------------------

QSize ElidedLabel::minimumSizeHint() const { return QSize(10, QLabel::minimumSizeHint().height()); }

// True when the full text is wider than the contents rectangle, i.e. when paintEvent has to elide
// it.
bool ElidedLabel::Cut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

// Paints the text itself on one line, cut at the right with an ellipsis. Together with the 10 px
// minimum width hint, this lets the label shrink far below its text.
void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  const QRect r = contentsRect();
  p.drawText(r, static_cast<int>(alignment()) | Qt::TextSingleLine,
             fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

// The tooltip carries the full text only while the label is too narrow; it is recomputed on every
// resize.
void ElidedLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  UpdateTip();
}

void ElidedLabel::UpdateTip() { setToolTip(Cut() ? text() : QString()); }

// ---------------------------------------------------------------------------------------------

PageStack::PageStack(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

// Every direct child is given the whole rectangle, so the pages lie on top of each other. Which
// one is seen is decided by show, hide and raise in MainWindow.
void PageStack::resizeEvent(QResizeEvent*) {
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------------

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SizeVerCursor);
  setFixedHeight(kSplitterHeight);
}

void SplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, height() / 2 - 1, width(), 2), QColor(192, 192, 192));
}

void SplitterBar::mousePressEvent(QMouseEvent* e) { pressY_ = qRound(e->position().y()); }

// Drags only while the left button is held. dy is measured in the bar's own coordinates from the
// press point, and each non-zero step is emitted for MoveSplitter.
void SplitterBar::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  const int dy = qRound(e->position().y()) - pressY_;
  if (dy != 0) emit Dragged(dy);
}

// ---------------------------------------------------------------------------------------------

MainWindow::MainWindow(std::shared_ptr<platform::Platform> platform, ISettings& settings, WindowOptions options)
    : platform_(std::move(platform)), settings_(settings), options_(std::move(options)) {
  setObjectName(QStringLiteral("frmMain"));
  // Simulated runs never need root. Otherwise root is needed when running as a user is asked for,
  // or when the effective user id is not 0.
  needsRoot_ = !options_.simulated && (options_.asUser || geteuid() != 0);
  BuildWidgets();
  BuildMenus();
  // LoadWindow runs after BuildMenus because it sets the checks of the menu actions created there.
  LoadWindow();
  timer1_.setInterval(kActivityMs);
  connect(&timer1_, &QTimer::timeout, this, &MainWindow::UpdateDiskActivity);
  redrawTimer_.setSingleShot(true);
  // A zero-interval single shot gathers a burst of PageArea::Resized signals into one
  // RedrawForWidth once the event loop runs.
  redrawTimer_.setInterval(0);
  connect(&redrawTimer_, &QTimer::timeout, this, &MainWindow::RedrawForWidth);
  activity_ = std::make_shared<monitoring::CounterActivity>();
  monitor_ = std::make_unique<WindowMonitor>(*this, settings_);
  monitor_->SetUpdateTimer();
  // Built last because the chain takes in every widget made above, including the sector strip's
  // children.
  SetTabOrder();
}

// Shutdown may already have run from closeEvent or Quit; its steps reset and stop objects and can
// be repeated.
MainWindow::~MainWindow() { Shutdown(); }

void MainWindow::Message(const QString& text, const QString& title, QMessageBox::Icon icon) {
  // When a message hook is given, it receives the text and title instead of a dialog, and the icon
  // is not passed on.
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
  central->setObjectName(QStringLiteral("centralWidget"));
  central->setAutoFillBackground(true);
  setCentralWidget(central);
  // Px(60) is 60 twips: 4 px at 96 dpi. The column uses it as the left and bottom margin and twice
  // it on the right.
  const int m = Px(60);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(m, 2, 2 * m, m);
  column->setSpacing(0);

  // Header: the totals on the left, the host facts from x = 3540 twips on, the web button at the right.
  auto* header = new QGridLayout;
  header->setContentsMargins(0, 0, 0, 2);
  header->setHorizontalSpacing(m);
  header->setVerticalSpacing(2);
  outerglow2_ = new ElidedLabel(central);
  for (auto*& l : ogInfo_) l = new ElidedLabel(central);
  outerglow2_->setObjectName(QStringLiteral("Outerglow2"));
  for (int i = 0; i < 3; ++i) ogInfo_[i]->setObjectName(QStringLiteral("ogInfo%1").arg(i));
  outerglow2_->setFont(GlowFont(11, true));
  ogInfo_[0]->setFont(GlowFont(11, true));
  ogInfo_[1]->setFont(GlowFont(9, false));
  ogInfo_[2]->setFont(GlowFont(9, false));
  // At 96 dpi: 3540 twips is 236 px, less 2 * 4 px of spacing, gives a 228 px left column.
  const int leftColumn = Px(3540) - 2 * m;
  for (QLabel* l : {static_cast<QLabel*>(outerglow2_), static_cast<QLabel*>(ogInfo_[2])}) l->setFixedWidth(leftColumn);
  // An Ignored width lets these labels take only what the stretching column gives; ElidedLabel
  // then cuts their text.
  for (QLabel* l : {static_cast<QLabel*>(ogInfo_[0]), static_cast<QLabel*>(ogInfo_[1])})
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The header shows the system's and the processor's names as they stand.
  for (QLabel* l : {outerglow2_, ogInfo_[0], ogInfo_[1], ogInfo_[2]}) MakePlain(l);
  webPicture_ = new QPushButton(QStringLiteral("www"), central);
  webPicture_->setObjectName(QStringLiteral("cmdWeb"));
  webPicture_->setToolTip(QStringLiteral("Web page"));
  // At least 40 x 22 px, or wider and taller to fit "www" in the current font.
  webPicture_->setFixedSize(std::max(40, webPicture_->fontMetrics().horizontalAdvance(QStringLiteral("www")) + 14),
                            std::max(22, webPicture_->fontMetrics().height() + 6));
  header->addWidget(outerglow2_, 0, 0);
  header->addWidget(ogInfo_[2], 1, 0);
  header->addWidget(ogInfo_[0], 0, 1);
  header->addWidget(ogInfo_[1], 1, 1);
  header->addWidget(webPicture_, 0, 2, 2, 1, Qt::AlignTop | Qt::AlignRight);
  header->setColumnStretch(1, 1);
  column->addLayout(header);

  lblRights_ = new QLabel(central);
  lblRights_->setObjectName(QStringLiteral("lblRights"));
  lblRights_->setWordWrap(true);
  lblRights_->setStyleSheet("background: rgb(255, 240, 160); color: black; padding: 2px;");
  lblRights_->setText(QStringLiteral(
      "S.M.A.R.T. needs root: without the privileged helper only what sysfs gives is shown."));
  cmdStartHelper_ = new QPushButton(QStringLiteral("Start the helper"), central);
  cmdStartHelper_->setObjectName(QStringLiteral("cmdStartHelper"));
  cmdStartHelper_->setToolTip(QStringLiteral(
      "Starts diskfacts-helper with root rights (you are asked for the password), which reads S.M.A.R.T. and "
      "sends the drive commands for this window"));
  // Both stay hidden until ShowRightsNotice decides whether root is lacking and whether the helper
  // can be started.
  cmdStartHelper_->setVisible(false);
  lblRights_->setVisible(false);
  connect(cmdStartHelper_, &QPushButton::clicked, this, [this] { StartHelper(); });
  auto* rights = new QHBoxLayout;
  rights->setContentsMargins(0, 0, 0, 4);
  rights->addWidget(lblRights_, 1);
  rights->addWidget(cmdStartHelper_, 0, Qt::AlignTop);
  column->addLayout(rights);

  lblScanner_ = new QLabel(central);
  QFont sf(QStringLiteral("Verdana"));
  sf.setStyleHint(QFont::SansSerif);
  sf.setPointSizeF(27.75);
  sf.setBold(true);
  lblScanner_->setFont(sf);
  lblScanner_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Ignored in both directions, so the large font never forces the window's size. Stretch 1 lets
  // it take the room while the list is hidden.
  lblScanner_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  column->addWidget(lblScanner_, 1);

  driveList_ = new DriveList(central);
  connect(driveList_, &DriveList::Chosen, this, [this](int index) {
    // Tile indexes are 1-based; a Chosen index with no tile is ignored.
    if (auto* t = Tile(index)) TileClicked(index, t->DiskIndex(), t->PartitionIndex());
  });
  column->addWidget(driveList_);

  splitter_ = new SplitterBar(central);
  splitter_->setObjectName(QStringLiteral("picSplitter"));
  connect(splitter_, &SplitterBar::Dragged, this, &MainWindow::MoveSplitter);
  column->addWidget(splitter_);
  column->addSpacing(m);

  // The tool bar: the buttons in a row that wraps, the sector strip or log pager at its right end.
  picTools_ = new QWidget(central);
  picTools_->setObjectName(QStringLiteral("picTools"));
  auto* flow = new FlowLayout(picTools_, 4);
  // captions and cmdTool_ are indexed by tool number, and the object names use that number too.
  // order only sets the left-to-right order in the flow layout.
  const char* captions[9] = {"Information", "S.M.A.R.T.", "Control", "Benchmark", "Sector Browser", "VBR", "MFT",
                             "S.M.A.R.T. Logs", "History"};
  const int order[] = {0, 1, 7, 8, 2, 4, 5, 6, 3};
  for (int i : order) {
    auto* b = new QPushButton(QString::fromLatin1(captions[i]), picTools_);
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("cmdTool%1").arg(i));
    b->setMinimumWidth(90);
    // One button is pressed at a time; ToolClicked keeps it so. (In a button group Tab would reach
    // only one of them.)
    connect(b, &QPushButton::clicked, this, [this, i] { ToolClicked(i); });
    cmdTool_[i] = b;
    flow->addWidget(b);
    // VBR and MFT appear only when a partition is selected; SelectPartition shows VBR.
    if (i == kToolVbr || i == kToolMft) b->hide();
  }
  column->addWidget(picTools_);
  column->addSpacing(m);

  pageHost_ = new PageStack(central);
  pageHost_->setObjectName(QStringLiteral("pageHost"));
  // Raised later by DoLayout to up to 400 px when the window is tall.
  pageHost_->setMinimumHeight(kMinPageHeight);
  column->addWidget(pageHost_, 1);

  area_ = new PageArea(pageHost_);
  area_->setObjectName(QStringLiteral("picInfoParent"));
  connect(area_->Canvas(), &PageCanvas::ColumnResized, this, &MainWindow::ColumnResized);
  connect(area_->Canvas(), &PageCanvas::CanvasButtonClicked, this, &MainWindow::CanvasButton);
  connect(area_->Canvas(), &PageCanvas::RowClicked, this, [this](int address) {
    // Row clicks on the canvas mean something only on the Logs page, where the row's address opens
    // that log.
    if (page_ == PageKind::Logs) ShowLogView(address);
  });
  // Each resize restarts the zero timer, so many resizes in one pass redraw the page once.
  connect(area_, &PageArea::Resized, this, [this] { redrawTimer_.start(); });
  // Back, page number and forward of the log view; shown while a log view is open.
  logPager_ = new QWidget(picTools_);
  logPager_->setObjectName(QStringLiteral("picLogPage"));
  auto* pager = new QHBoxLayout(logPager_);
  pager->setContentsMargins(0, 0, 0, 0);
  pager->setSpacing(2);
  cmdPage_[0] = new QPushButton(QStringLiteral("<"), logPager_);
  cmdPage_[0]->setObjectName(QStringLiteral("cmdPage0"));
  cmdPage_[0]->setToolTip(QStringLiteral("Previous page"));
  txtPage_ = new QLineEdit(QStringLiteral("1"), logPager_);
  txtPage_->setObjectName(QStringLiteral("txtPage"));
  txtPage_->setAlignment(Qt::AlignCenter);
  // Log pages from 1 to 255 can be typed in.
  txtPage_->setValidator(new QIntValidator(1, 255, txtPage_));
  txtPage_->setFixedWidth(std::max(40, txtPage_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12));
  cmdPage_[1] = new QPushButton(QStringLiteral(">"), logPager_);
  cmdPage_[1]->setObjectName(QStringLiteral("cmdPage1"));
  cmdPage_[1]->setToolTip(QStringLiteral("Next page"));
  for (auto* b : cmdPage_) b->setFixedWidth(std::max(28, b->fontMetrics().horizontalAdvance(QStringLiteral("<")) + 16));
  pager->addWidget(cmdPage_[0]);
  pager->addWidget(txtPage_);
  pager->addWidget(cmdPage_[1]);
  logPager_->setVisible(false);
  flow->addWidget(logPager_);
  flow->KeepRight(logPager_);
  connect(cmdPage_[0], &QPushButton::clicked, this, [this] { StepLogPage(-1); });
  connect(cmdPage_[1], &QPushButton::clicked, this, [this] { StepLogPage(1); });
  connect(txtPage_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const int p = txtPage_->text().toInt(&ok);
    // A number equal to the current page is ignored, so losing focus without a change does not
    // reload the page.
    if (ok && p != logPageCounter_) SetLogPage(p);
  });
  control_ = new ControlPanel(pageHost_);
  control_->setObjectName(QStringLiteral("Picture2"));
  tasks_ = new PartitionTasks(pageHost_);
  tasks_->hide();
  sectorPage_ = new SectorPage(
      area_->Canvas(), picTools_,
      [this](const QString& title, const QString& filter) {
        // A file-question hook, when given, replaces the save dialog; the third argument asks for
        // a save.
        return options_.askFile ? options_.askFile(title, filter, true)
                                : QFileDialog::getSaveFileName(this, title, QDir::homePath(), filter);
      },
      [this](const QString& text) { Message(text); });
  // The sector page reports itself when shown, so page_ follows even when it is opened from the
  // canvas.
  connect(sectorPage_, &SectorPage::Shown, this, [this] { SetPageKind(PageKind::Sector); });
  flow->addWidget(sectorPage_->Strip());
  flow->KeepRight(sectorPage_->Strip());
  // Without a platform, the benchmark page gets no bench object.
  benchmark_ = new BenchmarkPage(platform_ ? platform_->bench : nullptr, pageHost_);
  benchmark_->hide();
  history_ = new HistoryPage(settings_, options_.historyDb, pageHost_);
  history_->hide();
  // Called last because ApplyTheme needs picTools_ and driveList_.
  ApplyTheme();
}

void MainWindow::ApplyTheme() {
  // The header ink and the checked-button colours are derived from the current palette through
  // Theme, so a palette change (see changeEvent) recolours them.
  const Theme theme = Theme::Of(palette());
  for (QLabel* l : {static_cast<QLabel*>(outerglow2_), static_cast<QLabel*>(ogInfo_[0]),
                    static_cast<QLabel*>(ogInfo_[1]), static_cast<QLabel*>(ogInfo_[2])}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, theme.Ink(QColor(0, 0, 128)));
    l->setPalette(p);
  }
  const QColor on = theme.Fill(QColor(150, 200, 255));
  const QColor edge = theme.Ink(QColor(0, 0, 128));
  const QString style =
      QStringLiteral("QPushButton:checked { background-color: %1; border: 1px solid %2; }").arg(on.name(), edge.name());
  // Set only when the text changes, because assigning a style sheet restyles the whole tool bar.
  if (picTools_->styleSheet() != style) picTools_->setStyleSheet(style);
  driveList_->update();
}

void MainWindow::SetTabOrder() {
  // The header's buttons, the drive list, the tool bar from left to right, its strip, then the page.
  std::vector<QWidget*> chain = {webPicture_, cmdStartHelper_, driveList_};
  for (int i : {kToolInfo, kToolSmart, kToolLogs, kToolHistory, kToolControl, kToolSectors, kToolVbr, kToolMft,
                kToolBenchmark})
    chain.push_back(cmdTool_[i]);
  chain.push_back(cmdPage_[0]);
  chain.push_back(txtPage_);
  chain.push_back(cmdPage_[1]);
  for (QWidget* w : sectorPage_->Strip()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
  chain.push_back(area_);
  for (int i = 0; i < 3; ++i) chain.push_back(area_->Canvas()->CanvasButton(i));
  chain.push_back(control_);
  chain.push_back(tasks_);
  chain.push_back(benchmark_);
  chain.push_back(history_);
  // Links each widget to the next in turn, so Tab walks the list in the order built above.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  // The report is built from app_ when the action fires; before the drives are read,
  // MakeReportDialog returns null and nothing opens.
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
  // Kept in the menu but disabled and hidden.
  AddAction(file, QStringLiteral("Open Virtual Disk"), "mnuOpenVirtualDisk", false)->setVisible(false);
  file->addSeparator();
  QAction* exit = AddAction(file, QStringLiteral("Exit"), "mnuExit");
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Queued: the menu is done with its action before the window goes.
  connect(exit, &QAction::triggered, this, &MainWindow::Quit, Qt::QueuedConnection);

  QMenu* set = bar->addMenu(QStringLiteral("S&ettings"));
  QAction* f5 = AddAction(set, QStringLiteral("Refresh"), "mnuF5");
  f5->setShortcut(QKeySequence(Qt::Key_F5));
  connect(f5, &QAction::triggered, this, &MainWindow::RebuildCatalogue);
  mnuAutoEnableSMART_ = AddAction(set, QStringLiteral("Enable S.M.A.R.T. at Startup"), "mnuAutoEnableSMART");
  mnuAutoEnableSMART_->setCheckable(true);
  // Each flag is saved under its settings key as soon as it is toggled; LoadWindow reads the same
  // keys at start.
  connect(mnuAutoEnableSMART_, &QAction::triggered, this,
          [this](bool on) { settings_.Save("AES", FlagText(on)); });
  mnuHideSerial_ = AddAction(set, QStringLiteral("Hide Serialnumber"), "mnuHideSerial");
  mnuHideSerial_->setCheckable(true);
  connect(mnuHideSerial_, &QAction::triggered, this, [this](bool on) {
    hideSerial_ = on;
    settings_.Save("HS", FlagText(on));
    // The flag is stored before ChangeSerial runs, which reads hideSerial_.
    ChangeSerial();
  });
  QMenu* alert = set->addMenu(QStringLiteral("Alert"));
  mnuAlertMessage_ = AddAction(alert, QStringLiteral("Show Message"), "mnuAlertMessage");
  mnuAlertMessage_->setCheckable(true);
  connect(mnuAlertMessage_, &QAction::triggered, this, [this](bool on) { settings_.Save("AM", FlagText(on)); });
  QMenu* temp = alert->addMenu(QStringLiteral("Alert Temperature"));
  const QString degrees = QString::fromUtf8(" \xC2\xB0" "C");
  // Eight entries: index 0 is "Off", and 1 to 7 are 30 to 90 °C in steps of 10. All share the
  // object name "mnuOW". The index is saved as "WT" and turned into a temperature by
  // SetAlertTemperatureIndex.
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
  // Five captions give five entries per menu. LoadWindow and ResetSettingsNow index these vectors
  // and expect that count.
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
  // The init-capture copies the structured binding, which a lambda cannot capture by name before
  // C++20.
  for (const auto& [action, type] : viewers)
    connect(action, &QAction::triggered, this, [this, type = type] {
      // MakeStructureViewer returns null without a current drive, and then nothing opens.
      if (auto v = MakeStructureViewer(type)) v->exec();
    });

  QMenu* look = bar->addMenu(QStringLiteral("&Appearance"));
  mnuSMARTStandard_ = AddAction(look, QStringLiteral("S.M.A.R.T. Standard"), "mnuSMARTStandard");
  mnuSMARTSSD_ = AddAction(look, QStringLiteral("S.M.A.R.T. SSD specific"), "mnuSMARTSSD");
  // The two actions behave as a radio pair: choosing one unchecks the other. The S.M.A.R.T. page
  // is redrawn only if it is the one shown.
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
    // The flag is stored in app_ and the settings, but the tile list is not rebuilt here; the
    // message tells the user to restart.
    if (app_) app_->ShowPartitions = on;
    settings_.Save("DAP", FlagText(on));
    Message(QStringLiteral("DiskFacts must restart to affect this setting"), QString::fromLatin1(kTitle));
  });
  look->addSeparator();
  QAction* font = AddAction(look, QStringLiteral("Change Font"), "mnuFont");
  font->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(font, &QAction::triggered, this, [this] {
    QFont preset;
    // The dialog starts from a default font that carries only the canvas font's italic flag.
    preset.setItalic(area_->Canvas()->InfoFont().italic());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, preset, this, QStringLiteral("Change Font"));
    if (ok) ApplyFont(chosen);
  });

  // Keyboard: Ctrl+Down / Ctrl+Up choose the next or previous tile, Ctrl+Page Down / Ctrl+Page Up the
  // next or previous page of the tool bar, wherever the focus is.
  const std::pair<QKeySequence, std::function<void()>> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { SelectNeighbour(1); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { SelectNeighbour(-1); }},
      {QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { StepPage(1); }},
      {QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { StepPage(-1); }}};
  for (const auto& [seq, run] : keys) {
    auto* a = new QAction(this);
    a->setShortcut(seq);
    // Window context makes these shortcuts fire from whichever child of the window has focus.
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, run);
    addAction(a);
  }

  QMenu* info = bar->addMenu(QStringLiteral("&Info"));
  // These start disabled; BuildOnlineMenus enables and connects them by object name. Forum is
  // hidden and never wired.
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
  // The scanner label holds the window until ListeFuellen hides it.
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
  // 5: geometry (twips). The window is laid out for 800 x 600 and more (less where the screen is smaller).
  QSize least(kMinWidth, kMinHeight);
  // The 800 x 600 floor is shrunk to the primary screen's available area on smaller screens.
  if (QScreen* s = QGuiApplication::primaryScreen()) least = least.boundedTo(s->availableGeometry().size());
  setMinimumSize(least);
  const auto g = ReadWindowGeometry(settings_);
  // 10000 twips is about 667 px at 96 dpi. The minimum size set above still holds, so a smaller
  // stored size grows to it.
  resize(Px(g.width.value_or(10000)), Px(g.height.value_or(10000)));
  move(Px(g.left.value_or(0)), Px(g.top.value_or(0)));
  splitterTwips_ = g.splitterY;
  PutOnVisibleScreen();
  // 6
  const auto interval = [this](const char* key) {
    // Missing or unreadable text counts as 0; any value in the range of long is accepted.
    return WholeNumberFromText(ReadText(settings_, key), LONG_MIN, LONG_MAX).value_or(0);
  };
  saveIntervalIndex_ = static_cast<int>(interval("ASI"));
  updateIntervalIndex_ = static_cast<int>(interval("AUI"));
  for (int i = 0; i < 5; ++i) {
    // Only the item at the stored index is checked; an index outside 0 to 4 leaves all five
    // unchecked.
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
  // Runs after formLoaded_ is set, so the splitter place read above is applied to the layout.
  DoLayout();
  // 11: the canvas font
  QFont f(Q(ReadText(settings_, "Fontname")));
  f.setPointSizeF(ReadReal(settings_, "Fontsize").value_or(12));
  // A stored size of 0 or less, or above 200, falls back to 12 points.
  if (f.pointSizeF() <= 0 || f.pointSizeF() > 200) f.setPointSizeF(12);
  f.setBold(ReadFlag(settings_, "Fontbold"));
  f.setItalic(ReadFlag(settings_, "Fontitalic"));
  f.setUnderline(false);
  f.setStrikeOut(false);
  rowHeight_ = RowHeightFor(f, Dpi(this));
  area_->Canvas()->SetInfoFont(f, rowHeight_);

  // Before the list is filled: only the scanner label shows.
  for (QWidget* w : {static_cast<QWidget*>(driveList_), static_cast<QWidget*>(splitter_), picTools_, pageHost_})
    w->hide();
  lblScanner_->show();
  ShowRightsNotice(needsRoot_);
}

void MainWindow::SetAlertTemperatureIndex(long index) {
  alertTemperatureIndex_ = index;
  for (std::size_t i = 0; i < mnuOW_.size(); ++i) mnuOW_[i]->setChecked(static_cast<long>(i) == index);
  // Index 0 ("Off") gives 100; any other index gives index * 10 + 20, e.g. 4 gives 60. Indexes
  // outside the menu still set a temperature but check no item.
  alertTemperature_ = index == 0 ? 100 : static_cast<int>(index * 10 + 20);
}

// 1440 twips make an inch. At 96 dpi, 1440 twips is 96 px, and Twips(96) returns 1440 again.
int MainWindow::Px(double twips) const { return static_cast<int>(std::lround(twips * Dpi(this) / 1440.0)); }
float MainWindow::Twips(int px) const { return static_cast<float>(std::round(px * 1440.0 / Dpi(this))); }
int MainWindow::SplitterTopPx() const { return Px(splitterTwips_); }

void MainWindow::PutOnVisibleScreen() {
  const QRect frame(pos(), size());
  for (QScreen* s : QGuiApplication::screens())
    if (s->availableGeometry().intersects(frame.adjusted(20, 20, -20, -20))) return;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect a = s->availableGeometry();
    // A lost window is shrunk to fit the primary screen and moved to its top-left corner.
    resize(std::min(width(), a.width()), std::min(height(), a.height()));
    move(a.topLeft());
  }
}

void MainWindow::DoLayout() {
  QWidget* c = centralWidget();
  if (!c || !c->layout()) return;
  // The drive list reaches down to the splitter's stored place; the layout takes room from it when
  // the page would get less than its least height.
  const int listTop = driveList_->isVisible() ? driveList_->y() : lblScanner_->y();
  // The page keeps at least 40 % of the room below the header (150 to 400 pixels); the list gives way.
  pageHost_->setMinimumHeight(std::clamp((c->height() - listTop) * 2 / 5, kMinPageHeight, 400));
  // The list wants the room from its top down to the splitter's stored place, but never less than
  // half a tile's height.
  driveList_->SetWantedHeight(std::max(Px(splitterTwips_) - listTop, DriveTile::kHeight / 2));
  // The layout is activated before Fit and FitScrollBars so they work on the new sizes.
  c->layout()->activate();
  driveList_->Fit();
  area_->FitScrollBars();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (formLoaded_) {
    // Only the size is saved here, in twips; the position is saved by StoreGeometry.
    settings_.Save("WndH", SizeText(Twips(height())));
    settings_.Save("WndW", SizeText(Twips(width())));
  }
  DoLayout();
}

void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) {
    ApplyTheme();
    // The pages carry the palette's colours in their picture: drawn again in the new ones.
    if (page_ == PageKind::Info || page_ == PageKind::Partition) RedrawForWidth();
  }
  // With hiding on minimise, the minimised flag is cleared again and the window is hidden instead
  // of staying iconified.
  if (e->type() == QEvent::WindowStateChange && hideOnMinimise_ && (windowState() & Qt::WindowMinimized)) {
    Qt::WindowStates st = windowState();
    st.setFlag(Qt::WindowMinimized, false);
    setWindowState(st);
    hide();
  }
}

void MainWindow::MoveSplitter(int dy) {
  // The stored twips are turned into px, moved by dy and turned back. At 96 dpi, 3000 twips is 200
  // px; dy 6 gives 206 px, stored as 3090 twips.
  splitterTwips_ = Twips(Px(splitterTwips_) + dy);
  settings_.Save("SplitterY", SizeText(splitterTwips_));
  DoLayout();
}

void MainWindow::StoreGeometry() {
  // Skipped before loading and while minimised, maximised or full screen, so the normal-state
  // geometry is not overwritten by those states.
  if (!formLoaded_ || isMinimized() || isMaximized() || isFullScreen()) return;
  settings_.Save("Left", SizeText(Twips(x())));
  settings_.Save("Top", SizeText(Twips(y())));
  settings_.Save("WndW", SizeText(Twips(width())));
  settings_.Save("WndH", SizeText(Twips(height())));
}

void MainWindow::Start() {
  // Without root the drives are reached through the privileged helper, asked for once per session; declined
  // or missing, the window shows what it can and offers the helper again.
  if (needsRoot_ && options_.startHelper) {
    std::string why;
    // On success, platform_ now talks through the helper, so ReadDrives below uses it.
    if (ConnectHelper(&why))
      ShowRightsNotice(false);
    else
      DebugLog("The privileged helper is not running: " + why);
  }
  ReadDrives();
}

void MainWindow::ReadDrives() {
  StartupOptions so;
  // so is given its own event pump and message box, so the scan keeps the window painted and
  // routes messages through Message.
  so.acquire = false;
  so.processEvents = [] { QCoreApplication::processEvents(); };
  so.messageBox = [this](const std::string& text, const std::string& title) { Message(Q(text), Q(title)); };
  // Each call replaces app_, so the previous Application and its catalogue are dropped and the
  // drives are listed anew.
  app_ = std::make_unique<Application>(platform_, settings_, so);
  BusyScope busy(*this);
  QCoreApplication::processEvents();
  // quitting_ is tested before and after Main because Main pumps events, and Quit may run during
  // the scan.
  if (quitting_ || !app_->Main(osVersion_) || quitting_) return;
  // The first scan runs before the window's settings are read, so "AES" applies from the next reading
  // of the attributes on; from then on the drive objects read it themselves.
  std::vector<std::shared_ptr<clsDiskFacts>> drives;
  // The loop reads from its own copies of the pointers, so each drive stays alive across the event
  // processing between reads.
  for (const auto& e : app_->Catalogue()) drives.push_back(e.drive);
  for (const auto& d : drives) {
    d->GetDiskFacts();
    QCoreApplication::processEvents();
    if (quitting_) return;
  }
  for (const auto& e : app_->Catalogue()) e.drive->SetSettings(&settings_);
  ListeFuellen();
  // The monitor is hooked only once the list is filled.
  if (monitor_) monitor_->Hook();
}

std::shared_ptr<clsDiskFacts> MainWindow::DriveFor(int driveNumber) const {
  if (!app_) return nullptr;
  // The drive is looked up by the key made from its number; failing that, the number is taken as a
  // position in the catalogue.
  auto d = app_->Catalogue().ByKey(DriveCatalogue::KeyOf(driveNumber));
  return d ? d : app_->Catalogue().ByPosition(driveNumber);
}

void MainWindow::FillTiles() {
  // selectedTile_ goes back to 0, so no tile counts as selected until ListeFuellen or ChooseTile
  // picks one.
  driveList_->Clear();
  totalDiskBytes_ = 0;
  totalPartitions_ = 0;
  selectedTile_ = 0;
  if (app_) {
    for (const auto& e : app_->Catalogue()) {
      // Tiles are numbered from 1 in the order they are added; each drive's partition tiles
      // directly follow its own tile.
      auto* t = new DriveTile(TileCount() + 1, driveList_);
      t->ShowData(e.drive->Drive_Number(), e.drive.get(), alertTemperature_);
      t->UnSelectMe();
      connect(t, &DriveTile::Clicked, this, &MainWindow::TileClicked);
      driveList_->Add(t);
      t->show();
      // The totals count every drive and partition even when partition tiles are not shown; the
      // header shows the partition count only with ShowPartitions.
      totalDiskBytes_ += static_cast<double>(e.drive->Drive_SizeBytes());
      const int parts = e.drive->Partition_Count();
      totalPartitions_ += parts;
      // Without "Show Drives And Partitions" only the drive tiles appear.
      for (int p = 1; app_->ShowPartitions && p <= parts; ++p) {
        auto* pt = new DriveTile(TileCount() + 1, driveList_);
        pt->ShowData(e.drive->Drive_Number(), e.drive.get(), alertTemperature_, p);
        pt->UnSelectMe();
        connect(pt, &DriveTile::Clicked, this, &MainWindow::TileClicked);
        driveList_->Add(pt);
        pt->show();
      }
    }
  }
  const int drives = app_ ? app_->Catalogue().Count() : 0;
  if (app_ && app_->ShowPartitions)
    outerglow2_->setText(QString::number(drives) + QStringLiteral(" disks, ") + QString::number(totalPartitions_) +
                         QStringLiteral(" partitions"));
  else
    outerglow2_->setText(QString::number(drives) + QStringLiteral(" disks"));
  ogInfo_[2]->setText(Q(FormatSize(totalDiskBytes_, false)));
}

void MainWindow::ListeFuellen() {
  // line records the step reached, so the message names it. An error at step 3 (no tile) reports
  // number 9; any other step reports 5.
  int line = 1;
  try {
    line = 2;
    FillTiles();
    line = 3;
    if (TileCount() == 0) throw std::runtime_error("no drive found");
    selectedTile_ = 1;
    selectedIsDisk_ = true;
    // The first tile is selected and its disk shown before the list becomes visible.
    Tile(1)->SelectMe();
    SelectDisk(Tile(1)->DiskIndex());
    line = 4;
    lblScanner_->hide();
    for (QWidget* w : {static_cast<QWidget*>(driveList_), static_cast<QWidget*>(splitter_), picTools_, pageHost_})
      w->show();
    timer1_.start();
    firstFill_ = false;
    line = 5;
    DoLayout();
    line = 7;
    if (monitor_) monitor_->ListFilled();
  } catch (const std::exception& e) {
    // With an empty list, the scanner label stays visible with the new text.
    if (TileCount() == 0) lblScanner_->setText(QStringLiteral("no drives found"));
    Message(Q(fmt::format("Error {} ({}) in procedure in line {} ListeFuellen of Formular frmMain",
                          line == 3 ? 9 : 5, e.what(), line)));
  }
}

DriveTile* MainWindow::Tile(int index) const { return driveList_ ? driveList_->Tile(index) : nullptr; }

// Returns null outside the nine tool indexes.
QPushButton* MainWindow::ToolButton(int index) const { return index >= 0 && index < 9 ? cmdTool_[index] : nullptr; }

// Any index outside 0 to 2 returns the first header label.
QLabel* MainWindow::Header(int i) const { return i >= 0 && i < 3 ? ogInfo_[i] : outerglow2_; }

QWidget* MainWindow::ShownPage() const {
  // The first visible page of these wins; when none is visible, the canvas area is the page.
  for (QWidget* w : {static_cast<QWidget*>(control_), static_cast<QWidget*>(tasks_), static_cast<QWidget*>(benchmark_),
                     static_cast<QWidget*>(history_)})
    if (w->isVisible()) return w;
  return area_;
}

void MainWindow::ReleaseTools(bool disable) {
  // Unchecks every tool button, and with disable also disables them, so the selection code
  // re-enables only what the new drive or partition supports.
  for (auto* b : cmdTool_) {
    b->setChecked(false);
    if (disable) b->setEnabled(false);
  }
}

void MainWindow::TileClicked(int tileIndex, int diskIndex, int partitionIndex) {
  (void)diskIndex;
  (void)partitionIndex;
  // The tile's own indexes are read again in ChooseTile; the given ones are not used.
  ChooseTile(tileIndex, true);
}

void MainWindow::ChooseTile(int tileIndex, bool wake) {
  DriveTile* t = Tile(tileIndex);
  if (!t) return;
  // The tile is marked before the check below, so clicking the already selected tile marks it
  // again but reloads nothing.
  driveList_->MarkTile(tileIndex);
  if (tileIndex == selectedTile_) return;
  const int diskIndex = t->DiskIndex();
  const int partitionIndex = t->PartitionIndex();
  if (auto* old = Tile(selectedTile_)) old->UnSelectMe();
  t->SelectMe();
  selectedTile_ = tileIndex;
  area_->Canvas()->HideButtons();
  if (partitionIndex > 0) {
    SelectPartition(diskIndex, partitionIndex);
    return;
  }
  selectedIsDisk_ = true;
  // The user asked for this drive: one left asleep by the periodic reads is read now.
  if (auto d = DriveFor(diskIndex); wake && d && d->Drive_Sleeping()) {
    d->SetMayWake(true);
    d->GetDiskFacts();
    d->SetMayWake(false);
    t->ShowData(diskIndex, d.get(), alertTemperature_, 0);
  }
  SelectDisk(diskIndex);
  // Drive selection brings the structure views back; SelectPartition hides them.
  for (const char* name : {"mnuIdentifyStructure", "mnuDcoStructure"})
    if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(true);
  for (int i : {kToolInfo, kToolSmart, kToolControl, kToolSectors, kToolLogs, kToolHistory, kToolBenchmark})
    cmdTool_[i]->show();
  cmdTool_[kToolVbr]->hide();
  cmdTool_[kToolMft]->hide();
  picTools_->layout()->activate();
}

void MainWindow::SelectNeighbour(int delta) {
  if (TileCount() == 0) return;
  const int from = selectedTile_ > 0 ? selectedTile_ : 1;
  // Clamped to the ends without wrapping. For example, with 3 tiles and tile 3 chosen, delta +1
  // stays on 3.
  const int to = std::clamp(from + delta, 1, TileCount());
  ChooseTile(to, true);
  driveList_->EnsureVisible(to);
}

void MainWindow::StepPage(int delta) {
  // The pages in the tool bar's order, of those that can be chosen now.
  std::vector<int> open;
  for (int i : {kToolInfo, kToolSmart, kToolLogs, kToolControl, kToolSectors, kToolVbr, kToolMft, kToolBenchmark})
    if (cmdTool_[i]->isVisibleTo(picTools_) && cmdTool_[i]->isEnabled()) open.push_back(i);
  if (open.empty()) return;
  int at = 0;
  for (std::size_t k = 0; k < open.size(); ++k)
    if (cmdTool_[open[k]]->isChecked()) at = static_cast<int>(k);
  const int n = static_cast<int>(open.size());
  // Wraps both ways. For example, with 4 open pages, at 0 and delta -1 gives ((-1 % 4) + 4) % 4 =
  // 3.
  const int next = ((at + delta) % n + n) % n;
  // click() goes through the button's clicked signal, so ToolClicked runs just as for a mouse
  // click.
  cmdTool_[open[static_cast<std::size_t>(next)]]->click();
}

void MainWindow::SelectPartition(int diskIndex, int partitionIndex) {
  // UiReady is false while the panel is switched over and is set true again at the end.
  control_->UiReady = false;
  ReleaseTools(true);
  control_->hide();
  auto drive = DriveFor(diskIndex);
  if (app_) app_->CurrentDrive = drive;
  control_->SetDrive(drive);
  selectedIsDisk_ = false;
  selectedPartition_ = partitionIndex;
  // The drive-level pages are hidden for a partition; only Information, VBR and, for NTFS, Control
  // stay reachable.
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
  // "Information" in the tool bar's order.
  if (drive && drive->Partition_Is_NTFS(partitionIndex)) {
    cmdTool_[kToolControl]->setEnabled(true);
    cmdTool_[kToolControl]->show();
  }
  cmdTool_[kToolVbr]->show();
  cmdTool_[kToolMft]->hide();
  for (const char* name : {"mnuIdentifyStructure", "mnuDcoStructure"})
    if (auto* a = findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(false);
  cmdTool_[kToolInfo]->setEnabled(true);
  cmdTool_[kToolInfo]->setChecked(true);
  // The partition always opens on its Information page.
  ToolClicked(kToolInfo);
  picTools_->layout()->activate();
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
    // History is offered only for physical drives; a snapshot or other drive type gets the button
    // disabled.
    cmdTool_[kToolHistory]->setEnabled(drive && drive->Drive_Type() == kDriveTypePhysical);
    if (drive && (drive->Drive_Type() == kDriveTypePhysical || drive->Drive_Type() == kDriveTypeSnapshot)) {
      // S.M.A.R.T., Control and Logs are enabled only when the panel prepares the drive. An
      // unanswered identity still opens S.M.A.R.T., and its page explains why.
      if (control_->Prepare()) {
        cmdTool_[kToolSmart]->setEnabled(true);
        cmdTool_[kToolControl]->setEnabled(true);
        cmdTool_[kToolLogs]->setEnabled(true);
      } else if (drive->IdentityUnanswered()) {
        cmdTool_[kToolSmart]->setEnabled(true);  // its page says why nothing could be read
      }
    }
    // The structure views of an NVMe drive show its Identify pages; it has no configuration overlay.
    if (auto* dco = findChild<QAction*>(QStringLiteral("mnuDcoStructure")))
      dco->setEnabled(!drive || !drive->IsNvme());
    cmdTool_[kToolInfo]->setChecked(true);
    ToolClicked(kToolInfo);
  } catch (const std::exception&) {
  }
  control_->UiReady = true;
}

void MainWindow::ToolClicked(int index) {
  // Checks the clicked button and unchecks buttons 0 to 7.
  for (int i = 0; i < 8; ++i) cmdTool_[i]->setChecked(i == index);
  area_->Canvas()->HideButtons();
  // Without a current drive, only the buttons change and no page is switched.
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
      sectorPage_->Show(0);
      break;
    case kToolVbr:
    case kToolMft: {
      if (selectedIsDisk_) break;
      const auto& drive = *app_->CurrentDrive;
      std::optional<std::uint64_t> target;
      // VBR jumps to the partition's start sector, but only if the partition exists.
      if (index == kToolVbr && drive.PartitionAt(selectedPartition_))
        target = drive.Partition_StartSector(selectedPartition_);
      // MFT asks sectorview for the area's sector; when there is none, target stays empty and the
      // page is left as it was.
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
      // The history is read from the database every time its page is opened.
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
  picTools_->layout()->activate();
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
  // On a partition page only button 0 (change the label) does something, and it needs no current
  // drive.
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
    // Only a valid http or https address from the drive's data is passed to the opener.
    if (url.isValid() && (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")))
      opener_->Open(url.toString(QUrl::FullyEncoded).toStdString());
  } catch (const std::exception& e) {
    // An exception from the lookup or the opener becomes an error message instead of leaving the
    // slot.
    Message(Q(fmt::format("Error 5 ({}) in procedure picInfo_Button of Formular frmMain", e.what())));
  }
}

void MainWindow::BuildOnlineMenus(QMenu* tools, QMenu* info) {
  if (options_.urlOpener) {
    // An opener given in the options is used as it is; otherwise the window owns a desktop opener.
    opener_ = options_.urlOpener;
  } else {
    ownOpener_ = std::make_unique<online::DesktopUrlOpener>();
    opener_ = ownOpener_.get();
  }
  reportingOpener_ = std::make_unique<ReportingOpener>(*opener_, [this](const QString& text) {
    Message(text, QString::fromLatin1(kTitle));
  });
  // From here on opener_ points to the wrapper, so every later open reports failure through
  // Message.
  opener_ = reportingOpener_.get();
  online_ = std::make_unique<online::OnlineServices>(settings_, *opener_, [this](const online::OnlineMessage& m) {
    Message(Q(m.text), Q(m.title),
            m.icon == online::MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information);
  });
  // Each action in the menu with the given object name is enabled and connected; a name with no
  // action does nothing.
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
  // An open box is raised instead of a second one being made.
  if (about_) {
    about_->raise();
    return;
  }
  try {
    auto* box = new online::frmSplash(online::ThisAboutBox(settings_), *opener_, this);
    // The box deletes itself on close and blocks the whole application while it is shown.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    about_ = box;
    box->show();
  } catch (const std::exception& e) {
    Message(Q(fmt::format("Error 5 ({}) in procedure mnuAbout_Click of Formular frmMain", e.what())));
  }
}

void MainWindow::ApplyFont(const QFont& chosen) {
  // The font is rebuilt from the family alone, so only size, bold and italic carry over. A size of
  // 0 or less becomes 12, and any weight from Bold up counts as bold.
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
  // Checks the items at the indexes ResetSettings returns and unchecks the others, then tells the
  // monitor the indexes changed.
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
    // Without an activity sampler or drives, every tile's activity is switched off.
    if (!activity_ || !app_) {
      for (auto* t : driveList_->Tiles()) t->UpdateActivity(false, false, false);
      return;
    }
    std::vector<std::shared_ptr<clsDiskFacts>> drives;
    for (const auto& e : app_->Catalogue()) drives.push_back(e.drive);
    activity_->Sample(drives);
    for (auto* t : driveList_->Tiles()) {
      // Each tile finds its drive by key; a partition tile passes its partition index. A tile
      // whose drive is gone gets an empty DriveActivity.
      auto d = app_->Catalogue().ByKey(DriveCatalogue::KeyOf(t->DiskIndex()));
      const auto a = d ? activity_->ActivityOf(*d, t->PartitionIndex()) : monitoring::DriveActivity{};
      t->UpdateActivity(a.available, a.reads, a.writes);
    }
  } catch (const std::exception&) {
    // An error ends the tick silently.
  }
}

void MainWindow::ShowRightsNotice(bool show) {
  lblRights_->setVisible(show);
  // The button only where a helper can be started: installed (or beside the program) with pkexec, or named.
  const bool startable = std::getenv("DISKFACTS_HELPER") || std::getenv("DISKFACTS_HELPER_FD") ||
                         (!helper::HelperProgramPath().empty() &&
                          !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty());
  cmdStartHelper_->setVisible(show && startable);
}

bool MainWindow::ConnectHelper(std::string* why) {
  auto client = helper::StartHelper(why);
  if (!client) return false;
  // The password dialog of pkexec is another program's: the window goes on drawing meanwhile.
  {
    QEventLoop wait;
    // The loop ends when the helper's descriptor becomes readable, or when quitting_ is seen by a
    // poll every 200 ms.
    QSocketNotifier ready(client->Fd(), QSocketNotifier::Read);
    connect(&ready, &QSocketNotifier::activated, &wait, &QEventLoop::quit);
    QTimer quitting;
    connect(&quitting, &QTimer::timeout, &wait, [this, &wait] {
      if (quitting_) wait.quit();
    });
    quitting.start(200);
    wait.exec();
  }
  if (quitting_) return false;
  // Only a client that reports ready in time is kept; otherwise why holds the reason.
  if (!client->WaitReady(5000, why)) return false;
  helper_ = client;
  // The new platform is built from the client and the previous platform.
  platform_ = helper::MakeHelperPlatform(client, platform_);
  return true;
}

bool MainWindow::StartHelper() {
  // Returns true when a helper is already connected. While a scan is busy, no start is tried.
  if (helper_ || busy_ > 0) return helper_ != nullptr;
  std::string why;
  // Disabled during the connect so a second click cannot start another helper.
  cmdStartHelper_->setEnabled(false);
  const bool ok = ConnectHelper(&why);
  cmdStartHelper_->setEnabled(true);
  if (!ok) {
    Message(Q("The privileged helper did not start: " + why), QString::fromLatin1(kTitle));
    return false;
  }
  ShowRightsNotice(false);
  // The drives are listed and read again, now through the helper.
  ReadDrives();
  return true;
}

bool MainWindow::SelectByKey(const std::string& key) {
  for (auto* t : driveList_->Tiles()) {
    // Only drive tiles (partition 0) are matched, and the first one with the key is chosen.
    if (t->PartitionIndex() == 0 && DriveCatalogue::KeyOf(t->DiskIndex()) == key) {
      // Brought into view and marked: a drive far down the list would otherwise be chosen unseen.
      driveList_->EnsureVisible(t->TileIndex());
      TileClicked(t->TileIndex(), t->DiskIndex(), t->PartitionIndex());
      return true;
    }
  }
  return false;
}

bool MainWindow::SelectPartitionByKey(const std::string& key, int partition) {
  for (auto* t : driveList_->Tiles()) {
    // Partition 0 matches the drive's own tile, like SelectByKey.
    if (t->PartitionIndex() == partition && DriveCatalogue::KeyOf(t->DiskIndex()) == key) {
      // Brings the tile into view: a partition far down the list would otherwise stay hidden.
      driveList_->EnsureVisible(t->TileIndex());
      TileClicked(t->TileIndex(), t->DiskIndex(), t->PartitionIndex());
      return true;
    }
  }
  return false;
}

bool MainWindow::ShowPageByName(const std::string& name) {
  int index = -1;
  // Later tests win. "files" maps to Control only while a partition is selected; unknown names
  // leave -1.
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
  // A disabled or hidden tool is refused. Otherwise click() runs the same path as a user's click.
  if (index < 0 || !cmdTool_[index]->isEnabled() || cmdTool_[index]->isHidden()) return false;
  cmdTool_[index]->click();
  return true;
}

void MainWindow::ShowSector(std::uint64_t sector) {
  // Needs a current drive; the sector page does the rest.
  if (!app_ || !app_->CurrentDrive) return;
  sectorPage_->Show(sector);
}

void MainWindow::SaveDisk() {
  if (!app_ || !app_->CurrentDrive) return;
  const QString title = QStringLiteral("Enter Filename ...");
  const QString filter = QStringLiteral("*.ozd");
  const QString chosen = options_.askFile ? options_.askFile(title, filter, true)
                                          : QFileDialog::getSaveFileName(
                                                this, title, QDir::homePath(), filter);
  // An empty choice means the user cancelled. Save_Disk returns an empty reason on success.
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
                                                  this, title, QDir::homePath(), filter);
    if (chosen.isEmpty()) return;
    const std::string why = OpenDiskFile(chosen.toStdString());
    if (!why.empty()) Message(QStringLiteral("The snapshot was not opened: ") + Q(why), QString::fromLatin1(kTitle));
  } catch (const std::exception& e) {
    Message(Q(fmt::format("Error 5 ({}) in procedure mnuOpenDisk_Click of Formular frmMain", e.what())));
  }
}

std::string MainWindow::OpenDiskFile(const std::string& path) {
  // Returns an empty string on success, otherwise the reason, which OpenDisk shows.
  if (!app_) return "the drive list is not ready";
  std::string why;
  auto drive = Open_Disk(app_->Catalogue(), platform_, path, snapshot::NumberNow(), &why);
  if (!drive) return why;
  drive->SetSettings(&settings_);
  // The list is rebuilt so the opened snapshot gets a tile before it is selected.
  ListeFuellen();
  // The opened drive is shown: selected and scrolled into view.
  SelectByKey(DriveCatalogue::KeyOf(drive->Drive_Number()));
  return {};
}

void MainWindow::Shutdown() {
  // The device-change watcher and the tray icons go first, then the timers.
  monitor_.reset();
  timer1_.stop();
  redrawTimer_.stop();
  if (control_) {
    // The panel's self-test timer is stopped and its drive released, so no tick reaches a drive
    // after shutdown.
    control_->SelfTestTimer()->stop();
    control_->SetDrive(nullptr);
  }
  if (tasks_) tasks_->SetPartition(nullptr, 0);
  // A scan under way still walks the catalogue: it is released when the scan is done.
  if (busy_ == 0) app_.reset();
}

void MainWindow::Quit() {
  if (quitting_) return;
  // Set first, so the loops in ReadDrives and ConnectHelper stop at their next check.
  quitting_ = true;
  StoreGeometry();
  Shutdown();
  close();
  // Closing the window alone is not relied on to end the program; the event loop is told to quit
  // as well.
  QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  StoreGeometry();
  Shutdown();
  e->accept();
}

std::unique_ptr<ReportDialog> MainWindow::MakeReportDialog() {
  if (!app_) return nullptr;
  std::vector<std::shared_ptr<clsDiskFacts>> all;
  for (const auto& e : app_->Catalogue()) all.push_back(e.drive);
  ReportDialogOptions o;
  o.opener = opener_;
  // Errors go to the message hook only when one is given; otherwise the dialog keeps its own
  // handling.
  if (options_.message) o.error = [this](const QString& text) { options_.message(text, QString()); };
  // The dialog gets the current drive and every drive in the catalogue.
  return std::make_unique<ReportDialog>(app_->CurrentDrive, std::move(all), settings_, std::move(o), this);
}

std::unique_ptr<StructureViewer> MainWindow::MakeStructureViewer(int infoType) {
  if (!app_ || !app_->CurrentDrive) return nullptr;
  auto v = std::make_unique<StructureViewer>(this);
  // The viewer is filled from the current drive's structure inputs before it is returned for exec.
  v->ShowInfo(infoType, structure::InputsOf(*app_->CurrentDrive));
  return v;
}

}  // namespace df::ui
