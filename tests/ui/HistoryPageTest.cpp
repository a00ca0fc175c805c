// The History page offscreen: its tool button, the empty state, a generated year of history charted
// over each span, and the window recording its refreshes into the history database. The QApplication
// comes from the environment of this test program (MainWindowTest.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTest>
#include <filesystem>

#include "app/DriveCatalogue.h"
#include "app/clsDiskFacts.h"
#include "monitoring/HistoryDemo.h"
#include "monitoring/HistoryRecorder.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/HistoryPage.h"
#include "ui/MainWindow.h"
#include "ui/WindowMonitor.h"

using namespace df;
using namespace df::ui;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNow = 1767225600;  // 2026-01-01 UTC

struct HistoryRig {
  MemorySettings settings;
  std::shared_ptr<platform::Platform> platform;
  std::unique_ptr<MainWindow> w;
  fs::path dir;
  std::string db;

  HistoryRig() {
    dir = fs::temp_directory_path() / ("df-history-ui-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    db = (dir / "h.sqlite").string();
    std::string error;
    platform = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &error);
    EXPECT_TRUE(platform) << error;
  }
  ~HistoryRig() {
    w.reset();
    fs::remove_all(dir);
  }
  void Open(bool writable) {
    WindowOptions o;
    o.simulated = true;
    o.message = [](const QString&, const QString&) {};
    o.historyDb = db;
    o.historyWritable = writable;
    w = std::make_unique<MainWindow>(platform, settings, o);
    w->resize(1120, 900);
    w->show();
    if (w->Monitor()) w->Monitor()->utcNow = [] { return kNow; };
    w->History()->now = [] { return kNow; };
    w->Start();
    QCoreApplication::processEvents();
  }
  // A year of made-up history for every drive, ending in its present values.
  void Generate() {
    auto store = history::HistoryStore::Open(db, history::HistoryStore::Mode::ReadWrite, nullptr);
    ASSERT_TRUE(store);
    for (const auto& e : w->App()->Catalogue()) {
      const auto r = monitoring::ReadingOf(*e.drive, DriveCatalogue::KeyOf(e.drive->Drive_Number()));
      history::DemoOptions o;
      o.end = kNow;
      ASSERT_GT(history::WriteDemoHistory(*store, r, o), 0) << r.key;
    }
    ASSERT_TRUE(store->Compact(kNow));
  }
};

std::size_t LinePoints(QChartView* v) {
  std::size_t n = 0;
  for (auto* s : v->chart()->series())
    if (auto* l = qobject_cast<QLineSeries*>(s)) n += static_cast<std::size_t>(l->count());
  return n;
}

std::size_t Markers(QChartView* v) {
  std::size_t n = 0;
  for (auto* s : v->chart()->series())
    if (auto* m = qobject_cast<QScatterSeries*>(s)) n += static_cast<std::size_t>(m->count());
  return n;
}

}  // namespace

TEST(HistoryPage, TheButtonStandsBesideTheLogsAndAnEmptyHistorySaysWhatWillAppear) {
  HistoryRig rig;
  rig.Open(false);
  ASSERT_TRUE(rig.w->SelectByKey("1D"));
  QPushButton* button = rig.w->ToolButton(kToolHistory);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "History");
  EXPECT_EQ(button->x(), rig.w->ToolButton(kToolLogs)->geometry().right() + 1 + 4);
  EXPECT_LT(button->x(), rig.w->ToolButton(kToolControl)->x());
  ASSERT_TRUE(rig.w->ShowPageByName("history"));
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::History);
  HistoryPage* page = rig.w->History();
  EXPECT_TRUE(page->isVisible());
  EXPECT_FALSE(rig.w->Area()->isVisible());
  EXPECT_FALSE(page->ShowsCharts());
  EXPECT_TRUE(page->EmptyLabel()->text().startsWith("No history has been stored for this drive yet."));
  EXPECT_TRUE(page->EmptyLabel()->text().contains("every 10 minutes"));
  // Back to the information page: the history goes away.
  ASSERT_TRUE(rig.w->ShowPageByName("info"));
  EXPECT_FALSE(page->isVisible());
  // A partition has no history button.
  ASSERT_TRUE(rig.w->SelectPartitionByKey("1D", 1));
  EXPECT_TRUE(rig.w->ToolButton(kToolHistory)->isHidden());
}

TEST(HistoryPage, AYearOfHistoryIsChartedOverEachSpan) {
  HistoryRig rig;
  rig.Open(false);
  rig.Generate();
  ASSERT_TRUE(rig.w->SelectByKey("0D"));  // the failing hard disk
  ASSERT_TRUE(rig.w->ShowPageByName("history"));
  HistoryPage* page = rig.w->History();
  ASSERT_TRUE(page->ShowsCharts());
  EXPECT_TRUE(page->TitleLabel()->text().contains("Hitachi HDS721010CLA332"));
  struct Case {
    history::Span span;
    std::size_t minPoints, maxPoints;
  };
  // A reading every ten minutes for a day and a week; hours for a month and a year (five days off);
  // days for all of it.
  for (const Case& c : {Case{history::Span::Day, 140, 146}, Case{history::Span::Week, 1000, 1010},
                        Case{history::Span::Month, 715, 722}, Case{history::Span::Year, 8500, 8641},
                        Case{history::Span::All, 355, 367}}) {
    QTest::mouseClick(page->SpanButton(c.span), Qt::LeftButton);
    EXPECT_TRUE(page->SpanButton(c.span)->isChecked());
    EXPECT_EQ(page->CurrentSpan(), c.span);
    const std::size_t n = page->View().temperature.points.size();
    EXPECT_GE(n, c.minPoints) << history::SpanText(c.span);
    EXPECT_LE(n, c.maxPoints) << history::SpanText(c.span);
    // The chart draws them, merged where they are denser than two per pixel.
    const std::size_t drawn = LinePoints(page->Chart(0));
    EXPECT_LE(drawn, n) << history::SpanText(c.span);
    EXPECT_GE(drawn, std::min<std::size_t>(n, 600)) << history::SpanText(c.span);
    EXPECT_LE(drawn, 2u * static_cast<std::size_t>(page->width())) << history::SpanText(c.span);
    EXPECT_GT(LinePoints(page->Chart(1)), 0u) << history::SpanText(c.span);
  }
  // The year: the reallocated sectors grew, and the verdict turned DANGEROUS! - both are marked and
  // listed; the 30-day trend names the growth.
  QTest::mouseClick(page->SpanButton(history::Span::Year), Qt::LeftButton);
  EXPECT_EQ(page->View().attributeCode, 5);
  EXPECT_GT(Markers(page->Chart(2)), 0u);
  bool verdict = false, growth = false;
  for (int i = 0; i < page->Changes()->count(); ++i) {
    const QString t = page->Changes()->item(i)->text();
    verdict = verdict || t.contains(QString::fromUtf8("verdict Good \xE2\x86\x92 DANGEROUS!"));
    growth = growth || t.contains("Reallocated Sectors Count");
  }
  EXPECT_TRUE(verdict);
  EXPECT_TRUE(growth);
  EXPECT_TRUE(page->TrendLabel()->text().contains("in the last 30 days")) << page->TrendLabel()->text().toStdString();
  // Another attribute from the box.
  const int i = page->AttributeBox()->findData(194);
  ASSERT_GE(i, 0);
  page->AttributeBox()->setCurrentIndex(i);
  emit page->AttributeBox()->activated(i);
  EXPECT_EQ(page->View().attributeCode, 194);
  EXPECT_GT(page->View().attribute.points.size(), 8000u);
  EXPECT_GT(LinePoints(page->Chart(2)), 600u);

  // A worn NVMe drive: percentage used and the wear estimate.
  ASSERT_TRUE(rig.w->SelectByKey("7D"));
  ASSERT_TRUE(rig.w->ShowPageByName("history"));
  EXPECT_EQ(page->View().attributeCode, 1005);
  EXPECT_TRUE(page->TrendLabel()->text().contains("(estimate")) << page->TrendLabel()->text().toStdString();
}

TEST(HistoryPage, TheWindowRecordsWhatItReadsButNothingOfASleepingDrive) {
  HistoryRig rig;
  rig.Open(true);
  // The acquisition at start is the first reading of every drive.
  {
    auto store = history::HistoryStore::Open(rig.db, history::HistoryStore::Mode::ReadOnly, nullptr);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Drives().size(), 8u);
  }
  auto* sim = sim::SimulatorOf(*rig.platform);
  ASSERT_TRUE(sim);
  sim->Target(0)->Drive().SetPowerMode(0x00);  // the first drive spins down
  WindowMonitor* m = rig.w->Monitor();
  std::int64_t utc = kNow + 600;
  m->utcNow = [&utc] { return utc; };
  m->Timer_HistoryDB();  // the refresh timer is off: the history tick reads the drives itself
  m->WaitForRead();
  auto store = history::HistoryStore::Open(rig.db, history::HistoryStore::Mode::ReadOnly, nullptr);
  ASSERT_TRUE(store);
  const auto first = rig.w->App()->Catalogue().ByPosition(1);
  for (const auto& d : store->Drives()) {
    const bool sleeping = d.identity.serial == first->Drive_Serial();
    EXPECT_EQ(store->ReadingCount(d.id), sleeping ? 1 : 2) << d.identity.model;
  }
  // Recording switched off in the Settings menu: nothing more is written.
  auto* record = rig.w->findChild<QAction*>("mnuHistoryDB");
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->isChecked());
  record->trigger();
  EXPECT_EQ(rig.settings.Get("HistoryDB", ""), "0");
  utc += 600;
  m->Timer_HistoryDB();
  m->WaitForRead();
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM readings"), 8 + 7);
}
