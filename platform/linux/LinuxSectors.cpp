/*
 * Reads sectors of a disk or image file read-only, and collects the facts of a mounted volume.
 * FileSectorReader opens a path once, learns its size and logical block size, and serves reads
 * through pread. LinuxSectorOpener finds a drive number's node in the enumeration and opens it
 * through FileSectorReader. LinuxVolumeInfo::Volume finds the mount in mountinfo and follows its
 * major:minor in sysfs to the block device. It then derives the start byte and adds the libblkid
 * label, UUID and type and the statvfs sizes.
 */
#include "platform/linux/LinuxSectors.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/SysfsEnumerator.h"

namespace fs = std::filesystem;

namespace df::platform {

std::unique_ptr<FileSectorReader> FileSectorReader::Open(const std::string& path, int* err, std::uint32_t blockSize) {
  if (err) *err = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  struct stat st {};
  std::uint64_t size = 0;
  std::uint32_t bs = 512;
  // The ioctls are tried only on block devices. If they fail, size stays 0 and the block size
  // stays 512.
  if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
    std::uint64_t s64 = 0;
    if (::ioctl(fd, BLKGETSIZE64, &s64) == 0) size = s64;
    int ss = 0;
    // Only a power of two from 512 to 65536 is accepted. For example, 4096 passes, and 520 fails
    // because 520 & 519 is not zero.
    if (::ioctl(fd, BLKSSZGET, &ss) == 0 && ss >= 512 && ss <= 65536 && (ss & (ss - 1)) == 0)
      bs = static_cast<std::uint32_t>(ss);
  } else if (S_ISREG(st.st_mode)) {
    size = static_cast<std::uint64_t>(st.st_size);
  }
  // A nonzero blockSize from the caller overrides the device's value.
  if (blockSize) bs = blockSize;
  return std::unique_ptr<FileSectorReader>(new FileSectorReader(fd, bs, size));
}

FileSectorReader::~FileSectorReader() {
  if (fd_ >= 0) ::close(fd_);
}

long FileSectorReader::Read(std::uint64_t offset, std::uint8_t* buf, std::size_t n, int* err) {
  // Offsets above INT64_MAX cannot be expressed as off_t, so zero bytes are returned.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  std::size_t done = 0;
  while (done < n) {
    // Short reads and EINTR are retried until n bytes arrive or the data ends.
    const ssize_t r = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (err) *err = errno;
      // After a partial read the byte count is returned and the error appears only in *err; -1
      // means nothing was read.
      return done ? static_cast<long>(done) : -1;
    }
    // End of the file or device ends the read short, with no error.
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long>(done);
}

std::unique_ptr<ISectorReader> LinuxSectorOpener::OpenSectors(int driveNumber, int* err) {
  std::string node;
  // The enumeration runs on every call. If several entries share the number, the last one wins.
  if (disks_)
    for (const auto& d : disks_->EnumerateDisks())
      if (d.number == driveNumber) node = d.devNode;
  if (node.empty()) {
    if (err) *err = ENOENT;
    return nullptr;
  }
  return FileSectorReader::Open(node, err);
}

namespace {

std::string FirstLine(const fs::path& p) {
  std::ifstream f(p);
  std::string s;
  std::getline(f, s);
  return s;
}

std::optional<std::uint64_t> Number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  try {
    std::size_t pos = 0;
    // stoull skips leading white space and stops at the first non-digit, so "2048\n" gives 2048.
    // Text that is not a number, or is out of range, throws and yields nothing.
    auto v = std::stoull(s, &pos, 10);
    if (pos == 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
  } catch (...) {
    return std::nullopt;
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Label, UUID and type from the file system's own superblock (libblkid, read-only probe).
void ProbeLabels(const std::string& devNode, VolumeFacts* v) {
  blkid_probe pr = blkid_new_probe_from_filename(devNode.c_str());
  if (!pr) return;
  blkid_probe_enable_superblocks(pr, 1);
  blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
  // Label, UUID and type are taken only when the probe returns 0, meaning exactly one superblock
  // was found.
  if (blkid_do_safeprobe(pr) == 0) {
    const char* val = nullptr;
    std::size_t len = 0;
    if (blkid_probe_lookup_value(pr, "LABEL", &val, &len) == 0 && val) v->label = val;
    if (blkid_probe_lookup_value(pr, "UUID", &val, &len) == 0 && val) v->uuid = val;
    // The type from mountinfo is kept; libblkid's type only fills in an empty one.
    if (v->fsType.empty() && blkid_probe_lookup_value(pr, "TYPE", &val, &len) == 0 && val) v->fsType = val;
  }
  blkid_free_probe(pr);
}

}  // namespace

std::optional<VolumeFacts> LinuxVolumeInfo::Volume(const std::string& mountPoint) {
  const auto mounts = ParseMountInfo(ReadText(paths_.mountInfo));
  const MountInfoLine* line = nullptr;
  for (const auto& m : mounts)
    if (m.mountPoint == mountPoint) line = &m;  // the last mount on a path is the visible one
  if (!line) return std::nullopt;
  const fs::path sys(paths_.sysRoot);
  std::error_code ec;
  const fs::path link = sys / "dev" / "block" / (std::to_string(line->major) + ":" + std::to_string(line->minor));
  const fs::path real = fs::canonical(link, ec);
  if (ec) return std::nullopt;  // not a block device (tmpfs, overlay, ...)
  VolumeFacts v;
  v.mountPoint = mountPoint;
  v.fsType = line->fsType;
  // The node name comes from the sysfs directory, e.g. .../sda/sda2 becomes devRoot/sda2.
  v.devNode = (fs::path(paths_.devRoot) / real.filename()).string();
  // sysfs counts partition starts in 512-byte units whatever the sector size.
  if (fs::exists(real / "partition", ec)) {
    // For example, a start of 2048 gives 2048 × 512 = 1,048,576 bytes.
    if (auto s = Number(FirstLine(real / "start"))) v.startByte = *s * 512;
  } else if (fs::exists(real / "loop" / "offset", ec)) {
    // A loop device's offset is already in bytes.
    if (auto o = Number(FirstLine(real / "loop" / "offset"))) v.startByte = *o;
  } else {
    v.startByte = 0;  // a file system on a whole disk
  }
  ProbeLabels(v.devNode, &v);
  struct statvfs sv {};
  if (::statvfs(mountPoint.c_str(), &sv) == 0) {
    // f_frsize is preferred, with f_bsize used when it is zero. For example, f_blocks 1000 × 4096
    // gives totalBytes 4,096,000.
    const std::uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    v.totalBytes = static_cast<std::uint64_t>(sv.f_blocks) * unit;
    v.freeBytes = static_cast<std::uint64_t>(sv.f_bfree) * unit;
    v.availBytes = static_cast<std::uint64_t>(sv.f_bavail) * unit;
    v.maxNameLength = static_cast<std::uint32_t>(sv.f_namemax);
    // The statvfs flag bits, such as ST_RDONLY, are passed through unchanged.
    v.flags = static_cast<std::uint32_t>(sv.f_flag);
  }
  return v;
}

}  // namespace df::platform
