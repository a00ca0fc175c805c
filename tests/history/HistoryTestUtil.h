// Samples and temporary database files for the history tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "monitoring/HistoryStore.h"

namespace df::history::test {

// A fresh folder of this test program's own; removed at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("df-history-" + std::to_string(::getpid()) + "-" + (info ? std::string(info->name()) : "x"));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::unique_ptr<HistoryStore> OpenWritable(const std::string& path) {
  std::string why;
  auto s = HistoryStore::Open(path, HistoryStore::Mode::ReadWrite, &why);
  EXPECT_TRUE(s) << why;
  return s;
}

// A hard disk reading with attributes (code, value, raw); worst is the value.
inline Sample DiskSample(std::int64_t t, const std::string& serial, std::vector<std::pair<int, std::int64_t>> raws,
                         int temperature = 35, int verdict = 0) {
  Sample s;
  s.t = t;
  s.identity = {"WDC WD40EFRX-68N32N0", serial, "50014EE2B5A1C3D7"};
  s.firmware = "82.00A82";
  s.key = "0D";
  s.verdict = verdict;
  s.health = 100;
  s.temperature = temperature;
  s.powerOnHours = static_cast<double>(t) / 3600.0;
  for (const auto& [code, raw] : raws) s.attributes.push_back({code, "Attribute " + std::to_string(code), 100, 100, raw});
  return s;
}

// 2025-01-01 00:00:00 UTC
inline constexpr std::int64_t kT0 = 1735689600;
inline constexpr std::int64_t kDay = 86400;

}  // namespace df::history::test
