// The operating-system layer: every platform call of the program goes through these interfaces.
// A real (Linux) and a simulated implementation exist for each.
#pragma once
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"

namespace df::platform {

class IDevice;          // an open drive: ATA register sets, SCSI command blocks, sector reads (Device.h)
class IDeviceInfo;      // storage descriptor, USB and controller facts of one disk (DeviceInfo.h)
struct CommandTraceSink;  // where the command trace goes when it is on (CommandTrace.h)
class ISectorOpener;    // read-only sector access (Sectors.h)
class IVolumeInfo;      // mounted volumes: start on the disk, label, space (Sectors.h)
class IBlockStats;      // I/O counters of disks and partitions (BlockStats.h)
class IFileBench;       // timed sequential file writes and reads (FileBench.h)

// One whole-disk block device as the enumeration finds it.
struct DiskEntry {
  int number = -1;          // 0..255, stable order
  std::string instanceId;   // the device's sysfs path (real) or fixture folder (simulated)
  std::string devNode;      // /dev/sda
  std::string name;         // sda
  int busType = 0;          // storage bus type code 0..17
  // Who the disk is, as the enumeration found it: the device number of its node and, where the
  // system tells it, its serial number. A handle is only ever opened on a node that is still this disk.
  bool devKnown = false;
  unsigned devMajor = 0;
  unsigned devMinor = 0;
  std::string serial;       // empty when unknown
  std::int64_t sizeBytes = 0;  // the size the system gives (sysfs), 0 when unknown
};

// One mounted volume: where it is mounted, which disk holds its first extent, its bus.
struct VolumeEntry {
  std::string mountPoint;   // "/", "/mnt/data"
  std::string devNode;      // /dev/sda1
  int busType = 0;          // storage bus type of the volume's device (8 = RAID)
  int firstExtentDisk = -1; // disk number of the first extent, -1 when unknown
  std::string raidVendor;   // for RAID volumes: vendor and product identification
  std::string raidProduct;
  std::int64_t sizeBytes = 0;
  std::int64_t raidSizeBytes = 0;  // RAID entries: size of the whole array device
};

// The storage bus type code of NVMe disks: their nodes take NVMe admin commands, not SG_IO.
inline constexpr int kNvmeBusType = 17;

// Disks are numbered 0..kMaxDisks-1; further disks are left out.
inline constexpr int kMaxDisks = 256;

class IDiskEnumerator {
 public:
  virtual ~IDiskEnumerator() = default;
  virtual std::vector<DiskEntry> EnumerateDisks() = 0;
  virtual std::vector<VolumeEntry> EnumerateVolumes() = 0;
};

class IDeviceOpener {
 public:
  virtual ~IDeviceOpener() = default;
  // Opens the disk with this number; on failure answers nullptr and sets *err to an errno value.
  virtual std::unique_ptr<IDevice> Open(int driveNumber, int* err) = 0;
  // Opens the node of a disk as the enumeration found it, after checking that the node is still that
  // disk (device number, and serial number where one was found). On failure answers nullptr, sets
  // *err to an errno value and *why to one line saying what is wrong. An opener that cannot check
  // a disk's identity refuses.
  virtual std::unique_ptr<IDevice> Open(const DiskEntry& disk, int* err, std::string* why) {
    if (err) *err = ENOTSUP;
    if (why) *why = "cannot check that " + disk.devNode + " is still the listed disk";
    return nullptr;
  }
};

// Why a node opened for `kept` is not that disk any more; the empty text when it is. `isBlock`,
// `major`, `minor`: what the opened node is now; `serialNow`: the serial the system reports now.
inline std::string DiskIdentityMismatch(const DiskEntry& kept, bool isBlock, unsigned major, unsigned minor,
                                        const std::string& serialNow) {
  auto dev = [](unsigned ma, unsigned mi) { return std::to_string(ma) + ":" + std::to_string(mi); };
  if (!isBlock) return kept.devNode + " is no longer a block device; list the drives again";
  if (!kept.devKnown) return kept.devNode + ": the device number of the listed disk is unknown";
  if (major != kept.devMajor || minor != kept.devMinor)
    return kept.devNode + " is now another device (" + dev(major, minor) + ", listed as " +
           dev(kept.devMajor, kept.devMinor) + "); list the drives again";
  if (!kept.serial.empty() && serialNow != kept.serial)
    return kept.devNode + " now holds another disk (serial number \"" + serialNow + "\", listed with \"" +
           kept.serial + "\"); list the drives again";
  return {};
}

// Everything one drive object needs of the machine. Shared by all drive objects of one catalogue.
struct Platform {
  std::shared_ptr<IDiskEnumerator> disks;
  std::shared_ptr<IDeviceOpener> devices;
  std::shared_ptr<IDeviceInfo> info;
  std::shared_ptr<CommandTraceSink> trace;  // set while every command is traced (EnableCommandTrace)
  std::shared_ptr<ISectorOpener> sectors;  // may be null: no sector access
  std::shared_ptr<IVolumeInfo> volumes;    // may be null: no volume facts
  std::shared_ptr<IBlockStats> stats;      // may be null: no activity counters
  std::shared_ptr<IFileBench> bench;       // may be null: no speed test
};

// The machine's real back end (sysfs, SG_IO). Loop devices are listed as disks only with `includeLoop`.
std::shared_ptr<Platform> MakeLinuxPlatform(bool includeLoop = false);
// The Windows back end (\\.\PhysicalDriveN, DeviceIoControl); built only for Windows.
std::shared_ptr<Platform> MakeWindowsPlatform();

}  // namespace df::platform

namespace df::platform {

// Simulated drives from fixture folders: `dir` is one drive folder or a folder of drive folders.
// Answers nullptr and sets *error (one line naming the file) when a fixture is unusable.
std::shared_ptr<Platform> MakeSimulatedPlatform(const std::string& dir, std::string* error);

}  // namespace df::platform
