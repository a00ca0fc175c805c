// The system's I/O counters of a block device (a whole disk or one partition), read without opening
// the device, so sampling never wakes or disturbs a drive.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace df::platform {

struct IoCounters {
  std::uint64_t ReadCount = 0;   // reads completed since the device appeared
  std::uint64_t WriteCount = 0;  // writes completed
  std::int64_t QueryTime = 0;    // when they were read: a monotonic clock in 100-nanosecond units
};

class IBlockStats {
 public:
  virtual ~IBlockStats() = default;
  // The counters of the block device behind this node (/dev/sda, /dev/sda1); nothing when there is none.
  virtual std::optional<IoCounters> Sample(const std::string& devNode) = 0;
};

}  // namespace df::platform
