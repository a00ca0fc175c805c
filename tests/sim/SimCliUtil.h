// Fixture folders for the command-line tests over the simulator: demo drives copied into a temporary
// folder with keys of their drive.json changed, and the command line run in the test process.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliRunner.h"

namespace df::test {

namespace fs = std::filesystem;

// A temporary folder of drive folders, removed with the object.
class FixtureDir {
 public:
  explicit FixtureDir(const std::string& name)
      : dir_(fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~FixtureDir() { fs::remove_all(dir_); }
  FixtureDir(const FixtureDir&) = delete;
  FixtureDir& operator=(const FixtureDir&) = delete;

  // Copies demo drive `demo` as drive folder `as` and sets these drive.json keys.
  void AddDemo(const std::string& demo, const std::string& as, const nlohmann::json& keys = nlohmann::json::object()) {
    const fs::path to = dir_ / as;
    fs::copy(fs::path(DISKFACTS_DEMO_DRIVES) / demo, to, fs::copy_options::recursive);
    nlohmann::json j;
    {
      std::ifstream in(to / "drive.json");
      j = nlohmann::json::parse(in);
    }
    for (const auto& [k, v] : keys.items()) j[k] = v;
    std::ofstream(to / "drive.json") << j.dump(1);
  }
  std::string Path() const { return dir_.string(); }

 private:
  fs::path dir_;
};

inline CliResult RunCliStrings(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  return RunCliArgs(argv);
}

// The trace lines of an error stream, parsed (other lines are left out).
inline std::vector<nlohmann::json> TraceLines(const std::string& err) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '{') lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// The error stream without the trace lines.
inline std::string WithoutTrace(const std::string& err) {
  std::string out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.empty() || line[0] != '{') out += line + "\n";
  return out;
}

}  // namespace df::test
