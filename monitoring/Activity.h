// The hook the 2-second activity tick samples drive activity through; without a source the tick
// still runs and the tiles' lights stay dark. CounterActivity lights them from the system's I/O
// counters of each drive and mounted partition.
#pragma once
#include <map>
#include <memory>
#include <vector>

class clsDiskFacts;

namespace df::monitoring {

struct DriveActivity {
  bool available = false;  // counters exist for the drive
  bool reads = false;      // it read since the last sample
  bool writes = false;     // it wrote since the last sample
};

class IActivitySource {
 public:
  virtual ~IActivitySource() = default;
  // Called once per activity tick with every drive of the catalogue, in catalogue order.
  virtual void Sample(const std::vector<std::shared_ptr<clsDiskFacts>>& drives) = 0;
  // The activity of one drive (partition 0) or of its partition p (1-based) as of the last Sample.
  virtual DriveActivity ActivityOf(const clsDiskFacts& drive, int partition = 0) const = 0;
};

// Activity from the drives' own counters (GetPerformance, Disk_Activity, Partition_Activity).
class CounterActivity final : public IActivitySource {
 public:
  void Sample(const std::vector<std::shared_ptr<clsDiskFacts>>& drives) override;
  DriveActivity ActivityOf(const clsDiskFacts& drive, int partition = 0) const override;

 private:
  std::map<const clsDiskFacts*, std::vector<DriveActivity>> last_;  // [0] the disk, [p] partition p
};

}  // namespace df::monitoring
