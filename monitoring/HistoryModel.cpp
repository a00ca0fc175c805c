/*
 * Turns a drive's stored readings into what the History page shows. That covers span and time
 * helpers, parsing of time arguments, attribute points lined up with the readings, series merged
 * into hourly or daily buckets, verdict and fault-counter events, the 30-day growth of counters
 * and a wear projection. The store returns readings that are either single readings or aggregates
 * (level and count), and attribute samples are carried forward to each reading. BuildView first
 * settles whether there is anything to show at all. Then it fetches the charts, events and trend
 * for the chosen span and attribute.
 */
#include "monitoring/HistoryModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "monitoring/HistoryFields.h"

namespace df::history {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kTrendSeconds = 30 * kDay;
constexpr std::int64_t kWearFitSeconds = 365 * kDay;
constexpr int kWearMinDays = 14;
// Events beyond this count are dropped, the oldest first.
constexpr std::size_t kMaxEvents = 500;

// Zero and negative numbers carry no "+", e.g. 3 gives "+3" and -2 gives "-2".
std::string Signed(std::int64_t d) { return d > 0 ? fmt::format("+{}", d) : fmt::format("{}", d); }

std::string MonthYear(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  return fmt::format("{} {}", kMonths[tm.tm_mon], tm.tm_year + 1900);
}

// An empty name comes back for a code not in the list.
std::string NameOf(const std::vector<std::pair<int, std::string>>& names, int code) {
  for (const auto& [c, n] : names)
    if (c == code) return n;
  return {};
}

}  // namespace

// Any span not listed, All included, reads "all".
const char* SpanText(Span s) {
  switch (s) {
    case Span::Day: return "day";
    case Span::Week: return "week";
    case Span::Month: return "month";
    case Span::Year: return "year";
    default: return "all";
  }
}

// Unknown text gives nothing, so the caller can refuse it.
std::optional<Span> SpanFromText(const std::string& text) {
  for (Span s : kSpans)
    if (text == SpanText(s)) return s;
  return std::nullopt;
}

// All gives 0 here; BuildView then moves the start to the drive's first reading.
std::int64_t SpanSeconds(Span s) {
  switch (s) {
    case Span::Day: return kDay;
    case Span::Week: return 7 * kDay;
    case Span::Month: return 30 * kDay;
    case Span::Year: return 365 * kDay;
    default: return 0;
  }
}

// 0 means no bucketing, so Day and Week show every point, Month and Year hourly buckets, and All
// daily buckets.
std::int64_t BucketSeconds(Span s) {
  switch (s) {
    case Span::Day:
    case Span::Week: return 0;
    case Span::Month:
    case Span::Year: return 3600;
    default: return kDay;
  }
}

std::string LocalTimeText(std::int64_t t, bool withSeconds) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, withSeconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &tm);
  return buf;
}

std::string LocalDateText(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string UtcText(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A relative form is a number of days or hours back from now, with at most six digits, e.g. "7d"
// gives now - 604800. Any other text must be a local date, optionally with a time, or a UTC
// date-time ending in Z.
std::optional<std::int64_t> ParseTimeArg(const std::string& text, std::int64_t now) {
  if (text.size() >= 2 && (text.back() == 'd' || text.back() == 'h')) {
    const std::string n = text.substr(0, text.size() - 1);
    if (!n.empty() && n.size() <= 6 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return now - std::stoll(n) * (text.back() == 'd' ? kDay : 3600);
    return std::nullopt;
  }
  std::string s = text;
  const bool utc = !s.empty() && (s.back() == 'Z' || s.back() == 'z');
  if (utc) s.pop_back();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  char sep = 0;
  int used = 0;
  // The date part must take exactly ten characters, so a one-digit month or day is refused.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) return std::nullopt;
  if (s.size() > 10) {
    int more = 0;
    // %n is written twice so that `more` ends after the seconds when they are given and after the
    // minutes otherwise. got counts the separator, hours, minutes and optional seconds, and the
    // whole rest of the text must be used.
    const int got = std::sscanf(s.c_str() + 10, "%c%2d:%2d%n:%2d%n", &sep, &h, &mi, &more, &sec, &more);
    if (got < 3 || (sep != ' ' && sep != 'T') || 10 + more != static_cast<int>(s.size())) return std::nullopt;
  } else if (utc) {
    // A "Z" without a time part is refused.
    return std::nullopt;
  }
  // A second value of 60 is let through for a leap second.
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60 || h < 0 ||
      mi < 0 || sec < 0)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // -1 lets mktime decide whether daylight saving applies to that local time.
  tm.tm_isdst = -1;
  const std::time_t t = utc ? timegm(&tm) : std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  // A day that does not exist (31 April) comes back normalized: refused.
  if (tm.tm_mday != d || tm.tm_mon != mo - 1) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// This is a merge walk that relies on readings and samples both being in time order. Each reading
// gets the newest sample at or before its time. Min and max come from that sample only when it has
// the same time and level; otherwise they collapse to its last value. A sample marked Gone leaves
// the point without values.
std::vector<AttributePoint> AttributeRows(HistoryStore& store, std::int64_t drive, int code, std::int64_t from,
                                          std::int64_t to) {
  const auto readings = store.Readings(drive, from, to);
  const auto samples = store.Samples(drive, code, from, to, nullptr);
  std::vector<AttributePoint> out;
  out.reserve(readings.size());
  std::size_t j = 0;
  const SampleRow* cur = nullptr;
  for (const auto& r : readings) {
    bool exact = false;
    while (j < samples.size() && samples[j].t <= r.t) {
      cur = &samples[j];
      exact = samples[j].t == r.t && samples[j].level == r.level;
      ++j;
    }
    AttributePoint p;
    p.t = r.t;
    p.level = r.level;
    p.count = r.count;
    if (cur && !cur->Gone()) {
      p.value = cur->valueLast;
      p.worst = cur->worstLast;
      p.raw = cur->rawLast;
      p.valueMin = exact ? cur->valueMin : cur->valueLast;
      p.valueMax = exact ? cur->valueMax : cur->valueLast;
      p.rawMin = exact ? cur->rawMin : cur->rawLast;
      p.rawMax = exact ? cur->rawMax : cur->rawLast;
    }
    out.push_back(p);
  }
  return out;
}

// Consecutive points that fall into the same bucket are merged. Their counts add up, min and max
// widen, and the last value becomes the newest one.
std::vector<Point> Bucketed(const std::vector<Point>& points, std::int64_t bucket) {
  if (bucket <= 0) return points;
  std::vector<Point> out;
  for (const auto& p : points) {
    if (!p.last) continue;
    // The bucket start is rounded down for negative times too, e.g. t = -10 with a 3600-second
    // bucket gives -3600.
    const std::int64_t start = p.t - ((p.t % bucket) + bucket) % bucket;
    if (out.empty() || out.back().t != start) {
      Point b = p;
      b.t = start;
      // A point keeps its own level when that level already covers the bucket; otherwise it takes
      // Day or Hour to match the bucket.
      b.level = LevelSeconds(p.level) >= bucket ? p.level : (bucket >= kDay ? Level::Day : Level::Hour);
      out.push_back(b);
      continue;
    }
    Point& b = out.back();
    b.count += p.count;
    if (p.min) b.min = b.min ? std::min(*b.min, *p.min) : *p.min;
    if (p.max) b.max = b.max ? std::max(*b.max, *p.max) : *p.max;
    b.last = p.last;
  }
  return out;
}

std::vector<Point> Series(HistoryStore& store, std::int64_t drive, Metric metric, int code, std::int64_t from,
                          std::int64_t to, std::int64_t bucket) {
  std::vector<Point> points;
  if (metric == Metric::Temperature || metric == Metric::Health) {
    for (const auto& r : store.Readings(drive, from, to)) {
      Point p{r.t, r.level, r.count, {}, {}, {}};
      if (metric == Metric::Temperature) {
        p.min = r.tempMin;
        p.max = r.tempMax;
        p.last = r.tempLast;
      } else {
        p.min = r.healthMin;
        p.max = r.healthMax;
        p.last = r.healthLast;
      }
      // Points without a last value are left out, so gaps in a chart are just missing points.
      if (p.last) points.push_back(p);
    }
  } else {
    auto d = [](const auto& v) { return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt; };
    for (const auto& a : AttributeRows(store, drive, code, from, to)) {
      Point p{a.t, a.level, a.count, {}, {}, {}};
      if (metric == Metric::Raw) {
        p.min = d(a.rawMin);
        p.max = d(a.rawMax);
        p.last = d(a.raw);
      } else {
        p.min = d(a.valueMin);
        p.max = d(a.valueMax);
        p.last = d(a.value);
      }
      if (p.last) points.push_back(p);
    }
  }
  return Bucketed(points, bucket);
}

// For example, code 5 with no name gives "Attribute 5"; an NVMe field with no name takes the name
// from the series table.
std::string AttributeLabel(int code, const std::string& name) {
  if (IsNvmeField(code)) {
    const auto* s = FindSeries(code);
    return "NVMe " + (name.empty() && s ? std::string(s->name) : name);
  }
  return name.empty() ? fmt::format("Attribute {}", code) : fmt::format("{} {}", code, name);
}

std::vector<Event> Events(HistoryStore& store, std::int64_t drive, std::int64_t from, std::int64_t to) {
  std::vector<Event> events;
  std::optional<int> verdict;
  for (const auto& r : store.Readings(drive, from, to)) {
    // The first verdict seen only sets the starting point; later values that differ each make an
    // event. An aggregate that passed through a worse verdict and came back gives two events.
    if (!r.verdictLast) continue;
    // Within an hour or day the verdict may have passed through a worse one: that counts as a change.
    for (const auto& v : {r.verdictMax, r.verdictLast}) {
      if (!v || (verdict && *v == *verdict)) continue;
      if (verdict) {
        Event e;
        e.kind = Event::Verdict;
        e.t = r.t;
        e.level = r.level;
        e.before = *verdict;
        e.after = *v;
        e.text = fmt::format("verdict {} \xE2\x86\x92 {}", VerdictText(*verdict), VerdictText(*v));
        events.push_back(e);
      }
      verdict = v;
    }
  }
  const auto names = store.AttributeNames(drive);
  for (const auto& [code, name] : names) {
    if (!FaultCounter(code)) continue;
    std::optional<std::int64_t> prev;
    for (const auto& a : AttributeRows(store, drive, code, from, to)) {
      if (!a.raw) continue;
      // The peak of an aggregate counts, so a growth shows even when the last value fell back.
      // prev then takes the last value, not the peak.
      const std::int64_t top = a.rawMax ? std::max(*a.rawMax, *a.raw) : *a.raw;
      if (prev && top > *prev) {
        Event e;
        e.kind = Event::Growth;
        e.t = a.t;
        e.level = a.level;
        e.code = code;
        e.before = static_cast<double>(*prev);
        e.after = static_cast<double>(top);
        e.text = fmt::format("{} {} \xE2\x86\x92 {}", AttributeLabel(code, name), *prev, top);
        events.push_back(e);
      }
      prev = a.raw;
    }
  }
  // The stable sort keeps verdict events ahead of growth events that share a time.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
  if (events.size() > kMaxEvents) events.erase(events.begin(), events.end() - kMaxEvents);
  return events;
}

namespace {

// The wear figure (percent used) over time: NVMe percentage used, or 100 - remaining life of an SSD.
std::vector<std::pair<std::int64_t, double>> WearPoints(HistoryStore& store, const DriveRow& d, std::int64_t from,
                                                        std::int64_t to) {
  // Drives that are neither NVMe nor SSD get no points, and so no wear estimate.
  std::vector<std::pair<std::int64_t, double>> pts;
  if (d.kind == DriveKind::Nvme) {
    for (const auto& a : AttributeRows(store, d.id, static_cast<int>(NvmeField::PercentageUsed), from, to))
      if (a.raw) pts.emplace_back(a.t, static_cast<double>(*a.raw));
  } else if (d.kind == DriveKind::Ssd) {
    for (const auto& r : store.Readings(d.id, from, to))
      if (r.healthLast) pts.emplace_back(r.t, 100.0 - *r.healthLast);
  }
  return pts;
}

std::optional<WearEstimate> Wear(HistoryStore& store, const DriveRow& d, std::int64_t now) {
  const auto pts = WearPoints(store, d, now - kWearFitSeconds, now);
  if (pts.empty()) return std::nullopt;
  WearEstimate w;
  w.usedNow = pts.back().second;
  // One value per day (the last of the day), so a month of readings every ten minutes does not
  // outweigh a year of daily aggregates.
  std::vector<std::pair<double, double>> daily;
  // The day index counts whole days since the first point, not calendar dates; each index keeps
  // its newest value.
  for (const auto& [t, v] : pts) {
    const double day = static_cast<double>(t - pts.front().first) / kDay;
    if (!daily.empty() && std::floor(daily.back().first) == std::floor(day))
      daily.back() = {day, v};
    else
      daily.emplace_back(day, v);
  }
  w.days = static_cast<int>(std::floor(static_cast<double>(pts.back().first - pts.front().first) / kDay));
  const std::string used = fmt::format("Wear: {:.0f} % used", w.usedNow);
  if (w.usedNow >= 100) {
    w.text = used + "; the rated endurance is used up.";
    return w;
  }
  // Fewer than 14 days, or a single daily value, gives the present figure without a projection.
  if (w.days < kWearMinDays || daily.size() < 2) {
    w.text = fmt::format("{}; a projection needs at least {} days of history (there are {}).", used, kWearMinDays,
                         w.days);
    return w;
  }
  // This is a least-squares line through the daily values: slope = (n*sum(xy) - sum(x)*sum(y)) /
  // (n*sum(xx) - sum(x)^2). The denominator is 0 when every x is the same.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(daily.size());
  for (const auto& [x, y] : daily) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double den = n * sxx - sx * sx;
  w.perDay = den > 0 ? (n * sxy - sx * sy) / den : 0;
  if (w.perDay <= 1e-9) {
    w.text = fmt::format("{}; no wear growth in the last {} days, so no date can be projected.", used, w.days);
    return w;
  }
  const double xNow = static_cast<double>(now - pts.front().first) / kDay;
  // The value fitted for now is taken, but never below the measured figure. For example, 40 % used
  // at 0.05 % a day leaves 1200 days.
  const double fitted = (sy - w.perDay * sx) / n + w.perDay * xNow;
  const double daysLeft = (100.0 - std::max(fitted, w.usedNow)) / w.perDay;
  // Beyond 100 years no date is given, only the rate.
  if (daysLeft > 100 * 365.0) {
    w.text = fmt::format("{}; at {:.3f} % a day it would take more than 100 years to reach 100 % (estimate).", used,
                         w.perDay);
    return w;
  }
  w.reaches = now + static_cast<std::int64_t>(daysLeft * kDay);
  w.text = fmt::format("{}; at the rate of the last {} days ({:.3f} % a day) 100 % is reached around {} "
                       "(estimate, a straight line through the history).",
                       used, w.days, w.perDay, MonthYear(*w.reaches));
  return w;
}

}  // namespace

// Each attribute that only grows gets a line comparing its raw value 30 days ago with its newest
// raw value. For example, 8 then and 10 now gives "+2 in the last 30 days (8 → 10)". When no value
// from 30 days ago is at hand, the comparison starts at the first reading since then. The wear
// estimate is added at the end.
Trend TrendOf(HistoryStore& store, const DriveRow& drive, std::int64_t now) {
  Trend trend;
  const std::int64_t from = now - kTrendSeconds;
  for (const auto& [code, name] : store.AttributeNames(drive.id)) {
    if (!OnlyGrows(code)) continue;
    const auto rows = store.Samples(drive.id, code, from, now, nullptr);
    // The value in effect 30 days ago (the last row at or before then), else the first one since.
    const SampleRow* atFrom = nullptr;
    const SampleRow* first = nullptr;
    const SampleRow* last = nullptr;
    for (const auto& r : rows) {
      if (r.t <= from) atFrom = &r;
      if (!r.rawLast) continue;
      if (!first) first = &r;
      last = &r;
    }
    if (!first || !last) continue;
    TrendItem item;
    item.code = code;
    item.name = AttributeLabel(code, name);
    item.fullPeriod = atFrom && atFrom->rawLast;
    // Without a full period, the change starts at the lowest value of the first row when it has
    // one.
    item.before = item.fullPeriod ? *atFrom->rawLast : (first->rawMin ? *first->rawMin : *first->rawLast);
    item.since = item.fullPeriod ? from : first->t;
    item.now = *last->rawLast;
    const std::int64_t d = item.now - item.before;
    const std::string when =
        item.fullPeriod ? std::string("in the last 30 days") : "since " + LocalDateText(item.since) + " (first reading)";
    item.text = d == 0 ? fmt::format("{}: no change {} ({})", item.name, when, item.now)
                       : fmt::format("{}: {} {} ({} \xE2\x86\x92 {})", item.name, Signed(d), when, item.before, item.now);
    trend.growth.push_back(std::move(item));
  }
  trend.wear = Wear(store, drive, now);
  return trend;
}

// The choice is Percentage Used for NVMe, else the first fault counter, else the first attribute,
// and 0 when there are none.
int DefaultAttribute(const std::vector<std::pair<int, std::string>>& attributes, DriveKind kind) {
  if (attributes.empty()) return 0;
  if (kind == DriveKind::Nvme)
    for (const auto& [c, n] : attributes)
      if (c == static_cast<int>(NvmeField::PercentageUsed)) return c;
  for (const auto& [c, n] : attributes)
    if (FaultCounter(c)) return c;
  return attributes.front().first;
}

std::string EmptyText(EmptyReason reason, std::int64_t intervalSeconds) {
  switch (reason) {
    case EmptyReason::NoSmart:
      return "This drive reports no S.M.A.R.T. values, so there is no history to show.";
    case EmptyReason::NoIdentity:
      return "This drive reports neither a serial number nor a World Wide Name, so its readings could not be told "
             "from another drive's: no history is kept for it.";
    case EmptyReason::NoDatabase:
    case EmptyReason::NotRecorded:
      // The interval is shown in whole minutes, never below 1, e.g. 30 seconds reads 1.
      return fmt::format(
          "No history has been stored for this drive yet.\n\nWhile DiskFacts runs (or diskfacts-cli watch), the "
          "drive's S.M.A.R.T. values are stored every {} minutes, whenever the drive is awake and could be read. "
          "The first point appears after the next reading; then this page charts the temperature, the health and "
          "each attribute over a day, a week, a month, a year or all of the time, marks changes of the verdict and "
          "growths of the error counters, and shows how fast the counters and the wear grow.",
          std::max<std::int64_t>(intervalSeconds / 60, 1));
    default:
      return {};
  }
}

// The empty cases are checked in order: an unusable identity, no store, then a drive that is
// unknown or has no readings. A drive without S.M.A.R.T. turns each of them into NoSmart. emptyFor
// returns the view as filled so far, so the drive found for an unusable identity still shows.
HistoryView BuildView(HistoryStore* store, const ViewRequest& q) {
  HistoryView v;
  v.to = q.now;
  v.from = q.now - SpanSeconds(q.span);
  auto emptyFor = [&](EmptyReason r) {
    v.empty = r;
    v.emptyText = EmptyText(r, q.intervalSeconds);
    if (!q.recording && (r == EmptyReason::NotRecorded || r == EmptyReason::NoDatabase))
      v.emptyText += "\n\nRecording is off: \"Record S.M.A.R.T. History\" in the Settings menu switches it on.";
    return v;
  };
  if (!q.identity.Usable()) {
    if (store && !q.identity.model.empty())
      if (auto d = store->FindDrive(q.identity)) v.drive = d;  // not usable: never stored
    return emptyFor(q.smartAvailable ? EmptyReason::NoIdentity : EmptyReason::NoSmart);
  }
  if (!store) return emptyFor(q.smartAvailable ? EmptyReason::NoDatabase : EmptyReason::NoSmart);
  v.drive = store->FindDrive(q.identity);
  if (!v.drive || !store->LastReadingTime(v.drive->id))
    return emptyFor(q.smartAvailable ? EmptyReason::NotRecorded : EmptyReason::NoSmart);
  const auto& d = *v.drive;
  v.readings = store->ReadingCount(d.id);
  v.lastReading = store->LastReadingTime(d.id).value_or(0);
  v.firstReading = store->FirstReadingTime(d.id).value_or(0);
  // The All span starts at the drive's first reading instead of now.
  if (q.span == Span::All) v.from = v.firstReading;
  v.attributes = store->AttributeNames(d.id);
  v.attributeCode = q.attribute;
  // An attribute the drive does not have falls back to the default one, e.g. when switching to
  // another drive.
  if (!std::any_of(v.attributes.begin(), v.attributes.end(), [&](const auto& a) { return a.first == q.attribute; }))
    v.attributeCode = DefaultAttribute(v.attributes, d.kind);
  // NVMe fields have no normalized value, so they always chart raw.
  v.attributeRaw = q.raw || IsNvmeField(v.attributeCode);
  const std::int64_t bucket = BucketSeconds(q.span);
  v.temperature = {"Temperature", "\xC2\xB0" "C", Series(*store, d.id, Metric::Temperature, 0, v.from, v.to, bucket)};
  v.health = {d.kind == DriveKind::HardDisk ? "Health" : "Remaining life", "%",
              Series(*store, d.id, Metric::Health, 0, v.from, v.to, bucket)};
  if (v.attributeCode != 0) {
    v.attribute.title = AttributeLabel(v.attributeCode, NameOf(v.attributes, v.attributeCode));
    // An NVMe field has one value only; an ATA attribute says which of its values is shown.
    if (!IsNvmeField(v.attributeCode)) v.attribute.title += v.attributeRaw ? " (raw)" : " (normalized)";
    v.attribute.unit = v.attributeCode == static_cast<int>(NvmeField::PercentageUsed) ? "%" : "";
    v.attribute.points =
        Series(*store, d.id, v.attributeRaw ? Metric::Raw : Metric::Value, v.attributeCode, v.from, v.to, bucket);
  }
  v.events = Events(*store, d.id, v.from, v.to);
  v.trend = TrendOf(*store, d, q.now);
  // This note only appears when the drive has readings but none fall in the chosen span.
  if (v.temperature.points.empty() && v.health.points.empty() && v.attribute.points.empty())
    v.note = fmt::format("No readings in this span; the last one was taken on {}.", LocalTimeText(v.lastReading));
  return v;
}

}  // namespace df::history
