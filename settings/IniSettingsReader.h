// The per-user settings read without Qt: the INI file that QSettings writes (section "Settings"),
// parsed by the same rules, for programs that only read settings and should not load Qt to do so.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/ISettings.h"

namespace df {

// What QSettings reads from the text of an INI file: every key of section "Settings" with its text
// as QtSettingsStore answers it (a list written with commas comes back joined by ", ").
// *formatError is set where QSettings reports a format error (a line that is neither a section, a
// key=value pair nor a comment); QSettings then answers every read with the default.
std::map<std::string, std::string> ParseQtIniSettings(std::string_view text, bool* formatError = nullptr);

// The file QSettings uses for the user's store of application "ORLDF" on this system:
// $XDG_CONFIG_HOME (when absolute, else ~/.config) + "/ORLDF/ORLDF.conf".
std::string DefaultUserSettingsFile();

// Thrown by a write to a read-only store.
class SettingsReadOnly : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read-only store on one INI file, read once when made. Writes throw SettingsReadOnly: the program
// that wants to write uses QtSettingsStore, the only writer of the format.
class IniSettingsReader final : public ISettings {
 public:
  // Without a file name the user's own store.
  explicit IniSettingsReader(const std::string& iniFile = {});
  std::string Get(const std::string& key, const std::string& def) const override;
  void Save(const std::string& key, const std::string& value) override;
  void DeleteAll() override;
  std::map<std::string, std::string> All() const override { return values_; }
  const std::string& FileName() const { return file_; }

 private:
  std::string file_;
  std::map<std::string, std::string> values_;
  bool formatError_ = false;
};

}  // namespace df
