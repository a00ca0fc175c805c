#include <gtest/gtest.h>

#include "online/OnlineTexts.h"
#include "settings/SettingsReaders.h"

namespace df::online {
namespace {

const ProgramVersion kRunning{5, 4, 614};

TEST(VersionAnswer, VerdictsAgainstTheRunningVersion) {
  struct Case {
    const char* answer;
    VersionVerdict verdict;
  };
  const Case cases[] = {
      {"5.4.614", VersionVerdict::NoNewVersion},
      {"5.4.614\r\n", VersionVerdict::NoNewVersion},
      {"5.4.614\n", VersionVerdict::NoNewVersion},
      {"6.0.0", VersionVerdict::NewVersion},
      {"5.5.0", VersionVerdict::NewVersion},
      {"5.4.615", VersionVerdict::NewVersion},
      {"5.4.1000", VersionVerdict::NewVersion},
      {"5.4.0614", VersionVerdict::NoNewVersion},
      {"5.3.700", VersionVerdict::NoNewVersion},
      {"4.99.999", VersionVerdict::NoNewVersion},
      {"6", VersionVerdict::NewVersion},                         // decided before the missing parts
      {"99999999999999999999.0.0", VersionVerdict::NewVersion},  // beyond any integer type
      {"5.4.614.7", VersionVerdict::NoNewVersion},
      {"", VersionVerdict::Malformed},
      {"\r\n", VersionVerdict::Malformed},
      {"5", VersionVerdict::Malformed},
      {"5.4", VersionVerdict::Malformed},
      {"5.x.1", VersionVerdict::Malformed},
      {"5.4.-1", VersionVerdict::Malformed},
      {"<html>Not here</html>", VersionVerdict::Malformed},
      {"v5.4.615", VersionVerdict::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(EvaluateVersionAnswer(c.answer, kRunning), c.verdict) << c.answer;
}

TEST(VersionAnswer, MessageTextsAndIcons) {
  const auto newer = VersionMessage("5.5.1\r\n", kRunning);
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->text, "New Version (5.5.1) available");
  EXPECT_EQ(newer->icon, MessageIcon::Information);
  EXPECT_EQ(newer->title, "Orlo DiskFacts");
  const auto same = VersionMessage("5.4.614", kRunning);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->text, "No new Version available.");
  EXPECT_EQ(same->icon, MessageIcon::Information);
  EXPECT_FALSE(VersionMessage("5.4", kRunning));
}

// What a server answers besides its version never reaches the message: no markup, links or control
// characters, and never more than 32 characters.
TEST(VersionAnswer, OnlyTheParsedVersionIsShown) {
  const struct {
    std::string answer, shown;
  } cases[] = {
      {"5.5.1\r\n", "5.5.1"},
      {" 9.1 ", "9.1"},
      {"9.0.0<a href=\"http://evil.example\">get it</a>", "9.0.0"},
      {"9.0.0.\x1b]0;title\x07", "9.0.0"},
      {"9.0\r\n.7<b>x</b>", "9.0.7"},
      {std::string(40, '9') + ".0.0", std::string(32, '9')},
      {"<b>9.0.0</b>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsedVersionText(c.answer), c.shown) << c.answer;
  const auto rich = VersionMessage("9.0.0<a href=\"http://evil.example\">get it</a>", kRunning);
  ASSERT_TRUE(rich);
  EXPECT_EQ(rich->text, "New Version (9.0.0) available");
}

TEST(OnlineUrls, QueriesAreEncodedSoValuesCannotChangeThem) {
  OnlineAddresses a;
  a.server = "http://srv.example";
  a.searchEngine = "https://find.example";
  a.pciDatabase = "https://pci.example";
  a.mail = "me@srv.example";
  EXPECT_EQ(UpdateCheckUrl(a, kRunning, "United States"), "http://srv.example/df/version.php?v=5.4.614&c=UnitedStates");
  EXPECT_EQ(UpdateCheckUrl(a, kRunning, "Bosnia & Herzegovina"),
            "http://srv.example/df/version.php?v=5.4.614&c=Bosnia%26Herzegovina");
  EXPECT_EQ(ControllerReportUrl(a, "1B4B", "9230", kRunning),
            "http://srv.example/df_pci.php?vid=1B4B&did=9230&v=5.4.614");
  EXPECT_EQ(ControllerReportUrl(a, "1B4B", "92&v=1#", kRunning),
            "http://srv.example/df_pci.php?vid=1B4B&did=92%26v%3D1%23&v=5.4.614");
  EXPECT_EQ(PciDatabaseUrl(a, "9230"), "https://pci.example/search.php?device_search_str=9230");
  EXPECT_EQ(PciDatabaseUrl(a, "a b&c"), "https://pci.example/search.php?device_search_str=a%20b%26c");
  EXPECT_EQ(WebSearchUrl(a, "WDC WD10EZEX-08WN4A0"), "https://find.example/search?q=WDC+WD10EZEX-08WN4A0");
  EXPECT_EQ(WebSearchUrl(a, "A&B #1 +x"), "https://find.example/search?q=A%26B+%231+%2Bx");
  EXPECT_EQ(WebSearchUrl(a, "Ä"), "https://find.example/search?q=%C3%84");
  EXPECT_EQ(HomePageUrl(a), "http://srv.example/df.php");
  EXPECT_EQ(MailUrl(a), "mailto:me@srv.example");
  a.mail = "mailto:me@srv.example";
  EXPECT_EQ(MailUrl(a), "mailto:me@srv.example");
}

TEST(OnlineUrls, AddressesComeFromSettingsWithNeutralDefaults) {
  MemorySettings s;
  const OnlineAddresses d = ReadOnlineAddresses(s);
  for (const std::string* value : {&d.server, &d.mail, &d.searchEngine, &d.pciDatabase, &d.picturePage})
    EXPECT_NE(value->find("diskfacts.example"), std::string::npos) << *value;
  EXPECT_TRUE(d.server.starts_with("http://")) << "the download class speaks plain http";
  s.Save("WebServer", "http://mirror.example:8080/");
  s.Save("MailAddress", "x@y.example");
  EXPECT_EQ(HomePageUrl(ReadOnlineAddresses(s)), "http://mirror.example:8080/df.php");
  EXPECT_EQ(MailUrl(ReadOnlineAddresses(s)), "mailto:x@y.example");
}

TEST(HttpUrl, Parsing) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* hostName;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://srv.example/df/version.php?v=1", true, "srv.example", "srv.example", 80, "/df/version.php?v=1"},
      {"  http://srv.example  ", true, "srv.example", "srv.example", 80, "/"},
      {"srv.example/x", true, "srv.example", "srv.example", 80, "/x"},
      {"http://127.0.0.1:8080/a#frag", true, "127.0.0.1:8080", "127.0.0.1", 8080, "/a"},
      {"https://srv.example/", false, "", "", 0, ""},
      {"ftp://srv.example/", false, "", "", 0, ""},
      {"HTTP://srv.example/", false, "", "", 0, ""},  // the scheme is compared as written
      {"http://", false, "", "", 0, ""},
      {"http://srv.example:0/", false, "", "", 0, ""},
      {"http://srv.example:99999/", false, "", "", 0, ""},
      {"http://srv.example:8x/", false, "", "", 0, ""},
      {"http://srv.example/a b", false, "", "", 0, ""},
      {"http://srv.example/a\r\nX-Evil: 1", false, "", "", 0, ""},
      {"http://user@srv.example/", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    const auto t = ParseHttpUrl(c.url);
    ASSERT_EQ(t.has_value(), c.ok) << c.url;
    if (!t) continue;
    EXPECT_EQ(t->host, c.host) << c.url;
    EXPECT_EQ(t->hostName, c.hostName) << c.url;
    EXPECT_EQ(t->port, c.port) << c.url;
    EXPECT_EQ(t->path, c.path) << c.url;
  }
}

TEST(HttpHeader, FieldsAreMatchedByNameAtTheStartOfALine) {
  const std::string header =
      "HTTP/1.0 200 OK\r\nContent-Location: /elsewhere\r\ncontent-length:  42 \r\nLOCATION: /there\r\n\r\n";
  EXPECT_EQ(HeaderField(header, "Location"), "/there");
  EXPECT_EQ(HeaderField(header, "Content-Length"), "42");
  EXPECT_EQ(HeaderField(header, "Content-Location"), "/elsewhere");
  EXPECT_FALSE(HeaderField("HTTP/1.0 200 OK\r\nContent-Location: /x\r\n\r\n", "Location"));
}

TEST(SystemProxy, FromTheEnvironmentValues) {
  struct Case {
    const char* host;
    const char* httpProxy;
    const char* noProxy;
    int type;
    const char* proxy;
    int port;
  };
  const Case cases[] = {
      {"srv.example", "", "", 0, "", 0},
      {"srv.example", "http://proxy.lan:3128/", "", 1, "proxy.lan", 3128},
      {"srv.example", "proxy.lan:8080", "", 1, "proxy.lan", 8080},
      {"srv.example", "http://user:secret@proxy.lan:3128", "", 1, "proxy.lan", 3128},
      {"srv.example", "http://proxy.lan", "", 1, "", 0},  // enabled, nothing to connect to
      {"srv.example", "http://proxy.lan:http", "", 1, "", 0},
      {"srv.example", "http://proxy.lan:3128", "*", 0, "", 0},
      {"srv.example", "http://proxy.lan:3128", "localhost, .example", 0, "", 0},
      {"srv.example:8080", "http://proxy.lan:3128", "srv.example", 0, "", 0},
      {"notsrv.example.org", "http://proxy.lan:3128", "srv.example", 1, "proxy.lan", 3128},
      {"xsrv.example", "http://proxy.lan:3128", "srv.example", 1, "proxy.lan", 3128},
  };
  for (const auto& c : cases) {
    const ProxyChoice p = SystemProxyFor(c.host, c.httpProxy, c.noProxy);
    EXPECT_EQ(p.accessType, c.type) << c.httpProxy << " / " << c.noProxy;
    EXPECT_EQ(p.host, c.proxy) << c.httpProxy;
    EXPECT_EQ(p.port, c.port) << c.httpProxy;
  }
}

}  // namespace
}  // namespace df::online
