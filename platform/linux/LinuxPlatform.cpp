/*
 * Builds the Linux platform for a program that accesses devices itself. A sysfs enumerator lists
 * the disks. KeptNodeOpener opens a listed disk's node only after checking that the node still
 * belongs to that disk, then wraps NVMe namespaces in NvmeDevice and other disks in SgDevice. The
 * sector opener, volume facts, block counters and file speed test complete the platform; the
 * device opener and the sector opener share one enumerator instance.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Platform.h"
#include "platform/linux/LinuxBlockStats.h"
#include "platform/linux/LinuxFileBench.h"
#include "platform/linux/LinuxSectors.h"
#include "platform/linux/NvmeDevice.h"
#include "platform/linux/SgDevice.h"
#include "platform/linux/SysfsDeviceInfo.h"
#include "platform/linux/SysfsEnumerator.h"

namespace df::platform {

namespace {

// Opens the node a disk had when it was listed, and only while it still is that disk.
class KeptNodeOpener final : public IDeviceOpener {
 public:
  KeptNodeOpener(std::shared_ptr<IDiskEnumerator> disks, std::string sysRoot)
      : byNumber_(std::make_unique<LinuxDeviceOpener>(std::move(disks))), sysRoot_(std::move(sysRoot)) {}

  // Opening by drive number is passed unchanged to LinuxDeviceOpener.
  std::unique_ptr<IDevice> Open(int driveNumber, int* err) override { return byNumber_->Open(driveNumber, err); }

  std::unique_ptr<IDevice> Open(const DiskEntry& disk, int* err, std::string* why) override {
    // err is cleared first so that a successful open reports 0.
    if (err) *err = 0;
    // Each failure goes through this lambda, so err and why are both set whenever nullptr is
    // returned.
    auto fail = [&](int e, std::string text) -> std::unique_ptr<IDevice> {
      if (err) *err = e;
      if (why) *why = std::move(text);
      return nullptr;
    };
    if (disk.devNode.empty()) return fail(ENOENT, "the disk has no device node");
    // Real devices: read-write so that SG_IO passes ATA commands; sectors are never written. An NVMe
    // namespace is opened read-only: its admin commands need no write access.
    const bool nvme = disk.busType == kNvmeBusType;
    // O_CLOEXEC keeps the descriptor out of any child process the program starts.
    int fd = ::open(disk.devNode.c_str(), (nvme ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      return fail(e, disk.devNode + ": " + std::strerror(e));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      return fail(e, disk.devNode + ": " + std::strerror(e));
    }
    const bool isBlock = S_ISBLK(st.st_mode);
    const unsigned ma = major(st.st_rdev), mi = minor(st.st_rdev);
    std::string serialNow;
    // The current serial is read only for a block device whose listing had a serial; otherwise
    // serialNow stays empty.
    if (isBlock && !disk.serial.empty()) {
      const auto dir = std::filesystem::path(sysRoot_) / "dev" / "block" / (std::to_string(ma) + ":" + std::to_string(mi));
      std::error_code ec;
      const auto real = std::filesystem::canonical(dir, ec);
      if (!ec) serialNow = SysfsDiskSerial(real.string());
    }
    // The listed entry is compared with the opened node's type, device numbers and current serial.
    // Any mismatch text closes the descriptor and fails with ENODEV.
    std::string mismatch = DiskIdentityMismatch(disk, isBlock, ma, mi, serialNow);
    if (!mismatch.empty()) {
      ::close(fd);
      return fail(ENODEV, std::move(mismatch));
    }
    // An NVMe bus type selects NvmeDevice; every other bus goes through SgDevice.
    if (nvme) return std::make_unique<NvmeDevice>(fd, SystemIoctl(), SystemPread(), true);
    return std::make_unique<SgDevice>(fd, SystemIoctl(), SystemPread(), true);
  }

 private:
  std::unique_ptr<LinuxDeviceOpener> byNumber_;
  std::string sysRoot_;
};

}  // namespace

std::shared_ptr<Platform> MakeLinuxPlatform(bool includeLoop) {
  auto p = std::make_shared<Platform>();
  SysfsPaths paths;
  paths.includeLoop = includeLoop;
  p->disks = std::make_shared<SysfsEnumerator>(paths);
  // The opener gets the same enumerator and sysRoot, so the identity check reads the same sysfs
  // tree the listing came from.
  p->devices = std::make_shared<KeptNodeOpener>(p->disks, paths.sysRoot);
  p->info = std::make_shared<SysfsDeviceInfo>();
  p->sectors = std::make_shared<LinuxSectorOpener>(p->disks);
  p->volumes = std::make_shared<LinuxVolumeInfo>();
  p->stats = std::make_shared<LinuxBlockStats>();
  p->bench = std::make_shared<LinuxFileBench>();
  return p;
}

}  // namespace df::platform
