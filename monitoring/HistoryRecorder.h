// What the window's refresh timer and `watch` write into the history database: one sample per drive
// that was really read (never for a drive left asleep, one that failed, a snapshot or a drive whose
// values are not known), at most one per interval and drive.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/DriveSource.h"
#include "monitoring/HistoryStore.h"
#include "monitoring/Refresh.h"
#include "settings/ISettings.h"

namespace df::history {

// The file written when none is named: /var/lib/diskfacts/history.sqlite for root (the system service
// and the window started through pkexec share it), else $XDG_DATA_HOME/diskfacts/history.sqlite
// ($HOME/.local/share when XDG_DATA_HOME is not set). Empty when neither is known.
std::string DefaultDatabasePath();
// The file read when none is named: the user's own when it exists, else the system's when that exists.
std::string DefaultDatabasePathForReading();

// Setting "HistoryDB" (on by default) and "HistoryDBInterval" (minutes, default 10) in seconds.
bool RecordingEnabled(const ISettings& settings);
std::int64_t RecordingIntervalSeconds(const ISettings& settings);

// The current UTC time in seconds.
std::int64_t UtcNow();

// Who the drive of a reading is (the model and serial without padding blanks).
DriveIdentity IdentityOf(const monitoring::DriveReading& r);
// The sample of a reading taken at `t`; nothing unless the values were read from a drive of this
// machine in this very refresh (not asleep, not a snapshot, values known).
std::optional<Sample> SampleOf(const monitoring::DriveReading& r, std::int64_t t);

// Where `watch` sends the drives it read; the database recorder below is the one there is (the Windows
// build has no SQLite and records nothing).
class IReadingRecorder {
 public:
  virtual ~IReadingRecorder() = default;
  virtual int Record(const std::vector<monitoring::DriveTick>& ticks, std::int64_t now) = 0;
  virtual int RecordReadings(const std::vector<monitoring::DriveReading>& readings, std::int64_t now) = 0;
  virtual std::optional<std::string> TakeError() = 0;
};

class DatabaseRecorder final : public IReadingRecorder {
 public:
  // `intervalSeconds`: a drive read again sooner than 90 % of it is not stored again.
  DatabaseRecorder(std::string path, std::int64_t intervalSeconds);
  const std::string& Path() const { return path_; }
  std::int64_t Interval() const { return interval_; }

  // Stores the drives of a refresh tick that were read; returns how many readings were written.
  int Record(const std::vector<monitoring::DriveTick>& ticks, std::int64_t now) override;
  // Stores readings that were read just now (the acquisition at start): each must be one of this run.
  int RecordReadings(const std::vector<monitoring::DriveReading>& readings, std::int64_t now) override;
  // The message of a failure not yet handed out; each failure episode hands out one.
  std::optional<std::string> TakeError() override;

 private:
  bool Store(const monitoring::DriveReading& r, std::int64_t now);
  std::string path_;
  std::int64_t interval_;
  std::unique_ptr<HistoryStore> store_;
  bool failing_ = false;
  bool reported_ = false;
  std::string error_;
};

}  // namespace df::history
