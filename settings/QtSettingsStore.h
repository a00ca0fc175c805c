// The per-user settings store on QSettings: application "ORLDF", group "Settings".
#pragma once
#include <memory>
#include <string>

#include "settings/ISettings.h"

class QSettings;

namespace df {

class QtSettingsStore final : public ISettings {
 public:
  // Without a file name the user's store (~/.config/ORLDF/ORLDF.conf on Linux); with one, that INI file.
  explicit QtSettingsStore(const std::string& iniFile = {});
  ~QtSettingsStore() override;
  std::string Get(const std::string& key, const std::string& def) const override;
  void Save(const std::string& key, const std::string& value) override;
  // Removes the whole application: every group and key of the store.
  void DeleteAll() override;
  std::map<std::string, std::string> All() const override;
  std::string FileName() const;

 private:
  std::unique_ptr<QSettings> qs_;
};

}  // namespace df
