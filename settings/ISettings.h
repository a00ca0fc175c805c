// Access to the per-user settings of section "Settings": read with a default, write, delete all.
#pragma once
#include <map>
#include <string>

#include "settings/SettingConversions.h"

namespace df {

class ISettings {
 public:
  virtual ~ISettings() = default;
  // The stored text, or `def` when the key is absent or the store cannot be read.
  virtual std::string Get(const std::string& key, const std::string& def) const = 0;
  // Stores the text; a failing write is ignored.
  virtual void Save(const std::string& key, const std::string& value) = 0;
  // Removes every key of the application.
  virtual void DeleteAll() = 0;
  // Every stored key of section "Settings" with its text.
  virtual std::map<std::string, std::string> All() const = 0;
};

// A store kept in memory: for tests and for runs that must not touch the user's settings.
class MemorySettings final : public ISettings {
 public:
  std::string Get(const std::string& key, const std::string& def) const override {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
  }
  void Save(const std::string& key, const std::string& value) override { values_[key] = value; }
  void DeleteAll() override { values_.clear(); }
  std::map<std::string, std::string> All() const override { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace df
