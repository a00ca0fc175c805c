/*
 * Builds a made-up history that ends in a drive's present reading and steps back over the
 * requested days, one sample per interval. Each sample is a copy of the present one in which use
 * counters and wear are scaled by the share of power-on hours reached, temperatures are shifted by
 * a daily and yearly swing plus noise, and error counters step up on fixed days back. The verdict
 * is worked out again from those values, capped at the present one. All samples go into the store
 * between one Begin and one Commit, and the same drive always gets the same random noise.
 */
#include "monitoring/HistoryDemo.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <random>

#include "monitoring/HistoryFields.h"
#include "monitoring/HistoryRecorder.h"

namespace df::history {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int64_t kDay = 86400;

// Counters that grow with the drive's use: scaled back with its power-on hours.
constexpr int kUseCounters[] = {1,   4,   7,   9,   12,  173, 177, 192, 193, 195, 225, 240, 241, 242, 246, 247,
                                248, 249, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1015, 1016, 1017};
constexpr int kTemperatures[] = {190, 194, 1002};
// Days before the present when an error counter that stands above 0 today grew (the newest first).
constexpr int kGrowthDaysBack[] = {3, 19, 47, 112, 205};

bool In(const int* b, const int* e, int code) { return std::find(b, e, code) != e; }
template <std::size_t N>
bool In(const int (&a)[N], int code) {
  return In(a, a + N, code);
}

// Temperature swing: warmest in the afternoon and in late July; 0 on average.
double Swing(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  const double hour = tm.tm_hour + tm.tm_min / 60.0;
  return 3.0 * std::sin(2 * kPi * (hour - 9) / 24) + 2.5 * std::sin(2 * kPi * (tm.tm_yday - 110) / 365.0);
}

// NVMe drives go by their warning flags only; others go by health, e.g. 85 gives 1 and 65 gives 2.
std::optional<int> VerdictFor(DriveKind kind, double health, bool failing, bool nvmeCaution, bool nvmeDanger) {
  if (kind == DriveKind::Nvme) return nvmeDanger ? 2 : (nvmeCaution ? 1 : 0);
  if (failing || health < 70) return 2;
  return health < 90 ? 1 : 0;
}

}  // namespace

int WriteDemoHistory(HistoryStore& store, const monitoring::DriveReading& present, const DemoOptions& o) {
  const auto final = SampleOf(present, o.end);
  if (!final || !final->identity.Usable()) return -1;
  // The seed comes from serial and model, so running it again for the same drive writes the same
  // temperatures.
  std::mt19937 rng(static_cast<std::uint32_t>(std::hash<std::string>{}(final->identity.serial + final->identity.model)));
  std::normal_distribution<double> noise(0.0, 0.6);
  // When the drive reports no power-on hours, it is taken to have run for the whole span. The
  // floor of 1 keeps the later division by pohEnd away from zero.
  const double pohEnd = std::max(final->powerOnHours.value_or(24.0 * o.days), 1.0);
  const double healthEnd = final->health.value_or(100);
  // The attribute that carries an SSD's remaining life: its normalized value is the health.
  int wearAttribute = 0;
  // When several attributes match, the last one wins; a hard disk, an NVMe drive or a full-life
  // SSD gets none.
  if (final->kind == DriveKind::Ssd && healthEnd < 100)
    for (const auto& a : final->attributes)
      if (a.value && *a.value == static_cast<int>(std::lround(healthEnd))) wearAttribute = a.code;

  const std::int64_t step = std::max(o.intervalMinutes, 1) * 60;
  const std::int64_t start = o.end - static_cast<std::int64_t>(o.days) * kDay;
  // The machine-off gap starts 125 days before the end and lasts offDays days; no samples fall
  // inside it.
  const std::int64_t offFrom = o.end - 125 * kDay, offTo = offFrom + o.offDays * kDay;
  // The power-on hours of a reading: the present ones less the hours the drive ran since (not while off).
  auto hoursBack = [&](std::int64_t t) {
    std::int64_t off = 0;
    // Only the part of the gap that lies after t counts. A time at or after offTo gets no off
    // hours, and the max keeps the result from going negative.
    if (t < offTo) off = std::min(offTo, o.end) - std::max(offFrom, t);
    return static_cast<double>(o.end - t - std::max<std::int64_t>(off, 0)) / 3600.0;
  };
  if (!store.Begin()) return 0;
  int written = 0;
  // The first sample sits on the first multiple of step after start, e.g. step 600 and start 1000
  // give 1200.
  for (std::int64_t t = start - start % step + step; t <= o.end; t += step) {
    if (t >= offFrom && t < offTo) continue;
    const double poh = pohEnd - hoursBack(t);
    if (poh < 1) continue;  // the drive was not yet in service
    const double frac = std::clamp(poh / pohEnd, 0.0, 1.0);
    // The newest sample keeps the present reading's attributes, power-on hours, temperature,
    // health and verdict; only its time changes.
    const bool last = t + step > o.end;
    Sample s = *final;
    s.t = t;
    s.powerOnHours = last ? final->powerOnHours : std::optional<double>(std::floor(poh));
    int tempDelta = 0;
    if (final->temperature && !last) {
      // Subtracting the swing at the end makes the delta about 0 near the present, apart from the
      // noise.
      tempDelta = static_cast<int>(std::lround(Swing(t) - Swing(o.end) + noise(rng)));
      s.temperature = *final->temperature + tempDelta;
    }
    double health = healthEnd;
    // Hard disks keep the present health. Other drives go linearly from 100, e.g. present 80 at
    // half the hours gives 90.
    if (final->kind != DriveKind::HardDisk) health = 100 - (100 - healthEnd) * frac;
    bool failing = false, nvmeCaution = false, nvmeDanger = false;
    for (auto& a : s.attributes) {
      if (last) break;
      if (!a.raw) continue;
      const std::int64_t end = *a.raw;
      if (In(kTemperatures, a.code)) {
        a.raw = end + tempDelta;
      } else if (FaultCounter(a.code) && end > 0 && a.code != static_cast<int>(NvmeField::CriticalWarning)) {
        // A counter grows in at most five steps. For example, a present raw of 12 reads 0, 2, 4,
        // 7, 9 and then 12 as t passes 205, 112, 47, 19 and 3 days back.
        const int steps = static_cast<int>(std::min<std::int64_t>(end, std::size(kGrowthDaysBack)));
        // Counters of the same drive grow a few hours apart.
        const std::int64_t shift = (a.code % 7) * 3600;
        int done = 0;
        for (int k = 0; k < steps; ++k) done += t >= o.end - kGrowthDaysBack[k] * kDay + shift ? 1 : 0;
        a.raw = end * done / steps;
      } else if (a.code == static_cast<int>(NvmeField::PercentageUsed)) {
        // The health derived from percentage used replaces the linear interpolation made above.
        a.raw = static_cast<std::int64_t>(std::floor(static_cast<double>(end) * frac));
        health = 100 - static_cast<double>(*a.raw);
      } else if (In(kUseCounters, a.code)) {
        a.raw = static_cast<std::int64_t>(std::floor(static_cast<double>(end) * frac));
      }
      if (a.code == wearAttribute) a.value = a.worst = static_cast<int>(std::lround(health));
      if ((a.code == 5 || a.code == 196 || a.code == 197 || a.code == 198) && *a.raw > 0) failing = true;
      if (a.code == static_cast<int>(NvmeField::MediaErrors) && *a.raw > 0) nvmeCaution = true;
      if (a.code == static_cast<int>(NvmeField::PercentageUsed) && *a.raw >= 90) nvmeCaution = true;
      if (a.code == static_cast<int>(NvmeField::CriticalWarning) && *a.raw != 0) nvmeDanger = true;
    }
    if (!last) {
      s.health = std::round(health);
      // The present verdict stands for what the rules above cannot see.
      s.verdict = final->kind == DriveKind::HardDisk && !failing && final->verdict == 2 && healthEnd < 70
                      ? final->verdict
                      : VerdictFor(final->kind, health, failing, nvmeCaution, nvmeDanger);
      // A higher number is a worse verdict, and a made-up sample never reads worse than the
      // present one.
      if (final->verdict && s.verdict && *s.verdict > *final->verdict) s.verdict = final->verdict;
    }
    // Only samples the store reports as Written are counted.
    if (store.Record(s) == RecordResult::Written) ++written;
  }
  // A failed commit reports 0 even though samples were handed to the store.
  return store.Commit() ? written : 0;
}

}  // namespace df::history
