// The hook the 2-second activity tick samples drive activity through. The performance counters plug
// in here; without a source the tick still runs and the tiles' lights stay dark.
#pragma once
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
  // The activity of one drive as of the last Sample.
  virtual DriveActivity ActivityOf(const clsDiskFacts& drive) const = 0;
};

}  // namespace df::monitoring
