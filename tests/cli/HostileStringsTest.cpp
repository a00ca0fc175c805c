// Drives whose model, serial and firmware strings carry terminal control sequences (ESC, OSC, BEL,
// C1) and bytes that are not UTF-8: the command line shows them as text and its JSON stays valid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QList>
#include <QString>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "smart/SimFixtureUtil.h"

namespace df::cli {
namespace {

namespace fs = std::filesystem;

// What the ATA drive's IDENTIFY data says (each byte >= 0x80 is read as Latin-1, 0x9B becomes the
// C1 control U+009B) and what the SCSI drive's INQUIRY answer carries as raw bytes.
const std::string kAtaModel = "Evil\x1b]0;pwned\x07\x1b[31mRED\x9bZJ";
const std::string kAtaSerial = "S\x07\x1b[1A\rX";
const std::string kAtaFirmware = "F\x1b[0m\x7f";
const std::string kScsiModel = "\x1b]0;T\x07\xff\xfe\xc3Z";
const std::string kScsiFirmware = "\x1b[7m";

// Why `text` may not reach a terminal as it is; empty when it may: well-formed UTF-8 without control
// characters other than tab and line feed, and without bidirectional formatting characters.
std::string Unsafe(const std::string& text) {
  const QString q = QString::fromUtf8(text);
  if (q.toUtf8().toStdString() != text) return "not well-formed UTF-8";
  for (const char32_t cp : q.toUcs4()) {
    const bool control = (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F);
    const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                      (cp >= 0x2066 && cp <= 0x2069);
    if (control || bidi) return "character U+" + QString::number(static_cast<uint>(cp), 16).toStdString();
  }
  return {};
}

struct CliRun {
  int rc;
  std::string out, err;
};

class HostileStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("diskfacts-hostile-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    ::setenv("DISKFACTS_SETTINGS_FILE", (dir_ / "settings.conf").c_str(), 1);

    test::DriveDesc desc = test::HealthyDisk();
    desc.model = kAtaModel;
    auto ata = test::MakeFixture(desc);
    std::array<std::uint8_t, 512> id{};
    std::copy(ata.identify.begin(), ata.identify.end(), id.begin());
    test::PutAtaString(id, 10, 10, kAtaSerial);
    test::PutAtaString(id, 23, 4, kAtaFirmware);
    ata.identify.assign(id.begin(), id.end());
    test::WriteFixtureFolder(ata, dir_ / "drives" / "disk0");

    // A SCSI drive: its strings come from the INQUIRY answer, byte for byte.
    desc.model = kScsiModel;
    auto scsi = test::MakeFixture(desc);
    std::copy(scsi.identify.begin(), scsi.identify.end(), id.begin());
    test::PutAtaString(id, 23, 4, kScsiFirmware);
    scsi.identify.assign(id.begin(), id.end());
    test::WriteFixtureFolder(scsi, dir_ / "drives" / "disk1");
    std::ofstream(dir_ / "drives" / "disk1" / "drive.json") << R"({"bus": 1})"
                                                            << "\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  CliRun Cli(std::vector<std::string> args) const {
    const std::string drives = (dir_ / "drives").string();
    args.insert(args.begin(), {"diskfacts-cli", "--simulate", drives});
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int rc = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {rc, out.str(), err.str()};
  }

  fs::path dir_;
};

TEST_F(HostileStrings, TextOutputShowsControlCharactersAsEscapes) {
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"info", "0D"},
      {"info", "1D"},
      {"info", "--all"},
      {"props", "0D"},
      {"props", "1D"},
      {"smart", "0D"},
      {"--debug-log", "info", "1D"},
      {"watch", "--interval", "1", "--count", "1", "--alert-temperature", "30"},
  };
  for (const auto& args : commands) {
    const CliRun r = Cli(args);
    SCOPED_TRACE(args.back());
    EXPECT_EQ(Unsafe(r.out), "") << r.out;
    EXPECT_EQ(Unsafe(r.err), "") << r.err;
    EXPECT_EQ(r.rc, 0) << r.err;
  }
  // The strings are shown, not dropped: their control characters as escapes, foreign bytes as "?".
  const CliRun list = Cli({"list"});
  EXPECT_NE(list.out.find("Evil\\u001B]0;pwned\\u0007\\u001B[31mRED\\u009BZJ"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\\u001B]0;T\\u0007???Z"), std::string::npos) << list.out;
  const CliRun info = Cli({"info", "0D"});
  EXPECT_NE(info.out.find("S\\u0007\\u001B[1A\\u000DX"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("F\\u001B[0m\\u007F"), std::string::npos) << info.out;
  const CliRun alert = Cli({"watch", "--interval", "1", "--count", "1", "--alert-temperature", "30"});
  EXPECT_NE(alert.err.find("ALERT: Temperature of Drive "), std::string::npos) << alert.err;
  EXPECT_NE(alert.err.find("Evil\\u001B]0;pwned"), std::string::npos) << alert.err;
}

TEST_F(HostileStrings, JsonOutputParsesAndKeepsTheStrings) {
  const std::vector<std::vector<std::string>> commands = {
      {"--json", "list"},        {"--json", "info", "0D"},  {"--json", "info", "1D"},     {"--json", "info", "--all"},
      {"--json", "props", "0D"}, {"--json", "props", "1D"}, {"--json", "smart", "--all"},
  };
  for (const auto& args : commands) {
    const CliRun r = Cli(args);
    SCOPED_TRACE(args[1] + " " + args.back());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Unsafe(r.out), "") << r.out;
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
  }
  // Escapes inside JSON strings are JSON's own: the ATA drive's model comes back whole; the SCSI drive's
  // bytes that are not UTF-8 come back as U+FFFD.
  const auto list = nlohmann::json::parse(Cli({"--json", "list"}).out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0]["caption"].get<std::string>().find("Evil\x1b]0;pwned\x07\x1b[31mRED\xc2\x9bZJ"), std::string::npos)
      << list[0]["caption"];
  EXPECT_NE(list[1]["caption"].get<std::string>().find("\x1b]0;T\x07\xef\xbf\xbd"), std::string::npos)
      << list[1]["caption"];
  const auto props = nlohmann::json::parse(Cli({"--json", "props", "0D"}).out);
  bool serialSeen = false;
  for (const auto& item : props.items())
    if (item.value() == kAtaSerial) serialSeen = true;
  EXPECT_TRUE(serialSeen) << props.dump(2);
}

// The helper itself over a table of inputs; what a stream receives in pieces comes out the same.
TEST(TerminalText, EscapesControlsAndReplacesForeignBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text, tab\tand\nline feed", "plain text, tab\tand\nline feed"},
      {"\x1b[31mred\x1b[0m", "\\u001B[31mred\\u001B[0m"},
      {"\x1b]0;title\x07", "\\u001B]0;title\\u0007"},
      {std::string("nul\0cr\rdel\x7f", 11), "nul\\u0000cr\\u000Ddel\\u007F"},
      {"c1 \xc2\x9b[31m \xc2\x9d", "c1 \\u009B[31m \\u009D"},
      {"bidi \xe2\x80\xaezyx \xe2\x81\xa6", "bidi \\u202Ezyx \\u2066"},
      {"\xc3\xbc \xe2\x82\xac \xf0\x9f\x92\xbe \xc2\xa0", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x92\xbe \xc2\xa0"},
      {"\xff\xfe", "??"},
      {"lone \x80 continuation", "lone ? continuation"},
      {"cut \xe2\x82", "cut ??"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong ?? ???"},
      {"surrogate \xed\xa0\x80", "surrogate ???"},
      {"beyond \xf4\x90\x80\x80 \xf5\x80", "beyond ???? ??"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalSafe(c.in), c.out) << c.in;
    // Written one byte at a time through the stream, with flushes only between whole texts.
    std::ostringstream target;
    {
      TerminalStream s(target);
      for (char ch : c.in) s.put(ch);
      s << std::flush;
      s << c.in;
    }
    EXPECT_EQ(target.str(), c.out + c.out) << c.in;
  }
  // A sequence split by the stream's own buffer is not broken up.
  std::ostringstream target;
  {
    TerminalStream s(target);
    for (int i = 0; i < 10000; ++i) s << "\xe2\x82\xac";
  }
  EXPECT_EQ(Unsafe(target.str()), "");
  EXPECT_EQ(target.str().size(), 30000u);
  // Large blocks (a long listing written at once) take a faster way through the stream, eight bytes
  // at a time: a foreign byte at any place in a word, or a sequence cut at the block's end, is still
  // caught.
  for (const std::string bad : {"\x1b", "\x7f", "\x01", "\xc2\x9b", "\xff", "\xe2\x80\xae", "\xe2\x82\xac"}) {
    for (std::size_t at : {0u, 1u, 7u, 8u, 9u, 15u, 9000u, 19997u}) {
      std::string block(20000, 'a');
      for (std::size_t i = 100; i < block.size(); i += 100) block[i] = '\n';
      block.replace(at, bad.size(), bad);
      const std::string tail = "\x82\xac end\n";  // completes a sequence the block cut
      std::ostringstream target;
      {
        TerminalStream s(target);
        s.write(block.data(), static_cast<std::streamsize>(block.size() - 1));
        s.write(block.data() + block.size() - 1, 1);
        s << "\xe2";
        s.write(tail.data(), static_cast<std::streamsize>(tail.size()));
      }
      EXPECT_EQ(target.str(), TerminalSafe(block + "\xe2" + tail)) << "foreign bytes at " << at;
    }
  }
  // JSON of bytes that are not UTF-8 still parses, and passes the terminal filter unchanged in meaning.
  const nlohmann::json j = {{"model", std::string("A\xff\x1b\xc2\x9b")}};
  const std::string text = TerminalSafe(JsonText(j));
  ASSERT_TRUE(nlohmann::json::accept(text)) << text;
  EXPECT_EQ(nlohmann::json::parse(text)["model"], "A\xef\xbf\xbd\x1b\xc2\x9b");
}

}  // namespace
}  // namespace df::cli
