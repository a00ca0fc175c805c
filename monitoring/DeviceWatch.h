// The event sources behind the device-change texts: a libudev monitor on the "block" subsystem and
// the mount table. Both hand out a file descriptor for the caller's event loop (readable for udev,
// POLLPRI/exception for the mount table) and are read without blocking.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "monitoring/DeviceEvents.h"

struct udev;
struct udev_monitor;

namespace df::monitoring {

class UdevWatcher {
 public:
  UdevWatcher() = default;
  ~UdevWatcher();
  UdevWatcher(const UdevWatcher&) = delete;
  UdevWatcher& operator=(const UdevWatcher&) = delete;
  // Starts listening; false (with Error() saying why) when udev is not available.
  bool Open();
  int Fd() const { return fd_; }
  const std::string& Error() const { return error_; }
  // Every event waiting now (never blocks).
  std::vector<UdevEvent> ReadAll();

 private:
  struct udev* udev_ = nullptr;
  struct udev_monitor* mon_ = nullptr;
  int fd_ = -1;
  std::string error_;
};

class MountTableWatcher {
 public:
  explicit MountTableWatcher(std::string path = "/proc/self/mountinfo") : path_(std::move(path)) {}
  ~MountTableWatcher();
  MountTableWatcher(const MountTableWatcher&) = delete;
  MountTableWatcher& operator=(const MountTableWatcher&) = delete;
  // Opens the table and takes its current state; false when it cannot be read.
  bool Open();
  int Fd() const { return fd_; }
  // Reads the table again and answers the texts of what changed since the last read.
  std::vector<std::string> ReadChanges();
  const std::set<MountEntry>& Current() const { return current_; }

 private:
  std::optional<std::string> ReadText();
  std::string path_;
  int fd_ = -1;
  std::set<MountEntry> current_;
};

}  // namespace df::monitoring
