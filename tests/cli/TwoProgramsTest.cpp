// The built front end is two programs: diskfacts-cli loads no Qt and hands the commands that need it
// (settings writes, the network) to diskfacts-cli-qt beside it. These run the programs themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace df::test {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int rc = -1;
  std::string out;  // standard output and error together
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `env` and then the program with `args` through the shell.
Ran Exec(const std::string& env, const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = env + " " + Quoted(program);
  for (const auto& a : args) cmd += " " + Quoted(a);
  cmd += " 2>&1";
  Ran r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("diskfacts-two-programs-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    settings_ = (dir_ / "settings.conf").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Env(const std::string& extra = {}) const {
    return "env DISKFACTS_SETTINGS_FILE=" + Quoted(settings_) + " " + extra;
  }
  const std::string light_ = std::string(DISKFACTS_CLI_DIR) + "/diskfacts-cli";
  const std::string qt_ = std::string(DISKFACTS_CLI_DIR) + "/diskfacts-cli-qt";
  fs::path dir_;
  std::string settings_;
};

// The loader's own list of what it maps (LD_TRACE_LOADED_OBJECTS, as ldd asks it): no Qt library in
// the light program, Qt's network module in the other.
TEST_F(TwoPrograms, OnlyTheQtProgramLoadsQt) {
  const Ran light = Exec("env LD_TRACE_LOADED_OBJECTS=1", light_, {});
  ASSERT_EQ(light.rc, 0) << light.out;
  EXPECT_NE(light.out.find("libc.so"), std::string::npos) << light.out;
  EXPECT_EQ(light.out.find("libQt6"), std::string::npos) << light.out;
  const Ran qt = Exec("env LD_TRACE_LOADED_OBJECTS=1", qt_, {});
  ASSERT_EQ(qt.rc, 0) << qt.out;
  EXPECT_NE(qt.out.find("libQt6Network"), std::string::npos) << qt.out;
}

// A settings write is handed over and stored by QSettings; both programs then read the same values.
TEST_F(TwoPrograms, SettingsWrittenThroughTheQtProgramReadTheSameInBoth) {
  const Ran set = Exec(Env(), light_, {"settings", "set", "WebServer", "https://example.org/a b"});
  ASSERT_EQ(set.rc, 0) << set.out;
  const Ran set2 = Exec(Env(), light_, {"settings", "set", "WT", "5"});
  ASSERT_EQ(set2.rc, 0) << set2.out;
  std::ifstream f(settings_);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_NE(text.str().find("[Settings]"), std::string::npos) << text.str();
  const Ran viaLight = Exec(Env(), light_, {"--json", "settings"});
  const Ran viaQt = Exec(Env(), qt_, {"--json", "settings"});
  ASSERT_EQ(viaLight.rc, 0) << viaLight.out;
  EXPECT_EQ(viaLight.out, viaQt.out);
  EXPECT_NE(viaLight.out.find("https://example.org/a b"), std::string::npos) << viaLight.out;
  EXPECT_NE(viaLight.out.find("\"WT\": \"5\""), std::string::npos) << viaLight.out;

  const Ran reset = Exec(Env(), light_, {"settings", "reset"});
  ASSERT_EQ(reset.rc, 0) << reset.out;
  EXPECT_EQ(Exec(Env(), light_, {"--json", "settings"}).out, Exec(Env(), qt_, {"--json", "settings"}).out);
  EXPECT_EQ(Exec(Env(), light_, {"--json", "settings"}).out.find("example.org"), std::string::npos);
}

// Without the Qt program the commands that need it say so; the others still run.
TEST_F(TwoPrograms, MissingQtProgramIsAClearErrorForTheCommandsThatNeedIt) {
  const std::string missing = Env("DISKFACTS_CLI_QT=" + Quoted((dir_ / "none").string()));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings", "set", "WT", "50"}, std::vector<std::string>{"settings", "reset"},
        std::vector<std::string>{"update-check", "--server", "http://127.0.0.1:9"}}) {
    const Ran r = Exec(missing, light_, args);
    EXPECT_EQ(r.rc, 1) << args[0] << ": " << r.out;
    EXPECT_NE(r.out.find("needs diskfacts-cli-qt"), std::string::npos) << args[0] << ": " << r.out;
  }
  EXPECT_FALSE(fs::exists(settings_));
  const Ran read = Exec(missing, light_, {"settings"});
  EXPECT_EQ(read.rc, 0) << read.out;
  // A program named as the Qt one that hands the command on again ends with an error, not a loop.
  const Ran itself = Exec(Env("DISKFACTS_CLI_QT=" + Quoted(light_)), light_, {"settings", "set", "WT", "5"});
  EXPECT_EQ(itself.rc, 1) << itself.out;
  EXPECT_NE(itself.out.find("did not take it"), std::string::npos) << itself.out;
  EXPECT_FALSE(fs::exists(settings_));
}

}  // namespace
}  // namespace df::test
