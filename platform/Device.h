// An open drive: the one interface through which ATA register sets, SCSI command blocks and sector reads go.
#pragma once

namespace df::platform {

class IDevice {
 public:
  virtual ~IDevice() = default;
};

}  // namespace df::platform
