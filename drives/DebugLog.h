// The one diagnostic sink: a bounded in-memory log, newest line last.
#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace df {

class DebugLogStore {
 public:
  explicit DebugLogStore(std::size_t capacity = 5000) : capacity_(capacity) {}
  void Append(std::string_view text);
  std::vector<std::string> Lines() const;
  std::string Text() const;  // lines joined by "\n"
  void Clear();
  std::size_t Capacity() const { return capacity_; }

 private:
  mutable std::mutex mu_;
  std::deque<std::string> lines_;
  std::size_t capacity_;
};

// The program-wide log that the hidden log view and `--debug-log` show.
DebugLogStore& GlobalDebugLog();

}  // namespace df

// Every diagnostic text of the program goes through here.
void DebugLog(std::string_view text);
