// Raw sector reads and mounted-volume facts. Sector readers are opened read-only; nothing here
// ever writes to a disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace df::platform {

// A whole disk (or an image of one) opened for reading only.
class ISectorReader {
 public:
  virtual ~ISectorReader() = default;
  // Reads up to n bytes at byte offset `offset`: the bytes read (0 at or beyond the end), or -1 with
  // *err set to an errno value. Reads are positioned (no shared file offset) and may come from several
  // threads at once.
  virtual long Read(std::uint64_t offset, std::uint8_t* buf, std::size_t n, int* err) = 0;
  // The disk's logical block size in bytes (512 unless the device says otherwise).
  virtual std::uint32_t LogicalBlockSize() const = 0;
  // The disk's size in bytes (0 when unknown).
  virtual std::uint64_t SizeBytes() const = 0;
};

class ISectorOpener {
 public:
  virtual ~ISectorOpener() = default;
  // Opens the disk with this number read-only; nullptr with *err set when it cannot be opened.
  virtual std::unique_ptr<ISectorReader> OpenSectors(int driveNumber, int* err) = 0;
};

// What the system knows about one mounted volume.
struct VolumeFacts {
  std::string mountPoint;
  std::string devNode;                   // /dev/sda1, /dev/loop3
  std::optional<std::uint64_t> startByte;  // where the volume starts on its disk (partition start, loop offset)
  std::string fsType;                    // ext4, vfat, ntfs3, ...
  std::string label;
  std::string uuid;                      // the file system's UUID or serial text as blkid gives it
  std::uint64_t freeBytes = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t availBytes = 0;
  std::uint32_t maxNameLength = 0;
  std::uint32_t flags = 0;               // statvfs f_flag
};

class IVolumeInfo {
 public:
  virtual ~IVolumeInfo() = default;
  // Facts about the volume mounted at `mountPoint`; nothing when it is not a mounted block device.
  virtual std::optional<VolumeFacts> Volume(const std::string& mountPoint) = 0;
};

}  // namespace df::platform
