// The S.M.A.R.T. refresh every front end runs: each drive is asked for its power mode first and left
// alone while it sleeps; the others are re-read. Temperature alerts are raised once per episode.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "monitoring/DriveSource.h"

class clsDiskFacts;

namespace df::monitoring {

// Alert limit of an "Alert Temperature" index: 0 gives 100 °C, k gives 20 + 10 × k.
int AlertTemperatureFor(long index);

// The message of a temperature alert (warning type 1): "Temperature of Drive NAME is VALUE °C!".
std::string AlertMessage(const std::string& driveName, int celsius);

struct Alert {
  std::string key;
  std::string driveName;
  int celsius = 0;
  int limit = 0;
};

// A drive is reported once when its temperature rises above the limit; it is reported again only after
// a reading at or below the limit. A reading without temperature (asleep, none reported) changes nothing.
class AlertTracker {
 public:
  std::optional<Alert> Check(const std::string& key, const std::string& driveName,
                             std::optional<int> celsius, int limit);
  void Forget(const std::string& key) { raised_.erase(key); }
  // Forgets every drive not in this set (drives that left the catalogue).
  void KeepOnly(const std::set<std::string>& keys);
  bool Raised(const std::string& key) const { return raised_.count(key) != 0; }

 private:
  std::map<std::string, bool> raised_;
};

enum class TickState {
  Read,      // values re-read in this tick
  Sleeping,  // in standby or sleep: left alone, last values kept
  Failed,    // the drive could not be read (gone, no answer): no values are shown as current
};

struct DriveTick {
  DriveReading reading;
  TickState state = TickState::Read;
  std::vector<AttributeReading> changed;  // attributes whose normalized value moved
  std::optional<Alert> alert;
};

struct TickOptions {
  bool skipSleeping = true;  // ask the power mode first and leave a sleeping drive alone
  int alertLimit = 100;      // °C; temperatures strictly above raise an alert
};

// The device work of one refresh apart from the drive objects: RefreshLoop::BeginTick (on the thread
// that owns the drives) makes it, Run sends the commands on any thread and touches only what this
// object owns, and RefreshLoop::FinishTick (on the owning thread again) takes the answers over.
class TickRead {
 public:
  void Run();
  const std::vector<std::shared_ptr<clsDiskFacts>>& Drives() const { return drives_; }

 private:
  friend class RefreshLoop;
  struct Entry {
    std::unique_ptr<IMonitoredDrive> source;    // the drive's own: the owning thread only
    std::unique_ptr<IMonitoredDrive> detached;  // Run's; nullptr: refreshed in place by FinishTick
    TickState state = TickState::Read;
    bool threw = false;
    bool ran = false;
  };
  std::vector<Entry> entries_;
  std::vector<std::shared_ptr<clsDiskFacts>> drives_;  // kept alive until the tick is finished
  bool skipSleeping_ = true;
};

class RefreshLoop {
 public:
  // The drives to refresh, in catalogue order. Alert states of drives still present are kept.
  void SetDrives(const std::vector<std::shared_ptr<clsDiskFacts>>& drives);
  // One refresh of every drive. A drive that fails does not stop the others.
  std::vector<DriveTick> Tick(const TickOptions& options);
  // The same tick in three steps (see TickRead); FinishTick answers what Tick would have.
  std::unique_ptr<TickRead> BeginTick(const TickOptions& options) const;
  std::vector<DriveTick> FinishTick(TickRead& read, const TickOptions& options);
  // ReadOne in three steps: a TickRead of the one drive (none when it is not in the list).
  std::unique_ptr<TickRead> BeginReadOne(const std::string& key, bool skipSleeping) const;
  static std::optional<DriveReading> FinishReadOne(TickRead& read);
  // Every drive as it stands, nothing sent to it: the one-shot export after the acquisition.
  std::vector<DriveTick> Current() const;
  // Refreshes one drive (the history recorder's); nothing when it sleeps (and may not be woken),
  // fails, or is not in the list.
  std::optional<DriveReading> ReadOne(const std::string& key, bool skipSleeping);
  int Count() const { return static_cast<int>(sources_.size()); }
  IMonitoredDrive* Source(const std::string& key) const;
  AlertTracker& Alerts() { return alerts_; }

 private:
  // The reading, changed attributes and alert of a drive after its device work.
  void Complete(DriveTick& t, const IMonitoredDrive& s, const TickOptions& options);

  std::vector<std::unique_ptr<IMonitoredDrive>> sources_;
  AlertTracker alerts_;
};

}  // namespace df::monitoring
