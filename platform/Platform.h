// The operating-system layer: every platform call of the program goes through these interfaces.
// A real (Linux) and a simulated implementation exist for each.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace df::platform {

class IDevice;          // an open drive: ATA register sets, SCSI command blocks, sector reads (Device.h)
class IDeviceInfo;      // storage descriptor, USB and controller facts of one disk (DeviceInfo.h)
class ISectorOpener;    // read-only sector access (Sectors.h)
class IVolumeInfo;      // mounted volumes: start on the disk, label, space (Sectors.h)

// One whole-disk block device as the enumeration finds it.
struct DiskEntry {
  int number = -1;          // 0..255, stable order
  std::string instanceId;   // the device's sysfs path (real) or fixture folder (simulated)
  std::string devNode;      // /dev/sda
  std::string name;         // sda
  int busType = 0;          // storage bus type code 0..17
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
};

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
};

// Everything one drive object needs of the machine. Shared by all drive objects of one catalogue.
struct Platform {
  std::shared_ptr<IDiskEnumerator> disks;
  std::shared_ptr<IDeviceOpener> devices;
  std::shared_ptr<IDeviceInfo> info;
  std::shared_ptr<ISectorOpener> sectors;  // may be null: no sector access
  std::shared_ptr<IVolumeInfo> volumes;    // may be null: no volume facts
};

// The machine's real back end (sysfs, SG_IO).
std::shared_ptr<Platform> MakeLinuxPlatform();

}  // namespace df::platform

namespace df::platform {

// Simulated drives from fixture folders: `dir` is one drive folder or a folder of drive folders.
// Answers nullptr and sets *error (one line naming the file) when a fixture is unusable.
std::shared_ptr<Platform> MakeSimulatedPlatform(const std::string& dir, std::string* error);

}  // namespace df::platform
