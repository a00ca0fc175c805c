// Retention of the history store: readings older than 30 days are folded into hours, hours older than
// a year into days (min/max/last), days beyond 10 years are dropped.
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "monitoring/HistoryStore.h"
#include "monitoring/SqliteStatement.h"

namespace df::history {

namespace {

// The minimum time between two compactions started by CompactIfDue.
constexpr std::int64_t kCompactEverySeconds = 3600;

// Rounds down toward negative infinity, unlike integer division: FloorTo(7205, 3600) is 7200, and
// FloorTo(-1, 3600) is -3600, not 0.
std::int64_t FloorTo(std::int64_t t, std::int64_t unit) {
  const std::int64_t q = t / unit;
  return (t % unit < 0 ? q - 1 : q) * unit;
}

template <typename T>
void Widen(std::optional<T>& lo, std::optional<T>& hi, const std::optional<T>& vlo, const std::optional<T>& vhi) {
  if (vlo) lo = lo ? std::min(*lo, *vlo) : *vlo;
  if (vhi) hi = hi ? std::max(*hi, *vhi) : *vhi;
}

template <typename T>
void Later(std::optional<T>& last, const std::optional<T>& v) {
  if (v) last = v;
}

// Source rows of one level, as the store reads them for folding.
std::vector<SampleRow> SourceSamples(sqlite3* db, std::int64_t drive, int attr, Level from, std::int64_t cut) {
  std::vector<SampleRow> rows;
  // A raw reading is a single value, so its min, max and last are the same. Worst has only a last
  // value.
  if (from == Level::Reading) {
    Statement q(db, "SELECT t, value, worst, raw FROM samples WHERE drive=?1 AND attr=?2 AND t<?3 ORDER BY t");
    q.Bind(1, drive).Bind(2, attr).Bind(3, cut);
    while (q.Step()) {
      SampleRow r;
      r.t = q.Int(0);
      r.valueMin = r.valueMax = r.valueLast = q.OptInt32(1);
      r.worstLast = q.OptInt32(2);
      r.rawMin = r.rawMax = r.rawLast = q.OptInt(3);
      rows.push_back(r);
    }
    return rows;
  }
  Statement q(db,
              "SELECT t, value_min, value_max, value_last, worst_last, raw_min, raw_max, raw_last FROM sample_periods "
              "WHERE drive=?1 AND attr=?2 AND level=?3 AND t<?4 ORDER BY t");
  q.Bind(1, drive).Bind(2, attr).Bind(3, static_cast<int>(from)).Bind(4, cut);
  while (q.Step()) {
    SampleRow r;
    r.t = q.Int(0);
    r.level = from;
    r.valueMin = q.OptInt32(1);
    r.valueMax = q.OptInt32(2);
    r.valueLast = q.OptInt32(3);
    r.worstLast = q.OptInt32(4);
    r.rawMin = q.OptInt(5);
    r.rawMax = q.OptInt(6);
    r.rawLast = q.OptInt(7);
    rows.push_back(r);
  }
  return rows;
}

std::vector<ReadingRow> SourceReadings(sqlite3* db, std::int64_t drive, Level from, std::int64_t cut) {
  std::vector<ReadingRow> rows;
  if (from == Level::Reading) {
    Statement q(db, "SELECT t, verdict, health, temperature, power_on_hours FROM readings WHERE drive=?1 AND t<?2 ORDER BY t");
    q.Bind(1, drive).Bind(2, cut);
    while (q.Step()) {
      ReadingRow r;
      r.t = q.Int(0);
      // The worst verdict is kept as the highest code, so a single reading sets both max and last.
      r.verdictMax = r.verdictLast = q.OptInt32(1);
      r.healthMin = r.healthMax = r.healthLast = q.OptReal(2);
      r.tempMin = r.tempMax = r.tempLast = q.OptReal(3);
      r.powerOnHours = q.OptReal(4);
      rows.push_back(r);
    }
    return rows;
  }
  Statement q(db,
              "SELECT t, n, verdict_max, verdict_last, health_min, health_max, health_last, temp_min, temp_max, "
              "temp_last, poh_last FROM reading_periods WHERE drive=?1 AND level=?2 AND t<?3 ORDER BY t");
  q.Bind(1, drive).Bind(2, static_cast<int>(from)).Bind(3, cut);
  while (q.Step()) {
    ReadingRow r;
    r.t = q.Int(0);
    r.level = from;
    r.count = static_cast<int>(q.Int(1));
    r.verdictMax = q.OptInt32(2);
    r.verdictLast = q.OptInt32(3);
    r.healthMin = q.OptReal(4);
    r.healthMax = q.OptReal(5);
    r.healthLast = q.OptReal(6);
    r.tempMin = q.OptReal(7);
    r.tempMax = q.OptReal(8);
    r.tempLast = q.OptReal(9);
    r.powerOnHours = q.OptReal(10);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

// Folds every row of level `from` older than `cut` into periods of the next level (readings into
// hours, hours into days). It writes them with INSERT OR REPLACE, then deletes the sources. The
// readings are loaded first because the attribute loop uses them to decide whether the carried
// value was in effect within a period.
bool HistoryStore::Fold(std::int64_t drive, Level from, std::int64_t cut) {
  const Level to = from == Level::Reading ? Level::Hour : Level::Day;
  const std::int64_t period = LevelSeconds(to);
  const auto readings = SourceReadings(db_, drive, from, cut);

  // Attribute values: per period min/max over the rows, and over the value carried into the period
  // when the drive was read in it before the first change.
  std::vector<int> attrs;
  {
    Statement a(db_, from == Level::Reading
                         ? "SELECT DISTINCT attr FROM samples WHERE drive=?1 AND t<?2"
                         : "SELECT DISTINCT attr FROM sample_periods WHERE drive=?1 AND level=1 AND t<?2");
    a.Bind(1, drive).Bind(2, cut);
    while (a.Step()) attrs.push_back(static_cast<int>(a.Int(0)));
  }
  // The latest period row before the first source row gives the value in effect when these rows
  // begin. It is not limited to one level.
  Statement carryQ(db_,
                   "SELECT value_last, worst_last, raw_last FROM sample_periods WHERE drive=?1 AND attr=?2 AND "
                   "t<?3 ORDER BY t DESC LIMIT 1");
  Statement ins(db_,
                "INSERT OR REPLACE INTO sample_periods(drive, attr, level, t, value_min, value_max, value_last, "
                "worst_last, raw_min, raw_max, raw_last) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  Statement existing(db_,
                     "SELECT value_min, value_max, raw_min, raw_max FROM sample_periods WHERE drive=?1 AND attr=?2 "
                     "AND level=?3 AND t=?4");
  for (int attr : attrs) {
    const auto rows = SourceSamples(db_, drive, attr, from, cut);
    if (rows.empty()) continue;
    SampleRow prev;  // the value in effect before the row at hand (Gone() when none)
    carryQ.Reset();
    carryQ.Bind(1, drive).Bind(2, attr).Bind(3, rows.front().t);
    if (carryQ.Step()) {
      prev.valueLast = carryQ.OptInt32(0);
      prev.worstLast = carryQ.OptInt32(1);
      prev.rawLast = carryQ.OptInt(2);
    }
    // lower_bound relies on the readings being sorted by t, which the ORDER BY guarantees.
    for (std::size_t i = 0; i < rows.size();) {
      const std::int64_t start = FloorTo(rows[i].t, period);
      SampleRow agg;
      agg.t = start;
      agg.level = to;
      const auto firstReading = std::lower_bound(readings.begin(), readings.end(), start,
                                                 [](const ReadingRow& r, std::int64_t t) { return r.t < t; });
      // The carried value counts toward a period only if the drive was read in that period before
      // the attribute's first row there. For example, in the 10:00 hour, a reading at 10:05 and a
      // first sample at 10:40 mean the old value was seen at 10:05, so it widens the spread.
      if (!prev.Gone() && firstReading != readings.end() && firstReading->t < rows[i].t) {
        Widen(agg.valueMin, agg.valueMax, prev.valueLast, prev.valueLast);
        Widen(agg.rawMin, agg.rawMax, prev.rawLast, prev.rawLast);
      }
      // All rows of the same period are merged, and the last values come from the latest row.
      for (; i < rows.size() && FloorTo(rows[i].t, period) == start; ++i) {
        Widen(agg.valueMin, agg.valueMax, rows[i].valueMin, rows[i].valueMax);
        Widen(agg.rawMin, agg.rawMax, rows[i].rawMin, rows[i].rawMax);
        agg.valueLast = rows[i].valueLast;
        agg.worstLast = rows[i].worstLast;
        agg.rawLast = rows[i].rawLast;
      }
      // A period folded before (only when older data came in late) keeps its spread.
      existing.Reset();
      existing.Bind(1, drive).Bind(2, attr).Bind(3, static_cast<int>(to)).Bind(4, start);
      if (existing.Step()) {
        Widen(agg.valueMin, agg.valueMax, existing.OptInt32(0), existing.OptInt32(1));
        Widen(agg.rawMin, agg.rawMax, existing.OptInt(2), existing.OptInt(3));
      }
      ins.Reset();
      ins.Bind(1, drive).Bind(2, attr).Bind(3, static_cast<int>(to)).Bind(4, start);
      ins.Bind(5, agg.valueMin).Bind(6, agg.valueMax).Bind(7, agg.valueLast).Bind(8, agg.worstLast);
      ins.Bind(9, agg.rawMin).Bind(10, agg.rawMax).Bind(11, agg.rawLast);
      if (!ins.Run()) return false;
      // The next period carries this period's last value as the one in effect before it.
      prev = agg;
    }
  }
  {
    // Sources are deleted only after every period row is written. A failed insert returns first,
    // and the caller's step rolls back.
    Statement del(db_, from == Level::Reading ? "DELETE FROM samples WHERE drive=?1 AND t<?2"
                                              : "DELETE FROM sample_periods WHERE drive=?1 AND level=1 AND t<?2");
    del.Bind(1, drive).Bind(2, cut);
    if (!del.Run()) return false;
  }

  // Readings: count, worst and last verdict, min/max/last health and temperature, last power-on hours.
  Statement rins(db_,
                 "INSERT OR REPLACE INTO reading_periods(drive, level, t, n, verdict_max, verdict_last, health_min, "
                 "health_max, health_last, temp_min, temp_max, temp_last, poh_last) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  Statement rexisting(db_,
                      "SELECT n, verdict_max, health_min, health_max, temp_min, temp_max FROM reading_periods WHERE "
                      "drive=?1 AND level=?2 AND t=?3");
  for (std::size_t i = 0; i < readings.size();) {
    const std::int64_t start = FloorTo(readings[i].t, period);
    ReadingRow agg;
    agg.t = start;
    // Starts at zero because each source row adds its own count, which lets hours summed into a
    // day keep the total number of readings.
    agg.count = 0;
    for (; i < readings.size() && FloorTo(readings[i].t, period) == start; ++i) {
      const auto& r = readings[i];
      agg.count += r.count;
      Widen(agg.verdictMax, agg.verdictMax, r.verdictMax, r.verdictMax);
      Later(agg.verdictLast, r.verdictLast);
      Widen(agg.healthMin, agg.healthMax, r.healthMin, r.healthMax);
      Later(agg.healthLast, r.healthLast);
      Widen(agg.tempMin, agg.tempMax, r.tempMin, r.tempMax);
      Later(agg.tempLast, r.tempLast);
      Later(agg.powerOnHours, r.powerOnHours);
    }
    rexisting.Reset();
    rexisting.Bind(1, drive).Bind(2, static_cast<int>(to)).Bind(3, start);
    // Merging into a period row that already exists adds its count and widens its ranges.
    if (rexisting.Step()) {
      agg.count += static_cast<int>(rexisting.Int(0));
      Widen(agg.verdictMax, agg.verdictMax, rexisting.OptInt32(1), rexisting.OptInt32(1));
      Widen(agg.healthMin, agg.healthMax, rexisting.OptReal(2), rexisting.OptReal(3));
      Widen(agg.tempMin, agg.tempMax, rexisting.OptReal(4), rexisting.OptReal(5));
    }
    rins.Reset();
    rins.Bind(1, drive).Bind(2, static_cast<int>(to)).Bind(3, start).Bind(4, agg.count);
    rins.Bind(5, agg.verdictMax).Bind(6, agg.verdictLast).Bind(7, agg.healthMin).Bind(8, agg.healthMax);
    rins.Bind(9, agg.healthLast).Bind(10, agg.tempMin).Bind(11, agg.tempMax).Bind(12, agg.tempLast);
    rins.Bind(13, agg.powerOnHours);
    if (!rins.Run()) return false;
  }
  Statement rdel(db_, from == Level::Reading ? "DELETE FROM readings WHERE drive=?1 AND t<?2"
                                             : "DELETE FROM reading_periods WHERE drive=?1 AND level=1 AND t<?2");
  rdel.Bind(1, drive).Bind(2, cut);
  return rdel.Run();
}

// Period readings before the cut are dropped outright. Attribute rows are thinned instead.
bool HistoryStore::DropOld(std::int64_t drive, std::int64_t cut) {
  Statement r(db_, "DELETE FROM reading_periods WHERE drive=?1 AND t<?2");
  r.Bind(1, drive).Bind(2, cut);
  if (!r.Run()) return false;
  // Each attribute keeps its last row before the cut: the value in effect when what is kept begins.
  Statement s(db_,
              "DELETE FROM sample_periods WHERE drive=?1 AND t<?2 AND t<(SELECT max(p.t) FROM sample_periods p "
              "WHERE p.drive=?1 AND p.attr=sample_periods.attr AND p.t<?2)");
  s.Bind(1, drive).Bind(2, cut);
  return s.Run();
}

bool HistoryStore::CompactDrive(std::int64_t drive, std::int64_t now, const RetentionPolicy& p) {
  // The cuts are rounded down to a whole hour and a whole day so folding never splits a period. If
  // now minus the full span is 10:35, the cut is 10:00, and rows from 10:00 on wait for the next
  // compaction.
  const std::int64_t cutFull = FloorTo(now - p.fullSeconds, 3600);
  const std::int64_t cutHour = FloorTo(now - p.hourlySeconds, 86400);
  const std::int64_t cutKeep = now - p.keepSeconds;
  // Inside a caller's transaction the steps run without BEGIN or COMMIT. Otherwise each step is
  // its own IMMEDIATE transaction and is rolled back when it fails.
  const bool own = !inTransaction_;
  auto step = [&](auto&& body) {
    if (own && !Exec("BEGIN IMMEDIATE")) return false;
    if (!body()) {
      if (own) Exec("ROLLBACK");
      return false;
    }
    return !own || Exec("COMMIT");
  };
  auto d = DriveById(drive);
  // A drive that no longer exists leaves nothing to do.
  if (!d) return true;
  // A drive not seen for the whole keep span loses all its rows, and its drive row too, in one
  // step.
  if (d->lastSeen < cutKeep) {
    return step([&] {
      for (const char* sql : {"DELETE FROM readings WHERE drive=?1", "DELETE FROM samples WHERE drive=?1",
                              "DELETE FROM reading_periods WHERE drive=?1", "DELETE FROM sample_periods WHERE drive=?1",
                              "DELETE FROM attribute_names WHERE drive=?1", "DELETE FROM latest_values WHERE drive=?1",
                              "DELETE FROM drives WHERE id=?1"}) {
        Statement q(db_, sql);
        q.Bind(1, drive);
        if (!q.Run()) return false;
      }
      return true;
    });
  }
  // The order matters: readings fold into hours, then hours before the hourly cut fold into days,
  // then old days are dropped. The && stops at the first failed step, and steps already committed
  // stay.
  return step([&] { return Fold(drive, Level::Reading, cutFull); }) &&
         step([&] { return Fold(drive, Level::Hour, cutHour); }) && step([&] { return DropOld(drive, cutKeep); });
}

bool HistoryStore::Compact(std::int64_t now, const RetentionPolicy& policy, std::string* error) {
  if (!writable_) {
    if (error) *error = readOnlyReason_;
    return false;
  }
  // The first drive that fails stops the loop and reports SQLite's message. Drives already
  // compacted stay compacted.
  for (const auto& d : Drives()) {
    if (!CompactDrive(d.id, now, policy)) {
      if (error) *error = "history database " + path_ + ": retention failed: " + sqlite3_errmsg(db_);
      return false;
    }
  }
  // The time of this compaction is what CompactIfDue measures the next interval from.
  Statement m(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('compacted_at', ?1)");
  m.Bind(1, now);
  if (!m.Run()) return false;
  // The freed pages go back to the file system (outside a caller's transaction only).
  return inTransaction_ || Exec("PRAGMA incremental_vacuum");
}

bool HistoryStore::CompactIfDue(std::int64_t now, const RetentionPolicy& policy, std::string* error) {
  if (!writable_) return false;
  // When no time is stored, the comparison below is skipped and Compact runs.
  const auto last = QueryNumber("SELECT value FROM meta WHERE key='compacted_at'");
  // Skips compaction when the last one is under an hour old. A stored time later than now, as
  // after the clock is set back, does not count, so compaction runs.
  if (last && now >= *last && now - *last < kCompactEverySeconds) return true;
  return Compact(now, policy, error);
}

}  // namespace df::history
