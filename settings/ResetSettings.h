// "Reset Settings": deletes every stored key and tells the window which menu states to set.
#pragma once
#include "settings/ISettings.h"

namespace df {

// What the main window changes after a reset; everything else keeps running as it is until the
// next start.
struct ResetSettingsResult {
  int updateIntervalIndex = 0;     // "Update Intervall": entry 0 "Off" checked
  int alertTemperatureIndex = 0;   // "Alert Temperature": entry 0 "Off" checked
  int saveIntervalIndex = 0;       // "Save S.M.A.R.T. Intervall": entry 0 "Off" checked
  bool enableSmartAtStartup = false;  // the S.M.A.R.T. auto-enable switch and its check
};

inline ResetSettingsResult ResetSettings(ISettings& store) {
  store.DeleteAll();
  return {};
}

}  // namespace df
