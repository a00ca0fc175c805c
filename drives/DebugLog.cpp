/*
 * Keeps diagnostic lines in a mutex-guarded deque that drops the oldest lines beyond its capacity.
 * The free DebugLog function appends to one function-local static store made on first use.
 */
#include "drives/DebugLog.h"

namespace df {

// With capacity 0, each appended line is dropped at once.
void DebugLogStore::Append(std::string_view text) {
  std::lock_guard lock(mu_);
  lines_.emplace_back(text);
  while (lines_.size() > capacity_) lines_.pop_front();
}

std::vector<std::string> DebugLogStore::Lines() const {
  std::lock_guard lock(mu_);
  return {lines_.begin(), lines_.end()};
}

std::string DebugLogStore::Text() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (const auto& l : lines_) {
    out += l;
    out += '\n';
  }
  return out;
}

void DebugLogStore::Clear() {
  std::lock_guard lock(mu_);
  lines_.clear();
}

DebugLogStore& GlobalDebugLog() {
  static DebugLogStore store;
  return store;
}

}  // namespace df

void DebugLog(std::string_view text) { df::GlobalDebugLog().Append(text); }
