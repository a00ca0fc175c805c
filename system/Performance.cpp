#include "system/Performance.h"

#include <algorithm>
#include <cmath>

namespace df::perf {

namespace {

// Operations per second over `elapsedMs`; a counter that went backwards (the device was re-created)
// counts as no operations.
std::int64_t PerSecond(std::uint64_t previous, std::uint64_t current, double elapsedMs) {
  if (current <= previous) return 0;
  const double r = std::nearbyint(static_cast<double>(current - previous) / elapsedMs * 1000.0);
  return r > 2e9 ? 2'000'000'000 : static_cast<std::int64_t>(r);
}

void Percent(std::int64_t rate, std::int32_t& scale, std::int32_t& percent) {
  if (scale < rate) scale = static_cast<std::int32_t>(rate);
  if (scale > 0) {
    const double p = std::nearbyint(100.0 / scale * static_cast<double>(rate));
    percent = static_cast<std::int32_t>(std::clamp(p, 0.0, 100.0));
  }
}

}  // namespace

void Sample(ActivityCounter& c, const std::optional<platform::IoCounters>& now) {
  c.PerfPrevious = c.PerfCurrent;
  if (now) c.PerfCurrent = *now;
}

bool Activity(ActivityCounter& c, std::int32_t& readPercent, std::int32_t& writePercent) {
  const double elapsedMs = static_cast<double>(c.PerfCurrent.QueryTime - c.PerfPrevious.QueryTime) / 10000.0;
  // A clock that went backwards is no time passed either.
  if (elapsedMs <= 0) {
    readPercent = 0;
    writePercent = 0;
    return false;
  }
  Percent(PerSecond(c.PerfPrevious.ReadCount, c.PerfCurrent.ReadCount, elapsedMs), c.MaxReadsPerSecond, readPercent);
  Percent(PerSecond(c.PerfPrevious.WriteCount, c.PerfCurrent.WriteCount, elapsedMs), c.MaxWritesPerSecond,
          writePercent);
  return true;
}

}  // namespace df::perf
