// The command line run inside the test process, and its settings kept in a temporary file of the test
// program's own (never the user's settings).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"

namespace df::test {

struct CliResult {
  int rc;
  std::string out;
  std::string err;
};

// Runs `diskfacts-cli ARGS...`.
inline CliResult RunCliArgs(std::vector<const char*> args) {
  args.insert(args.begin(), "diskfacts-cli");
  std::ostringstream out, err;
  const int rc = cli::RunCli(static_cast<int>(args.size()), args.data(), out, err);
  return {rc, out.str(), err.str()};
}

// Register once per test program: AddGlobalTestEnvironment(new TempSettingsFile("NAME.conf")).
class TempSettingsFile : public ::testing::Environment {
 public:
  explicit TempSettingsFile(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    file_ = ::testing::TempDir() + name_;
    ::setenv("DISKFACTS_SETTINGS_FILE", file_.c_str(), 1);
  }
  void TearDown() override { std::remove(file_.c_str()); }

 private:
  std::string name_;
  std::string file_;
};

}  // namespace df::test
