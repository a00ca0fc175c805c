// The per-user settings store of Windows: application "ORLDF", section "Settings" under the key the
// classic per-application settings functions use (HKEY_CURRENT_USER\Software\VB and VBA Program
// Settings), one string value per key. And the same store in an INI file, for tests.
#pragma once
#include <string>

#include "settings/ISettings.h"

namespace df {

// The parent key below HKEY_CURRENT_USER and the key of section "Settings".
inline constexpr const char* kClassicSettingsRoot = "Software\\VB and VBA Program Settings";
std::string RegistrySettingsKey();  // kClassicSettingsRoot + "\ORLDF\Settings"

class RegistrySettingsStore final : public ISettings {
 public:
  std::string Get(const std::string& key, const std::string& def) const override;
  void Save(const std::string& key, const std::string& value) override;
  // Removes the key "ORLDF" with every section and value below it.
  void DeleteAll() override;
  std::map<std::string, std::string> All() const override;
};

// Section [Settings] of an INI file through the platform's profile functions.
class ProfileSettingsStore final : public ISettings {
 public:
  explicit ProfileSettingsStore(std::string file) : file_(std::move(file)) {}
  std::string Get(const std::string& key, const std::string& def) const override;
  void Save(const std::string& key, const std::string& value) override;
  void DeleteAll() override;
  std::map<std::string, std::string> All() const override;

 private:
  std::string file_;
};

}  // namespace df
