// LD_PRELOAD shim for the benchmark: lets another program (smartctl) talk to the simulated drives.
// Opening /dev/dfsim<N> gives a descriptor of /dev/null whose SG_IO (and HDIO, or NVMe) ioctls go to the
// simulated target of drive folder N of $DISKFACTS_SIM_DIR, through the same SCSI target code the
// program's own simulation uses; every other call goes to the C library unchanged.
// Built only for scripts/bench-cli.sh; nothing else loads it.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/Fixture.h"
#include "platform/sim/SimDrive.h"
#include "platform/sim/SimTarget.h"

namespace {

constexpr const char* kPrefix = "/dev/dfsim";

std::recursive_mutex g_lock;  // the loader itself opens and closes files
std::vector<std::shared_ptr<df::sim::SimTarget>>* g_targets = nullptr;
std::map<int, std::shared_ptr<df::sim::SimTarget>>* g_open = nullptr;

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The target of a /dev/dfsim<N> path, loading the folders on first use; nullptr for other paths.
std::shared_ptr<df::sim::SimTarget> TargetOf(const char* path) {
  if (!path || std::strncmp(path, kPrefix, std::strlen(kPrefix)) != 0) return nullptr;
  if (!g_targets) {
    g_targets = new std::vector<std::shared_ptr<df::sim::SimTarget>>();
    g_open = new std::map<int, std::shared_ptr<df::sim::SimTarget>>();
    const char* dir = std::getenv("DISKFACTS_SIM_DIR");
    std::string err;
    auto clock = std::make_shared<df::sim::SimClock>();
    for (const auto& fx : df::sim::LoadFixtures(dir ? dir : "", &err)) {
      g_targets->push_back(std::make_shared<df::sim::SimTarget>(std::make_shared<df::sim::SimAtaDrive>(fx, clock),
                                                                fx.bridgeType, fx.bridgeDevice));
      // An NVMe folder gets its simulated controller, as in the program's own simulation.
      if (fx.IsNvme()) g_targets->back()->AttachNvme(std::make_shared<df::sim::SimNvmeController>(fx, clock));
    }
  }
  const int n = std::atoi(path + std::strlen(kPrefix));
  if (n < 0 || static_cast<std::size_t>(n) >= g_targets->size()) return nullptr;
  return (*g_targets)[static_cast<std::size_t>(n)];
}

int OpenSim(const char* path, int* fd) {
  std::lock_guard<std::recursive_mutex> l(g_lock);
  auto t = TargetOf(path);
  if (!t) {
    if (path && std::strncmp(path, kPrefix, std::strlen(kPrefix)) == 0) {
      errno = ENOENT;
      *fd = -1;
      return 1;
    }
    return 0;
  }
  using OpenFn = int (*)(const char*, int, ...);
  *fd = Next<OpenFn>("open")("/dev/null", O_RDONLY | O_CLOEXEC);
  if (*fd >= 0) (*g_open)[*fd] = t;
  return 1;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  int fd;
  if (OpenSim(path, &fd)) return fd;
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  int fd;
  if (OpenSim(path, &fd)) return fd;
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  int fd;
  if (OpenSim(path, &fd)) return fd;
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return Next<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

// What fortified callers (-D_FORTIFY_SOURCE) call for open without a mode.
int __open_2(const char* path, int flags) {
  int fd;
  if (OpenSim(path, &fd)) return fd;
  return Next<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) {
  int fd;
  if (OpenSim(path, &fd)) return fd;
  return Next<int (*)(const char*, int)>("__open64_2")(path, flags);
}

int close(int fd) {
  {
    std::lock_guard<std::recursive_mutex> l(g_lock);
    if (g_open) g_open->erase(fd);
  }
  return Next<int (*)(int)>("close")(fd);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  std::shared_ptr<df::sim::SimTarget> t;
  {
    std::lock_guard<std::recursive_mutex> l(g_lock);
    if (g_open) {
      auto it = g_open->find(fd);
      if (it != g_open->end()) t = it->second;
    }
  }
  if (t) return t->Ioctl(request, arg);
  return Next<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, arg);
}

}  // extern "C"
