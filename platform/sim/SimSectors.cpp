#include "platform/sim/SimSectors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sim/SimDrive.h"

namespace df::sim {

namespace {

class ImageReader final : public platform::ISectorReader {
 public:
  ImageReader(const std::string& path, std::uint32_t blockSize, std::uint64_t sizeBytes)
      : blockSize_(blockSize), sizeBytes_(sizeBytes) {
    if (!path.empty()) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~ImageReader() override {
    if (fd_ >= 0) ::close(fd_);
  }
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;
  // Positioned reads: no shared file position, so reads may come from several threads. What the
  // image file does not hold (a disk larger than its image) reads as zeros.
  long Read(std::uint64_t offset, std::uint8_t* buf, std::size_t n, int* /*err*/) override {
    if (offset >= sizeBytes_) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeBytes_ - offset));
    std::size_t done = 0;
    while (fd_ >= 0 && done < count) {
      const ssize_t r = ::pread(fd_, buf + done, count - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    std::fill(buf + done, buf + count, 0);
    return static_cast<long>(count);
  }
  std::uint32_t LogicalBlockSize() const override { return blockSize_; }
  std::uint64_t SizeBytes() const override { return sizeBytes_; }

 private:
  int fd_ = -1;
  std::uint32_t blockSize_;
  std::uint64_t sizeBytes_;
};

}  // namespace

std::unique_ptr<platform::ISectorReader> SimSectorOpener::OpenSectors(int driveNumber, int* err) {
  if (err) *err = 0;
  if (driveNumber < 0 || static_cast<std::size_t>(driveNumber) >= targets_.size()) {
    if (err) *err = ENOENT;
    return nullptr;
  }
  const auto& t = targets_[static_cast<std::size_t>(driveNumber)];
  if (t->Unopenable()) {
    if (err) *err = EACCES;
    return nullptr;
  }
  const DriveFixture& fx = t->Drive().Fixture();
  // `sector_size` declares a logical block size other than 512 (4Kn disks, some USB enclosures).
  std::uint32_t bs = 512;
  if (fx.meta.is_object() && fx.meta.contains("sector_size") && fx.meta.at("sector_size").is_number_unsigned()) {
    const auto v = fx.meta.at("sector_size").get<std::uint64_t>();
    if (v >= 512 && v <= 65536 && (v & (v - 1)) == 0) bs = static_cast<std::uint32_t>(v);
  }
  // `sectors` counts 512-byte units (the IDENTIFY capacity); the size in bytes does not depend on bs.
  const std::uint64_t size = fx.sectors > (UINT64_MAX / 512) ? UINT64_MAX : fx.sectors * 512;
  return std::make_unique<ImageReader>(fx.imagePath, bs, size);
}

}  // namespace df::sim
