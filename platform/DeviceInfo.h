// Facts about a disk that come from the system rather than from commands: storage descriptor, USB, controller.
#pragma once

namespace df::platform {

class IDeviceInfo {
 public:
  virtual ~IDeviceInfo() = default;
};

}  // namespace df::platform
