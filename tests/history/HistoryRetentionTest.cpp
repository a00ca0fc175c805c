// Retention: 30 days at full resolution, hours up to a year, days up to ten years; what is folded still
// tells each value's story, and ten drives over ten years stay a small file.
#include <gtest/gtest.h>

#include <filesystem>

#include "HistoryTestUtil.h"
#include "monitoring/HistoryModel.h"

namespace df::history {
namespace {

using test::kDay;
using test::kT0;

constexpr std::int64_t kHour = 3600;

// One reading of the test drive: temperature and attribute 194 follow the hour of the day (30..40),
// 9 counts hours, 12 never changes, 5 grows by one at the times in `growths`.
Sample Reading(std::int64_t t, const std::vector<std::int64_t>& growths, const std::string& serial = "S1") {
  std::int64_t reallocated = 0;
  for (auto g : growths) reallocated += t >= g ? 1 : 0;
  const int temp = 30 + static_cast<int>(((t % kDay) / kHour) * 10 / 23);
  return test::DiskSample(t, serial, {{5, reallocated}, {9, (t - kT0) / kHour}, {12, 7}, {194, temp}}, temp);
}

TEST(HistoryRetention, FoldsReadingsIntoHoursAndDaysAndKeepsEveryValuesStory) {
  test::TempFolder dir;
  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  const std::int64_t now = kT0 + 400 * kDay;
  // Attribute 5 grows once in each resolution: a day, an hour and a reading.
  const std::vector<std::int64_t> growths = {kT0 + 20 * kDay + 12 * kHour + 5 * 60,
                                             kT0 + 200 * kDay + 7 * kHour + 30 * 60, kT0 + 390 * kDay + 7 * kHour};
  ASSERT_TRUE(store->Begin());
  std::int64_t written = 0;
  for (std::int64_t t = kT0; t < now; t += 600) written += store->Record(Reading(t, growths)) == RecordResult::Written;
  ASSERT_TRUE(store->Commit());
  ASSERT_EQ(written, 400 * 144);

  std::string why;
  ASSERT_TRUE(store->Compact(now, {}, &why)) << why;
  const std::int64_t cutFull = now - 30 * kDay;  // on the hour already
  const std::int64_t cutHour = now - 365 * kDay;  // on the day already
  EXPECT_EQ(store->QueryNumber("SELECT min(t) FROM readings"), cutFull);
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM readings"), 30 * 144);
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM reading_periods WHERE level=1"), (cutFull - cutHour) / kHour);
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM reading_periods WHERE level=2"), (cutHour - kT0) / kDay);
  EXPECT_EQ(store->QueryNumber("SELECT min(n) FROM reading_periods WHERE level=2"), 144);
  EXPECT_EQ(store->QueryNumber("SELECT min(n) FROM reading_periods WHERE level=1"), 6);
  auto d = store->FindDrive(Reading(kT0, {}).identity);
  ASSERT_TRUE(d);
  EXPECT_EQ(store->ReadingCount(d->id), 400 * 144);

  // Temperature: every day keeps its spread.
  const auto days = Series(*store, d->id, Metric::Temperature, 0, kT0, cutHour - 1, 0);
  ASSERT_EQ(days.size(), static_cast<std::size_t>((cutHour - kT0) / kDay));
  EXPECT_EQ(days[10].level, Level::Day);
  EXPECT_EQ(days[10].min, 30);
  EXPECT_EQ(days[10].max, 40);
  EXPECT_EQ(days[10].last, 40);

  // Attribute 5 across the three resolutions, with the growth inside a day row.
  const auto rows = AttributeRows(*store, d->id, 5, kT0, now);
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    const std::int64_t end = r.t + std::max<std::int64_t>(LevelSeconds(r.level), 1) - 1;
    std::int64_t expectLast = 0;
    for (auto g : growths) expectLast += end >= g ? 1 : 0;
    ASSERT_EQ(r.raw, expectLast) << LevelText(r.level) << " at " << r.t;
  }
  const auto growthDay = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.t == kT0 + 20 * kDay; });
  ASSERT_NE(growthDay, rows.end());
  EXPECT_EQ(growthDay->level, Level::Day);
  EXPECT_EQ(growthDay->rawMin, 0);  // the value carried into the day before the change
  EXPECT_EQ(growthDay->rawMax, 1);
  // The constant attribute, stored once at the first reading, is there everywhere.
  for (const auto& r : AttributeRows(*store, d->id, 12, kT0, now)) ASSERT_EQ(r.raw, 7) << r.t;

  const auto events = Events(*store, d->id, kT0, now);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].t, kT0 + 20 * kDay);
  EXPECT_EQ(events[0].level, Level::Day);
  EXPECT_EQ(events[1].t, kT0 + 200 * kDay + 7 * kHour);
  EXPECT_EQ(events[1].level, Level::Hour);
  EXPECT_EQ(events[2].t, growths[2]);
  EXPECT_EQ(events[2].level, Level::Reading);
  const auto trend = TrendOf(*store, *d, now);
  ASSERT_EQ(trend.growth.size(), 1u);
  EXPECT_EQ(trend.growth[0].before, 2);
  EXPECT_EQ(trend.growth[0].now, 3);
  EXPECT_NE(trend.growth[0].text.find("+1 in the last 30 days (2 \xE2\x86\x92 3)"), std::string::npos)
      << trend.growth[0].text;

  // Running it again changes nothing.
  const auto samples = store->QueryNumber("SELECT count(*) FROM sample_periods");
  ASSERT_TRUE(store->Compact(now));
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM sample_periods"), samples);
  EXPECT_EQ(store->IntegrityCheck(), "ok");

  // Ten years on: days beyond the kept span go, each value's start stays; a drive not seen since goes.
  ASSERT_EQ(store->Record(Reading(kT0, {}, "S2")), RecordResult::Written);
  const std::int64_t later = now + 3653 * kDay;
  ASSERT_EQ(store->Record(Reading(later, growths)), RecordResult::Written);
  ASSERT_TRUE(store->Compact(later));
  EXPECT_EQ(store->Drives().size(), 1u);
  EXPECT_FALSE(store->FindDrive(Reading(kT0, {}, "S2").identity));
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM reading_periods WHERE t < " + std::to_string(later - 3653 * kDay)),
            0);
  const auto kept = AttributeRows(*store, d->id, 12, later - 3653 * kDay, later);
  ASSERT_FALSE(kept.empty());
  for (const auto& r : kept) ASSERT_EQ(r.raw, 7) << r.t;
  EXPECT_EQ(store->IntegrityCheck(), "ok");
}

// A drive of 30 attributes: ten move at every reading (temperatures, error rates, counters of
// traffic), the rest stand still, as on real drives.
Sample FleetReading(std::int64_t t, int drive) {
  Sample s;
  s.t = t;
  s.identity = {"ST4000DM004-2CV104", "ZFN0" + std::to_string(1000 + drive), ""};
  s.firmware = "0001";
  s.key = std::to_string(drive) + "D";
  s.verdict = 0;
  s.health = 100;
  const std::int64_t x = (t / 600) * 2654435761LL + drive * 97;
  s.temperature = 30 + static_cast<int>((x >> 7) % 12);
  s.powerOnHours = static_cast<double>(t - kT0) / 3600.0;
  const std::int64_t hours = (t - kT0) / 3600;
  const std::int64_t moving[10] = {(x >> 3) % 200000000, (x >> 5) % 90000000, hours, *s.temperature,
                                   (x >> 9) % 70000, (t - kT0) * 3 + drive, (t - kT0) * 7 + drive, hours / 20,
                                   hours / 3, *s.temperature + 2};
  const int movingIds[10] = {1, 7, 9, 194, 195, 241, 242, 12, 193, 190};
  for (int i = 0; i < 10; ++i)
    s.attributes.push_back({movingIds[i], "", 100 - static_cast<int>(moving[i] % 3), 90, moving[i]});
  const int still[20] = {3, 4, 5, 10, 183, 184, 187, 188, 189, 191, 192, 196, 197, 198, 199, 200, 240, 2, 8, 11};
  for (int id : still) s.attributes.push_back({id, "", 100, 100, id == 4 ? 1234 : 0});
  return s;
}

TEST(HistoryRetention, TenDrivesOverTenYearsStayUnder100MB) {
  test::TempFolder dir;
  const std::string file = dir.File("fleet.sqlite");
  auto store = test::OpenWritable(file);
  ASSERT_TRUE(store);
  const std::int64_t now = kT0 + 3653 * kDay;
  // What ten years of readings every ten minutes leave after retention, written directly at the
  // resolution retention keeps (a day or an hour is one row whichever number of readings it holds):
  // one reading a day beyond a year, one an hour up to 30 days, every ten minutes after that.
  ASSERT_TRUE(store->Begin());
  for (int drive = 0; drive < 10; ++drive) {
    std::int64_t t = kT0 + 12 * kHour;
    for (; t < now - 365 * kDay; t += kDay) ASSERT_EQ(store->Record(FleetReading(t, drive)), RecordResult::Written);
    for (t = now - 365 * kDay; t < now - 30 * kDay; t += kHour) store->Record(FleetReading(t, drive));
    for (; t < now; t += 600) store->Record(FleetReading(t, drive));
  }
  ASSERT_TRUE(store->Commit());
  std::string why;
  ASSERT_TRUE(store->Compact(now, {}, &why)) << why;
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM drives"), 10);
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM readings"), 10 * 30 * 144);
  store.reset();  // checkpoints the write-ahead log into the file
  const auto bytes = std::filesystem::file_size(file);
  std::filesystem::path wal = file + "-wal";
  EXPECT_FALSE(std::filesystem::exists(wal) && std::filesystem::file_size(wal) > 0);
  EXPECT_LT(bytes, 100u * 1000 * 1000) << bytes;
  std::printf("10 drives x 10 years: %.1f MB\n", static_cast<double>(bytes) / 1e6);
}

}  // namespace
}  // namespace df::history
