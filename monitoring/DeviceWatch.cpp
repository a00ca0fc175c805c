/*
 * Wraps the two event sources in owning objects: UdevWatcher holds a libudev context and monitor
 * and turns each waiting udev device into a UdevEvent, while MountTableWatcher keeps the mount
 * table open and compares each fresh read with the set it kept last. Open has to succeed before Fd
 * or a read is of use, and each destructor releases whatever handles it holds.
 */
#include "monitoring/DeviceWatch.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace df::monitoring {

UdevWatcher::~UdevWatcher() {
  if (mon_) udev_monitor_unref(mon_);
  if (udev_) udev_unref(udev_);
}

bool UdevWatcher::Open() {
  udev_ = udev_new();
  if (!udev_) {
    error_ = "udev is not available";
    return false;
  }
  mon_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!mon_) {
    error_ = "the udev monitor cannot be created";
    return false;
  }
  // A null devtype lets both disk and partition events through; TextForUdevEvent sorts them later.
  if (udev_monitor_filter_add_match_subsystem_devtype(mon_, "block", nullptr) < 0 ||
      udev_monitor_enable_receiving(mon_) < 0) {
    error_ = std::string("the udev monitor cannot listen: ") + std::strerror(errno);
    return false;
  }
  fd_ = udev_monitor_get_fd(mon_);
  const int flags = fcntl(fd_, F_GETFL);
  // Non-blocking is what ends ReadAll's loop: receive then returns null as soon as the queue is
  // empty instead of waiting.
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  return fd_ >= 0;
}

std::vector<UdevEvent> UdevWatcher::ReadAll() {
  std::vector<UdevEvent> out;
  if (!mon_) return out;
  // A burst is read whole; the cap keeps one wake-up from running unbounded under an event storm.
  for (int i = 0; i < 1024; ++i) {
    udev_device* d = udev_monitor_receive_device(mon_);
    if (!d) break;
    auto S = [](const char* s) { return s ? std::string(s) : std::string(); };
    UdevEvent e;
    e.action = S(udev_device_get_action(d));
    e.subsystem = S(udev_device_get_subsystem(d));
    e.devtype = S(udev_device_get_devtype(d));
    e.devnode = S(udev_device_get_devnode(d));
    e.syspath = S(udev_device_get_syspath(d));
    const char* mc = udev_device_get_property_value(d, "DISK_MEDIA_CHANGE");
    e.mediaChange = mc && std::strcmp(mc, "1") == 0;
    // The strings come from the device object, so they are copied into e before its reference is
    // dropped.
    udev_device_unref(d);
    out.push_back(std::move(e));
  }
  return out;
}

MountTableWatcher::~MountTableWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> MountTableWatcher::ReadText() {
  // The file stays open between reads, so each read rewinds to offset 0 to get the whole current
  // table again.
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) return std::nullopt;
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > (64u << 20)) break;  // a table this large is not read further
  }
  return text;
}

bool MountTableWatcher::Open() {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  auto t = ReadText();
  if (!t) return false;
  // Taking the baseline here means the first ReadChanges reports only what changed after Open, not
  // every mount that already existed.
  current_ = ParseMountInfo(*t);
  return true;
}

std::vector<std::string> MountTableWatcher::ReadChanges() {
  auto t = ReadText();
  // On a failed read current_ is kept, so the next good read is still compared with the last good
  // state.
  if (!t) return {};
  auto next = ParseMountInfo(*t);
  auto texts = MountChangeTexts(current_, next);
  current_ = std::move(next);
  return texts;
}

}  // namespace df::monitoring
