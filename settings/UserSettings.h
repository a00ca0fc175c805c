// The user's settings store on this system: QSettings on Linux, the registry on Windows.
#pragma once
#include <memory>
#include <string>

#include "settings/ISettings.h"

namespace df {

// Without a file name the user's own store; with one, that INI file (tests point the program at a
// temporary one through DISKFACTS_SETTINGS_FILE).
std::unique_ptr<ISettings> OpenUserSettings(const std::string& iniFile = {});

}  // namespace df
