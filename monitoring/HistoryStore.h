// The dated S.M.A.R.T. history of every drive, in an SQLite file: one row per reading that was really
// read, attribute values stored only when they change ("same as before" otherwise), hourly and daily
// aggregates for older data. The file is written in WAL mode with a busy timeout, so a window and a
// service can write it at once; every reading is one transaction, so a crash loses at most that one.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace df::history {

class Statement;

// Verdict codes as stored: 0 "Good", 1 "Caution", 2 "DANGEROUS!".
std::optional<int> VerdictCode(const std::string& text);
const char* VerdictText(int code);

enum class DriveKind { HardDisk = 0, Ssd = 1, Nvme = 2 };
const char* DriveKindText(DriveKind k);

// Who a drive is, independent of where it is attached: model, serial number and World Wide Name
// (EUI-64 for NVMe). A drive with neither serial nor WWN cannot be told from another of its model.
struct DriveIdentity {
  std::string model, serial, wwn;
  bool Usable() const { return !serial.empty() || !wwn.empty(); }
  bool operator==(const DriveIdentity&) const = default;
};

// One attribute of a reading: an ATA attribute (code = its identifier) or an NVMe health-log field
// (code from HistoryFields.h, value and worst empty).
struct AttributeSample {
  int code = 0;
  std::string name;
  std::optional<int> value, worst;
  std::optional<std::int64_t> raw;
};

// What one reading of a drive holds.
struct Sample {
  std::int64_t t = 0;  // UTC, seconds since 1970
  DriveIdentity identity;
  std::string firmware;
  DriveKind kind = DriveKind::HardDisk;
  std::string key;  // catalogue key when read ("0D"); shown only, never used to find the drive
  std::optional<int> verdict;
  std::optional<double> health;
  std::optional<int> temperature;  // degrees Celsius
  std::optional<double> powerOnHours;
  std::vector<AttributeSample> attributes;
};

struct DriveRow {
  std::int64_t id = 0;
  DriveIdentity identity;
  std::string firmware;
  DriveKind kind = DriveKind::HardDisk;
  std::string lastKey;
  std::int64_t firstSeen = 0, lastSeen = 0;
};

// Resolution of a stored row: one reading, or the aggregate of an hour or a day.
enum class Level { Reading = 0, Hour = 1, Day = 2 };
std::int64_t LevelSeconds(Level l);  // 0, 3600, 86400
const char* LevelText(Level l);      // "reading", "hour", "day"

struct ReadingRow {
  std::int64_t t = 0;  // the reading's time, or the start of the hour or day
  Level level = Level::Reading;
  int count = 1;       // readings it stands for
  std::optional<int> verdictMax, verdictLast;
  std::optional<double> healthMin, healthMax, healthLast;
  std::optional<double> tempMin, tempMax, tempLast;
  std::optional<double> powerOnHours;
};

// An attribute's stored values from time t on (until the next row): min/max/last over the period.
// A row with all values empty says the attribute was no longer reported.
struct SampleRow {
  std::int64_t t = 0;
  Level level = Level::Reading;
  std::optional<int> valueMin, valueMax, valueLast, worstLast;
  std::optional<std::int64_t> rawMin, rawMax, rawLast;
  bool Gone() const { return !valueLast && !worstLast && !rawLast; }
};

enum class RecordResult {
  Written,
  TooSoon,     // the drive has a stored reading younger than the spacing asked for, or a later one
  NoIdentity,  // neither serial nor WWN
  ReadOnly,    // the store was opened read-only or by a newer program
  Failed,      // SQLite refused (disk full, I/O error); *error says why
};

// How long each resolution is kept: full for 30 days, hourly up to a year, daily up to 10 years.
struct RetentionPolicy {
  std::int64_t fullSeconds = 30LL * 86400;
  std::int64_t hourlySeconds = 365LL * 86400;
  std::int64_t keepSeconds = 3653LL * 86400;
};

class HistoryStore {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  // Opens (ReadWrite: creates, with its folder, and migrates) the file; nullptr with *error set when
  // it cannot. A file of a newer schema opens read-only.
  static std::unique_ptr<HistoryStore> Open(const std::string& path, Mode mode, std::string* error);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  const std::string& Path() const { return path_; }
  bool Writable() const { return writable_; }
  // Why the store does not write ("" when it does).
  const std::string& ReadOnlyReason() const { return readOnlyReason_; }
  int Version() const { return version_; }

  // Stores one reading. Nothing is stored when the drive's latest reading is younger than
  // `minSpacing` seconds or not older than this one.
  RecordResult Record(const Sample& s, std::int64_t minSpacing = 0, std::string* error = nullptr);
  // Many Record calls in one transaction (generators, tests); Record then does not commit itself.
  bool Begin();
  bool Commit();

  // Retention: folds readings older than the policy's full span into hours, hours older than the
  // hourly span into days, and drops days beyond the kept span (keeping each attribute's last value as
  // the start of what follows). Drives not seen for the kept span go entirely. One transaction per
  // drive and step, so other writers wait briefly only.
  bool Compact(std::int64_t now, const RetentionPolicy& policy = {}, std::string* error = nullptr);
  // Compact, when no process has run it in the last hour.
  bool CompactIfDue(std::int64_t now, const RetentionPolicy& policy = {}, std::string* error = nullptr);

  std::vector<DriveRow> Drives();
  std::optional<DriveRow> FindDrive(const DriveIdentity& id);
  std::vector<DriveRow> FindBySerial(const std::string& serial);
  std::optional<DriveRow> DriveById(std::int64_t id);
  // Every attribute ever stored for the drive, by code, with the name it was last stored under.
  std::vector<std::pair<int, std::string>> AttributeNames(std::int64_t drive);
  // Rows of every resolution with from <= t <= to, in time order.
  std::vector<ReadingRow> Readings(std::int64_t drive, std::int64_t from, std::int64_t to);
  // The attribute's rows with from <= t <= to in time order, preceded by the last row before `from`
  // (the value in effect at `from`) when there is one; *carried says whether the first row is that one.
  std::vector<SampleRow> Samples(std::int64_t drive, int code, std::int64_t from, std::int64_t to, bool* carried);
  std::optional<std::int64_t> LastReadingTime(std::int64_t drive);
  std::optional<std::int64_t> FirstReadingTime(std::int64_t drive);
  std::int64_t ReadingCount(std::int64_t drive);
  // PRAGMA integrity_check: "ok" for a sound file.
  std::string IntegrityCheck();
  // Runs SQL that returns one number (tests and the benchmark look at the tables with it).
  std::optional<std::int64_t> QueryNumber(const std::string& sql);

 private:
  HistoryStore() = default;
  bool Exec(const char* sql, std::string* error = nullptr);
  // A statement of the writing path, prepared once and reset for each use.
  Statement& Prepared(const char* sql);
  // Resets every prepared statement, so none holds a read of an older state of the file.
  void ResetPrepared();
  bool Migrate(std::string* error);
  RecordResult RecordOne(const Sample& s, std::int64_t minSpacing, std::string* error);
  std::optional<std::int64_t> DriveIdFor(const Sample& s, std::string* error);
  bool StoreAttributes(std::int64_t drive, const Sample& s);
  bool CompactDrive(std::int64_t drive, std::int64_t now, const RetentionPolicy& p);
  bool Fold(std::int64_t drive, Level from, std::int64_t cut);
  bool DropOld(std::int64_t drive, std::int64_t cut);

  sqlite3* db_ = nullptr;
  std::string path_;
  bool writable_ = false;
  std::string readOnlyReason_;
  int version_ = 0;
  bool inTransaction_ = false;
  std::map<const char*, std::unique_ptr<Statement>> prepared_;
};

}  // namespace df::history
