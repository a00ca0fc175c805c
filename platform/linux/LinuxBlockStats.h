// Block device counters from sysfs: /sys/class/block/NAME/stat (the same file as /sys/block/DEV/stat
// and /sys/block/DEV/PART/stat), fields 1 and 5 (reads and writes completed).
#pragma once
#include <functional>
#include <string>

#include "platform/BlockStats.h"

namespace df::platform {

class LinuxBlockStats final : public IBlockStats {
 public:
  using Clock = std::function<std::int64_t()>;  // 100-ns units
  // Tests point `sysRoot` into a fake tree and give their own clock.
  explicit LinuxBlockStats(std::string sysRoot = "/sys", Clock clock = {});
  std::optional<IoCounters> Sample(const std::string& devNode) override;

 private:
  std::string sysRoot_;
  Clock clock_;
};

// The reads and writes completed of a stat file's text; nothing when it has fewer than five fields.
std::optional<IoCounters> ParseBlockStat(const std::string& text);

}  // namespace df::platform
