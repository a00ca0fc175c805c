// The ordered, keyed collection of drive objects. Key: decimal drive number + "D".
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/clsDiskFacts.h"

namespace df {

class DriveCatalogue {
 public:
  static std::string KeyOf(int driveNumber) { return std::to_string(driveNumber) + "D"; }

  // Appends the drive under `key`. An existing key is refused: false, nothing changes.
  bool Add(std::shared_ptr<clsDiskFacts> drive, const std::string& key);
  std::shared_ptr<clsDiskFacts> ByKey(const std::string& key) const;
  // 1-based position in insertion order; nullptr outside 1..Count().
  std::shared_ptr<clsDiskFacts> ByPosition(int position) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  bool Contains(const std::string& key) const { return ByKey(key) != nullptr; }

  struct Entry {
    std::string key;
    std::shared_ptr<clsDiskFacts> drive;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace df
