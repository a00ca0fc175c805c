// What the History page and `diskfacts-cli history` show of one drive's stored history: rows with the
// values in effect at each reading ("same as before" filled in), chart series over a span, the changes
// of verdict and growths of fault counters, the 30-day change of the counters that only grow, and a
// linear wear estimate. The window's charts and the CLI's text, CSV and JSON render this model.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "monitoring/HistoryStore.h"

namespace df::history {

enum class Span { Day, Week, Month, Year, All };
inline constexpr Span kSpans[] = {Span::Day, Span::Week, Span::Month, Span::Year, Span::All};
const char* SpanText(Span s);  // "day", "week", "month", "year", "all"
std::optional<Span> SpanFromText(const std::string& text);
std::int64_t SpanSeconds(Span s);  // 0 for all
// Chart points are merged into buckets of this size (0: one point per stored row).
std::int64_t BucketSeconds(Span s);

// Local time of a UTC time: "2025-05-01 14:20" (withSeconds: "2025-05-01 14:20:05"); date only: "2025-05-01".
std::string LocalTimeText(std::int64_t t, bool withSeconds = false);
std::string LocalDateText(std::int64_t t);
// ISO 8601 in UTC: "2025-05-01T12:20:05Z".
std::string UtcText(std::int64_t t);
// A time given on the command line: "2025-05-01", "2025-05-01 14:20[:05]" or "2025-05-01T14:20[:05]" in
// local time, with a trailing "Z" in UTC; "30d", "12h" for that long before `now`. Nothing when it
// does not parse.
std::optional<std::int64_t> ParseTimeArg(const std::string& text, std::int64_t now);

// One point of a series: a reading, or an hour or day (or a chart bucket) with its spread.
struct Point {
  std::int64_t t = 0;
  Level level = Level::Reading;
  int count = 1;
  std::optional<double> min, max, last;
};

// An attribute at one stored reading row: the values in effect then.
struct AttributePoint {
  std::int64_t t = 0;
  Level level = Level::Reading;
  int count = 1;
  std::optional<int> valueMin, valueMax, value, worst;
  std::optional<std::int64_t> rawMin, rawMax, raw;
};
std::vector<AttributePoint> AttributeRows(HistoryStore& store, std::int64_t drive, int code, std::int64_t from,
                                          std::int64_t to);

enum class Metric { Temperature, Health, Value, Raw };
// The series of a metric (`code` for Value and Raw) from the stored rows, merged into buckets.
std::vector<Point> Series(HistoryStore& store, std::int64_t drive, Metric metric, int code, std::int64_t from,
                          std::int64_t to, std::int64_t bucket);
std::vector<Point> Bucketed(const std::vector<Point>& points, std::int64_t bucket);

struct Event {
  enum Kind { Verdict, Growth } kind = Verdict;
  std::int64_t t = 0;
  Level level = Level::Reading;  // an hour or day: somewhere within it
  int code = 0;                  // the attribute of a growth
  double before = 0, after = 0;  // verdict codes or raw values
  std::string text;              // "verdict Good → DANGEROUS!", "Reallocated Sectors Count 0 → 8"
};
// Changes of verdict and growths of fault counters between from and to, in time order.
std::vector<Event> Events(HistoryStore& store, std::int64_t drive, std::int64_t from, std::int64_t to);

struct TrendItem {
  int code = 0;
  std::string name;
  std::int64_t before = 0, now = 0;
  std::int64_t since = 0;   // the time `before` stands for
  bool fullPeriod = true;   // false: the history is younger than 30 days, `since` is its first reading
  std::string text;         // "Reallocated Sectors Count: +8 in the last 30 days (0 → 8)"
};
struct WearEstimate {
  double usedNow = 0;                   // percent used, as last read
  double perDay = 0;                    // fitted growth, percent a day
  int days = 0;                         // days of history the fit used
  std::optional<std::int64_t> reaches;  // when 100 % is reached at that rate
  std::string text;                     // says that it is an estimate
};
struct Trend {
  std::vector<TrendItem> growth;
  std::optional<WearEstimate> wear;
};
Trend TrendOf(HistoryStore& store, const DriveRow& drive, std::int64_t now);

// The attribute a page shows first: the drive's first fault counter (percentage used for NVMe), else
// the first attribute stored.
int DefaultAttribute(const std::vector<std::pair<int, std::string>>& attributes, DriveKind kind);
// "5 Reallocated Sectors Count", "NVMe Percentage Used".
std::string AttributeLabel(int code, const std::string& name);

struct ChartSeries {
  std::string title;
  std::string unit;
  std::vector<Point> points;
};

// Why a drive has nothing to show, for the empty page.
enum class EmptyReason { None, NoDatabase, NoSmart, NoIdentity, NotRecorded };
struct ViewRequest {
  DriveIdentity identity;
  bool smartAvailable = true;
  bool recording = true;           // setting HistoryDB
  std::int64_t intervalSeconds = 600;
  Span span = Span::Month;
  int attribute = 0;               // 0: DefaultAttribute
  bool raw = true;                 // chart the raw value (else the normalized value)
  std::int64_t now = 0;
};

struct HistoryView {
  EmptyReason empty = EmptyReason::None;
  std::string emptyText;  // what will appear and when
  std::optional<DriveRow> drive;
  std::int64_t from = 0, to = 0;
  std::int64_t firstReading = 0, lastReading = 0, readings = 0;
  std::string note;  // about the span, e.g. no readings in it
  ChartSeries temperature, health, attribute;
  int attributeCode = 0;
  bool attributeRaw = true;
  std::vector<std::pair<int, std::string>> attributes;
  std::vector<Event> events;
  Trend trend;
};
// `store` may be null (no database file yet).
HistoryView BuildView(HistoryStore* store, const ViewRequest& request);
std::string EmptyText(EmptyReason reason, std::int64_t intervalSeconds);

}  // namespace df::history
