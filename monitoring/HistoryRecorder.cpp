/*
 * Turns each drive reading of a refresh into a stored sample and writes it through a HistoryStore
 * that is opened on first use. SampleOf filters the readings and converts ATA attributes and NVMe
 * health-log fields into attribute samples. DatabaseRecorder::Store records each sample with a
 * minimum gap of 90 % of the interval and tracks failure episodes, so TakeError hands out one
 * message per episode. Record keeps only the ticks in the Read state, and RecordReadings compacts
 * the store after any write. The file also resolves the default database paths and the two
 * recording settings.
 */
#include "monitoring/HistoryRecorder.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>

#include "monitoring/HistoryFields.h"
#include "settings/SettingsReaders.h"

namespace df::history {

namespace {

constexpr const char* kSystemPath = "/var/lib/diskfacts/history.sqlite";

// Only absolute values are used. A relative or empty XDG_DATA_HOME falls back to HOME, and an
// empty result means no path is known.
std::string UserPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/diskfacts/history.sqlite";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.local/share/diskfacts/history.sqlite";
  return {};
}

// Strips blanks and tabs at both ends, so "  WD  " gives "WD". An all-blank string gives an empty
// one.
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A 128-bit counter that does not fit a signed 64-bit integer is clamped to its maximum, so hi=1
// and lo=2^63 both give 9223372036854775807. This never returns nothing.
std::optional<std::int64_t> Counter(const nvme::U128& v) {
  if (v.hi != 0 || v.lo > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();  // beyond what a stored integer holds
  return static_cast<std::int64_t>(v.lo);
}

void AddNvmeFields(const nvme::HealthLog& h, std::vector<AttributeSample>& out) {
  // NVMe fields carry only a raw value. The name is left empty when FindSeries has no entry for
  // the field.
  auto add = [&out](NvmeField f, std::optional<std::int64_t> raw) {
    const auto* info = FindSeries(static_cast<int>(f));
    out.push_back({static_cast<int>(f), info ? std::string(info->name) : std::string(), std::nullopt, std::nullopt, raw});
  };
  add(NvmeField::CriticalWarning, h.criticalWarning);
  // The composite temperature is in kelvin: 300 K is stored as 27. A zero is skipped rather than
  // stored as -273.
  if (h.compositeTempK != 0) add(NvmeField::CompositeTemperature, static_cast<std::int64_t>(h.compositeTempK) - 273);
  add(NvmeField::AvailableSpare, h.availableSpare);
  add(NvmeField::AvailableSpareThreshold, h.spareThreshold);
  add(NvmeField::PercentageUsed, h.percentageUsed);
  add(NvmeField::DataUnitsRead, Counter(h.dataUnitsRead));
  add(NvmeField::DataUnitsWritten, Counter(h.dataUnitsWritten));
  add(NvmeField::HostReadCommands, Counter(h.hostReads));
  add(NvmeField::HostWriteCommands, Counter(h.hostWrites));
  add(NvmeField::ControllerBusyTime, Counter(h.busyMinutes));
  add(NvmeField::PowerCycles, Counter(h.powerCycles));
  add(NvmeField::PowerOnHours, Counter(h.powerOnHours));
  add(NvmeField::UnsafeShutdowns, Counter(h.unsafeShutdowns));
  add(NvmeField::MediaErrors, Counter(h.mediaErrors));
  add(NvmeField::ErrorLogEntries, Counter(h.errorLogEntries));
  add(NvmeField::WarningTemperatureTime, h.warningTempMinutes);
  add(NvmeField::CriticalTemperatureTime, h.criticalTempMinutes);
}

}  // namespace

std::string DefaultDatabasePath() { return ::geteuid() == 0 ? kSystemPath : UserPath(); }

// The error_code keeps exists() from throwing. When neither file exists, the own path is returned,
// which may be empty.
std::string DefaultDatabasePathForReading() {
  const std::string own = DefaultDatabasePath();
  std::error_code ec;
  if (!own.empty() && std::filesystem::exists(own, ec)) return own;
  if (std::filesystem::exists(kSystemPath, ec)) return kSystemPath;
  return own;
}

bool RecordingEnabled(const ISettings& settings) { return ReadFlag(settings, "HistoryDB"); }

std::int64_t RecordingIntervalSeconds(const ISettings& settings) {
  // The setting is in minutes; the default of 10 gives 600 seconds.
  return 60 * ReadNumber(settings, "HistoryDBInterval", 10);
}

std::int64_t UtcNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

DriveIdentity IdentityOf(const monitoring::DriveReading& r) { return {Trimmed(r.product), Trimmed(r.serial), r.wwn}; }

std::optional<Sample> SampleOf(const monitoring::DriveReading& r, std::int64_t t) {
  if (!r.physical || !r.smartAvailable || !r.valuesKnown || r.sleeping) return std::nullopt;
  Sample s;
  s.t = t;
  s.identity = IdentityOf(r);
  s.firmware = Trimmed(r.firmware);
  s.kind = r.nvmeHealth ? DriveKind::Nvme : r.ssd ? DriveKind::Ssd : DriveKind::HardDisk;
  s.key = r.key;
  s.verdict = VerdictCode(r.verdict);
  s.health = r.healthPercent;
  s.temperature = r.temperatureC;
  // Seconds become fractional hours: 5400 s gives 1.5.
  if (r.powerOnSeconds) s.powerOnHours = *r.powerOnSeconds / 3600.0;
  for (const auto& a : r.attributes) {
    std::optional<std::int64_t> raw;
    // A raw value that is NaN, negative or at least 9.2e18 is stored as no raw value. This keeps
    // the cast within the int64 range.
    if (std::isfinite(a.raw) && a.raw >= 0 && a.raw < 9.2e18) raw = static_cast<std::int64_t>(a.raw);
    s.attributes.push_back({a.id, a.name, a.value, a.worst, raw});
  }
  if (r.nvmeHealth) AddNvmeFields(*r.nvmeHealth, s.attributes);
  return s;
}

DatabaseRecorder::DatabaseRecorder(std::string path, std::int64_t intervalSeconds)
    : path_(std::move(path)), interval_(intervalSeconds) {}

bool DatabaseRecorder::Store(const monitoring::DriveReading& r, std::int64_t now) {
  auto sample = SampleOf(r, now);
  // A reading whose identity is not usable is dropped, not stored.
  if (!sample || !sample->identity.Usable()) return false;
  std::string why;
  if (!store_) store_ = HistoryStore::Open(path_, HistoryStore::Mode::ReadWrite, &why);
  RecordResult result = RecordResult::Failed;
  // The minimum gap is 90 % of the interval: 600 s gives 540, so a tick that comes slightly early
  // is still recorded.
  if (store_) result = store_->Record(*sample, interval_ * 9 / 10, &why);
  if (result == RecordResult::Failed || result == RecordResult::ReadOnly) {
    // reported_ is cleared only on entering a failure episode, so a run of failures yields one
    // message from TakeError.
    if (!failing_) reported_ = false;
    failing_ = true;
    error_ = why;
    // A file that failed may be replaced or repaired: it is opened again next time.
    if (result == RecordResult::Failed) store_.reset();
    return false;
  }
  // Any result that is not a failure ends the episode. A result other than Written, such as a
  // drive skipped within the gap, returns false without counting as a failure.
  failing_ = false;
  return result == RecordResult::Written;
}

int DatabaseRecorder::RecordReadings(const std::vector<monitoring::DriveReading>& readings, std::int64_t now) {
  int written = 0;
  for (const auto& r : readings)
    if (Store(r, now)) ++written;
  // Compaction is tried only after at least one write. CompactIfDue then limits it to once an
  // hour.
  if (store_ && written > 0) store_->CompactIfDue(now);
  return written;
}

int DatabaseRecorder::Record(const std::vector<monitoring::DriveTick>& ticks, std::int64_t now) {
  std::vector<monitoring::DriveReading> read;
  for (const auto& t : ticks)
    if (t.state == monitoring::TickState::Read) read.push_back(t.reading);
  return RecordReadings(read, now);
}

std::optional<std::string> DatabaseRecorder::TakeError() {
  if (!failing_ || reported_) return std::nullopt;
  reported_ = true;
  return error_;
}

}  // namespace df::history
