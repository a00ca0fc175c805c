/*
 * Tests the QSettings-backed settings store and the settings command of the CLI. It covers several
 * cases: defaults on a fresh file, values that outlive one store object and sit under a [Settings]
 * group, ResetSettings, writes to a path that cannot be created, and which per-user file the
 * default constructor picks from XDG_CONFIG_HOME or the QSettings scope paths. Each test works in
 * its own QTemporaryDir. Stores are closed in an inner scope before another object opens the same
 * file. setenv and QSettings::setPath change state for the whole test process, not only for one
 * test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <QSettings>
#include <nlohmann/json.hpp>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/Commands.h"
#include "settings/QtSettingsStore.h"
#include "settings/ResetSettings.h"
#include "settings/SettingsReaders.h"

namespace df {
namespace {

// Reads the file as text. A missing file gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class QtSettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string File() const { return (dir_.path() + "/ORLDF.conf").toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(QtSettingsStoreTest, FreshStoreAnswersDefaults) {
  QtSettingsStore s(File());
  EXPECT_TRUE(s.All().empty());
  EXPECT_EQ(s.Get("WndW", "10000"), "10000");
  // Nothing has been saved, so the readers answer the key defaults: DAP is on and SplitterY is
  // 5700.
  EXPECT_TRUE(ReadFlag(s, "DAP"));
  EXPECT_EQ(ReadSize(s, "SplitterY"), 5700.0f);
}

TEST_F(QtSettingsStoreTest, ValuesSurviveANewStoreUnderGroupSettings) {
  {
    // This store is gone at the closing brace, so `again` below reads only what reached the file.
    QtSettingsStore s(File());
    s.Save("AUI", "2");
    s.Save("Fontname", "DejaVu Sans, Book");
    s.Save("Fontbold", FontStyleText(true));
  }
  QtSettingsStore again(File());
  EXPECT_EQ(again.Get("AUI", "0"), "2");
  EXPECT_EQ(again.Get("Fontname", ""), "DejaVu Sans, Book");
  EXPECT_TRUE(ReadFlag(again, "Fontbold"));
  // FontStyleText(true) is stored as the text "True". All() returns the keys without the group
  // prefix.
  EXPECT_EQ((again.All()), (std::map<std::string, std::string>{
                               {"AUI", "2"}, {"Fontbold", "True"}, {"Fontname", "DejaVu Sans, Book"}}));
  // The raw file shows that the keys live under a [Settings] section.
  EXPECT_NE(FileText(File()).find("[Settings]"), std::string::npos);
}

TEST_F(QtSettingsStoreTest, ResetSettingsLeavesNoKey) {
  QtSettingsStore s(File());
  s.Save("WT", "3");
  s.Save("l2c_3_1", "280");
  ResetSettings(s);
  EXPECT_TRUE(s.All().empty());
  // A new store on the same file shows that the reset reached the file, not only the first store's
  // view.
  EXPECT_TRUE(QtSettingsStore(File()).All().empty());
  EXPECT_EQ(ReadNumber(s, "WT"), 0L);
  // After the reset the key defaults come back: 0 for WT and 300 for the column width l2c_3_1.
  EXPECT_EQ(ReadNumber(s, "l2c_3_1"), 300L);
}

TEST_F(QtSettingsStoreTest, FailingWriteIsIgnored) {
  // A store inside a path that is a plain file cannot be written.
  { std::ofstream(dir_.path().toStdString() + "/blocker") << "x"; }
  // blocker is a plain file, so blocker/ORLDF.conf can never be created.
  QtSettingsStore s(dir_.path().toStdString() + "/blocker/ORLDF.conf");
  // Save and DeleteAll must return without throwing. A new store then still reads the default "0".
  s.Save("AUI", "3");
  s.DeleteAll();
  EXPECT_EQ(QtSettingsStore(dir_.path().toStdString() + "/blocker/ORLDF.conf").Get("AUI", "0"), "0");
}

TEST_F(QtSettingsStoreTest, UserStoreLivesUnderConfigOrldf) {
  // Point the per-user configuration folder into the temporary folder first, so nothing of the
  // user's is touched.
  ::setenv("XDG_CONFIG_HOME", dir_.path().toUtf8().constData(), 1);
  // The default constructor picks XDG_CONFIG_HOME/ORLDF/ORLDF.conf.
  QtSettingsStore s;
  EXPECT_EQ(s.FileName(), dir_.path().toStdString() + "/ORLDF/ORLDF.conf");
}

TEST_F(QtSettingsStoreTest, UserStoreReadsOnlyTheUsersOwnFile) {
  // Both folders inside the temporary one: the user's and the system-wide files hold keys of their
  // own, which must neither be read nor survive a reset.
  const QString user = dir_.path() + "/user", system = dir_.path() + "/system";
  // The user and system scopes are pointed into the temporary folder. The planted files are
  // system/ORLDF/ORLDF.conf, system/ORLDF.conf and user/ORLDF.conf. None of them is
  // user/ORLDF/ORLDF.conf, so none of their keys may show.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user);
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system);
  std::filesystem::create_directories((system + "/ORLDF").toStdString());
  std::filesystem::create_directories(user.toStdString());
  { std::ofstream((system + "/ORLDF/ORLDF.conf").toStdString()) << "[Settings]\nAUI=3\n"; }
  { std::ofstream((system + "/ORLDF.conf").toStdString()) << "[Settings]\nASI=2\n"; }
  { std::ofstream((user + "/ORLDF.conf").toStdString()) << "[Settings]\nWT=4\n"; }

  QtSettingsStore s;
  // ASSERT ends the test if the store picked another file, so the Save and reset below cannot
  // touch it.
  ASSERT_EQ(s.FileName(), (user + "/ORLDF/ORLDF.conf").toStdString());
  EXPECT_EQ(s.Get("AUI", "0"), "0");
  EXPECT_EQ(s.Get("ASI", "0"), "0");
  EXPECT_EQ(s.Get("WT", "0"), "0");
  EXPECT_TRUE(s.All().empty());
  s.Save("HS", "1");
  EXPECT_EQ((s.All()), (std::map<std::string, std::string>{{"HS", "1"}}));
  ResetSettings(s);
  EXPECT_TRUE(s.All().empty());
  // After the reset, AUI from the system file is still not seen, and the default 0 is read.
  EXPECT_EQ(ReadNumber(s, "AUI"), 0L);
}

// Like Cli in Util.h, but it returns only the exit code and standard output. Standard error is
// dropped.
int RunCliCapture(std::vector<const char*> args, std::string& out) {
  args.insert(args.begin(), "diskfacts-cli");
  std::ostringstream o, e;
  const int rc = cli::RunCli(static_cast<int>(args.size()), args.data(), o, e);
  out = o.str();
  return rc;
}

TEST_F(QtSettingsStoreTest, CliListsAndResets) {
  ::setenv("DISKFACTS_SETTINGS_FILE", File().c_str(), 1);
  {
    // The file is seeded through a store that closes before the CLI reads it, through
    // DISKFACTS_SETTINGS_FILE.
    QtSettingsStore s(File());
    s.Save("AUI", "2");
    s.Save("DAP", "0");
  }
  std::string out;
  ASSERT_EQ(RunCliCapture({"settings"}, out), 0);
  // One "key: value" line per key, in key order.
  EXPECT_EQ(out, "AUI: 2\nDAP: 0\n");
  ASSERT_EQ(RunCliCapture({"--json", "settings"}, out), 0);
  // With --json the same keys come out as one object of string values.
  EXPECT_EQ(nlohmann::json::parse(out), (nlohmann::json{{"AUI", "2"}, {"DAP", "0"}}));
  ASSERT_EQ(RunCliCapture({"settings", "reset"}, out), 0);
  // A reset prints nothing, and the file is left with no key.
  EXPECT_EQ(out, "");
  EXPECT_TRUE(QtSettingsStore(File()).All().empty());
  ASSERT_EQ(RunCliCapture({"settings"}, out), 0);
  EXPECT_EQ(out, "");
  ::unsetenv("DISKFACTS_SETTINGS_FILE");
}

}  // namespace
}  // namespace df
