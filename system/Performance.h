// Read and write activity from two samples of a device's I/O counters: operations per second against
// the highest rate seen so far, as percentages for the activity lights. Pure; no device is touched.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/BlockStats.h"

namespace df::perf {

// The scale a drive's counter starts with, and a partition's.
inline constexpr std::int32_t kDriveStartScale = 100;
inline constexpr std::int32_t kPartitionStartScale = 10;

struct ActivityCounter {
  explicit ActivityCounter(std::int32_t startScale = kDriveStartScale)
      : MaxReadsPerSecond(startScale), MaxWritesPerSecond(startScale) {}
  platform::IoCounters PerfPrevious;
  platform::IoCounters PerfCurrent;
  std::int32_t MaxReadsPerSecond;   // grows with the highest rate seen; never shrinks
  std::int32_t MaxWritesPerSecond;
};

// One tick of the sampler: the current sample becomes the previous one, and `now` (when the counters
// could be read) the current one. Without `now` both stay equal, so the next Activity sees no time pass.
void Sample(ActivityCounter& c, const std::optional<platform::IoCounters>& now);

// The activity between the two samples: false with both percentages 0 when no time passed between
// them; otherwise true with readPercent and writePercent in 0..100 (each left as passed in while its
// scale is 0). Raises the scales to the rates seen.
bool Activity(ActivityCounter& c, std::int32_t& readPercent, std::int32_t& writePercent);

}  // namespace df::perf
