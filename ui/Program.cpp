/*
 * Starts the program: it parses and checks the command line, picks the real or a simulated
 * platform and the settings store, builds the main window, and then moves it to the drive,
 * partition, page, dialog or scan that the options name. A screenshot run uses settings held in
 * memory, waits where needed, renders the window or dialog into a PNG file and returns without
 * entering the event loop; any other run goes on in QApplication::exec. Usage errors return 2 and
 * runtime failures return 1, each after a line on stderr through Fail. QuitOnSignals turns
 * termination signals into a call of MainWindow::Quit on the GUI thread.
 */
#include "ui/Program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QImageWriter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <optional>

#include "monitoring/HistoryRecorder.h"
#include "partitions/SectorView.h"
#include "settings/QtSettingsStore.h"
#include "ui/HistoryPage.h"
#include "ui/MainWindow.h"
#include "ui/ReportDialog.h"
#include "ui/StructureViewer.h"
#include "ui/Theme.h"

namespace df::ui {

namespace {

// Messages go to stderr in the local 8-bit encoding, prefixed with the program name.
void Fail(const QString& text) { std::fprintf(stderr, "diskfacts: %s\n", text.toLocal8Bit().constData()); }

// SIGTERM, SIGINT and SIGHUP become a call of `onSignal` on the event loop (the handler only writes a
// byte into a socket pair the loop watches). The former handlers come back when the object goes.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, so it does one write() and nothing else; while the pair is not open the
// descriptor is -1 and nothing is written.
extern "C" void OnQuitSignal(int) {
  const char c = 1;
  if (gSignalPipe[1] >= 0) (void)!::write(gSignalPipe[1], &c, 1);
}

class QuitOnSignals {
 public:
  explicit QuitOnSignals(std::function<void()> onSignal) {
    // CLOEXEC keeps the pair out of child processes; if the pair cannot be made, no notifier or
    // handlers are installed and the destructor does nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
      gSignalPipe[0] = gSignalPipe[1] = -1;
      return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    // Reads up to 16 pending bytes at once so the notifier stops firing; onSignal then runs on the
    // event loop, not in signal context.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [onSignal] {
      char buf[16];
      (void)!::read(gSignalPipe[0], buf, sizeof buf);
      onSignal();
    });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    // Each former handler is saved at the same index in old_ so the destructor can restore it.
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &sa, &old_[i]);
  }
  ~QuitOnSignals() {
    if (!notifier_) return;
    // Handlers are restored before the sockets close, so no signal reaches a handler whose
    // descriptor is already closed.
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
    notifier_.reset();
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    // Reset to -1 so a late OnQuitSignal writes nothing.
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::array<struct sigaction, 3> old_{};
};

}  // namespace

int RunProgram(int argc, char** argv) {
  QStringList arguments;
  // Arguments are decoded with the local 8-bit encoding, as the system passes them.
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return RunProgram(arguments);
}

int RunProgram(const QStringList& arguments) {
  // Name and version are set before the parser runs, so --version prints them.
  QCoreApplication::setApplicationName(QStringLiteral("diskfacts"));
  QCoreApplication::setApplicationVersion(QStringLiteral(DISKFACTS_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("DiskFacts: disk information and S.M.A.R.T."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption simulate(QStringLiteral("simulate"),
                                    QStringLiteral("Use the simulated drives in DIR (a drive folder or a folder of "
                                                   "drive folders)."),
                                    QStringLiteral("DIR"));
  const QCommandLineOption select(QStringLiteral("select"), QStringLiteral("Select the drive with this key (0D)."),
                                  QStringLiteral("KEY"));
  const QCommandLineOption partition(
      QStringLiteral("partition"),
      QStringLiteral("With --select: select partition N (1-based) of that drive and show its page."),
      QStringLiteral("N"));
  const QCommandLineOption page(
      QStringLiteral("page"),
      QStringLiteral("Show this page: info, smart, control, logs, history, sector or benchmark; with --partition: vbr, "
                     "mft, or control (also: files) for the file scan of an NTFS partition."),
      QStringLiteral("PAGE"));
  const QCommandLineOption sector(QStringLiteral("sector"),
                                  QStringLiteral("With --page sector: show this sector (default 0)."),
                                  QStringLiteral("N"));
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("Render the window into this PNG file and exit (the stored settings are not changed)."),
      QStringLiteral("FILE.png"));
  const QCommandLineOption log(QStringLiteral("log"),
                               QStringLiteral("With --page logs: open the view of the log at this address (hex, "
                                              "for example 06), at page PAGE when given (03:2)."),
                               QStringLiteral("ADDR[:PAGE]"));
  const QCommandLineOption open(QStringLiteral("open"),
                                QStringLiteral("Add the drive snapshot in FILE.ozd to the drives (repeatable)."),
                                QStringLiteral("FILE.ozd"));
  const QCommandLineOption dialog(
      QStringLiteral("dialog"),
      QStringLiteral("Open a dialog over the window: report, or a structure view (identify, dco, features, "
                     "debuglog); with --screenshot the dialog is rendered instead of the window."),
      QStringLiteral("NAME"));
  const QCommandLineOption scan(
      QStringLiteral("scan"),
      QStringLiteral("With --partition N --page control: press \"Scan for Files\"; a screenshot waits for the list."));
  const QCommandLineOption size(QStringLiteral("size"),
                                QStringLiteral("Open the window WIDTHxHEIGHT pixels large (at least 800x600, "
                                               "as far as the screen allows); a screenshot is 1120x900 without it."),
                                QStringLiteral("WxH"));
  const QCommandLineOption palette(QStringLiteral("palette"),
                                   QStringLiteral("Draw the window in a light or a dark palette instead of the "
                                                  "desktop's."),
                                   QStringLiteral("light|dark"));
  const QCommandLineOption historyDb(
      QStringLiteral("history-db"),
      QStringLiteral("The S.M.A.R.T. history database to show and record into (default: the user's own; with "
                     "--simulate none unless given)."),
      QStringLiteral("FILE"));
  const QCommandLineOption span(QStringLiteral("span"),
                                QStringLiteral("With --page history: the span shown (day, week, month, year, all)."),
                                QStringLiteral("SPAN"));
  const QCommandLineOption noHelper(
      QStringLiteral("no-helper"),
      QStringLiteral("Without root rights, do not start the privileged helper (diskfacts-helper, through pkexec): "
                     "only what sysfs gives is shown until \"Start the helper\" is pressed."));
  parser.addOptions({simulate, select, partition, page, log, sector, open, screenshot, dialog, scan, size, palette,
                     historyDb, span, noHelper});
  // process() handles --help and --version itself and ends the program on unknown options.
  parser.process(arguments);

  const bool shot = parser.isSet(screenshot);
  const QString pageName = parser.value(page);
  // vbr and mft are partition pages; files, or control together with --partition, means the
  // partition's tasks panel.
  const bool partitionPage = pageName == "vbr" || pageName == "mft";
  const bool tasksPage = pageName == "files" || (pageName == "control" && parser.isSet(partition));
  // Any page name outside these lists is a usage error.
  if (!pageName.isEmpty() && pageName != "info" && pageName != "smart" && pageName != "control" &&
      pageName != "logs" && pageName != "history" && pageName != "sector" && pageName != "benchmark" &&
      !partitionPage && !tasksPage) {
    Fail(QStringLiteral("--page takes info, smart, control, logs, history, sector, benchmark, vbr, mft or files, "
                        "not '%1'")
             .arg(pageName));
    return 2;
  }
  std::optional<std::uint64_t> sectorNumber;
  if (parser.isSet(sector)) {
    // A value that Typed cannot parse, or a page other than sector, is rejected.
    sectorNumber = sectorview::Typed(parser.value(sector).toStdString());
    if (!sectorNumber || pageName != "sector") {
      Fail(QStringLiteral("--sector takes a sector number and needs --page sector"));
      return 2;
    }
  }
  // Partition pages need --partition, which in turn needs --select (checked below).
  if ((partitionPage || pageName == "files") && !parser.isSet(partition)) {
    Fail(QStringLiteral("--page %1 belongs to a partition: it needs --select KEY --partition N").arg(pageName));
    return 2;
  }
  // --scan applies only to the tasks panel, that is files, or control with --partition.
  if (parser.isSet(scan) && !tasksPage) {
    Fail(QStringLiteral("--scan needs --select KEY --partition N --page control"));
    return 2;
  }
  int partitionNumber = 0;
  if (parser.isSet(partition)) {
    bool ok = false;
    partitionNumber = parser.value(partition).toInt(&ok);
    // toInt fails on non-numbers, and 0 and negatives are rejected because partitions count from
    // 1.
    if (!ok || partitionNumber < 1 || !parser.isSet(select)) {
      Fail(QStringLiteral("--partition takes a partition number from 1 on, together with --select KEY"));
      return 2;
    }
    // With --partition the page may be empty (the partition page) or one of vbr, mft, control and
    // files.
    if (!pageName.isEmpty() && !partitionPage && !tasksPage) {
      Fail(QStringLiteral("--partition shows the partition page; of the pages it goes only with vbr, mft and "
                          "control (files)"));
      return 2;
    }
  }
  int logAddress = -1;
  int logPage = 1;
  // "06" gives address 6 and page 1; "0x03:2" gives address 3 and page 2; "100" has three digits,
  // so logAddress becomes -1 and is rejected.
  if (parser.isSet(log)) {
    QString text = parser.value(log);
    bool ok = true;
    if (const auto colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
      logPage = text.mid(colon + 1).toInt(&ok);
      // The page must lie in 1..255; what is left before the colon is the address.
      ok = ok && logPage >= 1 && logPage <= 255;
      text = text.left(colon);
    }
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) text = text.mid(2);
    bool okAddress = false;
    // At most two hex digits are taken; an empty address fails toInt, so okAddress stays false.
    logAddress = text.size() <= 2 ? text.toInt(&okAddress, 16) : -1;
    if (!ok || !okAddress || logAddress < 0 || logAddress > 255 || pageName != "logs") {
      Fail(QStringLiteral("--log takes a log address from 00 to FF (and a page from 1 to 255 after a colon) and "
                          "needs --page logs"));
      return 2;
    }
  }
  const QString dialogName = parser.value(dialog);
  const QStringList viewerNames = {QStringLiteral("debuglog"), QStringLiteral("identify"), QStringLiteral("features"),
                                   QStringLiteral("dco")};
  // The order of viewerNames is also the index passed to MakeStructureViewer below.
  if (parser.isSet(dialog) && dialogName != "report" && !viewerNames.contains(dialogName)) {
    Fail(QStringLiteral("--dialog takes report, identify, dco, features or debuglog, not '%1'").arg(dialogName));
    return 2;
  }
  std::optional<history::Span> spanChoice;
  if (parser.isSet(span)) {
    // SpanFromText returns nothing for an unknown name.
    spanChoice = history::SpanFromText(parser.value(span).toStdString());
    if (!spanChoice || pageName != "history") {
      Fail(QStringLiteral("--span takes day, week, month, year or all and needs --page history"));
      return 2;
    }
  }
  // The suffix check ignores case, so .PNG is accepted.
  if (shot && !parser.value(screenshot).endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
    Fail(QStringLiteral("--screenshot needs a file name ending in .png"));
    return 2;
  }

  std::optional<QSize> windowSize;
  if (parser.isSet(size)) {
    // Lowercased first so that 1120X900 splits like 1120x900; anything other than exactly two
    // parts leaves okW and okH false.
    const QStringList wh = parser.value(size).toLower().split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0;
    const int h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
    // Each side must lie between 100 and 16384 pixels.
    if (!okW || !okH || w < 100 || h < 100 || w > 16384 || h > 16384) {
      Fail(QStringLiteral("--size takes WIDTHxHEIGHT in pixels, for example 1120x900, not '%1'").arg(parser.value(size)));
      return 2;
    }
    windowSize = QSize(w, h);
  }
  if (parser.isSet(palette)) {
    const QString name = parser.value(palette).toLower();
    if (name != "light" && name != "dark") {
      Fail(QStringLiteral("--palette takes light or dark, not '%1'").arg(parser.value(palette)));
      return 2;
    }
    // Fusion draws every control from the palette, so the whole window follows it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The style is set before the palette so the palette is applied to Fusion.
    QApplication::setPalette(PaletteNamed(name == "dark"));
  }

  std::shared_ptr<platform::Platform> platform;
  if (parser.isSet(simulate)) {
    std::string error;
    // A simulated platform that cannot be loaded reports why through error; that counts as a
    // runtime failure with exit code 1.
    platform = platform::MakeSimulatedPlatform(parser.value(simulate).toStdString(), &error);
    if (!platform) {
      Fail(QString::fromStdString(error));
      return 1;
    }
  } else {
    platform = platform::MakeLinuxPlatform();
  }

  // A screenshot runs on the default settings in memory, so it looks the same everywhere and leaves
  // the user's settings alone. DISKFACTS_SETTINGS_FILE points the store at another file.
  std::unique_ptr<ISettings> settings;
  if (shot) {
    settings = std::make_unique<MemorySettings>();
  } else {
    const char* file = std::getenv("DISKFACTS_SETTINGS_FILE");
    settings = std::make_unique<QtSettingsStore>(file ? std::string(file) : std::string());
  }

  WindowOptions wo;
  wo.simulated = parser.isSet(simulate);
  wo.startHelper = !parser.isSet(noHelper);
  // The history of simulated drives never goes into the user's own database; a screenshot writes none.
  if (parser.isSet(historyDb))
    wo.historyDb = parser.value(historyDb).toStdString();
  else if (!wo.simulated)
    wo.historyDb = history::DefaultDatabasePathForReading();
  // A screenshot run opens the history read-only.
  wo.historyWritable = !shot;
  // In a screenshot run the window's messages are printed to stderr; the callback ignores its
  // second argument.
  if (shot)
    wo.message = [](const QString& text, const QString&) { Fail(text); };
  // w is declared before signals_, so signals_ is destroyed first and the former handlers come
  // back while the window still exists.
  MainWindow w(platform, *settings, wo);
  if (windowSize)
    w.resize(*windowSize);
  else if (shot)
    w.resize(1120, 900);
  // Quitting from anywhere ends in order: SIGTERM and its kin, the end of the session (the event loop
  // is told to quit), the tray's and the File menu's "Exit".
  QuitOnSignals signals_([&w] { w.Quit(); });
  // aboutToQuit covers the event loop being told to quit from elsewhere, such as the end of the
  // session.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &w, [&w] { w.Quit(); });
  w.show();
  w.Start();
  // Ended while the drives were scanned (SIGTERM, the session): the event loop is not started at all.
  if (w.Quitting()) return 0;
  // Each --open file is tried in order; a failure ends only a screenshot run, and a normal run
  // carries on with the rest.
  for (const QString& file : parser.values(open)) {
    const std::string why = w.OpenDiskFile(file.toStdString());
    if (!why.empty()) {
      Fail(QString::fromStdString(why));
      if (shot) return 1;
    }
  }

  // A partition selection replaces a plain drive selection; both use the --select key.
  if (partitionNumber > 0) {
    if (!w.SelectPartitionByKey(parser.value(select).toStdString(), partitionNumber)) {
      Fail(QStringLiteral("no partition %1 shown for the drive with key %2 (is \"Show Drives And Partitions\" on?)")
               .arg(partitionNumber)
               .arg(parser.value(select)));
      if (shot) return 1;
    }
  } else if (parser.isSet(select) && !w.SelectByKey(parser.value(select).toStdString())) {
    Fail(QStringLiteral("no drive with key %1").arg(parser.value(select)));
    if (shot) return 1;
  }
  // The page is chosen after the selection, since the pages on offer depend on the selected drive.
  if (!pageName.isEmpty() && !w.ShowPageByName(pageName.toStdString())) {
    Fail(QStringLiteral("the page '%1' is not available for this drive").arg(pageName));
    if (shot) return 1;
  }
  // These follow-ups run only if the requested page actually became current.
  if (logAddress >= 0 && w.CurrentPage() == PageKind::Logs) w.ShowLogView(logAddress, logPage);
  if (spanChoice && w.CurrentPage() == PageKind::History) w.History()->SetSpan(*spanChoice);
  if (sectorNumber && w.CurrentPage() == PageKind::Sector) w.ShowSector(*sectorNumber);
  if (parser.isSet(scan) && w.CurrentPage() == PageKind::PartitionTasks) {
    PartitionTasks* tasks = w.Tasks();
    tasks->StartScan();
    // StartScan can end with no running scan, for example when preparing the job throws; Listed
    // has then already been emitted and waiting would never end. Otherwise Listed comes from Poll
    // on the event loop, so connecting after StartScan misses nothing.
    if (shot && tasks->Running()) {
      QEventLoop wait;
      QObject::connect(tasks, &PartitionTasks::Listed, &wait, &QEventLoop::quit);
      wait.exec();
    }
  }
  QDialog* shown = nullptr;
  std::unique_ptr<ReportDialog> reportDialog;
  std::unique_ptr<StructureViewer> viewer;
  if (dialogName == "report") {
    reportDialog = w.MakeReportDialog();
    shown = reportDialog.get();
  } else if (parser.isSet(dialog)) {
    // indexOf yields 0..3 from the order of viewerNames; the name was validated earlier, so it is
    // always found.
    viewer = w.MakeStructureViewer(static_cast<int>(viewerNames.indexOf(dialogName)));
    shown = viewer.get();
  }
  // A null dialog means the window could not make one, which is reported as needing a selected
  // drive.
  if (parser.isSet(dialog) && !shown) {
    Fail(QStringLiteral("the dialog '%1' needs a selected drive").arg(dialogName));
    if (shot) return 1;
  }
  // Without a screenshot the dialog runs modally here, before the main event loop starts.
  if (shown && !shot) shown->exec();
  if (shown) {
    // show() and processEvents lay out and paint the dialog so that grab() below has content.
    shown->show();
    QCoreApplication::processEvents();
  }
  if (shot) {
    // Pending events, such as layouts and paints after the selection and page changes, are handled
    // before the window is grabbed.
    QCoreApplication::processEvents();
    // An empty drive list makes the screenshot a failure rather than a picture of an empty window.
    if (w.TileCount() == 0) {
      Fail(QStringLiteral("no drives found"));
      return 1;
    }
    // The dialog alone is captured when one was opened, and the window otherwise.
    const QPixmap pix = shown ? shown->grab() : w.grab();
    QImageWriter writer(parser.value(screenshot), "png");
    // A null pixmap and a failed write both end with the writer's error text and exit code 1.
    if (pix.isNull() || !writer.write(pix.toImage())) {
      Fail(QStringLiteral("cannot write %1: %2").arg(parser.value(screenshot), writer.errorString()));
      return 1;
    }
    return 0;
  }
  // Only a run without a screenshot reaches the event loop.
  return QApplication::exec();
}

}  // namespace df::ui
