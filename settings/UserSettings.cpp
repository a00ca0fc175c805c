/*
 * Chooses the platform store: on Windows the registry, or a profile-function INI file when named;
 * elsewhere QSettings on either.
 */
#include "settings/UserSettings.h"

#ifdef _WIN32
#include "settings/win32/RegistrySettingsStore.h"
#else
#include "settings/QtSettingsStore.h"
#endif

namespace df {

std::unique_ptr<ISettings> OpenUserSettings(const std::string& iniFile) {
#ifdef _WIN32
  if (!iniFile.empty()) return std::make_unique<ProfileSettingsStore>(iniFile);
  return std::make_unique<RegistrySettingsStore>();
#else
  return std::make_unique<QtSettingsStore>(iniFile);
#endif
}

}  // namespace df
