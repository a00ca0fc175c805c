// The history model: times typed on the command line, merging points into buckets, the 30-day trend
// and the wear estimate, and the table of series.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "HistoryTestUtil.h"
#include "monitoring/HistoryFields.h"
#include "monitoring/HistoryModel.h"

namespace df::history {
namespace {

using test::kDay;
using test::kT0;

// Sets the process time zone to UTC so that local-time text can be compared with fixed strings. It
// puts back the earlier TZ afterwards, or unsets TZ if there was none.
class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    old_ = tz ? tz : "";
    // Keeps apart a TZ that was unset and one that was set to an empty value, because TearDown
    // restores these two cases differently.
    had_ = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::string old_;
  bool had_ = false;
};

TEST(HistoryFields, EveryCodeHasOneEntry) {
  std::set<int> codes;
  // `insert(...).second` is false for a code already seen, so a duplicate code makes the test
  // fail.
  for (const auto& s : kSeries) EXPECT_TRUE(codes.insert(s.code).second) << s.code;
  // A series has a name exactly when its code is an NVMe field.
  for (const auto& s : kSeries) EXPECT_EQ(IsNvmeField(s.code), !s.name.empty()) << s.code;
}

using HistoryTimeArg = UtcZone;

TEST_F(HistoryTimeArg, DatesTimesAndSpansBackFromNow) {
  // Spans such as `30d` count back from this `now`, not from the wall clock.
  const std::int64_t now = kT0 + 10 * kDay;
  struct Case {
    const char* text;
    std::optional<std::int64_t> t;
  };
  // Judging by these cases and the UtcText check, kT0 is 2025-01-01 00:00:00 UTC. For example,
  // `06:30` adds 6*3600 + 1800 = 23400 seconds. A date alone with `Z`, months and days of one
  // digit, negative spans and text left over after the time are all rejected.
  const Case cases[] = {
      {"2025-01-01", kT0},
      {"2025-01-01 06:30", kT0 + 6 * 3600 + 1800},
      {"2025-01-01T06:30:15", kT0 + 6 * 3600 + 1815},
      {"2025-01-01T06:30:15Z", kT0 + 6 * 3600 + 1815},
      {"30d", now - 30 * kDay},
      {"12h", now - 12 * 3600},
      {"2025-02-29", std::nullopt},  // no such day
      {"2025-13-01", std::nullopt},
      {"2025-01-01 25:00", std::nullopt},
      {"2025-01-01Z", std::nullopt},
      {"2025-1-1", std::nullopt},
      {"yesterday", std::nullopt},
      {"d", std::nullopt},
      {"-3d", std::nullopt},
      {"2025-01-01 06:30 and more", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTimeArg(c.text, now), c.t) << c.text;
  // Local time is shown to the minute and without seconds. Under the UTC fixture it matches the
  // UTC value.
  EXPECT_EQ(LocalTimeText(kT0 + 3600), "2025-01-01 01:00");
  EXPECT_EQ(UtcText(kT0 + 3661), "2025-01-01T01:01:01Z");
}

TEST(HistoryBuckets, PointsMergeIntoTheirBucketWithSpreadAndLastValue) {
  std::vector<Point> pts;
  // Twelve readings ten minutes apart cover two hours: readings 0 to 5 fall in the first hour and
  // 6 to 11 in the second. The values run 30, 31, 32, 33, 30, 31, which gives min 30 and max 33.
  for (int i = 0; i < 12; ++i) {
    const double v = 30 + (i % 4);
    pts.push_back({kT0 + 600 * i, Level::Reading, 1, v, v, v});
  }
  const auto hours = Bucketed(pts, 3600);
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].t, kT0);
  EXPECT_EQ(hours[0].count, 6);
  EXPECT_EQ(hours[0].min, 30);
  EXPECT_EQ(hours[0].max, 33);
  EXPECT_EQ(hours[0].last, 31);  // the sixth reading: 30 + 5 % 4
  EXPECT_EQ(hours[0].level, Level::Hour);
  // A bucket width of 0 merges nothing and gives back one entry per point.
  EXPECT_EQ(Bucketed(pts, 0).size(), pts.size());
}

TEST(HistoryTrend, AYoungHistorySaysSinceWhenAndAWearLineGivesADate) {
  test::TempFolder dir;
  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  // An NVMe drive used 10 % at first and 0.1 % more each day, for 200 days; 3 media errors in the
  // last week.
  const std::int64_t now = kT0 + 200 * kDay;
  ASSERT_TRUE(store->Begin());
  // One sample an hour from kT0 to kT0 + 200 days inclusive is 4801 samples, written in a single
  // transaction.
  for (std::int64_t t = kT0; t <= now; t += 3600) {
    Sample s;
    s.t = t;
    s.identity = {"NVME", "N1", "0025385B91B3A1C2"};
    s.kind = DriveKind::Nvme;
    // Whole percent steps of 1 every ten days: the value is 10 at the start and 10 + 200/10 = 30
    // at `now`. That gives the expected `usedNow` of 30 and a rate of 0.1 a day.
    const auto used = static_cast<std::int64_t>(10 + (t - kT0) / (10 * kDay));
    s.health = 100.0 - static_cast<double>(used);
    s.attributes.push_back({static_cast<int>(NvmeField::PercentageUsed), "Percentage Used", {}, {}, used});
    s.attributes.push_back({static_cast<int>(NvmeField::MediaErrors), "Media Errors", {}, {}, t > now - 7 * kDay ? 3 : 0});
    ASSERT_EQ(store->Record(s), RecordResult::Written);
  }
  ASSERT_TRUE(store->Commit());
  auto d = store->FindDrive({"NVME", "N1", "0025385B91B3A1C2"});
  ASSERT_TRUE(d);
  const auto trend = TrendOf(*store, *d, now);
  ASSERT_EQ(trend.growth.size(), 2u);
  EXPECT_EQ(trend.growth[0].code, 1005);
  // Over the 30-day window the used percentage rises by 30 × 0.1 = 3. The media errors, added only
  // in the last week, rise from 0 to 3.
  EXPECT_EQ(trend.growth[0].now - trend.growth[0].before, 3);
  EXPECT_TRUE(trend.growth[0].fullPeriod);
  EXPECT_EQ(trend.growth[1].now - trend.growth[1].before, 3);
  ASSERT_TRUE(trend.wear);
  EXPECT_EQ(trend.wear->usedNow, 30);
  EXPECT_NEAR(trend.wear->perDay, 0.1, 0.005);
  ASSERT_TRUE(trend.wear->reaches);
  // 70 % left at 0.1 % a day: about 700 days on.
  EXPECT_NEAR(static_cast<double>(*trend.wear->reaches - now) / kDay, 700, 10);
  EXPECT_NE(trend.wear->text.find("estimate"), std::string::npos) << trend.wear->text;

  // Two weeks of history only: the trend says since when, the wear gets no date.
  const auto young = TrendOf(*store, *d, kT0 + 13 * kDay);
  ASSERT_FALSE(young.growth.empty());
  EXPECT_FALSE(young.growth[0].fullPeriod);
  EXPECT_EQ(young.growth[0].since, kT0);
  EXPECT_NE(young.growth[0].text.find("(first reading)"), std::string::npos) << young.growth[0].text;
  ASSERT_TRUE(young.wear);
  EXPECT_FALSE(young.wear->reaches);
  EXPECT_NE(young.wear->text.find("needs at least 14 days"), std::string::npos) << young.wear->text;
}

TEST(HistoryView, TheEmptyPageSaysWhyAndTheDefaultAttributeIsAFaultCounter) {
  test::TempFolder dir;
  ViewRequest q;
  q.now = kT0;
  q.identity = {"M", "S", ""};
  // Without a store the reason is NoDatabase. The next checks show that a missing serial wins over
  // a missing database, and missing S.M.A.R.T. data wins over both.
  EXPECT_EQ(BuildView(nullptr, q).empty, EmptyReason::NoDatabase);
  q.recording = false;
  EXPECT_NE(BuildView(nullptr, q).emptyText.find("Recording is off"), std::string::npos);
  q.identity.serial.clear();
  EXPECT_EQ(BuildView(nullptr, q).empty, EmptyReason::NoIdentity);
  q.smartAvailable = false;
  EXPECT_EQ(BuildView(nullptr, q).empty, EmptyReason::NoSmart);

  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  // One reading ten minutes before `now` falls inside the one-day span.
  ASSERT_EQ(store->Record(test::DiskSample(kT0 - 600, "S1", {{1, 0}, {9, 100}, {197, 0}, {5, 0}})), RecordResult::Written);
  ViewRequest r;
  r.now = kT0;
  r.identity = test::DiskSample(kT0, "S1", {}).identity;
  r.span = Span::Day;
  const auto v = BuildView(store.get(), r);
  EXPECT_EQ(v.empty, EmptyReason::None);
  EXPECT_EQ(v.attributeCode, 5);  // the first fault counter by code
  EXPECT_EQ(v.temperature.points.size(), 1u);
  r.identity.serial = "OTHER";
  // The same model with a serial that was never recorded matches no stored drive.
  EXPECT_EQ(BuildView(store.get(), r).empty, EmptyReason::NotRecorded);
}

}  // namespace
}  // namespace df::history
