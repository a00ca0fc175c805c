// The settings read without Qt answer exactly what QSettings answers for the same file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>
#include <string>

#include "settings/IniSettingsReader.h"
#include "settings/QtSettingsStore.h"

namespace df {
namespace {

class IniSettingsReaderTest : public ::testing::Test {
 protected:
  // If the temporary folder could not be made, the ASSERT in SetUp ends the test before any file
  // is written.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Every test uses ORLDF.conf inside its own fresh temporary folder.
  std::string File() const { return (dir_.path() + "/ORLDF.conf").toStdString(); }
  void Write(const std::string& text) const {
    // Binary mode keeps the text byte for byte, including "\r\n" and the BOM. trunc clears what
    // the previous case in the loop wrote.
    std::ofstream out(File(), std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Both readers on the file as it stands: every key, and a key read with a default.
  void ExpectSameAnswers(const std::string& what) const {
    // Both readers are opened on the file as it stands now. The key list covers keys that are
    // absent ("missing"), a lower-case variant ("a") and a group name ("Sub").
    QtSettingsStore qt(File());
    IniSettingsReader ini(File());
    EXPECT_EQ(ini.All(), qt.All()) << what;
    for (const char* key : {"A", "B", "C", "DAP", "Fontname", "missing", "a", "Sub"})
      EXPECT_EQ(ini.Get(key, "<default>"), qt.Get(key, "<default>")) << what << " key " << key;
  }
  QTemporaryDir dir_;
};

TEST_F(IniSettingsReaderTest, ValuesQtWroteReadBackUnchanged) {
  const std::string values[] = {
      "0", "True", "Times New Roman", "DejaVu Sans, Book", "a,b,c", " leading and trailing ", "quote \" inside",
      "back\\slash", "semi;colon", "equals=sign", "@at start", "@@two", "tab\there", "line\nbreak", "bell\a",
      "\x01\x1f control", "caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80", "", "   ", "\"quoted\"",
      "x\\x41", "trailing backslash\\", "%41 percent", "[section]", "#hash", "12ab", "\\0", "ends with blank "};
  // The index of the value, used only to name a failing case.
  int n = 0;
  for (const std::string& v : values) {
    {
      // The store is destroyed at the closing brace, before IniSettingsReader opens the file.
      QtSettingsStore qt(File());
      // Clearing first means each value is read alone, not next to the previous iteration's keys.
      qt.DeleteAll();
      qt.Save("A", v);
      // B comes after A, so an escape in A's value that runs on into the next entry would show up
      // as a wrong B.
      qt.Save("B", "after");
    }
    IniSettingsReader ini(File());
    EXPECT_EQ(ini.Get("A", "<default>"), v) << "value #" << n;
    EXPECT_EQ(ini.Get("B", "<default>"), "after") << "value #" << n;
    ExpectSameAnswers("value #" + std::to_string(n));
    ++n;
  }
}

TEST_F(IniSettingsReaderTest, HandWrittenFilesReadAsQSettingsReadsThem) {
  // Each string is a whole file. They cover CRLF endings, a UTF-8 BOM, comments, quoting, escapes,
  // groups, duplicate keys and sections, malformed lines, an empty file and invalid UTF-8.
  const char* files[] = {
      "[Settings]\nA=1\nB = two words  \nC=\"  kept  \"\n",
      "; a comment\n[Settings]\r\nA=1\r\nB=x ; a comment after the value\r\n",
      "\xEF\xBB\xBF[Settings]\nA=with BOM\n",
      "[Settings]\nA=a, b ,c\nB=\"x, y\", z\nC=,\n",
      "[Settings]\nA=\\x41\\x42z\\101\\q\nB=\"open quote\nC=3\n",
      "[General]\nA=top\n[Settings]\nA=in section\n[Settings\\Sub]\nB=in a group\n[Other]\nC=elsewhere\n",
      "[settings]\nA=lower-case section\n",
      "[Settings]\nA=1\nA=2\n[Settings]\nB=second section\n",
      "[Settings]\n%41=escaped key\nDAP=@Invalid()\nC=@String(inner)\nFontname=@ByteArray(bytes)\n",
      "[Settings]\nA=1\nno equals sign here\nB=2\n",
      "[Settings\nA=unterminated section\n",
      "[Settings]\nA=line \\\ncontinued\nB=x\\\n",
      "[Settings]\nA=\"quoted\" tail\nB=  \"  \"  \nC=\"a\"\"b\"\n",
      "",
      "[Settings]\nA=\xFF\xFE invalid UTF-8\n",
  };
  int n = 0;
  for (const char* text : files) {
    Write(text);
    // The file text goes into the message, so a failing case shows the input.
    ExpectSameAnswers("file #" + std::to_string(n++) + ": " + text);
  }
}

TEST_F(IniSettingsReaderTest, WritesAreRefused) {
  Write("[Settings]\nA=1\n");
  IniSettingsReader ini(File());
  // Both writes throw SettingsReadOnly, and the read below shows the file still holds the old
  // value.
  EXPECT_THROW(ini.Save("A", "2"), SettingsReadOnly);
  EXPECT_THROW(ini.DeleteAll(), SettingsReadOnly);
  EXPECT_EQ(ini.Get("A", ""), "1");
}

// The file QSettings opens for the user's store (QtSettingsStoreTest checks QSettings on the same
// rule; QSettings keeps the folder it found first, so it is not asked again here).
TEST_F(IniSettingsReaderTest, DefaultFileIsTheOneQSettingsUses) {
  // Keeps the variable's text, or nullopt when it is unset, so an unset variable can be told apart
  // from an empty one when it is restored.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto oldXdg = saved("XDG_CONFIG_HOME"), oldHome = saved("HOME");
  const std::string dir = dir_.path().toStdString();
  const struct {
    std::optional<std::string> xdg;  // none: unset
    std::string file;
  } cases[] = {
      {dir, dir + "/ORLDF/ORLDF.conf"},
      {dir + "/", dir + "/ORLDF/ORLDF.conf"},
      {std::nullopt, dir + "/home/.config/ORLDF/ORLDF.conf"},
      {"", dir + "/home/.config/ORLDF/ORLDF.conf"},
      {"relative/config", dir + "/home/.config/ORLDF/ORLDF.conf"},  // not absolute: ignored
  };
  ::setenv("HOME", (dir + "/home").c_str(), 1);
  // Each case sets or unsets XDG_CONFIG_HOME with HOME fixed. Empty, unset and relative values all
  // fall back to HOME/.config. Example: "relative/config" gives dir/home/.config/ORLDF/ORLDF.conf.
  for (const auto& c : cases) {
    if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultUserSettingsFile(), c.file) << c.xdg.value_or("(unset)");
  }
  // Restores both variables to their state before the test, unsetting the ones that were unset.
  for (const auto& [name, value] : {std::pair{"XDG_CONFIG_HOME", oldXdg}, std::pair{"HOME", oldHome}}) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
}

}  // namespace
}  // namespace df
