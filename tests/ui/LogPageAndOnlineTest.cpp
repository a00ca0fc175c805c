// The log page and the online entries of the main window, offscreen over simulated drives. Web pages and
// mail links go to a recording opener; requests go to a closed port on the loopback interface only.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "online/OnlineTexts.h"
#include "online/widgets/frmSplash.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "smart/LogPages.h"
#include "ui/MainWindow.h"

using namespace df;
using namespace df::ui;
namespace fs = std::filesystem;

namespace {

class RecordingOpener : public online::IUrlOpener {
 public:
  bool Open(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  std::vector<std::string> urls;
};

struct Window {
  MemorySettings settings;
  RecordingOpener opener;
  std::vector<QString> messages;
  std::shared_ptr<platform::Platform> platform;
  std::unique_ptr<MainWindow> w;

  explicit Window(const std::string& drives = DISKFACTS_DEMO_DRIVES) {
    // Every address of the maker's server points at a closed port of this machine, reached directly.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    settings.Save("WebServer", "http://127.0.0.1:1");
    std::string error;
    platform = platform::MakeSimulatedPlatform(drives, &error);
    EXPECT_TRUE(platform) << error;
    WindowOptions o;
    o.simulated = true;
    o.urlOpener = &opener;
    o.message = [this](const QString& text, const QString&) { messages.push_back(text); };
    w = std::make_unique<MainWindow>(platform, settings, o);
    w->show();
    w->Start();
    QCoreApplication::processEvents();
  }
  ~Window() {
    if (auto* online = w ? w->Online() : nullptr)
      if (auto* d = online->Current()) d->Cancel();
  }
  QAction* Action(const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); }
  PageCanvas* Canvas() { return w->Area()->Canvas(); }
  // Clicks the list row that opens `address`; false when the page has no such row.
  bool ClickLogRow(int address) {
    for (const auto& [rect, id] : Canvas()->ClickRows()) {
      if (id != address) continue;
      QTest::mouseClick(Canvas(), Qt::LeftButton, {}, rect.center());
      return true;
    }
    return false;
  }
};

// A copy of one demo drive in a folder of its own, to change its files.
struct DriveCopy {
  QTemporaryDir dir;
  fs::path drive;
  explicit DriveCopy(const std::string& name) {
    drive = fs::path(dir.path().toStdString()) / name;
    fs::copy(fs::path(DISKFACTS_DEMO_DRIVES) / name, drive, fs::copy_options::recursive);
  }
  void FlipByte(const std::string& file, std::streamoff at) {
    std::fstream f(drive / file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(at);
    char c = 0;
    f.get(c);
    f.seekp(at);
    f.put(static_cast<char>(c ^ 0x5A));
  }
  void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::ifstream in(drive / file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(drive / file, std::ios::trunc) << text;
  }
};

std::vector<std::string> Texts(const logpage::Row& r) {
  std::vector<std::string> out;
  for (const auto& c : r.cells) out.push_back(c.text);
  return out;
}

}  // namespace

TEST(LogPage, ToolButtonDrawsTheListAndARowClickDrawsTheSelfTestLog) {
  Window win;
  ASSERT_TRUE(win.w->SelectByKey("0D"));  // the failing drive, with a self-test history
  QPushButton* logs = win.w->ToolButton(kToolLogs);
  ASSERT_TRUE(logs->isEnabled());
  QTest::mouseClick(logs, Qt::LeftButton);
  EXPECT_EQ(win.w->CurrentPage(), PageKind::Logs);
  EXPECT_TRUE(logs->isChecked());

  const logpage::LogList* list = win.w->LogListModel();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->directoryRead);
  ASSERT_FALSE(list->entries.empty());
  EXPECT_EQ(win.Canvas()->Picture().width(), logpage::kListWidth);
  EXPECT_EQ(win.w->LogViewModel(), nullptr);

  // One clickable canvas row per list entry, in the order of the list, each below the one before.
  const auto& clicks = win.Canvas()->ClickRows();
  ASSERT_EQ(clicks.size(), list->entries.size());
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    EXPECT_EQ(clicks[i].second, list->entries[i].address);
    if (i > 0) {
      EXPECT_GE(clicks[i].first.top(), clicks[i - 1].first.bottom());
    }
  }
  // The header is drawn in its colours; a log the program does not decode in its own colour.
  const QImage& img = win.Canvas()->Picture();
  EXPECT_EQ(img.pixelColor(2, 2), QColor(10, 10, 10));
  bool anyUndecoded = false;
  for (const auto& e : list->entries) anyUndecoded = anyUndecoded || !e.decoded;
  if (anyUndecoded) {
    bool drawn = false;
    for (int y = 0; y < img.height() && !drawn; ++y)
      for (int x = 0; x < 370 && !drawn; ++x) drawn = img.pixelColor(x, y) == QColor(128, 0, 0);
    EXPECT_TRUE(drawn) << "a log that is not decoded is drawn in dark red";
  }

  ASSERT_TRUE(win.ClickLogRow(0x06));
  const logpage::LogView* view = win.w->LogViewModel();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->address, 0x06);
  EXPECT_EQ(view->page, 1);
  EXPECT_TRUE(view->readOk);
  ASSERT_GE(view->rows.size(), 4u);
  EXPECT_EQ(view->rows[0].kind, logpage::RowKind::Title);
  EXPECT_EQ(view->rows[0].cells[0].text, SmartLogFacts::SMART_LOG_Name(0x06));
  // The view shows what the log model of the same drive gives, and the failed test with its LBA.
  const auto fresh = logpage::BuildLogView(*win.w->App()->CurrentDrive, 0x06, 1);
  ASSERT_EQ(view->rows.size(), fresh.rows.size());
  for (std::size_t i = 0; i < fresh.rows.size(); ++i) EXPECT_EQ(Texts(view->rows[i]), Texts(fresh.rows[i]));
  EXPECT_GE(view->json.value("SelfTestsLogged", 0), 1) << view->json.dump();
  bool table = false;
  for (const auto& r : view->rows)
    table = table || (r.kind == logpage::RowKind::Header && !r.cells.empty() && r.cells.back().text == "Failing LBA");
  EXPECT_TRUE(table);
  // The list stays beside the view and still answers clicks; the view is drawn right of it.
  EXPECT_EQ(win.Canvas()->ClickRows().size(), list->entries.size());
  const QImage& page = win.Canvas()->Picture();
  bool tableHeader = false;
  for (int y = 0; y < page.height() && !tableHeader; ++y)
    tableHeader = page.pixelColor(logpage::kViewLeft + 1, y) == QColor(10, 10, 10) &&
                  page.pixelColor(1179, y) == QColor(10, 10, 10) && page.pixelColor(1185, y) == QColor(255, 255, 255);
  EXPECT_TRUE(tableHeader) << "the self-test table header runs from the view's left edge to 1180";

  // Choosing the page again starts with the list only.
  QTest::mouseClick(win.w->ToolButton(kToolInfo), Qt::LeftButton);
  QTest::mouseClick(logs, Qt::LeftButton);
  EXPECT_EQ(win.w->LogViewModel(), nullptr);
  EXPECT_TRUE(win.messages.empty());
}

TEST(LogPage, UnreadableAndCorruptLogsShowTheirErrorLine) {
  DriveCopy copy("hdd-sata");
  copy.FlipByte("log-06.bin", 100);  // the checksum no longer adds up
  fs::remove(copy.drive / "log-07.bin");
  Window win(copy.drive.string());
  ASSERT_GE(win.w->TileCount(), 1);
  ASSERT_TRUE(win.w->ShowPageByName("logs"));

  ASSERT_TRUE(win.ClickLogRow(0x06));
  const logpage::LogView* view = win.w->LogViewModel();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->readOk);
  ASSERT_EQ(view->rows.size(), 2u);
  EXPECT_EQ(view->rows[1].cells[0].text, "Checksum Error");
  // A log the drive does not have is refused: "Error retrieving log".
  win.w->ShowLogView(0x07);
  ASSERT_NE(win.w->LogViewModel(), nullptr);
  EXPECT_FALSE(win.w->LogViewModel()->readOk);
  ASSERT_EQ(win.w->LogViewModel()->rows.size(), 2u);
  EXPECT_EQ(win.w->LogViewModel()->rows[1].cells[0].text, "Error retrieving log");
  EXPECT_TRUE(win.messages.empty());
}

TEST(OnlineEntries, MenusAndLinksReachTheOpener) {
  Window win;
  ASSERT_TRUE(win.w->SelectByKey("0D"));
  const auto a = online::ReadOnlineAddresses(win.settings);
  struct Case {
    const char* action;
    std::string url;
  } cases[] = {
      {"mnuWeb", online::HomePageUrl(a)},
      {"mnuMail", online::MailUrl(a)},
      {"mnuSearchOnline", online::WebSearchUrl(a, win.w->App()->CurrentDrive->Drive_ProductID())},
  };
  for (const auto& c : cases) {
    QAction* act = win.Action(c.action);
    ASSERT_NE(act, nullptr) << c.action;
    EXPECT_TRUE(act->isEnabled()) << c.action;
    win.opener.urls.clear();
    act->trigger();
    ASSERT_EQ(win.opener.urls.size(), 1u) << c.action;
    EXPECT_EQ(win.opener.urls[0], c.url) << c.action;
  }

  // The about box opens without blocking; its links go to the same opener.
  QAction* about = win.Action("mnuAbout");
  ASSERT_TRUE(about && about->isEnabled());
  about->trigger();
  auto* box = dynamic_cast<online::frmSplash*>(win.w->AboutBox());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  win.opener.urls.clear();
  QTest::mouseClick(box->MailButton(), Qt::LeftButton);
  ASSERT_EQ(win.opener.urls.size(), 1u);
  EXPECT_EQ(win.opener.urls[0], online::MailUrl(a));
  box->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(win.w->AboutBox(), nullptr);
}

TEST(OnlineEntries, UpdateCheckAsksTheConfiguredServerAndReportsAFailedConnection) {
  Window win;
  QAction* update = win.Action("mnuUpdate");
  ASSERT_TRUE(update && update->isEnabled());
  update->trigger();
  ASSERT_NE(win.w->Online()->Current(), nullptr);
  EXPECT_TRUE(win.w->Online()->Current()->URL().startsWith(QStringLiteral("http://127.0.0.1:1/df/version.php?v=")));
  // Nothing listens on that port: the window says so.
  QDeadlineTimer deadline(20000);
  while (win.messages.empty() && !deadline.hasExpired()) QTest::qWait(20);
  ASSERT_EQ(win.messages.size(), 1u);
  EXPECT_EQ(win.messages[0].toStdString(), online::kConnectionError);
}

TEST(OnlineEntries, SearchButtonsOfAnUnknownControllerLookItUp) {
  DriveCopy copy("hdd-sata");
  copy.Replace("drive.json", "VEN_8086&DEV_A352", "VEN_FFFE&DEV_FFFD");
  Window win(copy.drive.string());
  ASSERT_GE(win.w->TileCount(), 1);
  ASSERT_TRUE(win.w->ShowPageByName("info"));
  const auto drive = win.w->App()->CurrentDrive;
  const auto a = online::ReadOnlineAddresses(win.settings);
  // The device is unknown (the vendor may still be found): at least its button shows; both act alike.
  ASSERT_TRUE(win.Canvas()->CanvasButton(1)->isVisible());
  for (int i : {0, 1}) {
    QPushButton* search = win.Canvas()->CanvasButton(i);
    if (!search->isVisible()) continue;
    ASSERT_TRUE(search->isEnabled()) << i;
    win.opener.urls.clear();
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_EQ(win.opener.urls.size(), 1u);
    EXPECT_EQ(win.opener.urls[0], online::PciDatabaseUrl(a, drive->Drives_Controller_ChipID()));
    // The report goes to the configured server (a closed local port here).
    ASSERT_NE(win.w->Online()->Current(), nullptr);
    EXPECT_TRUE(win.w->Online()->Current()->URL().startsWith(QStringLiteral("http://127.0.0.1:1/df_pci.php?vid=")));
    win.w->Online()->Current()->Cancel();
  }
}

TEST(LogPage, BackAndForwardStepThroughThePagesOfALog) {
  Window win;
  ASSERT_TRUE(win.w->SelectByKey("0D"));
  ASSERT_TRUE(win.w->ShowPageByName("logs"));
  auto* pager = win.w->findChild<QWidget*>(QStringLiteral("picLogPage"));
  auto* back = win.w->findChild<QPushButton*>(QStringLiteral("cmdPage0"));
  auto* forward = win.w->findChild<QPushButton*>(QStringLiteral("cmdPage1"));
  auto* box = win.w->findChild<QLineEdit*>(QStringLiteral("txtPage"));
  ASSERT_TRUE(pager && back && forward && box);
  EXPECT_FALSE(pager->isVisibleTo(win.w.get())) << "no log view, no page buttons";

  // The extended comprehensive error log, several pages long, lists all its entries at once: no pager.
  ASSERT_TRUE(win.ClickLogRow(0x03));
  EXPECT_FALSE(pager->isVisibleTo(win.w.get()));
  ASSERT_TRUE(win.ClickLogRow(0x11));  // the Phy event counters are read page by page
  EXPECT_TRUE(pager->isVisibleTo(win.w.get()));
  EXPECT_EQ(box->text(), "1");
  EXPECT_FALSE(back->isEnabled());
  const auto first = win.w->LogViewModel()->rows;

  QTest::mouseClick(forward, Qt::LeftButton);
  ASSERT_NE(win.w->LogViewModel(), nullptr);
  EXPECT_EQ(win.w->LogViewModel()->page, 2);
  EXPECT_EQ(box->text(), "2");
  EXPECT_TRUE(back->isEnabled());
  const auto fresh = logpage::BuildLogView(*win.w->App()->CurrentDrive, 0x11, 2);
  ASSERT_EQ(win.w->LogViewModel()->rows.size(), fresh.rows.size());
  bool differs = first.size() != fresh.rows.size();
  for (std::size_t i = 0; i < fresh.rows.size(); ++i) {
    EXPECT_EQ(Texts(win.w->LogViewModel()->rows[i]), Texts(fresh.rows[i]));
    if (!differs && i < first.size()) differs = Texts(first[i]) != Texts(fresh.rows[i]);
  }
  EXPECT_TRUE(differs) << "page 2 shows other entries than page 1";

  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(win.w->LogViewModel()->page, 1);
  // A typed page is taken as it stands, within the byte the command carries.
  box->setText(QStringLiteral("3"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(win.w->LogPageCounter(), 3);
  win.w->SetLogPage(400);
  EXPECT_EQ(win.w->LogPageCounter(), 255);
  EXPECT_FALSE(forward->isEnabled());
  // Choosing a log from the list starts it at page 1; another page hides the buttons.
  ASSERT_TRUE(win.ClickLogRow(0x06));
  EXPECT_EQ(win.w->LogViewModel()->page, 1);
  EXPECT_EQ(box->text(), "1");
  QTest::mouseClick(win.w->ToolButton(kToolInfo), Qt::LeftButton);
  EXPECT_FALSE(pager->isVisibleTo(win.w.get()));
  EXPECT_TRUE(win.messages.empty());
}
