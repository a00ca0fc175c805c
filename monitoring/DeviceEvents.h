// Device arrival and removal as texts: udev events of the "block" subsystem and changes of the mount
// table become one line each; a line about a logical drive asks for the catalogue to be rebuilt.
// Bursts of events are coalesced into one rebuild.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace df::monitoring {

// One udev event as the monitor delivers it.
struct UdevEvent {
  std::string action;     // "add", "remove", "change", ...
  std::string subsystem;  // "block"
  std::string devtype;    // "disk" or "partition"
  std::string devnode;    // /dev/sdb
  std::string syspath;    // /sys/devices/.../block/sdb
  bool mediaChange = false;  // DISK_MEDIA_CHANGE=1 (a card or disc was inserted into a present drive)
};

// The text of a udev event; nothing for events that say nothing about a disk arriving or leaving
// (partitions, other subsystems, other actions).
// disk add/remove: the device's sysfs path (the path of the device instance); media change:
// "New media in Drive /dev/sdc inserted.".
std::optional<std::string> TextForUdevEvent(const UdevEvent& e);

// One mount of the mount table that can hold a volume.
struct MountEntry {
  std::string mountPoint;
  std::string fsType;
  std::string source;
  bool operator<(const MountEntry& o) const { return mountPoint < o.mountPoint; }
};

// The volume mounts of a /proc/self/mountinfo text: block-device sources and network file systems;
// pseudo file systems are left out. Octal escapes (\040 for a blank) are decoded.
std::set<MountEntry> ParseMountInfo(const std::string& text);
// The texts for the change from `before` to `after`, removals first:
// "New logical drive /media/stick detected.", "Logical drive /media/stick removed.",
// "New network volume /mnt/share detected.", "Network volume /mnt/share removed.".
std::vector<std::string> MountChangeTexts(const std::set<MountEntry>& before, const std::set<MountEntry>& after);

// True when the text speaks of a logical drive (case-insensitive): the catalogue is to be rebuilt.
bool AsksForRebuild(const std::string& text);

// Coalesces a burst of rebuild requests: the rebuild runs once the events have been quiet for
// `quietMs`, or `maxDelayMs` after the first request of the burst, whichever comes first.
class RebuildCoalescer {
 public:
  explicit RebuildCoalescer(std::int64_t quietMs = 500, std::int64_t maxDelayMs = 3000)
      : quietMs_(quietMs), maxDelayMs_(maxDelayMs) {}
  void Request(std::int64_t nowMs);
  bool Pending() const { return pending_; }
  // When the rebuild is due; nothing when none is pending.
  std::optional<std::int64_t> DueAt() const;
  // True once when the rebuild is due at this time (the request is then consumed).
  bool TakeDue(std::int64_t nowMs);

 private:
  std::int64_t quietMs_, maxDelayMs_;
  bool pending_ = false;
  std::int64_t first_ = 0, last_ = 0;
};

}  // namespace df::monitoring
