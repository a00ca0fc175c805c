// The drive object's activity members: I/O counter samples of the drive and of each mounted
// partition, turned into read and write percentages for the activity lights. Sampling reads the
// system's counters only; no device is opened.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "partitions/PartitionFacts.h"
#include "system/Performance.h"

namespace df {

class PerformanceFacts : public PartitionFacts {
 public:
  // Takes a new sample for the drive and for each partition with a mount point; true.
  bool GetPerformance();
  // The drive's read and write activity (0..100) between its last two samples; true.
  // False with both 0 when no time passed between them (or they could not be taken).
  bool Disk_Activity(std::int32_t& readPercent, std::int32_t& writePercent);
  // The same for partition p (1-based); false with both 0 for a partition without mount point.
  bool Partition_Activity(int p, std::int32_t& readPercent, std::int32_t& writePercent);

  const perf::ActivityCounter& DiskCounter() const { return disk_; }

 private:
  struct PartitionCounter {
    std::string devNode;  // the partition the counter belongs to
    perf::ActivityCounter counter{perf::kPartitionStartScale};
  };
  void FitPartitionCounters();

  perf::ActivityCounter disk_{perf::kDriveStartScale};
  std::vector<PartitionCounter> parts_;
};

}  // namespace df
