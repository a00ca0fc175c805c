/*
 * Runs the periodic re-read of every monitored drive and turns each result into a DriveTick. Each
 * tick holds the drive's state, its reading, the attributes that changed and any temperature
 * alert. Tick does the whole job in one call. BeginTick, TickRead::Run and FinishTick split it
 * into three steps: prepare detached copies, do the device work on the copies, then adopt the
 * results and complete the ticks. ReadOne, BeginReadOne and FinishReadOne do the same for a single
 * drive and return only a reading. AlertTracker, shared by every path that completes a tick,
 * raises an alert once each time a drive crosses the limit.
 */
#include "monitoring/Refresh.h"

#include "app/clsDiskFacts.h"
#include "drives/DebugLog.h"

#include <stdexcept>

namespace df::monitoring {

namespace {

// What names a drive whose reading failed: its key, device node, serial number and model, so that its
// exported series stay those of the drive (and no two such drives look alike).
DriveReading IdentityOnly(const IMonitoredDrive& s) {
  // Any exception while the drive is asked for its identity is swallowed. The reading then keeps
  // whatever fields were filled before the throw, and it always has the key.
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

// Index 0 gives 100. Any other index n gives 20 + 10n, so index 3 gives 50.
int AlertTemperatureFor(long index) { return index == 0 ? 100 : static_cast<int>(20 + 10 * index); }

std::string AlertMessage(const std::string& driveName, int celsius) {
  return "Temperature of Drive " + driveName + " is " + std::to_string(celsius) + " \xC2\xB0" "C!";
}

std::optional<Alert> AlertTracker::Check(const std::string& key, const std::string& driveName,
                                         std::optional<int> celsius, int limit) {
  // An unknown temperature leaves the raised state as it is. A drive that stops reporting does not
  // re-alert when it reports again above the limit.
  if (!celsius) return std::nullopt;
  // Reaching exactly the limit counts as cool. With a limit of 50, readings of 51, 52, 50 and 51
  // alert on the first 51, stay quiet at 52, clear at 50 and alert again on the second 51.
  if (*celsius <= limit) {
    raised_.erase(key);
    return std::nullopt;
  }
  if (raised_.count(key)) return std::nullopt;
  raised_[key] = true;
  return Alert{key, driveName, *celsius, limit};
}

// Forgets the alerts of keys that are no longer monitored, so a drive that comes back later alerts
// afresh.
void AlertTracker::KeepOnly(const std::set<std::string>& keys) {
  for (auto it = raised_.begin(); it != raised_.end();)
    it = keys.count(it->first) ? std::next(it) : raised_.erase(it);
}

// Rebuilds the source list from scratch. Drives for which MonitorSourceFor gives nothing are
// skipped, and their alert state is dropped with the others.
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

// Linear search. The first source with the key wins, and nullptr means that no monitored drive has
// it.
IMonitoredDrive* RefreshLoop::Source(const std::string& key) const {
  for (const auto& s : sources_)
    if (s->Key() == key) return s.get();
  return nullptr;
}

namespace {

// The device work of one drive's tick: the power mode, then the re-read.
TickState StepOf(IMonitoredDrive& s, bool skipSleeping) {
  // The power mode is checked before any read, and a drive found sleeping is never refreshed in
  // this tick.
  if (skipSleeping && s.Sleeping()) return TickState::Sleeping;
  if (!s.Refresh()) return TickState::Failed;
  return TickState::Read;
}

}  // namespace

// The reading is copied in every state, so a sleeping drive keeps its last values. Changed
// attributes and the alert check are produced only for a fresh read, and the alert uses the
// product name as the drive's name.
void RefreshLoop::Complete(DriveTick& t, const IMonitoredDrive& s, const TickOptions& options) {
  t.reading = s.Reading();
  if (t.state == TickState::Read) {
    for (const auto& a : t.reading.attributes)
      if (a.changed) t.changed.push_back(a);
    t.alert = alerts_.Check(t.reading.key, t.reading.product, t.reading.temperatureC, options.alertLimit);
  }
}

// Drives are processed in source order, one DriveTick each. An exception from one drive marks only
// that drive Failed and replaces its reading with its identity alone.
std::vector<DriveTick> RefreshLoop::Tick(const TickOptions& options) {
  std::vector<DriveTick> ticks;
  ticks.reserve(sources_.size());
  for (const auto& s : sources_) {
    DriveTick t;
    try {
      t.state = StepOf(*s, options.skipSleeping);
      Complete(t, *s, options);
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

// Each entry gets a new source built from the drive, not the one in sources_. If Detached throws,
// the entry is kept without a detached copy, and FinishTick then reads that drive in place.
// Entries whose drive yields no source are skipped entirely.
std::unique_ptr<TickRead> RefreshLoop::BeginTick(const TickOptions& options) const {
  auto read = std::make_unique<TickRead>();
  read->skipSleeping_ = options.skipSleeping;
  for (const auto& s : sources_) {
    TickRead::Entry e;
    const auto d = s->Drive();
    e.source = MonitorSourceFor(d);
    if (!e.source) continue;
    try {
      e.detached = e.source->Detached();
    } catch (const std::exception& ex) {
      DebugLog("Refresh of drive " + s->Key() + " cannot be prepared: " + ex.what());
    }
    read->drives_.push_back(d);
    read->entries_.push_back(std::move(e));
  }
  return read;
}

// Works only on the detached copies and records each outcome in its entry: the state, whether the
// step threw, and whether it ran. Entries without a copy are left for FinishTick.
void TickRead::Run() {
  for (auto& e : entries_) {
    if (!e.detached) continue;
    try {
      e.state = StepOf(*e.detached, skipSleeping_);
    } catch (const std::exception& ex) {
      DebugLog("Refresh of drive " + e.detached->Key() + " failed: " + ex.what());
      e.threw = true;
    }
    e.ran = true;
  }
}

// Expects the TickRead from BeginTick. A copy that ran is adopted into the source. A step that
// threw becomes a Failed tick with identity only. An entry never run, or one without a copy, is
// read in place here.
std::vector<DriveTick> RefreshLoop::FinishTick(TickRead& read, const TickOptions& options) {
  std::vector<DriveTick> ticks;
  ticks.reserve(read.entries_.size());
  for (auto& e : read.entries_) {
    IMonitoredDrive& s = *e.source;
    DriveTick t;
    try {
      if (e.threw) throw std::runtime_error("the read ended with an error");
      if (e.detached && e.ran) {
        s.Adopt(*e.detached);
        t.state = e.state;
      } else {
        // No source of its own (the refresh is the whole acquisition): read in place.
        t.state = StepOf(s, read.skipSleeping_);
      }
      Complete(t, s, options);
    } catch (const std::exception& ex) {
      DebugLog("Refresh of drive " + s.Key() + " failed: " + ex.what());
      t.state = TickState::Failed;
      t.reading = IdentityOnly(s);
    }
    ticks.push_back(std::move(t));
  }
  return ticks;
}

// The single-drive form of BeginTick. It gives nullptr when the key is not monitored or when the
// drive yields no source. A failing Detached still returns an entry, and that entry is read in
// place later.
std::unique_ptr<TickRead> RefreshLoop::BeginReadOne(const std::string& key, bool skipSleeping) const {
  IMonitoredDrive* s = Source(key);
  if (!s) return nullptr;
  auto read = std::make_unique<TickRead>();
  read->skipSleeping_ = skipSleeping;
  TickRead::Entry e;
  const auto d = s->Drive();
  e.source = MonitorSourceFor(d);
  if (!e.source) return nullptr;
  try {
    e.detached = e.source->Detached();
  } catch (const std::exception& ex) {
    DebugLog("Refresh of drive " + key + " cannot be prepared: " + ex.what());
  }
  read->drives_.push_back(d);
  read->entries_.push_back(std::move(e));
  return read;
}

// Returns a reading only for a fresh read. A sleeping drive, a failed refresh, a step that threw,
// or an exception here all give nothing, and Failed ticks are not built.
std::optional<DriveReading> RefreshLoop::FinishReadOne(TickRead& read) {
  if (read.entries_.empty()) return std::nullopt;
  auto& e = read.entries_.front();
  IMonitoredDrive& s = *e.source;
  try {
    if (e.threw) return std::nullopt;
    TickState state;
    if (e.detached && e.ran) {
      s.Adopt(*e.detached);
      state = e.state;
    } else {
      state = StepOf(s, read.skipSleeping_);
    }
    if (state != TickState::Read) return std::nullopt;
    return s.Reading();
  } catch (const std::exception& ex) {
    DebugLog("Refresh of drive " + s.Key() + " failed: " + ex.what());
    return std::nullopt;
  }
}

// Reports what the sources already hold, without touching the devices. Sleeping is taken from the
// reading and Failed from the drive's last SMART read. Otherwise the tick keeps DriveTick's
// default state.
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

// The synchronous single-drive read. It never touches the alert tracker, and it gives nothing for
// an unknown key, a sleeping drive that is to be skipped, a failed refresh, or an exception.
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
