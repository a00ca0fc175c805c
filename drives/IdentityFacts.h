// Identity members of the drive object: IDENTIFY decoding, hidden areas, maker, bus, USB, controller.
#pragma once
#include "drives/DriveCore.h"

namespace df {

class IdentityFacts : public virtual DriveCore {
 public:
  // Run when the drive is added, before the acquisition.
  void GetAdapterInfo();
  void ReadUSBDescriptors();
  void GetHiddenAreas();
};

}  // namespace df
