/*
 * Runs the speed test's file I/O. Write creates a fresh file of `blocks` zeroed 4096-aligned
 * blocks and times the writes through fsync, Read times reading the same count back, and Remove
 * deletes the file. Each open tries O_DIRECT first and falls back to buffered I/O with cached
 * pages dropped; BenchPass.method records which was used. The progress callback runs after each
 * whole block and can stop the pass. Folder reports whether a path is a directory, whether its
 * file system is read-only, and its available bytes.
 */
#include "platform/linux/LinuxFileBench.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace df::platform {

namespace {

constexpr const char* kDirect = "O_DIRECT";
constexpr const char* kDropped = "fsync + POSIX_FADV_DONTNEED";

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

std::unique_ptr<std::uint8_t, FreeDeleter> AlignedBlock() {
  void* p = nullptr;
  // O_DIRECT transfers need an aligned buffer, so the block is page-aligned rather than allocated
  // with plain malloc.
  if (posix_memalign(&p, 4096, kBenchBlockBytes) != 0) return nullptr;
  // Zeroing makes the test write known bytes instead of uninitialised memory.
  std::memset(p, 0, kBenchBlockBytes);
  return std::unique_ptr<std::uint8_t, FreeDeleter>(static_cast<std::uint8_t*>(p));
}

std::string Fail(const std::string& what, const std::string& path, int e) {
  return what + " " + path + ": " + std::strerror(e);
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Opens with O_DIRECT when the file system allows it, else without; *direct tells which.
int OpenFile(const std::string& path, int flags, bool* direct) {
  int fd = ::open(path.c_str(), flags | O_DIRECT | O_CLOEXEC | O_NOFOLLOW, 0600);
  *direct = fd >= 0;
  // Only EINVAL, which a file system refusing O_DIRECT returns, triggers the buffered retry. Any
  // other failure is returned with errno as it stands.
  if (fd < 0 && errno == EINVAL) fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  return fd;
}

}  // namespace

std::optional<FolderFacts> LinuxFileBench::Folder(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0) return std::nullopt;
  FolderFacts f;
  f.isDirectory = S_ISDIR(st.st_mode);
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) == 0) {
    f.readOnly = (vfs.f_flag & ST_RDONLY) != 0;
    // Available means blocks free to unprivileged users times the fragment size, e.g. 1000 × 4096
    // = 4,096,000 bytes. Both fields keep their defaults when statvfs fails.
    f.availBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }
  return f;
}

BenchPass LinuxFileBench::Write(const std::string& path, std::uint64_t blocks, const BenchProgress& progress) {
  BenchPass r;
  auto buf = AlignedBlock();
  if (!buf) {
    r.error = "no memory for the test block";
    return r;
  }
  // A file (or a link someone placed there) of that name is removed first; the test file is always new.
  struct stat st {};
  // Directories are left alone, and O_EXCL below then fails on them.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  bool direct = false;
  // O_EXCL with O_NOFOLLOW makes creation fail if anything, including a symbolic link, is at the
  // path again.
  const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, &direct);
  if (fd < 0) {
    r.error = Fail("cannot create", path, errno);
    return r;
  }
  r.method = direct ? kDirect : kDropped;
  const auto t0 = std::chrono::steady_clock::now();
  int err = 0;
  // The loop ends at the first error. r.blocks counts only blocks written in full.
  for (std::uint64_t i = 0; i < blocks && err == 0; ++i) {
    std::size_t done = 0;
    while (done < kBenchBlockBytes) {
      const ssize_t n = ::write(fd, buf.get() + done, kBenchBlockBytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns zero bytes is reported as a full disk.
        err = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (err == 0) r.blocks = i + 1;
    // A false return from progress stops the pass. It is then reported as stopped, not as an I/O
    // error.
    if (err == 0 && progress && !progress(r.blocks)) err = ECANCELED;
  }
  // The flush belongs to the write: without it the figure is the speed of memory.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The time is taken even when the pass failed, and before any cache is dropped.
  r.seconds = Since(t0);
  // After fsync the file's pages are clean, so they can be dropped from the cache.
  if (err == 0 && !direct) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  // A close error counts only when nothing failed earlier.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    r.error = err == ECANCELED ? "the test was stopped" : Fail("cannot write", path, err);
    return r;
  }
  r.ok = true;
  return r;
}

BenchPass LinuxFileBench::Read(const std::string& path, std::uint64_t blocks, const BenchProgress& progress) {
  BenchPass r;
  auto buf = AlignedBlock();
  if (!buf) {
    r.error = "no memory for the test block";
    return r;
  }
  bool direct = false;
  const int fd = OpenFile(path, O_RDONLY, &direct);
  if (fd < 0) {
    r.error = Fail("cannot open", path, errno);
    return r;
  }
  r.method = direct ? kDirect : kDropped;
  // Without O_DIRECT the pages the write left in the cache are dropped, so the disk is read.
  if (!direct) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  // Timing starts after the cache drop, so the drop is not part of the measured read.
  const auto t0 = std::chrono::steady_clock::now();
  int err = 0;
  for (std::uint64_t i = 0; i < blocks && err == 0; ++i) {
    std::size_t done = 0;
    while (done < kBenchBlockBytes) {
      const ssize_t n = ::read(fd, buf.get() + done, kBenchBlockBytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        break;
      }
      if (n == 0) {
        err = ENODATA;  // the file is shorter than what was written
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (err == 0) r.blocks = i + 1;
    if (err == 0 && progress && !progress(r.blocks)) err = ECANCELED;
  }
  r.seconds = Since(t0);
  ::close(fd);
  if (err != 0) {
    r.error = err == ECANCELED ? "the test was stopped" : Fail("cannot read", path, err);
    return r;
  }
  r.ok = true;
  return r;
}

bool LinuxFileBench::Remove(const std::string& path) {
  // A path that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  struct stat st {};
  // After a failed unlink, success means only that lstat can no longer find the path.
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace df::platform
