/*
 * Keeps per-node read and write counters under one mutex. Add accumulates counts and revives a
 * node, and Remove hides it until the next Add. Sample returns the counters stamped with the
 * simulated clock in 100-nanosecond units, or 0 without a clock.
 */
#include "platform/sim/SimBlockStats.h"

#include <cmath>

namespace df::sim {

std::optional<platform::IoCounters> SimBlockStats::Sample(const std::string& devNode) {
  std::lock_guard lock(mutex_);
  if (devNode.empty() || removed_[devNode]) return std::nullopt;
  platform::IoCounters c = counters_[devNode];
  c.QueryTime = clock_ ? static_cast<std::int64_t>(std::llround(clock_->seconds * 1e7)) : 0;
  return c;
}

void SimBlockStats::Add(const std::string& devNode, std::uint64_t reads, std::uint64_t writes) {
  std::lock_guard lock(mutex_);
  auto& c = counters_[devNode];
  c.ReadCount += reads;
  c.WriteCount += writes;
  removed_[devNode] = false;
}

void SimBlockStats::Remove(const std::string& devNode) {
  std::lock_guard lock(mutex_);
  removed_[devNode] = true;
}

}  // namespace df::sim
