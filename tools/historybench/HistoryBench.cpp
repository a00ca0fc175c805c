// history-bench: prints the figures of the history database (it asserts nothing):
//   1. the insert of one reading of 30 attributes (its own transaction, written through to the disk),
//      into a file that already holds 30 days of the drive;
//   2. a year of hourly points of one attribute: queried from the file and drawn as the History page's
//      chart (Qt Charts, rendered into an image);
//   3. the file size per drive-year: a drive whose ten moving attributes change at every reading, and
//      the worst case of all 30 changing at every reading.
// Usage: history-bench [WORK_DIR]   (QT_QPA_PLATFORM=offscreen without a display)
#include <QApplication>
#include <QChartView>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "monitoring/HistoryModel.h"
#include "monitoring/HistoryStore.h"
#include "ui/HistoryChart.h"

namespace {

using namespace df::history;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kT0 = 1735689600;  // 2025-01-01 UTC
constexpr std::int64_t kDay = 86400;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A reading of 30 attributes; `moving` of them change at every reading.
Sample Reading(std::int64_t t, int moving) {
  Sample s;
  s.t = t;
  s.identity = {"ST4000DM004-2CV104", "ZFN0BENCH", "5000C500B1C2D3E4"};
  s.firmware = "0001";
  s.key = "0D";
  s.verdict = 0;
  s.health = 100;
  const std::int64_t x = (t / 600) * 2654435761LL;
  s.temperature = 30 + static_cast<int>((x >> 7) % 12);
  s.powerOnHours = static_cast<double>(t - kT0) / 3600.0;
  for (int i = 0; i < 30; ++i) {
    const int id = i < 10 ? std::vector<int>{194, 1, 7, 9, 195, 241, 242, 12, 193, 190}[static_cast<std::size_t>(i)]
                          : 100 + i;
    const std::int64_t raw = i < moving ? (i == 0 ? *s.temperature : (x >> (i % 13)) % 1000000007 + i) : i;
    s.attributes.push_back({id, "", i < moving ? 100 - static_cast<int>(raw % 3) : 100, 90, raw});
  }
  return s;
}

std::unique_ptr<HistoryStore> Fresh(const std::string& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix, ec);
  std::string why;
  auto s = HistoryStore::Open(file, HistoryStore::Mode::ReadWrite, &why);
  if (!s) std::fprintf(stderr, "history-bench: %s\n", why.c_str());
  return s;
}

// A year of readings every ten minutes, then retention as a year of running leaves it.
bool FillYear(HistoryStore& store, int moving, std::int64_t now) {
  if (!store.Begin()) return false;
  for (std::int64_t t = now - 365 * kDay; t < now; t += 600) store.Record(Reading(t, moving));
  return store.Commit() && store.Compact(now);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "history-bench.sqlite").string();

  // 1. Insert of one reading: on the work folder's disk, and in memory (/dev/shm, where the flush to
  //    the disk costs nothing) to tell the program's part from the disk's.
  std::vector<std::filesystem::path> places = {dir};
  if (std::filesystem::is_directory("/dev/shm")) places.emplace_back("/dev/shm");
  for (const auto& place : places) {
    const std::string f = (place / "history-bench-insert.sqlite").string();
    auto store = Fresh(f);
    if (!store) return 1;
    const std::int64_t now = kT0 + 30 * kDay;
    store->Begin();
    for (std::int64_t t = kT0; t < now; t += 600) store->Record(Reading(t, 10));
    store->Commit();
    std::vector<double> times;
    std::int64_t t = now;
    for (int i = 0; i < 200; ++i, t += 600) {
      const Sample s = Reading(t, 10);
      const auto a = Clock::now();
      const auto r = store->Record(s, 540);
      times.push_back(Ms(Clock::now() - a));
      if (r != RecordResult::Written) {
        std::fprintf(stderr, "history-bench: a reading was not written\n");
        return 1;
      }
    }
    store.reset();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f + suffix, ec);
    std::printf("insert of one reading of 30 attributes (10 changed), its own transaction written through, in %s:\n",
                place.string().c_str());
    std::printf("  median %.3f ms, best %.3f ms over %zu readings (target < 1 ms)\n", Median(times),
                *std::min_element(times.begin(), times.end()), times.size());
  }

  // 2. A year of hourly points of one attribute, queried and drawn.
  const std::int64_t now = kT0 + 365 * kDay;
  {
    auto store = Fresh(file);
    if (!store || !FillYear(*store, 10, now)) return 1;
    auto drive = store->FindDrive(Reading(kT0, 10).identity);
    store.reset();
    std::vector<double> query, fill, draw, total;
    std::size_t points = 0;
    auto* chart = new QChart;
    QChartView view(chart);
    view.resize(1000, 300);
    view.setRenderHint(QPainter::Antialiasing);
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < 7; ++run) {
      const auto a = Clock::now();
      std::string why;
      auto reader = HistoryStore::Open(file, HistoryStore::Mode::ReadOnly, &why);
      ChartSeries s{"Temperature (raw)", "", Series(*reader, drive->id, Metric::Raw, 194, now - 365 * kDay, now,
                                                   BucketSeconds(Span::Year))};
      const auto events = Events(*reader, drive->id, now - 365 * kDay, now);
      const auto b = Clock::now();
      df::ui::FillHistoryChart(*chart, s, {now - 365 * kDay, now, Span::Year}, events, view.width());
      const auto c = Clock::now();
      // The chart lays its items out on the event loop: that is part of drawing.
      QCoreApplication::processEvents();
      image.fill(Qt::white);
      QPainter p(&image);
      view.render(&p);
      p.end();
      const auto d = Clock::now();
      points = s.points.size();
      query.push_back(Ms(b - a));
      fill.push_back(Ms(c - b));
      draw.push_back(Ms(d - c));
      total.push_back(Ms(d - a));
    }
    std::printf("a year of hourly points of one attribute (%zu points), median of 7 runs (target < 100 ms):\n", points);
    std::printf("  query %.1f ms + chart %.1f ms + drawing %.1f ms = %.1f ms\n", Median(query), Median(fill),
                Median(draw), Median(total));
    // The picture of the last run, to look at.
    image.save(QString::fromStdString((dir / "history-bench-year.png").string()));
  }

  // 3. File size per drive-year.
  for (int moving : {10, 30}) {
    auto store = Fresh(file);
    if (!store || !FillYear(*store, moving, now)) return 1;
    store.reset();
    const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::printf("file size per drive-year, %d of 30 attributes changing at every reading: %.2f MB\n", moving, mb);
  }
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix, ec);
  return 0;
}
