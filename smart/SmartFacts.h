// S.M.A.R.T. members of the drive object: attributes, thresholds, evaluation, raw values, control.
#pragma once
#include "drives/DriveCore.h"

namespace df {

class SmartFacts : public virtual DriveCore {
 public:
  bool SMART_NotRead = true;
};

}  // namespace df
