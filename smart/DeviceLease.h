// Opens a drive's device for one operation unless it is already open, and closes only what it opened,
// so a member called while the acquisition holds the device leaves it open for the caller.
#pragma once
#include "drives/DriveCore.h"

namespace df {

class DeviceLease {
 public:
  explicit DeviceLease(DriveCore& drive) : drive_(drive) {
    if (drive_.HandleIsOpen()) {
      ok_ = true;
    } else {
      ok_ = drive_.OpenDriveHandle();
      opened_ = ok_;
    }
  }
  ~DeviceLease() {
    if (opened_) drive_.CloseDriveHandle();
  }
  DeviceLease(const DeviceLease&) = delete;
  DeviceLease& operator=(const DeviceLease&) = delete;

  bool ok() const { return ok_; }

 private:
  DriveCore& drive_;
  bool ok_ = false;
  bool opened_ = false;
};

}  // namespace df
