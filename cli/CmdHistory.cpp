// `history`: a drive's dated S.M.A.R.T. history from the history database, as text, CSV or JSON;
// `history --drives`: every drive the database has seen. Also the database `watch` writes into.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/clsDiskFacts.h"
#include "cli/Commands.h"
#include "monitoring/HistoryFields.h"
#include "monitoring/HistoryModel.h"
#include "monitoring/HistoryRecorder.h"

namespace df::cli {

namespace {

using history::AttributePoint;
using history::DriveRow;
using history::HistoryStore;
using history::Level;
using history::ReadingRow;

// Holds the options of the history subcommand. They are held through a shared_ptr so that the
// parser writes into the same object the deferred action reads later.
struct HistoryArgs {
  std::string key;
  std::string serial;
  std::string attribute;
  std::string since, until;
  bool csv = false;
  bool drives = false;
};

// An absent value gives an empty cell. With decimals 0 the value is rounded without a fraction
// (41.6 becomes "42"), and with decimals 1 it becomes "41.6".
std::string Num(const std::optional<double>& v, int decimals = 0) {
  if (!v) return {};
  return decimals ? fmt::format("{:.{}f}", *v, decimals) : fmt::format("{:.0f}", *v);
}
template <typename T>
std::string Num(const std::optional<T>& v) {
  return v ? fmt::format("{}", *v) : std::string();
}
// "31" for a reading, "30-36 (last 31)" for an hour or a day whose values spread.
template <typename T>
std::string Spread(const std::optional<T>& lo, const std::optional<T>& hi, const std::optional<T>& last) {
  // When there is no last value the cell is "--", even if a min or max exists. When lo equals hi,
  // for example 31 and 31, only "31" is shown.
  if (!last) return "--";
  if (lo && hi && *lo != *hi) return fmt::format("{}-{} (last {})", Num(lo), Num(hi), Num(last));
  return Num(last);
}
template <typename T>
nlohmann::json Json(const std::optional<T>& v) {
  // An absent value becomes JSON null rather than being left out.
  return v ? nlohmann::json(*v) : nlohmann::json();
}

// An absent verdict gives an empty text.
std::string VerdictOf(const std::optional<int>& v) { return v ? history::VerdictText(*v) : ""; }

nlohmann::json DriveJson(const DriveRow& d) {
  return {{"model", d.identity.model}, {"serial", d.identity.serial},   {"wwn", d.identity.wwn},
          {"firmware", d.firmware},     {"kind", DriveKindText(d.kind)}, {"lastKey", d.lastKey},
          {"firstSeen", d.firstSeen},   {"lastSeen", d.lastSeen},        {"firstSeenUtc", history::UtcText(d.firstSeen)},
          {"lastSeenUtc", history::UtcText(d.lastSeen)}};
}

// A field is quoted only when it holds a comma, a quote or a newline, and inner quotes are
// doubled: a"b becomes "a""b".
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Display width of a UTF-8 text (continuation bytes take no column).
std::size_t Width(const std::string& s) {
  // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so a two-byte
  // character takes one column.
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void PrintTable(std::ostream& out, const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> w(head.size());
  // Column widths start from the header and grow to the widest cell of each column.
  for (std::size_t i = 0; i < head.size(); ++i) w[i] = Width(head[i]);
  for (const auto& r : rows)
    for (std::size_t i = 0; i < r.size() && i < w.size(); ++i) w[i] = std::max(w[i], Width(r[i]));
  auto line = [&](const std::vector<std::string>& r) {
    std::string s;
    for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "  " : "") + r[i] + std::string(w[i] - Width(r[i]), ' ');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out << s << "\n";
  };
  line(head);
  for (const auto& r : rows) line(r);
}

int RunDrives(Context& ctx, HistoryStore& store, const HistoryArgs& a) {
  const auto drives = store.Drives();
  // JSON is checked first. Combining it with --csv was already rejected before the database was
  // opened.
  if (ctx.Opts().json) {
    auto arr = nlohmann::json::array();
    for (const auto& d : drives) {
      auto j = DriveJson(d);
      // Each drive's reading count is a separate query to the store.
      j["readings"] = store.ReadingCount(d.id);
      arr.push_back(j);
    }
    ctx.Out() << JsonText({{"database", store.Path()}, {"drives", arr}}) << "\n";
    return 0;
  }
  if (a.csv) {
    // The CSV header is written even when there are no drives. The WWN and last key are written
    // without CsvField quoting.
    ctx.Out() << "model,serial,wwn,firmware,kind,last_key,first_seen_utc,last_seen_utc,readings\n";
    for (const auto& d : drives)
      ctx.Out() << fmt::format("{},{},{},{},{},{},{},{},{}\n", CsvField(d.identity.model), CsvField(d.identity.serial),
                               d.identity.wwn, CsvField(d.firmware), DriveKindText(d.kind), d.lastKey,
                               history::UtcText(d.firstSeen), history::UtcText(d.lastSeen), store.ReadingCount(d.id));
    return 0;
  }
  ctx.Out() << "History database: " << store.Path() << "\n";
  // The "no drive" message appears only in text output; CSV and JSON give a header or an empty
  // array instead.
  if (drives.empty()) {
    ctx.Out() << "No drive has been recorded yet.\n";
    return 0;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& d : drives)
    rows.push_back({d.lastKey, d.identity.model, d.identity.serial, d.identity.wwn, d.firmware, DriveKindText(d.kind),
                    history::LocalTimeText(d.firstSeen), history::LocalTimeText(d.lastSeen),
                    std::to_string(store.ReadingCount(d.id))});
  PrintTable(ctx.Out(), {"Last key", "Model", "Serial", "WWN", "Firmware", "Kind", "First seen", "Last seen", "Readings"},
             rows);
  return 0;
}

// The drive the command is about: by serial from the database, else the attached drive's identity.
std::optional<DriveRow> ChooseDrive(Context& ctx, HistoryStore& store, const HistoryArgs& a) {
  // A serial lookup succeeds only with exactly one match. With several matches, model and WWN are
  // listed so the user can tell the drives apart.
  if (!a.serial.empty()) {
    const auto found = store.FindBySerial(a.serial);
    if (found.size() == 1) return found.front();
    if (found.empty()) {
      ctx.Err() << "diskfacts-cli: no drive with serial " << a.serial << " in " << store.Path()
                << " (see 'diskfacts-cli history --drives')\n";
    } else {
      ctx.Err() << "diskfacts-cli: " << found.size() << " drives have the serial " << a.serial << ":";
      for (const auto& d : found) ctx.Err() << " " << d.identity.model << (d.identity.wwn.empty() ? "" : " " + d.identity.wwn) << ";";
      ctx.Err() << " their history is listed by 'diskfacts-cli history --drives'\n";
    }
    return std::nullopt;
  }
  // Without --serial the attached drive named by KEY is used.
  auto drive = ctx.Drive(a.key);
  if (!drive) return std::nullopt;
  // The reading is built under the catalogue key derived from the drive's number, and that key is
  // what the messages show.
  const auto r = monitoring::ReadingOf(*drive, DriveCatalogue::KeyOf(drive->Drive_Number()));
  // Whether or not its values could be read now (asleep, say), its identity finds its history.
  const history::DriveIdentity id = history::IdentityOf(r);
  // A drive that reports neither a serial number nor a WWN cannot be matched to any stored
  // history.
  if (!id.Usable()) {
    ctx.Err() << "diskfacts-cli: drive " << r.key << " reports neither a serial number nor a WWN; no history is kept "
                                                     "for it\n";
    return std::nullopt;
  }
  auto d = store.FindDrive(id);
  // The message is printed, and then the empty optional is returned.
  if (!d)
    ctx.Err() << "diskfacts-cli: no history of drive " << r.key << " (" << id.model << ", serial " << id.serial
              << ") in " << store.Path() << "\n";
  return d;
}

// The series the command prints, chosen by --attribute: the default readings, temperature, health,
// or one attribute number.
enum class What { Readings, Temperature, Health, Attribute };

int RunHistoryCommand(Context& ctx, const HistoryArgs& a) {
  // These exit with code 2 before any database is opened.
  if (a.csv && ctx.Opts().json) {
    ctx.Err() << "diskfacts-cli: --csv and --json exclude each other\n";
    return 2;
  }
  const std::int64_t now = ctx.UtcNow();
  // Without --until everything stored counts, also readings stamped ahead of this clock.
  std::optional<std::int64_t> since = std::int64_t{0}, until = std::numeric_limits<std::int64_t>::max() / 2;
  // Both times are parsed against the same now, so relative forms such as 30d and 12h count back
  // from one moment. A parse failure gives nullopt, which exits with 2.
  if (!a.since.empty()) since = history::ParseTimeArg(a.since, now);
  if (!a.until.empty()) until = history::ParseTimeArg(a.until, now);
  if (!since || !until) {
    ctx.Err() << "diskfacts-cli: a date is YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] (local time; a trailing Z: UTC) or "
                 "a number of days or hours back (30d, 12h)\n";
    return 2;
  }
  What what = What::Readings;
  int code = 0;
  if (a.attribute == "temperature") {
    what = What::Temperature;
  } else if (a.attribute == "health") {
    what = What::Health;
  } else if (!a.attribute.empty()) {
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "0x05" gives 5 and "010"
    // gives 8. The whole word must be consumed. The 1-2000 range is only a coarse filter; the
    // drive's stored attributes are checked at the attribute lookup below.
    const long v = std::strtol(a.attribute.c_str(), &end, 0);
    if (end == a.attribute.c_str() || *end || v < 1 || v > 2000) {
      ctx.Err() << "diskfacts-cli: --attribute takes an attribute number (1-255, NVMe fields 1001-1017), "
                   "temperature or health\n";
      return 2;
    }
    what = What::Attribute;
    code = static_cast<int>(v);
  }

  // Asks for the path used for reading. An empty path means simulated drives without --history-db,
  // or no home or data directory.
  const std::string path = HistoryDatabase(ctx, false);
  if (path.empty()) {
    ctx.Err() << "diskfacts-cli: no history database: "
              << (ctx.Opts().simulateDir.empty() ? "neither $XDG_DATA_HOME nor $HOME is set"
                                                 : "simulated drives have a history only in the file --history-db names")
              << "\n";
    return 1;
  }
  std::string why;
  // The store is opened read-only; on failure why holds the text that is printed.
  auto store = HistoryStore::Open(path, HistoryStore::Mode::ReadOnly, &why);
  if (!store) {
    ctx.Err() << "diskfacts-cli: " << why << "\n";
    return 1;
  }
  // --drives skips choosing a drive, although a bad --attribute has already failed above.
  if (a.drives) return RunDrives(ctx, *store, a);
  const auto drive = ChooseDrive(ctx, *store, a);
  if (!drive) return 1;
  // These are the (code, name) pairs the drive has history for. They check --attribute here and
  // are listed at the end of JSON and readings output.
  const auto names = store->AttributeNames(drive->id);
  std::string name;
  if (what == What::Attribute) {
    auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == code; });
    if (it == names.end()) {
      ctx.Err() << "diskfacts-cli: attribute " << code << " is not in the history of this drive\n";
      return 1;
    }
    name = history::AttributeLabel(code, it->second);
  }

  // Readings, events and trend are fetched for every series. The trend is computed from now, not
  // from --since or --until.
  const auto readings = store->Readings(drive->id, *since, *until);
  std::vector<AttributePoint> attr;
  if (what == What::Attribute) attr = history::AttributeRows(*store, drive->id, code, *since, *until);
  const auto events = history::Events(*store, drive->id, *since, *until);
  const auto trend = history::TrendOf(*store, *drive, now);

  // ---- rows: one per stored reading, hour or day ----
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> rows;
  nlohmann::json points = nlohmann::json::array();
  // Text shows local time, while CSV and JSON show UTC.
  const bool text = !a.csv && !ctx.Opts().json;
  auto timeCell = [&](std::int64_t t) { return text ? history::LocalTimeText(t) : history::UtcText(t); };
  // Text merges min, max and last into one Spread cell, while CSV and JSON give each value its own
  // column. Points are built every time but printed only as JSON.
  if (what == What::Attribute) {
    head = text ? std::vector<std::string>{"Time", "Resolution", "Readings", "Value", "Worst", "Raw"}
                : std::vector<std::string>{"time_utc", "resolution", "readings", "value_min", "value_max", "value",
                                           "worst", "raw_min", "raw_max", "raw"};
    for (const auto& p : attr) {
      if (text)
        rows.push_back({timeCell(p.t), history::LevelText(p.level), std::to_string(p.count),
                        Spread(p.valueMin, p.valueMax, p.value), p.worst ? Num(p.worst) : "--",
                        Spread(p.rawMin, p.rawMax, p.raw)});
      else
        rows.push_back({timeCell(p.t), history::LevelText(p.level), std::to_string(p.count), Num(p.valueMin),
                        Num(p.valueMax), Num(p.value), Num(p.worst), Num(p.rawMin), Num(p.rawMax), Num(p.raw)});
      points.push_back({{"t", p.t}, {"utc", history::UtcText(p.t)}, {"resolution", history::LevelText(p.level)},
                        {"readings", p.count}, {"valueMin", Json(p.valueMin)}, {"valueMax", Json(p.valueMax)},
                        {"value", Json(p.value)}, {"worst", Json(p.worst)}, {"rawMin", Json(p.rawMin)},
                        {"rawMax", Json(p.rawMax)}, {"raw", Json(p.raw)}});
    }
  } else if (what == What::Temperature || what == What::Health) {
    // Temperature and health share one layout and differ only in which fields are read and in the
    // unit added.
    const bool temp = what == What::Temperature;
    head = text ? std::vector<std::string>{"Time", "Resolution", "Readings", temp ? "Temperature" : "Health"}
                : std::vector<std::string>{"time_utc", "resolution", "readings", "min", "max", "last"};
    for (const auto& r : readings) {
      const auto& lo = temp ? r.tempMin : r.healthMin;
      const auto& hi = temp ? r.tempMax : r.healthMax;
      const auto& last = temp ? r.tempLast : r.healthLast;
      if (text)
        rows.push_back({timeCell(r.t), history::LevelText(r.level), std::to_string(r.count),
                        last ? Spread(lo, hi, last) + (temp ? " \xC2\xB0" "C" : " %") : "--"});
      else
        rows.push_back({timeCell(r.t), history::LevelText(r.level), std::to_string(r.count), Num(lo), Num(hi), Num(last)});
      points.push_back({{"t", r.t}, {"utc", history::UtcText(r.t)}, {"resolution", history::LevelText(r.level)},
                        {"readings", r.count}, {"min", Json(lo)}, {"max", Json(hi)}, {"last", Json(last)}});
    }
  } else {
    // The readings series shows the last verdict in text. CSV and JSON also carry the worst
    // verdict of the hour or day (verdictMax).
    head = text ? std::vector<std::string>{"Time", "Resolution", "Readings", "Verdict", "Health", "Temperature",
                                           "Power-on hours"}
                : std::vector<std::string>{"time_utc", "resolution", "readings", "verdict_worst", "verdict",
                                           "health_min", "health_max", "health", "temperature_min",
                                           "temperature_max", "temperature", "power_on_hours"};
    for (const auto& r : readings) {
      if (text)
        rows.push_back({timeCell(r.t), history::LevelText(r.level), std::to_string(r.count), VerdictOf(r.verdictLast),
                        r.healthLast ? Spread(r.healthMin, r.healthMax, r.healthLast) + " %" : "--",
                        r.tempLast ? Spread(r.tempMin, r.tempMax, r.tempLast) + " \xC2\xB0" "C" : "--",
                        Num(r.powerOnHours)});
      else
        rows.push_back({timeCell(r.t), history::LevelText(r.level), std::to_string(r.count), VerdictOf(r.verdictMax),
                        VerdictOf(r.verdictLast), Num(r.healthMin, 1), Num(r.healthMax, 1), Num(r.healthLast, 1),
                        Num(r.tempMin), Num(r.tempMax), Num(r.tempLast), Num(r.powerOnHours, 1)});
      points.push_back({{"t", r.t}, {"utc", history::UtcText(r.t)}, {"resolution", history::LevelText(r.level)},
                        {"readings", r.count}, {"verdictWorst", VerdictOf(r.verdictMax)},
                        {"verdict", VerdictOf(r.verdictLast)}, {"healthMin", Json(r.healthMin)},
                        {"healthMax", Json(r.healthMax)}, {"health", Json(r.healthLast)},
                        {"temperatureMin", Json(r.tempMin)}, {"temperatureMax", Json(r.tempMax)},
                        {"temperature", Json(r.tempLast)}, {"powerOnHours", Json(r.powerOnHours)}});
    }
  }

  if (a.csv) {
    // Header names contain no commas and are written as they are, while each cell goes through
    // CsvField.
    for (std::size_t i = 0; i < head.size(); ++i) ctx.Out() << (i ? "," : "") << head[i];
    ctx.Out() << "\n";
    for (const auto& r : rows) {
      for (std::size_t i = 0; i < r.size(); ++i) ctx.Out() << (i ? "," : "") << CsvField(r[i]);
      ctx.Out() << "\n";
    }
    return 0;
  }
  if (ctx.Opts().json) {
    auto j = nlohmann::json::object();
    j["database"] = store->Path();
    j["drive"] = DriveJson(*drive);
    // The series is an object for an attribute, "readings" by default, and otherwise the word
    // given, temperature or health.
    j["series"] = what == What::Attribute ? nlohmann::json({{"attribute", code}, {"name", name}})
                  : what == What::Readings ? nlohmann::json("readings")
                                           : nlohmann::json(a.attribute);
    j["points"] = points;
    auto ev = nlohmann::json::array();
    for (const auto& e : events)
      ev.push_back({{"t", e.t}, {"utc", history::UtcText(e.t)}, {"resolution", history::LevelText(e.level)},
                    {"kind", e.kind == history::Event::Verdict ? "verdict" : "growth"}, {"text", e.text}});
    j["events"] = ev;
    auto tr = nlohmann::json::array();
    for (const auto& g : trend.growth)
      tr.push_back({{"attribute", g.code}, {"name", g.name}, {"before", g.before}, {"now", g.now},
                    {"since", g.since}, {"full30Days", g.fullPeriod}, {"text", g.text}});
    j["trend"] = tr;
    // Wear is present only when the trend estimated it. reaches100Percent is added only when the
    // estimate has a date.
    if (trend.wear) {
      j["wear"] = {{"usedPercent", trend.wear->usedNow}, {"percentPerDay", trend.wear->perDay},
                   {"days", trend.wear->days}, {"estimate", trend.wear->text}};
      if (trend.wear->reaches) j["wear"]["reaches100Percent"] = history::UtcText(*trend.wear->reaches);
    }
    auto at = nlohmann::json::array();
    for (const auto& [c, n] : names) at.push_back({{"attribute", c}, {"name", history::AttributeLabel(c, n)}});
    j["attributes"] = at;
    ctx.Out() << JsonText(j) << "\n";
    return 0;
  }

  auto& out = ctx.Out();
  out << drive->identity.model << ", serial " << drive->identity.serial
      << (drive->identity.wwn.empty() ? "" : ", WWN " + drive->identity.wwn) << ", firmware " << drive->firmware << " ("
      << DriveKindText(drive->kind) << ")\n";
  out << fmt::format("Seen {} to {}; {} readings in {}\n", history::LocalTimeText(drive->firstSeen),
                     history::LocalTimeText(drive->lastSeen), store->ReadingCount(drive->id), store->Path());
  // For an attribute series its label is printed as a heading between blank lines.
  out << (what == What::Attribute ? "\n" + name + "\n\n" : "\n");
  // Without --until the end is printed as "now", because the default upper bound is no meaningful
  // time.
  if (rows.empty())
    out << "No readings between " << history::LocalTimeText(*since) << " and "
        << (a.until.empty() ? std::string("now") : history::LocalTimeText(*until)) << ".\n";
  else
    PrintTable(out, head, rows);
  if (!events.empty()) {
    out << "\nChanges\n";
    for (const auto& e : events)
      out << "  " << history::LocalTimeText(e.t) << (e.level == Level::Reading ? "" : std::string(" (within the ") + history::LevelText(e.level) + ")")
          << "  " << e.text << "\n";
  }
  if (!trend.growth.empty() || trend.wear) {
    out << "\nTrend\n";
    for (const auto& g : trend.growth) out << "  " << g.text << "\n";
    if (trend.wear) out << "  " << trend.wear->text << "\n";
  }
  // The stored attribute codes are offered only in the default readings view.
  if (what == What::Readings) {
    out << "\nAttributes stored (--attribute N):";
    // Only the first code gets a single space; every later one is preceded by a comma.
    for (const auto& [c, n] : names) out << (c == names.front().first ? " " : ", ") << history::AttributeLabel(c, n);
    out << "\n";
  }
  return 0;
}

}  // namespace

// An explicit --history-db wins even for simulated drives. Otherwise writing and reading may
// resolve to different default paths.
std::string HistoryDatabase(Context& ctx, bool forWriting) {
  if (!ctx.Opts().historyDb.empty()) return ctx.Opts().historyDb;
  // Simulated drives never go into the user's own history.
  if (!ctx.Opts().simulateDir.empty()) return {};
  return forWriting ? history::DefaultDatabasePath() : history::DefaultDatabasePathForReading();
}

std::unique_ptr<history::IReadingRecorder> HistoryRecorderFor(Context& ctx) {
  // Without recording enabled in the settings or a usable path, the caller gets no recorder at
  // all.
  if (!history::RecordingEnabled(ctx.Settings())) return nullptr;
  const std::string path = HistoryDatabase(ctx, true);
  if (path.empty()) return nullptr;
  return std::make_unique<history::DatabaseRecorder>(path, history::RecordingIntervalSeconds(ctx.Settings()));
}

void RegisterHistoryCommands(CLI::App& app, Action& run) {
  // The arguments live in a shared_ptr, so the action set at parse time can still read them after
  // this function returns.
  auto a = std::make_shared<HistoryArgs>();
  auto* h = app.add_subcommand(
      "history", "A drive's dated S.M.A.R.T. history (readings, or one attribute, temperature or health) from the "
                 "history database; --drives lists every drive it has seen");
  // KEY is positional and checked by DriveKey. --serial and --drives both exclude it.
  auto* key = h->add_option("KEY", a->key, "Drive key, as 'list' shows it (default: the first drive)")->check(DriveKey());
  auto* serial = h->add_option("--serial", a->serial, "The drive with this serial number (attached or not)")->excludes(key);
  h->add_option("--attribute", a->attribute, "An attribute number (NVMe health-log fields: 1001-1017), temperature or health")
      ->type_name("ID|temperature|health");
  h->add_option("--since", a->since, "From this time: YYYY-MM-DD[ HH:MM[:SS]] local, a trailing Z for UTC, or 30d, 12h")
      ->type_name("DATE");
  h->add_option("--until", a->until, "Up to this time (same forms)")->type_name("DATE");
  h->add_flag("--csv", a->csv, "Print comma-separated values (times in UTC)");
  h->add_flag("--drives", a->drives, "List every drive in the database with first and last seen")
      ->excludes(key)
      ->excludes(serial);
  // The callback runs only when history is the parsed subcommand, so run is set for this command
  // and no other.
  h->callback([&run, a] { run = [a](Context& ctx) { return RunHistoryCommand(ctx, *a); }; });
}

}  // namespace df::cli
