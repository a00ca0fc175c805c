/*
 * Keeps one activity counter for the drive and one per partition, refreshed by GetPerformance and
 * read back as percentages by the two activity methods. Partition counters are matched to
 * partitions by device node through FitPartitionCounters, which GetPerformance runs before
 * sampling, so a counter keeps its scale only while its index still holds the same partition.
 */
#include "partitions/PerformanceFacts.h"

#include "platform/BlockStats.h"

namespace df {

// resize keeps the counters of existing indices; an index whose partition now has a different
// device node, for example sdb3 where sdb2 was, gets a fresh counter at the start scale.
void PerformanceFacts::FitPartitionCounters() {
  // A counter stays with its partition; a re-read table with other partitions starts new scales.
  parts_.resize(static_cast<std::size_t>(Partition_Count()));
  for (int p = 1; p <= Partition_Count(); ++p) {
    auto& pc = parts_[static_cast<std::size_t>(p - 1)];
    const std::string node = PartitionAt(p)->DevNode;
    if (pc.devNode != node) pc = PartitionCounter{node, perf::ActivityCounter(perf::kPartitionStartScale)};
  }
}

bool PerformanceFacts::GetPerformance() {
  auto* stats = platform_ ? platform_->stats.get() : nullptr;
  // Only the disks the enumeration listed have counters (not snapshots, not RAID volumes).
  const bool listed = rec_.Drive_Type == kDriveTypePhysical && !KeptDisk().devNode.empty();
  // An unlisted drive or a missing stats source still gets a sample call, with nothing passed.
  perf::Sample(disk_, stats && listed ? stats->Sample(KeptDisk().devNode) : std::nullopt);
  // Must run before the loop so parts_ has one entry per partition for the p - 1 indexing.
  FitPartitionCounters();
  for (int p = 1; p <= Partition_Count(); ++p) {
    const PartitionRecord* r = PartitionAt(p);
    auto& c = parts_[static_cast<std::size_t>(p - 1)].counter;
    // Only partitions with both a drive character and a device node are sampled; the rest are
    // given nothing.
    const bool mounted = !r->DriveChar.empty() && !r->DevNode.empty();
    perf::Sample(c, stats && mounted ? stats->Sample(r->DevNode) : std::nullopt);
  }
  return true;
}

bool PerformanceFacts::Disk_Activity(std::int32_t& readPercent, std::int32_t& writePercent) {
  return perf::Activity(disk_, readPercent, writePercent);
}

bool PerformanceFacts::Partition_Activity(int p, std::int32_t& readPercent, std::int32_t& writePercent) {
  // Checks parts_ as well as Partition_Count, since the partition table may have grown since the
  // last GetPerformance resized parts_.
  if (p < 1 || static_cast<std::size_t>(p) > parts_.size() || p > Partition_Count()) {
    readPercent = 0;
    writePercent = 0;
    return false;
  }
  return perf::Activity(parts_[static_cast<std::size_t>(p - 1)].counter, readPercent, writePercent);
}

}  // namespace df
