/*
 * Keeps drive objects in insertion order under unique keys; each lookup is a linear scan of that
 * vector.
 */
#include "app/DriveCatalogue.h"

namespace df {

bool DriveCatalogue::Add(std::shared_ptr<clsDiskFacts> drive, const std::string& key) {
  // A null drive or a taken key is refused.
  if (!drive || Contains(key)) return false;
  entries_.push_back({key, std::move(drive)});
  return true;
}

std::shared_ptr<clsDiskFacts> DriveCatalogue::ByKey(const std::string& key) const {
  for (const auto& e : entries_)
    if (e.key == key) return e.drive;
  return nullptr;
}

std::shared_ptr<clsDiskFacts> DriveCatalogue::ByPosition(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  // Position 1 maps to entries_[0].
  return entries_[static_cast<std::size_t>(position - 1)].drive;
}

}  // namespace df
