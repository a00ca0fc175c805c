#include "monitoring/Refresh.h"

#include "app/clsDiskFacts.h"
#include "drives/DebugLog.h"

namespace df::monitoring {

namespace {

// What names a drive whose reading failed: its key, device node, serial number and model, so that its
// exported series stay those of the drive (and no two such drives look alike).
DriveReading IdentityOnly(const IMonitoredDrive& s) {
  DriveReading r;
  r.key = s.Key();
  try {
    if (const auto d = s.Drive()) {
      r.number = d->Drive_Number();
      r.device = d->DevNode();
      r.serial = d->Drive_Serial();
      r.product = d->Drive_ProductID();
      r.firmware = d->Drive_Firmware();
    }
  } catch (const std::exception&) {
  }
  return r;
}

}  // namespace

int AlertTemperatureFor(long index) { return index == 0 ? 100 : static_cast<int>(20 + 10 * index); }

std::string AlertMessage(const std::string& driveName, int celsius) {
  return "Temperature of Drive " + driveName + " is " + std::to_string(celsius) + " \xC2\xB0" "C!";
}

std::optional<Alert> AlertTracker::Check(const std::string& key, const std::string& driveName,
                                         std::optional<int> celsius, int limit) {
  if (!celsius) return std::nullopt;
  if (*celsius <= limit) {
    raised_.erase(key);
    return std::nullopt;
  }
  if (raised_.count(key)) return std::nullopt;
  raised_[key] = true;
  return Alert{key, driveName, *celsius, limit};
}

void AlertTracker::KeepOnly(const std::set<std::string>& keys) {
  for (auto it = raised_.begin(); it != raised_.end();)
    it = keys.count(it->first) ? std::next(it) : raised_.erase(it);
}

void RefreshLoop::SetDrives(const std::vector<std::shared_ptr<clsDiskFacts>>& drives) {
  sources_.clear();
  std::set<std::string> keys;
  for (const auto& d : drives) {
    if (auto s = MonitorSourceFor(d)) {
      keys.insert(s->Key());
      sources_.push_back(std::move(s));
    }
  }
  alerts_.KeepOnly(keys);
}

IMonitoredDrive* RefreshLoop::Source(const std::string& key) const {
  for (const auto& s : sources_)
    if (s->Key() == key) return s.get();
  return nullptr;
}

std::vector<DriveTick> RefreshLoop::Tick(const TickOptions& options) {
  std::vector<DriveTick> ticks;
  ticks.reserve(sources_.size());
  for (const auto& s : sources_) {
    DriveTick t;
    try {
      if (options.skipSleeping && s->Sleeping()) {
        t.state = TickState::Sleeping;
      } else if (!s->Refresh()) {
        t.state = TickState::Failed;
      }
      t.reading = s->Reading();
      if (t.state == TickState::Read) {
        for (const auto& a : t.reading.attributes)
          if (a.changed) t.changed.push_back(a);
        t.alert = alerts_.Check(t.reading.key, t.reading.product, t.reading.temperatureC, options.alertLimit);
      }
    } catch (const std::exception& e) {
      // One drive's failure ends its part of the tick only.
      DebugLog("Refresh of drive " + s->Key() + " failed: " + e.what());
      t.state = TickState::Failed;
      t.reading = IdentityOnly(*s);
    }
    ticks.push_back(std::move(t));
  }
  return ticks;
}

std::vector<DriveTick> RefreshLoop::Current() const {
  std::vector<DriveTick> ticks;
  ticks.reserve(sources_.size());
  for (const auto& s : sources_) {
    DriveTick t;
    try {
      t.reading = s->Reading();
      const auto d = s->Drive();
      if (t.reading.sleeping) t.state = TickState::Sleeping;
      else if (d && d->SmartReadFailed()) t.state = TickState::Failed;
    } catch (const std::exception& e) {
      DebugLog("Reading of drive " + s->Key() + " failed: " + e.what());
      t.state = TickState::Failed;
      t.reading = IdentityOnly(*s);
    }
    ticks.push_back(std::move(t));
  }
  return ticks;
}

std::optional<DriveReading> RefreshLoop::ReadOne(const std::string& key, bool skipSleeping) {
  IMonitoredDrive* s = Source(key);
  if (!s) return std::nullopt;
  try {
    if (skipSleeping && s->Sleeping()) return std::nullopt;
    if (!s->Refresh()) return std::nullopt;
    return s->Reading();
  } catch (const std::exception& e) {
    DebugLog("Refresh of drive " + key + " failed: " + e.what());
    return std::nullopt;
  }
}

}  // namespace df::monitoring
