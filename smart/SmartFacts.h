// S.M.A.R.T. members of the drive object: attributes, thresholds, evaluation, raw values, control.
#pragma once
#include "drives/DriveCore.h"

namespace df {

class SmartFacts : public virtual DriveCore {
 public:
  bool SMART_NotRead = true;

  // Start values of the S.M.A.R.T. evaluation fields, set at the start of each acquisition.
  void ResetSmartData();
  // Reads thresholds and attributes; with ReadNew false the caller holds the handle open.
  void GetSMART(bool ReadNew);
  // Judges the attribute page (health, performance, failing flag).
  void EvaluateSMART();
};

}  // namespace df
