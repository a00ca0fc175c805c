#include "monitoring/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "monitoring/HistorySchema.h"
#include "monitoring/SqliteStatement.h"

namespace df::history {

namespace {

// A writer that finds the file locked by another one waits this long before it gives up.
constexpr int kBusyTimeoutMs = 5000;

// The error pointer is optional everywhere, so callers that pass nullptr get only the return
// value.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

// Exact, case-sensitive match against the stored verdict texts; any other text has no code and is
// stored as NULL.
std::optional<int> VerdictCode(const std::string& text) {
  if (text == "Good") return 0;
  if (text == "Caution") return 1;
  if (text == "DANGEROUS!") return 2;
  return std::nullopt;
}

// Codes outside 0..2 give an empty string rather than failing.
const char* VerdictText(int code) {
  switch (code) {
    case 0: return "Good";
    case 1: return "Caution";
    case 2: return "DANGEROUS!";
    default: return "";
  }
}

// Any value other than Ssd or Nvme, including an out-of-range one, is shown as a hard disk.
const char* DriveKindText(DriveKind k) {
  switch (k) {
    case DriveKind::Ssd: return "SSD";
    case DriveKind::Nvme: return "NVMe";
    default: return "HDD";
  }
}

// Reading has no span, so it gives 0.
std::int64_t LevelSeconds(Level l) { return l == Level::Hour ? 3600 : l == Level::Day ? 86400 : 0; }

const char* LevelText(Level l) { return l == Level::Hour ? "hour" : l == Level::Day ? "day" : "reading"; }

// A newer schema returns a store even in ReadWrite mode, but one that never writes; every other
// failure returns nullptr with *error set.
std::unique_ptr<HistoryStore> HistoryStore::Open(const std::string& path, Mode mode, std::string* error) {
  if (path.empty()) {
    SetError(error, "no history database file");
    return nullptr;
  }
  std::unique_ptr<HistoryStore> s(new HistoryStore);
  s->path_ = path;
  // NOMUTEX leaves the connection unserialized, so one store must not be used by two threads at
  // once.
  int flags = SQLITE_OPEN_NOMUTEX;
  if (mode == Mode::ReadWrite) {
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    // The error code is ignored here; a folder that cannot be made surfaces as the open failure
    // below.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  } else {
    std::error_code ec;
    // A reader never creates the file; a missing file means nothing was recorded yet.
    if (!std::filesystem::exists(path, ec)) {
      SetError(error, "no history has been stored in " + path + " yet");
      return nullptr;
    }
    flags |= SQLITE_OPEN_READONLY;
  }
  // SQLite may hand back a handle even when opening fails; returning drops s, and the destructor
  // closes that handle.
  if (sqlite3_open_v2(path.c_str(), &s->db_, flags, nullptr) != SQLITE_OK) {
    SetError(error, "cannot open the history database " + path + ": " +
                        (s->db_ ? sqlite3_errmsg(s->db_) : "out of memory"));
    return nullptr;
  }
  // Without this, a second writer holding the lock would make ours fail at once instead of
  // waiting.
  sqlite3_busy_timeout(s->db_, kBusyTimeoutMs);
  // From here on, failing calls report extended result codes, which carry more detail than the
  // primary code.
  sqlite3_extended_result_codes(s->db_, 1);
  // Not a database at all (or not readable): found by the first read.
  auto version = s->QueryNumber("PRAGMA user_version");
  // A file that is not a database fails here, since opening alone does not read it.
  if (!version) {
    SetError(error, "cannot read the history database " + path + ": " + sqlite3_errmsg(s->db_));
    return nullptr;
  }
  s->version_ = static_cast<int>(*version);
  if (s->version_ > kSchemaVersion) {
    s->readOnlyReason_ = "the history database " + path + " was written by a newer DiskFacts (schema " +
                         std::to_string(s->version_) + "); it is read, not written";
    return s;
  }
  if (mode == Mode::ReadOnly) {
    s->readOnlyReason_ = "opened for reading";
    // Version 0 is an empty or new file; a reader cannot migrate, so an older schema is refused
    // rather than read with missing tables.
    if (s->version_ < kSchemaVersion) {
      SetError(error, s->version_ == 0 ? "no history has been stored in " + path + " yet"
                                       : "the history database " + path + " is of an older schema; any writer "
                                                                          "(the window, watch) updates it");
      return nullptr;
    }
    return s;
  }
  // A new file gives back the pages retention frees (Compact ends with an incremental vacuum).
  if (s->version_ == 0 && !s->Exec("PRAGMA auto_vacuum=INCREMENTAL", error)) return nullptr;
  // WAL: readers never wait for the writer, a crash leaves the last committed state. FULL makes each
  // commit reach the disk, so a power cut loses at most the reading being written.
  if (!s->Exec("PRAGMA journal_mode=WAL", error) || !s->Exec("PRAGMA synchronous=FULL", error)) return nullptr;
  // writable_ is set only after every step succeeded, so Record refuses to write on a
  // half-prepared store.
  if (!s->Migrate(error)) return nullptr;
  s->writable_ = true;
  return s;
}

// A Begin without Commit is undone here, and the prepared statements are destroyed while the
// connection is still open.
HistoryStore::~HistoryStore() {
  if (inTransaction_) Exec("ROLLBACK");
  prepared_.clear();
  sqlite3_close_v2(db_);
}

void HistoryStore::ResetPrepared() {
  for (auto& [sql, st] : prepared_) st->Reset();
}

// The cache is keyed by the pointer of the SQL text, not its content; Reset makes a statement that
// was left mid-result usable again.
Statement& HistoryStore::Prepared(const char* sql) {
  auto& st = prepared_[sql];
  if (!st) st = std::make_unique<Statement>(db_, sql);
  st->Reset();
  return *st;
}

// sqlite3_exec runs every statement in the text, which the multi-statement migration steps need;
// msg is freed whether or not it was set.
bool HistoryStore::Exec(const char* sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
  SetError(error, std::string("history database ") + path_ + ": " + (msg ? msg : sqlite3_errmsg(db_)));
  sqlite3_free(msg);
  return false;
}

// Gives nullopt when the SQL does not prepare, yields no row, or its first column is NULL.
std::optional<std::int64_t> HistoryStore::QueryNumber(const std::string& sql) {
  Statement q(db_, sql);
  if (!q.Ok() || !q.Step() || q.IsNull(0)) return std::nullopt;
  return q.Int(0);
}

// The migration steps and the new user_version commit together, so a failure or crash leaves the
// file at its old version with none of the steps applied.
bool HistoryStore::Migrate(std::string* error) {
  if (version_ == kSchemaVersion) return true;
  // Another process may migrate at the same moment: the version is read again under the write lock.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  // Starts from what the file holds now, not version_; if another process migrated meanwhile,
  // found equals kSchemaVersion and no step runs.
  const int found = static_cast<int>(QueryNumber("PRAGMA user_version").value_or(0));
  for (int v = found; v < kSchemaVersion; ++v) {
    const std::string step(kMigrations[static_cast<std::size_t>(v)]);
    if (!Exec(step.c_str(), error)) {
      Exec("ROLLBACK");
      return false;
    }
  }
  // Sets the version after every step has run, still inside the same transaction.
  const std::string set = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
  if (!Exec(set.c_str(), error) || !Exec("COMMIT", error)) {
    Exec("ROLLBACK");
    return false;
  }
  version_ = kSchemaVersion;
  return true;
}

// Fails on a read-only store or a nested call; inTransaction_ is set only when BEGIN succeeded.
bool HistoryStore::Begin() {
  if (!writable_ || inTransaction_) return false;
  inTransaction_ = Exec("BEGIN IMMEDIATE");
  return inTransaction_;
}

// The flag is cleared before COMMIT so a failed commit does not leave the store believing a
// transaction is still open.
bool HistoryStore::Commit() {
  if (!inTransaction_) return false;
  inTransaction_ = false;
  if (Exec("COMMIT")) return true;
  Exec("ROLLBACK");
  return false;
}

// Finds the drive by its model, serial and WWN, the same columns the UNIQUE constraint covers, and
// updates it with this sample's details, or inserts it.
std::optional<std::int64_t> HistoryStore::DriveIdFor(const Sample& s, std::string* error) {
  Statement& f = Prepared("SELECT id FROM drives WHERE model=?1 AND serial=?2 AND wwn=?3");
  f.Bind(1, s.identity.model).Bind(2, s.identity.serial).Bind(3, s.identity.wwn);
  if (f.Step()) {
    const std::int64_t id = f.Int(0);
    Statement& u =
        Prepared("UPDATE drives SET last_seen=max(last_seen, ?2), firmware=?3, kind=?4, last_key=?5 WHERE id=?1");
    u.Bind(1, id).Bind(2, s.t).Bind(3, s.firmware).Bind(4, static_cast<int>(s.kind)).Bind(5, s.key);
    if (!u.Run()) {
      SetError(error, u.Error());
      return std::nullopt;
    }
    return id;
  }
  Statement& ins = Prepared(
      "INSERT INTO drives(model, serial, wwn, firmware, first_seen, last_seen, kind, last_key) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7)");
  ins.Bind(1, s.identity.model).Bind(2, s.identity.serial).Bind(3, s.identity.wwn).Bind(4, s.firmware);
  ins.Bind(5, s.t).Bind(6, static_cast<int>(s.kind)).Bind(7, s.key);
  if (!ins.Run()) {
    SetError(error, ins.Error());
    return std::nullopt;
  }
  // id is an INTEGER PRIMARY KEY, so the new rowid is the drive's id.
  return sqlite3_last_insert_rowid(db_);
}

namespace {

// One attribute's stored triple; equality compares value, worst and raw including their emptiness,
// and Gone marks the all-empty row written for an attribute that disappeared.
struct Stored {
  std::optional<int> value, worst;
  std::optional<std::int64_t> raw;
  bool operator==(const Stored&) const = default;
  bool Gone() const { return !value && !worst && !raw; }
};

}  // namespace

// Compares the sample's attributes with latest_values, writes only what changed to samples and
// latest_values, and updates names that differ. Returns false at the first failed write, and the
// caller rolls back.
bool HistoryStore::StoreAttributes(std::int64_t drive, const Sample& s) {
  // What each attribute held at the drive's last reading, and the names it was stored under.
  std::map<int, Stored> last;
  std::map<int, std::string> names;
  {
    Statement& l = Prepared("SELECT attr, value, worst, raw FROM latest_values WHERE drive=?1");
    l.Bind(1, drive);
    while (l.Step()) last[static_cast<int>(l.Int(0))] = {l.OptInt32(1), l.OptInt32(2), l.OptInt(3)};
    Statement& n = Prepared("SELECT attr, name FROM attribute_names WHERE drive=?1");
    n.Bind(1, drive);
    while (n.Step()) names[static_cast<int>(n.Int(0))] = n.Text(1);
  }
  Statement& ins = Prepared("INSERT OR REPLACE INTO samples(drive, attr, t, value, worst, raw) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  Statement& latest = Prepared(
      "INSERT OR REPLACE INTO latest_values(drive, attr, t, value, worst, raw) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  // Writes the same row to samples and latest_values; latest_values is keyed by drive and
  // attribute, so its row is replaced rather than added.
  auto store = [&](int code, const Stored& v) {
    for (Statement* st : {&ins, &latest}) {
      st->Reset();
      st->Bind(1, drive).Bind(2, code).Bind(3, s.t).Bind(4, v.value).Bind(5, v.worst).Bind(6, v.raw);
      if (!st->Run()) return false;
    }
    return true;
  };
  Statement& nameIns = Prepared("INSERT OR REPLACE INTO attribute_names(drive, attr, name) VALUES(?1, ?2, ?3)");
  // Records which codes this sample reports, used both to skip duplicates and to find attributes
  // no longer reported.
  std::map<int, bool> present;
  for (const auto& a : s.attributes) {
    if (present[a.code]) continue;  // a code reported twice: the first counts
    present[a.code] = true;
    const Stored now{a.value, a.worst, a.raw};
    auto it = last.find(a.code);
    // Unchanged values are not stored again: the row before stands for them ("same as before").
    if ((it == last.end() || !(it->second == now)) && !store(a.code, now)) return false;
    auto nm = names.find(a.code);
    // A name is written the first time a code is seen or when the drive reports it under a
    // different name.
    if (nm == names.end() || nm->second != a.name) {
      nameIns.Reset();
      nameIns.Bind(1, drive).Bind(2, a.code).Bind(3, a.name);
      if (!nameIns.Run()) return false;
    }
  }
  // An attribute no longer reported gets one empty row, so its last value is not carried on.
  for (const auto& [code, stored] : last)
    if (!present.count(code) && !stored.Gone() && !store(code, Stored{})) return false;
  return true;
}

// Resets all cached statements after every outcome, success or not.
RecordResult HistoryStore::Record(const Sample& s, std::int64_t minSpacing, std::string* error) {
  const auto result = RecordOne(s, minSpacing, error);
  // A statement left on a row would keep this connection reading the file as it was: a later write
  // of another process could then not be followed by one of ours.
  ResetPrepared();
  return result;
}

// Checks run in order: writable, usable identity, transaction, drive row, spacing, and only then
// the writes. Inside a caller's Begin, own is false and this neither commits nor rolls back; the
// caller's Commit decides.
RecordResult HistoryStore::RecordOne(const Sample& s, std::int64_t minSpacing, std::string* error) {
  if (!writable_) {
    SetError(error, readOnlyReason_);
    return RecordResult::ReadOnly;
  }
  if (!s.identity.Usable()) {
    SetError(error, "the drive reports neither a serial number nor a WWN");
    return RecordResult::NoIdentity;
  }
  const bool own = !inTransaction_;
  if (own && !Exec("BEGIN IMMEDIATE", error)) return RecordResult::Failed;
  auto fail = [&](const std::string& why) {
    SetError(error, "history database " + path_ + ": " + why);
    if (own) Exec("ROLLBACK");
    return RecordResult::Failed;
  };
  auto drive = DriveIdFor(s, error);
  // DriveIdFor runs before the spacing check, so a reading rejected as too soon still updates
  // last_seen and the drive's details.
  if (!drive) return fail(sqlite3_errmsg(db_));
  std::optional<std::int64_t> lastT;
  {
    Statement& lt = Prepared("SELECT max(t) FROM readings WHERE drive=?1");
    lt.Bind(1, *drive);
    // max over no rows yields one NULL row, hence the IsNull check.
    if (lt.Step() && !lt.IsNull(0)) lastT = lt.Int(0);
  }
  // When retention has folded away every full reading, the last time comes from the aggregates.
  if (!lastT) lastT = LastReadingTime(*drive);
  // With a last reading at 1000 and minSpacing 600, a sample at 1500 is too soon (500 < 600), and
  // one at 1000 or earlier is always refused.
  if (lastT && (s.t <= *lastT || s.t - *lastT < minSpacing)) {
    // Only the drive's seen time moved; that is kept.
    if (own && !Exec("COMMIT", error)) return RecordResult::Failed;
    return RecordResult::TooSoon;
  }
  Statement& r = Prepared(
      "INSERT INTO readings(drive, t, verdict, health, temperature, power_on_hours) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  r.Bind(1, *drive).Bind(2, s.t).Bind(3, s.verdict).Bind(4, s.health).Bind(5, s.temperature).Bind(6, s.powerOnHours);
  if (!r.Run()) return fail(r.Error());
  if (!StoreAttributes(*drive, s)) return fail(sqlite3_errmsg(db_));
  // A failed COMMIT leaves the transaction open, so it is rolled back explicitly.
  if (own && !Exec("COMMIT", error)) {
    Exec("ROLLBACK");
    return RecordResult::Failed;
  }
  return RecordResult::Written;
}

namespace {

// Column positions follow kDriveColumns.
DriveRow DriveFrom(Statement& q) {
  DriveRow d;
  d.id = q.Int(0);
  d.identity = {q.Text(1), q.Text(2), q.Text(3)};
  d.firmware = q.Text(4);
  d.firstSeen = q.Int(5);
  d.lastSeen = q.Int(6);
  // The stored kind is clamped to 0..2 before the cast, so 7 reads as Nvme and -1 as HardDisk.
  d.kind = static_cast<DriveKind>(std::clamp<std::int64_t>(q.Int(7), 0, 2));
  d.lastKey = q.Text(8);
  return d;
}

// The trailing space lets WHERE or ORDER BY clauses be appended directly.
constexpr const char* kDriveColumns =
    "SELECT id, model, serial, wwn, firmware, first_seen, last_seen, kind, last_key FROM drives ";

}  // namespace

// Most recently seen drives come first, with id breaking ties.
std::vector<DriveRow> HistoryStore::Drives() {
  std::vector<DriveRow> out;
  Statement q(db_, std::string(kDriveColumns) + "ORDER BY last_seen DESC, id");
  while (q.Step()) out.push_back(DriveFrom(q));
  return out;
}

std::optional<DriveRow> HistoryStore::FindDrive(const DriveIdentity& id) {
  Statement q(db_, std::string(kDriveColumns) + "WHERE model=?1 AND serial=?2 AND wwn=?3");
  q.Bind(1, id.model).Bind(2, id.serial).Bind(3, id.wwn);
  if (!q.Step()) return std::nullopt;
  return DriveFrom(q);
}

// One serial can match several rows that differ in model or WWN.
std::vector<DriveRow> HistoryStore::FindBySerial(const std::string& serial) {
  std::vector<DriveRow> out;
  Statement q(db_, std::string(kDriveColumns) + "WHERE serial=?1 ORDER BY last_seen DESC");
  q.Bind(1, serial);
  while (q.Step()) out.push_back(DriveFrom(q));
  return out;
}

std::optional<DriveRow> HistoryStore::DriveById(std::int64_t id) {
  Statement q(db_, std::string(kDriveColumns) + "WHERE id=?1");
  q.Bind(1, id);
  if (!q.Step()) return std::nullopt;
  return DriveFrom(q);
}

std::vector<std::pair<int, std::string>> HistoryStore::AttributeNames(std::int64_t drive) {
  std::vector<std::pair<int, std::string>> out;
  Statement q(db_, "SELECT attr, name FROM attribute_names WHERE drive=?1 ORDER BY attr");
  q.Bind(1, drive);
  while (q.Step()) out.emplace_back(static_cast<int>(q.Int(0)), q.Text(1));
  return out;
}

// Gathers aggregate rows and full rows in the range and sorts them by time. The sort is stable, so
// at equal t the SQL order holds and aggregates stay ahead of readings.
std::vector<ReadingRow> HistoryStore::Readings(std::int64_t drive, std::int64_t from, std::int64_t to) {
  std::vector<ReadingRow> out;
  // Aggregates are older than every full-resolution reading, so they come first.
  Statement p(db_,
              "SELECT t, level, n, verdict_max, verdict_last, health_min, health_max, health_last, temp_min, "
              "temp_max, temp_last, poh_last FROM reading_periods WHERE drive=?1 AND t BETWEEN ?2 AND ?3 "
              "ORDER BY t, level");
  p.Bind(1, drive).Bind(2, from).Bind(3, to);
  while (p.Step()) {
    ReadingRow r;
    r.t = p.Int(0);
    // Any stored level other than 2 is read as Hour.
    r.level = p.Int(1) == 2 ? Level::Day : Level::Hour;
    r.count = static_cast<int>(p.Int(2));
    r.verdictMax = p.OptInt32(3);
    r.verdictLast = p.OptInt32(4);
    r.healthMin = p.OptReal(5);
    r.healthMax = p.OptReal(6);
    r.healthLast = p.OptReal(7);
    r.tempMin = p.OptReal(8);
    r.tempMax = p.OptReal(9);
    r.tempLast = p.OptReal(10);
    r.powerOnHours = p.OptReal(11);
    out.push_back(r);
  }
  Statement q(db_,
              "SELECT t, verdict, health, temperature, power_on_hours FROM readings WHERE drive=?1 AND t BETWEEN "
              "?2 AND ?3 ORDER BY t");
  q.Bind(1, drive).Bind(2, from).Bind(3, to);
  while (q.Step()) {
    ReadingRow r;
    r.t = q.Int(0);
    // A single reading is its own min, max and last; count keeps its default of 1.
    r.verdictMax = r.verdictLast = q.OptInt32(1);
    r.healthMin = r.healthMax = r.healthLast = q.OptReal(2);
    r.tempMin = r.tempMax = r.tempLast = q.OptReal(3);
    r.powerOnHours = q.OptReal(4);
    out.push_back(r);
  }
  std::stable_sort(out.begin(), out.end(), [](const ReadingRow& a, const ReadingRow& b) { return a.t < b.t; });
  return out;
}

namespace {

// Turns a full-resolution sample into a row whose min, max and last are the same value, at level
// Reading.
SampleRow FullRow(Statement& q) {
  SampleRow r;
  r.t = q.Int(0);
  r.valueMin = r.valueMax = r.valueLast = q.OptInt32(1);
  r.worstLast = q.OptInt32(2);
  r.rawMin = r.rawMax = r.rawLast = q.OptInt(3);
  return r;
}

// Column positions follow kPeriodColumns.
SampleRow PeriodRow(Statement& q) {
  SampleRow r;
  r.t = q.Int(0);
  r.level = q.Int(1) == 2 ? Level::Day : Level::Hour;
  r.valueMin = q.OptInt32(2);
  r.valueMax = q.OptInt32(3);
  r.valueLast = q.OptInt32(4);
  r.worstLast = q.OptInt32(5);
  r.rawMin = q.OptInt(6);
  r.rawMax = q.OptInt(7);
  r.rawLast = q.OptInt(8);
  return r;
}

constexpr const char* kPeriodColumns =
    "SELECT t, level, value_min, value_max, value_last, worst_last, raw_min, raw_max, raw_last FROM sample_periods ";

}  // namespace

// Finds the value in effect at from: the newest full sample before it, or else the newest
// aggregate before it. It then appends period rows and full rows inside the range and sorts them
// by time.
std::vector<SampleRow> HistoryStore::Samples(std::int64_t drive, int code, std::int64_t from, std::int64_t to,
                                             bool* carried) {
  std::vector<SampleRow> out;
  std::optional<SampleRow> carry;
  {
    Statement f(db_, "SELECT t, value, worst, raw FROM samples WHERE drive=?1 AND attr=?2 AND t<?3 ORDER BY t DESC LIMIT 1");
    f.Bind(1, drive).Bind(2, code).Bind(3, from);
    if (f.Step()) carry = FullRow(f);
    if (!carry) {
      Statement p(db_, std::string(kPeriodColumns) + "WHERE drive=?1 AND attr=?2 AND t<?3 ORDER BY t DESC LIMIT 1");
      p.Bind(1, drive).Bind(2, code).Bind(3, from);
      if (p.Step()) carry = PeriodRow(p);
    }
  }
  if (carried) *carried = carry.has_value();
  if (carry) out.push_back(*carry);
  Statement p(db_, std::string(kPeriodColumns) + "WHERE drive=?1 AND attr=?2 AND t BETWEEN ?3 AND ?4 ORDER BY t, level");
  p.Bind(1, drive).Bind(2, code).Bind(3, from).Bind(4, to);
  while (p.Step()) out.push_back(PeriodRow(p));
  Statement f(db_, "SELECT t, value, worst, raw FROM samples WHERE drive=?1 AND attr=?2 AND t BETWEEN ?3 AND ?4 ORDER BY t");
  f.Bind(1, drive).Bind(2, code).Bind(3, from).Bind(4, to);
  while (f.Step()) out.push_back(FullRow(f));
  // The carried row is left out of the sort so it stays first; with from 1000 and samples at 900
  // and 1100, the result is 900 (carried) then 1100.
  std::stable_sort(out.begin() + (carry ? 1 : 0), out.end(),
                   [](const SampleRow& a, const SampleRow& b) { return a.t < b.t; });
  return out;
}

// Full readings are checked first; aggregates answer only when the drive has no full reading left.
std::optional<std::int64_t> HistoryStore::LastReadingTime(std::int64_t drive) {
  Statement q(db_, "SELECT max(t) FROM readings WHERE drive=?1");
  q.Bind(1, drive);
  if (q.Step() && !q.IsNull(0)) return q.Int(0);
  Statement p(db_, "SELECT max(t) FROM reading_periods WHERE drive=?1");
  p.Bind(1, drive);
  if (p.Step() && !p.IsNull(0)) return p.Int(0);
  return std::nullopt;
}

// The reverse order of LastReadingTime: aggregates first, full readings when there are none.
std::optional<std::int64_t> HistoryStore::FirstReadingTime(std::int64_t drive) {
  Statement p(db_, "SELECT min(t) FROM reading_periods WHERE drive=?1");
  p.Bind(1, drive);
  if (p.Step() && !p.IsNull(0)) return p.Int(0);
  Statement q(db_, "SELECT min(t) FROM readings WHERE drive=?1");
  q.Bind(1, drive);
  if (q.Step() && !q.IsNull(0)) return q.Int(0);
  return std::nullopt;
}

// Each aggregate counts the readings it stands for: 10 full readings plus hour rows with n 12 and
// day rows with n 48 give 70; coalesce turns an empty sum into 0.
std::int64_t HistoryStore::ReadingCount(std::int64_t drive) {
  Statement q(db_, "SELECT (SELECT count(*) FROM readings WHERE drive=?1) + "
                   "(SELECT coalesce(sum(n), 0) FROM reading_periods WHERE drive=?1 AND level=1) + "
                   "(SELECT coalesce(sum(n), 0) FROM reading_periods WHERE drive=?1 AND level=2)");
  q.Bind(1, drive);
  return q.Step() ? q.Int(0) : 0;
}

// Joins every result row with newlines; when there is no row at all, the statement's error text is
// returned instead.
std::string HistoryStore::IntegrityCheck() {
  Statement q(db_, "PRAGMA integrity_check");
  std::string out;
  while (q.Step()) out += (out.empty() ? "" : "\n") + q.Text(0);
  return out.empty() ? q.Error() : out;
}

}  // namespace df::history
