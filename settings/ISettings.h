// Access to the per-user settings of section "Settings": read with a default, write, delete all.
#pragma once
#include <map>
#include <string>

namespace df {

class ISettings {
 public:
  virtual ~ISettings() = default;
  // The stored text, or `def` when the key is absent or the store cannot be read.
  virtual std::string Get(const std::string& key, const std::string& def) const = 0;
  // Stores the text; a failing write is ignored.
  virtual void Save(const std::string& key, const std::string& value) = 0;
  virtual void DeleteAll() = 0;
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

// Reads a stored flag: "0" and "False" are off, "True" and any other number on; any other text
// leaves the default.
inline bool FlagFromText(const std::string& text, bool def) {
  if (text == "True") return true;
  if (text == "False") return false;
  if (text.empty()) return def;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i >= text.size()) return def;
  bool digits = true, dot = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !dot) { dot = true; continue; }
    if (text[i] < '0' || text[i] > '9') { digits = false; break; }
  }
  if (!digits) return def;
  return std::stod(text) != 0.0;
}

}  // namespace df
