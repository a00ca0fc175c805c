// I/O counters of the simulated machine: every node starts at zero reads and writes, a test moves the
// counters on (Add) and the simulated clock gives the query time.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/BlockStats.h"
#include "platform/sim/SimDrive.h"

namespace df::sim {

class SimBlockStats final : public platform::IBlockStats {
 public:
  explicit SimBlockStats(std::shared_ptr<SimClock> clock) : clock_(std::move(clock)) {}
  std::optional<platform::IoCounters> Sample(const std::string& devNode) override;
  // Counts more completed reads and writes on a node (a node is known from its first use).
  void Add(const std::string& devNode, std::uint64_t reads, std::uint64_t writes);
  // The node vanishes: its samples fail from now on.
  void Remove(const std::string& devNode);

 private:
  std::shared_ptr<SimClock> clock_;
  std::mutex mutex_;
  std::map<std::string, platform::IoCounters> counters_;
  std::map<std::string, bool> removed_;
};

}  // namespace df::sim
