/*
 * Keeps each drive's latest activity lights. Sample refreshes every drive's counters through
 * GetPerformance and stores the disk's state at index 0 and partition p's at index p, keyed by the
 * drive object's address. ActivityOf then reads from that store until the next Sample.
 */
#include "monitoring/Activity.h"

#include "app/clsDiskFacts.h"

namespace df::monitoring {

namespace {
DriveActivity FromPercent(bool ok, std::int32_t readPercent, std::int32_t writePercent) {
  // Reads or writes light only when the counters were available and the percentage is nonzero.
  return {ok, ok && readPercent != 0, ok && writePercent != 0};
}
}  // namespace

void CounterActivity::Sample(const std::vector<std::shared_ptr<clsDiskFacts>>& drives) {
  // Cleared first, so a drive that left the list reads as unavailable.
  last_.clear();
  for (const auto& d : drives) {
    if (!d) continue;
    d->GetPerformance();
    std::vector<DriveActivity> a;
    std::int32_t r = 0, w = 0;
    const bool ok = d->Disk_Activity(r, w);
    a.push_back(FromPercent(ok, r, w));
    for (int p = 1; p <= d->Partition_Count(); ++p) {
      r = w = 0;
      const bool pok = d->Partition_Activity(p, r, w);
      a.push_back(FromPercent(pok, r, w));
    }
    last_[d.get()] = std::move(a);
  }
}

DriveActivity CounterActivity::ActivityOf(const clsDiskFacts& drive, int partition) const {
  const auto it = last_.find(&drive);
  // An unknown drive or a partition outside 0..Partition_Count gives the default: unavailable and
  // dark.
  if (it == last_.end() || partition < 0 || static_cast<std::size_t>(partition) >= it->second.size()) return {};
  return it->second[static_cast<std::size_t>(partition)];
}

}  // namespace df::monitoring
