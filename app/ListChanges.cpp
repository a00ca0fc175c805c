/*
 * Builds comparable snapshots of the drive list from two sources and compares them by key. The
 * first source is the catalogue as it was listed, and the second is a fresh enumeration of disks
 * and volumes. Each snapshot is a DiskState whose mount list is sorted, so the defaulted equality
 * does not depend on the order in which volumes were enumerated. Array entries come from volumes,
 * not disks, and are grouped by vendor and product. ChangedKeys then reports every key that
 * arrived, left or differs in any field.
 */
#include "app/ListChanges.h"

#include <algorithm>

#include "app/DriveCatalogue.h"

namespace df {

bool Listable(const platform::DiskEntry& disk) { return disk.number >= 0 && disk.number < kMaxPhysicalDrives; }

bool IsArrayVolume(const platform::VolumeEntry& v) { return v.busType == 8; }

// A volume counts for a disk only when it is not an array volume and has a mount point. The >= 0
// test keeps a volume with no known first extent (negative) from matching a negative disk number.
bool VolumeOfDisk(const platform::VolumeEntry& v, int diskNumber) {
  return !IsArrayVolume(v) && !v.mountPoint.empty() && v.firstExtentDisk >= 0 && v.firstExtentDisk == diskNumber;
}

namespace {

DiskState OfDisk(const std::string& key, const platform::DiskEntry& d) {
  DiskState s;
  s.key = key;
  s.instanceId = d.instanceId;
  s.devNode = d.devNode;
  s.serial = d.serial;
  s.devKnown = d.devKnown;
  s.devMajor = d.devMajor;
  s.devMinor = d.devMinor;
  s.busType = d.busType;
  s.sizeBytes = d.sizeBytes;
  return s;
}

}  // namespace

std::vector<DiskState> StatesOf(const DriveCatalogue& catalogue) {
  std::vector<DiskState> out;
  for (const auto& e : catalogue) {
    const auto& d = *e.drive;
    // Any other drive type, snapshots among them, is skipped through continue, so the code after
    // the branches only touches the entry just pushed.
    if (d.Drive_Type() == kDriveTypePhysical) {
      out.push_back(OfDisk(e.key, d.KeptDisk()));
    } else if (d.Drive_Type() == kDriveTypeRaid) {
      DiskState s;
      s.key = e.key;
      s.array = true;
      s.vendor = d.Record().Drive_VendorID;
      s.product = d.Record().Drive_ProductID;
      s.sizeBytes = d.Record().Drive_LengthBytes;
      out.push_back(std::move(s));
    } else {
      continue;
    }
    out.back().mounts = d.Record().DriveLetters;
    // The mount list is sorted here just as in the fresh listing, so the same set of mounts
    // compares equal.
    std::sort(out.back().mounts.begin(), out.back().mounts.end());
  }
  return out;
}

std::vector<DiskState> StatesOf(const std::vector<platform::DiskEntry>& disks,
                                const std::vector<platform::VolumeEntry>& volumes, bool showPartitions) {
  std::vector<DiskState> out;
  for (const auto& d : disks) {
    if (!Listable(d)) continue;
    // Without showPartitions the disk's mounts stay empty.
    out.push_back(OfDisk(DriveCatalogue::KeyOf(d.number), d));
    if (showPartitions)
      for (const auto& v : volumes)
        if (VolumeOfDisk(v, d.number)) out.back().mounts.push_back(v.mountPoint);
  }
  // Arrays in the order their first volume is listed, numbered from kFirstRaidNumber on.
  int arrays = 0;
  for (const auto& v : volumes) {
    if (!IsArrayVolume(v)) continue;
    // An array is identified by vendor and product alone. For example, volumes for arrays X, Y, X
    // make X the key kFirstRaidNumber and Y the key kFirstRaidNumber+1, and the third volume joins
    // X.
    auto it = std::find_if(out.begin(), out.end(), [&v](const DiskState& s) {
      return s.array && s.vendor == v.raidVendor && s.product == v.raidProduct;
    });
    if (it == out.end()) {
      DiskState s;
      s.key = DriveCatalogue::KeyOf(kFirstRaidNumber + arrays++);
      s.array = true;
      s.vendor = v.raidVendor;
      s.product = v.raidProduct;
      out.push_back(std::move(s));
      // push_back may have invalidated the old iterator, so it is set again to the new last entry.
      it = std::prev(out.end());
    }
    // Array mount points are collected whether or not showPartitions is set.
    if (!v.mountPoint.empty()) it->mounts.push_back(v.mountPoint);
    // The array's size is the largest raidSizeBytes among its volumes.
    it->sizeBytes = std::max(it->sizeBytes, v.raidSizeBytes);
  }
  for (auto& s : out) std::sort(s.mounts.begin(), s.mounts.end());
  return out;
}

// Each lookup is a linear search, so the cost grows with the product of the two lengths. Equality
// covers every DiskState field, mounts included. For example, before {0D} and now {0D with another
// mount, 1D} give "0D", "1D".
std::vector<std::string> ChangedKeys(const std::vector<DiskState>& before, const std::vector<DiskState>& now) {
  std::vector<std::string> keys;
  auto find = [](const std::vector<DiskState>& list, const std::string& key) {
    return std::find_if(list.begin(), list.end(), [&key](const DiskState& s) { return s.key == key; });
  };
  for (const auto& s : now) {
    auto it = find(before, s.key);
    if (it == before.end() || !(*it == s)) keys.push_back(s.key);
  }
  for (const auto& s : before)
    if (find(now, s.key) == now.end()) keys.push_back(s.key);
  return keys;
}

}  // namespace df
