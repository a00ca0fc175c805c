// Read-only sector access on Linux (pread on the whole-disk node) and the facts of mounted volumes
// (sysfs, libblkid, statvfs).
#pragma once
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/Sectors.h"

namespace df::platform {

// A block device or an image file opened O_RDONLY. The logical block size comes from the device
// (BLKSSZGET); a regular file counts as 512-byte sectors unless `blockSize` says otherwise.
class FileSectorReader final : public ISectorReader {
 public:
  // nullptr with *err set when the path cannot be opened for reading.
  static std::unique_ptr<FileSectorReader> Open(const std::string& path, int* err, std::uint32_t blockSize = 0);
  ~FileSectorReader() override;
  long Read(std::uint64_t offset, std::uint8_t* buf, std::size_t n, int* err) override;
  std::uint32_t LogicalBlockSize() const override { return blockSize_; }
  std::uint64_t SizeBytes() const override { return sizeBytes_; }

 private:
  FileSectorReader(int fd, std::uint32_t blockSize, std::uint64_t sizeBytes)
      : fd_(fd), blockSize_(blockSize), sizeBytes_(sizeBytes) {}
  int fd_;
  std::uint32_t blockSize_;
  std::uint64_t sizeBytes_;
};

// Opens the whole-disk node of a drive number (from the disk enumeration) read-only.
class LinuxSectorOpener final : public ISectorOpener {
 public:
  explicit LinuxSectorOpener(std::shared_ptr<IDiskEnumerator> disks) : disks_(std::move(disks)) {}
  std::unique_ptr<ISectorReader> OpenSectors(int driveNumber, int* err) override;

 private:
  std::shared_ptr<IDiskEnumerator> disks_;
};

// Where the volume facts are looked up; tests point these into a fake tree.
struct VolumePaths {
  std::string sysRoot = "/sys";
  std::string mountInfo = "/proc/self/mountinfo";
  std::string devRoot = "/dev";
};

class LinuxVolumeInfo final : public IVolumeInfo {
 public:
  explicit LinuxVolumeInfo(VolumePaths paths = {}) : paths_(std::move(paths)) {}
  std::optional<VolumeFacts> Volume(const std::string& mountPoint) override;

 private:
  VolumePaths paths_;
};

}  // namespace df::platform
