// The history database: schema migration, what a reading stores and gives back, who a drive is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "HistoryTestUtil.h"
#include "monitoring/HistoryModel.h"
#include "monitoring/HistorySchema.h"

namespace df::history {
namespace {

using test::DiskSample;
using test::kDay;
using test::kT0;

// sqlite3_exec runs every statement of the string in turn, so the whole version-one script goes
// through one call; msg is filled only on error.
void Sql(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
}

// The tables as the first released schema made them, kept here as the files of that version hold them
// (not taken from the migration list, so a change to a shipped step shows up here).
constexpr const char* kVersion1 = R"sql(
CREATE TABLE drives(id INTEGER PRIMARY KEY, model TEXT NOT NULL, serial TEXT NOT NULL, wwn TEXT NOT NULL,
  firmware TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, UNIQUE(model, serial, wwn));
CREATE TABLE attribute_names(drive INTEGER NOT NULL, attr INTEGER NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY(drive, attr)) WITHOUT ROWID;
CREATE TABLE readings(drive INTEGER NOT NULL, t INTEGER NOT NULL, verdict INTEGER, health REAL, temperature INTEGER,
  power_on_hours REAL, PRIMARY KEY(drive, t)) WITHOUT ROWID;
CREATE TABLE samples(drive INTEGER NOT NULL, attr INTEGER NOT NULL, t INTEGER NOT NULL, value INTEGER, worst INTEGER,
  raw INTEGER, PRIMARY KEY(drive, attr, t)) WITHOUT ROWID;
INSERT INTO drives VALUES(1, 'OLD MODEL', 'S1', '', 'FW1', 1735689600, 1735693200);
INSERT INTO attribute_names VALUES(1, 5, 'Reallocated Sectors Count'), (1, 194, 'Temperature');
INSERT INTO readings VALUES(1, 1735689600, 0, 100, 30, 10), (1, 1735693200, 2, 100, 31, 11);
INSERT INTO samples VALUES(1, 5, 1735689600, 100, 100, 0), (1, 194, 1735689600, 70, 60, 30),
  (1, 5, 1735693200, 100, 100, 8), (1, 194, 1735693200, 69, 60, 31);
PRAGMA user_version=1;
)sql";

// Builds an old file by hand, lets the store migrate it on open, then checks the kept rows, the
// added column, the filled latest values, and that a second open does not migrate again.
TEST(HistoryStore, MigratesAVersionOneFileAndKeepsItsReadings) {
  test::TempFolder dir;
  const std::string file = dir.File("old.sqlite");
  {
    // A raw SQLite handle makes the old tables without the store, so no migration runs before the
    // test opens it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    Sql(db, kVersion1);
    sqlite3_close(db);
  }
  auto store = test::OpenWritable(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Version(), kSchemaVersion);
  auto d = store->FindDrive({"OLD MODEL", "S1", ""});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, DriveKind::HardDisk);  // the column added with its default
  // The span 0 to kT0 + kDay covers both old readings, whose timestamps are kT0 and kT0 + 3600.
  const auto rows = AttributeRows(*store, d->id, 5, 0, kT0 + kDay);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].raw, 0);
  EXPECT_EQ(rows[1].raw, 8);
  // The latest values were filled from the old rows: an unchanged reading stores no attribute row.
  Sample s = DiskSample(kT0 + 7200, "S1", {{5, 8}});
  s.identity = {"OLD MODEL", "S1", ""};
  s.attributes.push_back({194, "Temperature", 69, 60, 31});
  ASSERT_EQ(store->Record(s), RecordResult::Written);
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM samples"), 4);
  EXPECT_EQ(store->IntegrityCheck(), "ok");
  // Opening again runs no step twice.
  store.reset();
  store = test::OpenWritable(file);
  ASSERT_TRUE(store);
  // Two old readings plus the one just written make three.
  EXPECT_EQ(store->ReadingCount(d->id), 3);
}

TEST(HistoryStore, AFileOfANewerSchemaIsReadButNotWritten) {
  test::TempFolder dir;
  const std::string file = dir.File("new.sqlite");
  {
    // Writes a current-schema file with one drive before its version is raised.
    auto store = test::OpenWritable(file);
    ASSERT_EQ(store->Record(DiskSample(kT0, "S1", {{5, 0}})), RecordResult::Written);
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // A user_version above kSchemaVersion stands for a file written by a newer schema.
    Sql(db, "PRAGMA user_version=99");
    sqlite3_close(db);
  }
  auto store = test::OpenWritable(file);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->Writable());
  EXPECT_NE(store->ReadOnlyReason().find("newer"), std::string::npos);
  std::string why;
  // The second argument is the spacing in seconds; with 0 it cannot be the cause, so ReadOnly
  // comes from the version alone.
  EXPECT_EQ(store->Record(DiskSample(kT0 + 600, "S1", {{5, 0}}), 0, &why), RecordResult::ReadOnly);
  // Reading still works: the drive written before the version change is listed.
  EXPECT_EQ(store->Drives().size(), 1u);
}

TEST(HistoryStore, ReadOnlyOpenOfAMissingOrForeignFileSaysWhy) {
  test::TempFolder dir;
  std::string why;
  // A read-only open does not create a missing file; it fails and names the file in why.
  EXPECT_FALSE(HistoryStore::Open(dir.File("none.sqlite"), HistoryStore::Mode::ReadOnly, &why));
  EXPECT_NE(why.find("none.sqlite"), std::string::npos);
  {
    // The text is long enough that it is read as a file rather than refused for its size.
    FILE* f = std::fopen(dir.File("text.sqlite").c_str(), "w");
    std::fputs("this is not a database, just some text that is long enough to be looked at\n", f);
    std::fclose(f);
  }
  // Even a read-write open refuses a file that is not a database instead of overwriting it.
  EXPECT_FALSE(HistoryStore::Open(dir.File("text.sqlite"), HistoryStore::Mode::ReadWrite, &why));
  EXPECT_NE(why.find("text.sqlite"), std::string::npos) << why;
}

TEST(HistoryStore, RoundTripStoresChangesOnlyAndGivesEveryReadingItsValues) {
  test::TempFolder dir;
  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  ASSERT_EQ(store->Record(DiskSample(kT0, "S1", {{5, 0}, {9, 100}, {199, 3}}, 30)), RecordResult::Written);
  ASSERT_EQ(store->Record(DiskSample(kT0 + 600, "S1", {{5, 0}, {9, 101}, {199, 3}}, 31)), RecordResult::Written);
  // 199 is no longer reported at the third reading, 5 grows.
  ASSERT_EQ(store->Record(DiskSample(kT0 + 1200, "S1", {{5, 8}, {9, 101}}, 32, 2)), RecordResult::Written);
  // Rows stored: 3 at the first reading, 9 at the second, 5 and the end of 199 at the third.
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM samples"), 6);

  auto d = store->FindDrive({"WDC WD40EFRX-68N32N0", "S1", "50014EE2B5A1C3D7"});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->firstSeen, kT0);
  EXPECT_EQ(d->lastSeen, kT0 + 1200);
  EXPECT_EQ(d->firmware, "82.00A82");
  const auto readings = store->Readings(d->id, kT0, kT0 + 1200);
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_EQ(readings[2].tempLast, 32);
  EXPECT_EQ(readings[2].verdictLast, 2);
  struct Case {
    int code;
    std::vector<std::optional<std::int64_t>> raws;
  };
  // Each case lists the raw value in effect at each of the three readings; 199 has none at the
  // third because it was no longer reported.
  for (const Case& c : {Case{5, {0, 0, 8}}, Case{9, {100, 101, 101}}, Case{199, {3, 3, std::nullopt}}}) {
    const auto rows = AttributeRows(*store, d->id, c.code, kT0, kT0 + 1200);
    ASSERT_EQ(rows.size(), 3u) << c.code;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].raw, c.raws[i]) << c.code << " reading " << i;
  }
  // A span that starts after the change still knows the value in effect.
  const auto late = AttributeRows(*store, d->id, 9, kT0 + 1000, kT0 + 1200);
  // Only the reading at kT0 + 1200 falls in the span; its value 101 was stored at kT0 + 600,
  // outside the span, and is still given.
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].raw, 101);
  const auto names = store->AttributeNames(d->id);
  // Three names, 5, 9 and 199, kept although 199 stopped being reported.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(store->IntegrityCheck(), "ok");
}

TEST(HistoryStore, DrivesAreKnownByModelSerialAndWwnNotByWhereTheyHang) {
  test::TempFolder dir;
  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  Sample a = DiskSample(kT0, "S1", {{5, 0}});
  ASSERT_EQ(store->Record(a), RecordResult::Written);
  // The same drive on another port, after a firmware update: one drive.
  Sample moved = DiskSample(kT0 + 600, "S1", {{5, 0}});
  // A new key and firmware are still the same drive, because identity is model, serial and WWN.
  moved.key = "3D";
  moved.firmware = "82.00A83";
  ASSERT_EQ(store->Record(moved), RecordResult::Written);
  // Same serial, another model: another drive.
  Sample other = DiskSample(kT0 + 600, "S1", {{5, 0}});
  other.identity.model = "ST4000DM004";
  ASSERT_EQ(store->Record(other), RecordResult::Written);
  const auto drives = store->Drives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(store->FindBySerial("S1").size(), 2u);
  auto d = store->FindDrive(a.identity);
  ASSERT_TRUE(d);
  // The key and firmware stored for a drive follow its latest reading.
  EXPECT_EQ(d->lastKey, "3D");
  EXPECT_EQ(d->firmware, "82.00A83");
  // The two readings of the moved drive count for the one drive; the other model's reading does
  // not.
  EXPECT_EQ(store->ReadingCount(d->id), 2);
  // Neither serial nor WWN: nothing can be stored.
  Sample anonymous = DiskSample(kT0, "", {{5, 0}});
  anonymous.identity.wwn.clear();
  EXPECT_EQ(store->Record(anonymous), RecordResult::NoIdentity);
}

TEST(HistoryStore, ASecondReadingWithinTheSpacingOrOlderThanTheLastIsNotStored) {
  test::TempFolder dir;
  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  // The third argument is the minimum spacing in seconds between two stored readings of a drive.
  ASSERT_EQ(store->Record(DiskSample(kT0, "S1", {{5, 0}}), 540), RecordResult::Written);
  // 300 seconds after the last reading is less than the 540 asked for.
  EXPECT_EQ(store->Record(DiskSample(kT0 + 300, "S1", {{5, 1}}), 540), RecordResult::TooSoon);
  // A reading older than the last is refused even with no spacing.
  EXPECT_EQ(store->Record(DiskSample(kT0 - 600, "S1", {{5, 1}}), 0), RecordResult::TooSoon);
  // A reading at the same time as the last is refused too, so a new one must be strictly later.
  EXPECT_EQ(store->Record(DiskSample(kT0, "S1", {{5, 1}}), 0), RecordResult::TooSoon);
  // Exactly 540 seconds later passes, so the spacing bound is inclusive.
  EXPECT_EQ(store->Record(DiskSample(kT0 + 540, "S1", {{5, 1}}), 540), RecordResult::Written);
  EXPECT_EQ(store->QueryNumber("SELECT count(*) FROM readings"), 2);
}

}  // namespace
}  // namespace df::history
