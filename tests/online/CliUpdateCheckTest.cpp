// "diskfacts-cli update-check" against the loopback server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sstream>

#include "LoopbackServer.h"
#include "cli/Commands.h"
#include "online/OnlineTexts.h"

namespace df::online {
namespace {

struct CliRun {
  int rc;
  std::string out, err;
};

// Runs the command in-process with a built argv whose first entry is the program name, and
// captures both output streams. The static temporary directory lives for the whole test binary, so
// every run shares one settings file. Removing http_proxy keeps requests going straight to the
// loopback server.
CliRun RunCli(std::vector<std::string> args) {
  static QTemporaryDir dir;
  qputenv("DISKFACTS_SETTINGS_FILE", (dir.path() + "/settings.conf").toLocal8Bit());
  qunsetenv("http_proxy");
  args.insert(args.begin(), "diskfacts-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int rc = cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
  return {rc, out.str(), err.str()};
}

TEST(CliUpdateCheck, PrintsTheVerdict) {
  const std::string running = ThisProgramVersion().Text();
  struct Case {
    QByteArray answer;
    int rc;
    std::string out;
    std::string errPart;
  };
  // Each case gives the raw answer, the exit code, the exact stdout and a piece that stderr must
  // contain; an empty errPart always matches. Answers that do not start with HTTP/ get a 200
  // header prepended.
  const Case cases[] = {
      {QByteArray::fromStdString(running) + "\r\n", 0, "No new Version available.\n", ""},
      {"999.0.0", 0, "New Version (999.0.0) available\n", ""},
      {"HTTP/1.0 404 Not Found\r\n\r\n", 1, "", "URL not found"},
      {"garbage", 1, "", "not a version"},
      // What follows the version is the server's: neither markup nor control sequences are printed.
      {"999.0.0<a href='http://evil.example'>link</a>\x1b]0;title\x07", 0, "New Version (999.0.0) available\n", ""},
      {"garbage\x1b[2J\x07", 1, "", "not a version: \"garbage\\u001B[2J\\u0007\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    test::LoopbackServer server([&](QTcpSocket* s, const QByteArray&, int) {
      test::Answer(s, c.answer.startsWith("HTTP/") ? c.answer : "HTTP/1.0 200 OK\r\n\r\n" + c.answer);
    });
    const CliRun r = RunCli({"update-check", "--server", server.Base().toStdString()});
    EXPECT_EQ(r.rc, c.rc) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    ASSERT_EQ(server.requests.size(), 1u);
    // Exactly one request per run, carrying the running version in the v parameter.
    EXPECT_TRUE(server.RequestLine(0).startsWith("GET /df/version.php?v=" + QByteArray::fromStdString(running)));
  }
}

TEST(CliUpdateCheck, ConnectionFailureExitsNonZero) {
  // A port from ClosedPort makes the connection fail. The run must exit nonzero, print nothing on
  // stdout and put the connection error text on stderr.
  const CliRun r = RunCli({"update-check", "--server", "http://127.0.0.1:" + std::to_string(test::ClosedPort())});
  EXPECT_NE(r.rc, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Internet Connection Error"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace df::online
