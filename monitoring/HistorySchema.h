// The tables of the history database, as the list of steps that bring a file from one schema version
// to the next. A new file runs every step; a file of version N runs the steps after N. The version is
// kept in PRAGMA user_version. Never change a step that has shipped: add one.
#pragma once
#include <array>
#include <string_view>

namespace df::history {

// Step k (0-based) turns a file of version k into version k + 1.
inline constexpr std::array<std::string_view, 2> kMigrations = {
    // Version 1: drives, one row per reading, attribute values stored when they change.
    R"sql(
CREATE TABLE drives(
  id INTEGER PRIMARY KEY,
  model TEXT NOT NULL,
  serial TEXT NOT NULL,
  wwn TEXT NOT NULL,
  firmware TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  UNIQUE(model, serial, wwn));
CREATE TABLE attribute_names(
  drive INTEGER NOT NULL,
  attr INTEGER NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY(drive, attr)) WITHOUT ROWID;
CREATE TABLE readings(
  drive INTEGER NOT NULL,
  t INTEGER NOT NULL,
  verdict INTEGER,
  health REAL,
  temperature INTEGER,
  power_on_hours REAL,
  PRIMARY KEY(drive, t)) WITHOUT ROWID;
CREATE TABLE samples(
  drive INTEGER NOT NULL,
  attr INTEGER NOT NULL,
  t INTEGER NOT NULL,
  value INTEGER,
  worst INTEGER,
  raw INTEGER,
  PRIMARY KEY(drive, attr, t)) WITHOUT ROWID;
)sql",
    // Version 2: the drive's kind and last catalogue key; each attribute's latest value at hand (filled
    // from the stored rows); hourly and daily aggregates of readings and attribute values (retention);
    // a key/value table for the store's own bookkeeping.
    R"sql(
ALTER TABLE drives ADD COLUMN kind INTEGER NOT NULL DEFAULT 0;
ALTER TABLE drives ADD COLUMN last_key TEXT NOT NULL DEFAULT '';
CREATE TABLE reading_periods(
  drive INTEGER NOT NULL,
  level INTEGER NOT NULL,
  t INTEGER NOT NULL,
  n INTEGER NOT NULL,
  verdict_max INTEGER,
  verdict_last INTEGER,
  health_min REAL,
  health_max REAL,
  health_last REAL,
  temp_min INTEGER,
  temp_max INTEGER,
  temp_last INTEGER,
  poh_last REAL,
  PRIMARY KEY(drive, t, level)) WITHOUT ROWID;
CREATE TABLE sample_periods(
  drive INTEGER NOT NULL,
  attr INTEGER NOT NULL,
  level INTEGER NOT NULL,
  t INTEGER NOT NULL,
  value_min INTEGER,
  value_max INTEGER,
  value_last INTEGER,
  worst_last INTEGER,
  raw_min INTEGER,
  raw_max INTEGER,
  raw_last INTEGER,
  PRIMARY KEY(drive, attr, t, level)) WITHOUT ROWID;
CREATE TABLE latest_values(
  drive INTEGER NOT NULL,
  attr INTEGER NOT NULL,
  t INTEGER NOT NULL,
  value INTEGER,
  worst INTEGER,
  raw INTEGER,
  PRIMARY KEY(drive, attr)) WITHOUT ROWID;
INSERT INTO latest_values(drive, attr, t, value, worst, raw)
  SELECT drive, attr, t, value, worst, raw FROM samples s
  WHERE t = (SELECT max(t) FROM samples WHERE drive = s.drive AND attr = s.attr);
CREATE TABLE meta(
  key TEXT PRIMARY KEY,
  value) WITHOUT ROWID;
)sql",
};

inline constexpr int kSchemaVersion = static_cast<int>(kMigrations.size());

}  // namespace df::history
