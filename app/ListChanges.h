// Which disks of the drive list a fresh listing of the machine finds changed. A device change (a
// volume mounted, a stick plugged in) rebuilds the list only when one of its disks arrived, left or
// changed: another node, size or serial number, or other mount points. A mount anywhere else changes
// nothing the window shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace df {

class DriveCatalogue;

// A disk (or an array volume) as the list knows it.
struct DiskState {
  std::string key;  // catalogue key ("0D")
  bool array = false;
  std::string instanceId, devNode, serial;  // disks
  bool devKnown = false;
  unsigned devMajor = 0, devMinor = 0;
  int busType = 0;
  std::string vendor, product;    // arrays
  std::int64_t sizeBytes = 0;
  std::vector<std::string> mounts;  // sorted
  bool operator==(const DiskState&) const = default;
};

// The enumeration rules the drive list is built by (GetList and the comparison share them):
// a disk numbered outside 0..255 is left out;
bool Listable(const platform::DiskEntry& disk);
// a volume's mount point belongs to the physical disk that holds its first extent; array volumes
// (bus 8) make drives of their own.
bool VolumeOfDisk(const platform::VolumeEntry& volume, int diskNumber);
bool IsArrayVolume(const platform::VolumeEntry& volume);

// The disks and arrays of a catalogue as they were listed (snapshots are not on the machine's list).
std::vector<DiskState> StatesOf(const DriveCatalogue& catalogue);
// The disks and arrays a listing of the machine gives now; mount points count only when the list
// shows partitions.
std::vector<DiskState> StatesOf(const std::vector<platform::DiskEntry>& disks,
                                const std::vector<platform::VolumeEntry>& volumes, bool showPartitions);
// The keys whose state differs between the two (arrived, left or changed), in the order of `now`
// followed by the ones that left.
std::vector<std::string> ChangedKeys(const std::vector<DiskState>& before, const std::vector<DiskState>& now);

}  // namespace df
