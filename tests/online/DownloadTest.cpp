// CDownload and the update check against a real HTTP server on the loopback interface.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "LoopbackServer.h"
#include "online/CDownload.h"
#include "online/OnlineServices.h"

namespace df::online {
namespace {

using test::Answer;
using test::LoopbackServer;
using test::RunUntil;

// Records every URL handed to it and reports success, so tests can compare the opened addresses in
// order.
class RecordingOpener final : public IUrlOpener {
 public:
  bool Open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

// Version, OS and country for every request. All three reappear, separated by dashes, in the
// User-Agent line expected below.
const ClientIdentity kIdentity{"5.4.614", "Test OS 1.0", "United States"};

// Wraps a body in a minimal HTTP/1.0 200 header that carries no Content-Length, which is why
// Starting reports size 0 for these answers.
QByteArray Http200(const QByteArray& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

// An update check through the services, the way the window runs it, with a recording message sink.
class OnlineServicesTest : public ::testing::Test {
 protected:
  // Proxy variables are cleared before and after each test, so an inherited environment, or a test
  // that sets them, cannot route other tests' requests elsewhere.
  void SetUp() override {
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
  }
  void TearDown() override {
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
  }

  // The server address is saved under WebServer before the services are built, and tests that save
  // a new WebServer later reach the next request through the same settings. Messages and
  // RequestEnded outcomes go into the fixture's vectors. The connection uses the services object
  // as its context, so it ends when the returned object is destroyed.
  std::unique_ptr<OnlineServices> Services(const QString& server, DownloadLimits limits = {}) {
    settings.Save("WebServer", server.toStdString());
    auto s =
        std::make_unique<OnlineServices>(settings, opener, [this](const OnlineMessage& m) { messages.push_back(m); });
    s->SetIdentity(kIdentity);
    s->SetCountry("United States");
    s->SetLimits(limits);
    QObject::connect(s.get(), &OnlineServices::RequestEnded, s.get(),
                     [this](int, RequestOutcome o, const QString&) { outcomes.push_back(o); });
    return s;
  }
  // Runs one update check to its end.
  void Check(OnlineServices& s) {
    s.CheckForUpdates();
    // Waits for the first outcome. A failed ASSERT here returns only from Check, so the caller
    // goes on and its own count checks report the failure.
    ASSERT_TRUE(RunUntil([this] { return !outcomes.empty(); }));
    // Nothing more may follow the end of a request.
    QCoreApplication::processEvents();
  }

  // These fields are shared by the services and the test body. They are cleared by hand in the
  // loops, because one fixture runs every case.
  MemorySettings settings;
  RecordingOpener opener;
  std::vector<OnlineMessage> messages;
  std::vector<RequestOutcome> outcomes;
};

TEST_F(OnlineServicesTest, VerdictsOfTheServersAnswer) {
  const ProgramVersion v = ThisProgramVersion();
  // Minor must be above zero so that the minor-minus-one case below is a real older version.
  ASSERT_GT(v.minor, 0);
  const auto text = [](long a, long b, long c) { return QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c).toLatin1(); };
  struct Case {
    QByteArray answer;
    std::optional<std::string> message;
  };
  const std::string none = "No new Version available.";
  // An equal version, with or without a trailing CRLF, means no update; a higher major, minor or
  // revision means a new version. The parts are compared in order: with 5.4.614 running, 5.3.700
  // is not newer. An empty body, plain text and a bare major number yield no message and a
  // Malformed outcome.
  const Case cases[] = {
      {text(v.major, v.minor, v.revision), none},
      {text(v.major, v.minor, v.revision) + "\r\n", none},
      {text(v.major + 1, 0, 0), "New Version (" + text(v.major + 1, 0, 0).toStdString() + ") available"},
      {text(v.major, v.minor + 1, 0), "New Version (" + text(v.major, v.minor + 1, 0).toStdString() + ") available"},
      {text(v.major, v.minor, v.revision + 1),
       "New Version (" + text(v.major, v.minor, v.revision + 1).toStdString() + ") available"},
      {text(v.major, v.minor - 1, v.revision + 86), none},
      {"", std::nullopt},
      {"Service temporarily unavailable", std::nullopt},
      {QByteArray::number(static_cast<qlonglong>(v.major)), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    messages.clear();
    outcomes.clear();
    // Each pass gets its own server and services, so requests.size() counts only this case.
    LoopbackServer server([&](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200(c.answer)); });
    auto services = Services(server.Base());
    Check(*services);
    ASSERT_EQ(server.requests.size(), 1u);
    ASSERT_EQ(outcomes.size(), 1u);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, *c.message);
      EXPECT_EQ(messages[0].icon, MessageIcon::Information);
      EXPECT_EQ(messages[0].title, "Orlo DiskFacts");
    } else {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(outcomes[0], RequestOutcome::Malformed);
    }
  }
}

TEST_F(OnlineServicesTest, TheRequestBytesTheServerReceives) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("1.0.0")); });
  auto services = Services(server.Base());
  Check(*services);
  ASSERT_EQ(server.requests.size(), 1u);
  // Host and Referer both carry the loopback address and port. The country goes into the c
  // parameter with its space removed, while the User-Agent keeps it as given.
  const QByteArray host = "127.0.0.1:" + QByteArray::number(server.Port());
  const QByteArray expected =
      "GET /df/version.php?v=" + QByteArray::fromStdString(ThisProgramVersion().Text()) +
      "&c=UnitedStates HTTP/1.0\r\n"
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
      "application/vnd.ms-excel, application/msword, application/x-shockwave-flash, */*\r\n"
      "Referer: " +
      host +
      "\r\n"
      "User-Agent: (Orlo DiskFactsWebUpdater 5.4.614 - Test OS 1.0 - United States)\r\n"
      "Host: " +
      host +
      "\r\n"
      "\r\n";
  EXPECT_EQ(server.requests[0].toStdString(), expected.toStdString());
}

TEST_F(OnlineServicesTest, NotFoundCancelsWithItsOwnMessage) {
  // The HTTP minor version and the status text vary; only the 404 code decides. The body after the
  // header is ignored even though it holds a valid version.
  for (const QByteArray status : {"HTTP/1.0 404 Not Found", "HTTP/1.1 404 not found", "HTTP/1.0 404 File not found"}) {
    SCOPED_TRACE(status.toStdString());
    messages.clear();
    outcomes.clear();
    LoopbackServer server([&](QTcpSocket* s, const QByteArray&, int) { Answer(s, status + "\r\n\r\n5.4.614"); });
    auto services = Services(server.Base());
    Check(*services);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "URL not found");
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages[0].title, "Orlo DiskFacts");
    EXPECT_EQ(outcomes, std::vector<RequestOutcome>{RequestOutcome::NotFound});
  }
}

TEST_F(OnlineServicesTest, ConnectionFailuresShowTheConnectionError) {
  struct Case {
    const char* name;
    std::function<QString(LoopbackServer&)> server;  // the server address to use
    const char* httpProxy;
  };
  // Four ways to fail: a refused port, a server that reads and never answers (ended by the stall
  // limit), an http_proxy without a port, and an https address. Each must end in exactly one
  // connection error outcome and warning.
  const Case cases[] = {
      {"connection refused",
       [](LoopbackServer&) { return QStringLiteral("http://127.0.0.1:%1").arg(test::ClosedPort()); }, ""},
      {"stalled server", [](LoopbackServer& s) { return s.Base(); }, ""},
      {"proxy enabled without a port", [](LoopbackServer& s) { return s.Base(); }, "http://127.0.0.1"},
      {"not an http server address", [](LoopbackServer&) { return QStringLiteral("https://127.0.0.1"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    outcomes.clear();
    // Set in every pass, to an empty string where no proxy is wanted, so one case's proxy does not
    // carry over into the next.
    qputenv("http_proxy", c.httpProxy);
    // The server reads the request and never answers.
    LoopbackServer server([](QTcpSocket*, const QByteArray&, int) {});
    DownloadLimits limits;
    // A short stall limit keeps the silent-server cases to a fraction of a second each.
    limits.stallMilliseconds = 300;
    auto services = Services(c.server(server), limits);
    Check(*services);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Internet Connection Error");
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(outcomes, std::vector<RequestOutcome>{RequestOutcome::ConnectionError});
  }
}

TEST_F(OnlineServicesTest, SystemProxyGetsTheWholeUrl) {
  LoopbackServer proxy([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("0.0.1")); });
  // The host name is never resolved. The proxy receives the absolute URL in the request line and
  // answers itself, and Host and Referer still name the target server.
  qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.Port()) + "/");
  auto services = Services("http://updates.diskfacts.example");
  Check(*services);
  ASSERT_EQ(proxy.requests.size(), 1u);
  EXPECT_EQ(proxy.RequestLine(0).toStdString(), "GET http://updates.diskfacts.example/df/version.php?v=" +
                                                    ThisProgramVersion().Text() + "&c=UnitedStates HTTP/1.0");
  EXPECT_TRUE(proxy.requests[0].contains("\r\nHost: updates.diskfacts.example\r\n"));
  EXPECT_TRUE(proxy.requests[0].contains("\r\nReferer: updates.diskfacts.example\r\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No new Version available.");
}

TEST_F(OnlineServicesTest, NoProxyListGoesDirect) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("0.0.1")); });
  // The proxy points at a closed port, so a request sent through it would fail. A successful
  // direct answer shows that no_proxy matched 127.0.0.1.
  qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(test::ClosedPort()));
  qputenv("no_proxy", "localhost,127.0.0.1");
  auto services = Services(server.Base());
  Check(*services);
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_TRUE(server.RequestLine(0).startsWith("GET /df/version.php?"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No new Version available.");
}

TEST_F(OnlineServicesTest, ControllerLookUpOpensTheDatabaseAndReportsWithoutVerdict) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("thanks")); });
  auto services = Services(server.Base());
  // Saved after the services were built; the lookup still picks it up, so the database address is
  // read from settings at call time.
  settings.Save("PciDatabase", "https://pci.test");
  services->LookUpController("1B4B", "9230");
  ASSERT_TRUE(RunUntil([this] { return !outcomes.empty(); }));
  // Only the device id goes into the search URL, while the report to the web server carries both
  // ids and the version.
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://pci.test/search.php?device_search_str=9230"});
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.RequestLine(0).toStdString(),
            "GET /df_pci.php?vid=1B4B&did=9230&v=" + ThisProgramVersion().Text() + " HTTP/1.0");
  // The report's answer body is not shown. There is no message, the outcome is Reported, and the
  // current request carries the controller-report tag.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(outcomes, std::vector<RequestOutcome>{RequestOutcome::Reported});
  EXPECT_EQ(services->Current()->Tag(), kTagControllerReport);

  // Its 404 still shows "URL not found".
  outcomes.clear();
  LoopbackServer missing([](QTcpSocket* s, const QByteArray&, int) { Answer(s, "HTTP/1.1 404 not found\r\n\r\n"); });
  // Switching WebServer on the same services object sends the second lookup to the 404 server.
  settings.Save("WebServer", missing.Base().toStdString());
  services->LookUpController("1B4B", "9230");
  ASSERT_TRUE(RunUntil([this] { return !outcomes.empty(); }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "URL not found");
}

TEST_F(OnlineServicesTest, MenuEntriesOpenTheirAddresses) {
  auto services = Services("http://www.test");
  settings.Save("SearchEngine", "https://find.test/");
  settings.Save("MailAddress", "mail@www.test");
  settings.Save("PicturePage", "http://www.test/picture");
  // The query is form-encoded: spaces become +, # becomes %23 and & becomes %26, so the whole name
  // stays one parameter.
  services->SearchDiskOnline("ST2000DM008-2FR102 #2&x");
  services->OpenWeb();
  services->OpenMail();
  services->OpenPicturePage();
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"https://find.test/search?q=ST2000DM008-2FR102+%232%26x",
                                      "http://www.test/df.php", "mailto:mail@www.test", "http://www.test/picture"}));
  // Opening addresses makes no HTTP request, so no current download exists.
  EXPECT_EQ(services->Current(), nullptr);  // no request was made
}

TEST_F(OnlineServicesTest, ANewRequestSilencesThePreviousOne) {
  LoopbackServer slow([](QTcpSocket*, const QByteArray&, int) {});
  LoopbackServer fast([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("0.0.1")); });
  auto services = Services(slow.Base());
  // The first check is left hanging on the silent server. The second replaces it, and only the
  // second's NoNewVersion outcome and its single message may appear.
  services->CheckForUpdates();
  ASSERT_TRUE(RunUntil([&] { return slow.requests.size() == 1; }));
  settings.Save("WebServer", fast.Base().toStdString());
  Check(*services);
  EXPECT_EQ(outcomes, std::vector<RequestOutcome>{RequestOutcome::NoNewVersion});
  ASSERT_EQ(messages.size(), 1u);
}

// A hostile server: markup, links and control sequences after the version, an answer of 1 MiB. The
// message names the parsed version and nothing else.
TEST_F(OnlineServicesTest, HostileAnswersShowOnlyTheParsedVersion) {
  // Built past 1 MiB by repeating a link, then cut to exactly 1024*1024 bytes, so the answer sits
  // at the size bound rather than over it.
  QByteArray huge = "999.0.1";
  while (huge.size() < 1024 * 1024) huge += "<a href=\"http://evil.example\">x</a>";
  huge.truncate(1024 * 1024);
  const struct {
    const char* name;
    QByteArray answer;
  } cases[] = {
      {"link", "999.0.1<a href=\"http://evil.example\">Download</a>"},
      {"styled text on the next line", "999.0.1\r\n<h1 style=\"color:red\">Update now</h1>"},
      {"terminal sequences", "999.0.1\x1b]0;title\x07\x1b[2J"},
      {"1 MiB of markup", huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    outcomes.clear();
    LoopbackServer server([&](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200(c.answer)); });
    auto services = Services(server.Base());
    Check(*services);
    // Every case must give NewVersion with a message naming only 999.0.1, so everything after the
    // leading version is dropped.
    EXPECT_EQ(outcomes, std::vector<RequestOutcome>{RequestOutcome::NewVersion});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "New Version (999.0.1) available");
  }
}

// A server that drips its answer a byte at a time never stalls, yet the request ends at its deadline
// with the connection error.
TEST_F(OnlineServicesTest, ADrippingServerEndsAtTheDeadline) {
  // Sends the header, then one byte every 20 ms. The timer has the socket as parent, so it goes
  // away with the connection.
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) {
    s->write("HTTP/1.0 200 OK\r\n\r\n");
    auto* drip = new QTimer(s);
    QObject::connect(drip, &QTimer::timeout, s, [s] { s->write("9"); });
    drip->start(20);
  });
  DownloadLimits limits;
  // The stall limit is set far beyond the deadline, so only the 400 ms deadline can end the
  // request.
  limits.stallMilliseconds = 60 * 1000;
  limits.deadlineMilliseconds = 400;
  auto services = Services(server.Base(), limits);
  Check(*services);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Internet Connection Error");
  EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(outcomes, std::vector<RequestOutcome>{RequestOutcome::ConnectionError});
}

// CDownload on its own: events, redirections and bounds.
class DownloadTest : public ::testing::Test {
 protected:
  // Turns each signal into a string in events (Starting with its size, Error with its number) and
  // keeps Starting's header apart. A whole run can then be compared as one list.
  DownloadTest() {
    d.SetIdentity(kIdentity);
    QObject::connect(&d, &CDownload::Starting, &d, [this](qint64 size, const QString& header) {
      events.push_back("Starting " + QString::number(size));
      headers.push_back(header);
    });
    QObject::connect(&d, &CDownload::Completed, &d, [this] { events.push_back("Completed"); });
    QObject::connect(&d, &CDownload::Error, &d,
                     [this](int number, const QString&) { events.push_back("Error " + QString::number(number)); });
  }
  void SetUp() override { qunsetenv("http_proxy"); }

  // Starts `url` and runs to Completed or Error.
  void Run(const QString& url, DownloadLimits limits = {}) {
    // Both lists are cleared and the limits set before every Download, so one fixture object can
    // run several downloads in a single test. Limits not passed go back to their defaults.
    events.clear();
    headers.clear();
    d.SetLimits(limits);
    d.Download(url);
    // Stops at the first Completed or Error. The extra event pass lets any signal raised
    // afterwards land in events and fail the comparison.
    ASSERT_TRUE(RunUntil(
        [this] { return !events.isEmpty() && (events.back() == "Completed" || events.back().startsWith("Error")); }));
    QCoreApplication::processEvents();
  }

  CDownload d;
  QStringList events;
  QStringList headers;
};

TEST_F(DownloadTest, BodyAndLengthOfAnAnswer) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) {
    Answer(s, "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello world");
  });
  Run(server.Base() + "/file");
  EXPECT_EQ(events, (QStringList{"Starting 11", "Completed"}));
  // Starting receives the header bytes up to and including the blank line. Its size is the
  // Content-Length value, 11.
  EXPECT_EQ(headers[0], "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n");
  EXPECT_EQ(d.DownloadData(), "hello world");
  EXPECT_EQ(d.FileSize(), 11);
  EXPECT_EQ(server.RequestLine(0), "GET /file HTTP/1.0");
}

TEST_F(DownloadTest, AnswerWithoutHeaderBecomesTheBody) {
  // An answer without a status line is taken whole as the body. Starting reports its 7 bytes and
  // an empty header.
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) { Answer(s, "5.4.614"); });
  Run(server.Base());
  EXPECT_EQ(events, (QStringList{"Starting 7", "Completed"}));
  EXPECT_EQ(headers[0], "");
  EXPECT_EQ(d.DownloadData(), "5.4.614");
  EXPECT_EQ(server.RequestLine(0), "GET / HTTP/1.0");
}

TEST_F(DownloadTest, RedirectToAPathKeepsTheHost) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int i) {
    if (i == 0)
      Answer(s, "HTTP/1.0 302 Found\r\nLocation:  /moved/here?x=1 \r\nContent-Length: 3\r\n\r\nold");
    else
      Answer(s, Http200("new"));
  });
  Run(server.Base() + "/df/version.php?v=1");
  // Only one Starting is raised for the whole chain, with size 0 because the final answer has no
  // Content-Length.
  EXPECT_EQ(events, (QStringList{"Starting 0", "Completed"}));
  EXPECT_EQ(d.DownloadData(), "new");
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(server.RequestLine(1), "GET /moved/here?x=1 HTTP/1.0");
  EXPECT_TRUE(server.requests[1].contains("\r\nHost: 127.0.0.1:" + QByteArray::number(server.Port()) + "\r\n"));
  // URL() reports the address actually fetched after the redirection.
  EXPECT_EQ(d.URL(), server.Base() + "/moved/here?x=1");
}

TEST_F(DownloadTest, RedirectToAnotherHttpServer) {
  LoopbackServer second([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("there")); });
  LoopbackServer first([&](QTcpSocket* s, const QByteArray&, int) {
    // A lowercase location header is accepted, and an absolute http URL moves the request to the
    // other server's port.
    Answer(s, "HTTP/1.0 301 Moved\r\nlocation: " + second.Base().toLatin1() + "/x\r\n\r\n");
  });
  Run(first.Base());
  EXPECT_EQ(events, (QStringList{"Starting 0", "Completed"}));
  EXPECT_EQ(d.DownloadData(), "there");
  EXPECT_EQ(second.RequestLine(0), "GET /x HTTP/1.0");
}

TEST_F(DownloadTest, RedirectsEndAtTheBoundAndRefuseOtherSchemes) {
  struct Case {
    const char* location;
    int error;
    std::size_t requests;
  };
  // A relative loop is followed five times; the sixth answer gives TooManyRedirects after six
  // requests. Every non-http Location is refused without a further request. No Starting is raised
  // in any case.
  const Case cases[] = {
      {"/loop", kErrorTooManyRedirects, 6},  // the first request and five redirections
      {"https://127.0.0.1/secure", kErrorRedirectRefused, 1},
      {"file:///etc/passwd", kErrorRedirectRefused, 1},
      {"javascript:alert(1)", kErrorRedirectRefused, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    LoopbackServer server([&](QTcpSocket* s, const QByteArray&, int) {
      Answer(s, QByteArray("HTTP/1.0 302 Found\r\nLocation: ") + c.location + "\r\n\r\n");
    });
    Run(server.Base() + "/loop");
    EXPECT_EQ(events, QStringList{"Error " + QString::number(c.error)});
    EXPECT_EQ(server.requests.size(), c.requests);
  }
}

TEST_F(DownloadTest, DisabledRedirectionDeliversTheRedirectAnswer) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) {
    Answer(s, "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\nmoved");
  });
  // With redirection off, the 302 is treated as the final answer and its body is delivered.
  d.SetDisableRedirection(true);
  Run(server.Base());
  EXPECT_EQ(events, (QStringList{"Starting 0", "Completed"}));
  EXPECT_EQ(d.DownloadData(), "moved");
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(DownloadTest, OversizedAndTruncatedAnswersAreErrors) {
  struct Case {
    const char* name;
    QByteArray answer;
    int error;
  };
  // One byte over 1 MiB, so the body and header cases cross the bound by the smallest amount.
  const QByteArray big(1024 * 1024 + 1, 'x');
  // The bound applies to the body read, to an announced Content-Length before any body arrives,
  // and to a header that never ends. A close before the announced length is Truncated, never
  // Completed.
  const Case cases[] = {
      {"body beyond 1 MiB", "HTTP/1.0 200 OK\r\n\r\n" + big, kErrorTooLarge},
      {"announced beyond 1 MiB", "HTTP/1.0 200 OK\r\nContent-Length: 5000000\r\n\r\nxx", kErrorTooLarge},
      {"header never ends", "HTTP/1.0 200 OK\r\nX: " + big, kErrorTooLarge},
      {"closed before the announced length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n5.4.6", kErrorTruncated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server([&](QTcpSocket* s, const QByteArray&, int) { Answer(s, c.answer); });
    Run(server.Base());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.back(), "Error " + QString::number(c.error));
    EXPECT_FALSE(events.contains("Completed"));
    // Whatever the error, the data kept never exceeds 1 MiB.
    EXPECT_LE(d.DownloadData().size(), 1024 * 1024);
  }
}

TEST_F(DownloadTest, StallInTheBodyEndsTheRequest) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) {
    s->write("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart");  // and then nothing, connection open
  });
  DownloadLimits limits;
  limits.stallMilliseconds = 300;
  Run(server.Base(), limits);
  // Starting arrives with the announced 100, then the stall error after 300 ms without data. Busy
  // is false once the error has been raised.
  EXPECT_EQ(events, (QStringList{"Starting 100", "Error " + QString::number(kErrorStalled)}));
  EXPECT_FALSE(d.Busy());
}

// The deadline counts from Download: redirections do not start it again, a dripping body does not
// hold it off.
TEST_F(DownloadTest, DeadlineEndsARequestThatKeepsProgressing) {
  // The first request is redirected to /last, which drips a byte every 20 ms. Two requests and one
  // deadline error show that the 400 ms are counted from the first Download.
  LoopbackServer server([](QTcpSocket* s, const QByteArray& request, int) {
    if (!request.startsWith("GET /last ")) {
      Answer(s, "HTTP/1.0 302 Found\r\nLocation: /last\r\n\r\n");
      return;
    }
    s->write("HTTP/1.0 200 OK\r\n\r\n");
    auto* drip = new QTimer(s);
    QObject::connect(drip, &QTimer::timeout, s, [s] { s->write("."); });
    drip->start(20);
  });
  DownloadLimits limits;
  limits.stallMilliseconds = 60 * 1000;
  limits.deadlineMilliseconds = 400;
  Run(server.Base() + "/first", limits);
  EXPECT_EQ(events, (QStringList{"Starting 0", "Error " + QString::number(kErrorDeadline)}));
  EXPECT_EQ(server.requests.size(), 2u);
  EXPECT_FALSE(d.Busy());
  // A quick answer is not affected, and a finished request raises nothing later.
  LoopbackServer quick([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("5.4.614")); });
  Run(quick.Base(), limits);
  // Waiting past the 400 ms deadline shows that the finished request's deadline raises no late
  // error.
  QTest::qWait(500);
  EXPECT_EQ(events, (QStringList{"Starting 0", "Completed"}));
}

TEST_F(DownloadTest, CancelStopsAllEvents) {
  LoopbackServer server([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("late")); });
  // Cancel comes right after Download, before the event loop runs, and Busy must be false at once.
  d.Download(server.Base());
  d.Cancel();
  EXPECT_FALSE(d.Busy());
  // The server may or may not see the request; the client must stay silent either way.
  LoopbackServer other([](QTcpSocket* s, const QByteArray&, int) { Answer(s, Http200("x")); });
  // A second downloader running to completion keeps the event loop turning long enough for any
  // stray signal from the cancelled one to reach events.
  CDownload probe;
  probe.SetIdentity(kIdentity);
  bool probeDone = false;
  QObject::connect(&probe, &CDownload::Completed, &probe, [&] { probeDone = true; });
  probe.Download(other.Base());
  ASSERT_TRUE(RunUntil([&] { return probeDone; }));
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(DownloadTest, AccessTypeTwoReadsTheSystemProxy) {
  // Access type 2 reads http_proxy and resolves to type 1, with host and port split out. The empty
  // no_proxy excludes nothing. Without http_proxy, the same call resolves to type 0.
  qputenv("http_proxy", "http://proxy.test:3128");
  qputenv("no_proxy", "");
  d.SetURL("http://srv.test/x");
  d.SetAccessType(2);
  EXPECT_EQ(d.AccessType(), 1);
  EXPECT_EQ(d.Proxy(), "proxy.test");
  EXPECT_EQ(d.ProxyPort(), 3128);
  qunsetenv("http_proxy");
  d.SetAccessType(2);
  EXPECT_EQ(d.AccessType(), 0);
  qunsetenv("no_proxy");
}

}  // namespace
}  // namespace df::online
