// The texts of the online services: addresses, queries, the version verdict and the message boxes.
// Pure functions without a network or a window.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "settings/ISettings.h"

namespace df::online {

// The title of every message box of the online services.
inline constexpr std::string_view kMessageTitle = "Orlo DiskFacts";
inline constexpr std::string_view kUrlNotFound = "URL not found";
inline constexpr std::string_view kConnectionError = "Internet Connection Error";
inline constexpr std::string_view kNoNewVersion = "No new Version available.";

// The program version: major, minor and revision joined by ".".
struct ProgramVersion {
  long major = 0, minor = 0, revision = 0;
  std::string Text() const;
};
// The version this program was built as.
ProgramVersion ThisProgramVersion();

// The addresses the online services use; each is a setting (see ReadOnlineAddresses).
struct OnlineAddresses {
  std::string server;        // the maker's web server, "http://host[:port]" (version check, report, home page)
  std::string mail;          // the maker's mail address
  std::string searchEngine;  // web search engine, "/search?q=" is appended
  std::string pciDatabase;   // PCI ID database site, "/search.php?device_search_str=" is appended
  std::string picturePage;   // the page behind the pictures of the main window and the about box
};
OnlineAddresses ReadOnlineAddresses(const ISettings& settings);

// Percent-encodes everything except unreserved characters (A-Z a-z 0-9 - . _ ~).
std::string PercentEncode(std::string_view value);

std::string UpdateCheckUrl(const OnlineAddresses& a, const ProgramVersion& v, std::string_view countryName);
std::string ControllerReportUrl(const OnlineAddresses& a, std::string_view vendorId, std::string_view chipId,
                                const ProgramVersion& v);
std::string PciDatabaseUrl(const OnlineAddresses& a, std::string_view chipId);
// Each blank of the model becomes "+"; everything else that is not plain is percent-encoded.
std::string WebSearchUrl(const OnlineAddresses& a, std::string_view productId);
std::string HomePageUrl(const OnlineAddresses& a);
std::string MailUrl(const OnlineAddresses& a);

// The answer of the version check compared with the running version.
enum class VersionVerdict { NewVersion, NoNewVersion, Malformed };
VersionVerdict EvaluateVersionAnswer(std::string_view answer, const ProgramVersion& running);

enum class MessageIcon { Information, Warning };
struct OnlineMessage {
  std::string text;
  MessageIcon icon = MessageIcon::Information;
  std::string title = std::string(kMessageTitle);
  bool operator==(const OnlineMessage&) const = default;
};
// The version an answer names, as it may be shown: without CR and LF and surrounding blanks, the
// leading run of digits and dots (no dot at its end), at most kVersionTextMax characters. The rest
// of the answer is the server's and is never shown.
inline constexpr std::size_t kVersionTextMax = 32;
std::string ParsedVersionText(std::string_view answer);
// The message box of a verdict; nullopt for a malformed answer (dropped silently).
std::optional<OnlineMessage> VersionMessage(std::string_view answer, const ProgramVersion& running);

// The system proxy of this user: `http_proxy` unless `no_proxy` covers the host.
struct ProxyChoice {
  int accessType = 0;  // 0 direct, 1 through host:port
  std::string host;
  int port = 0;
};
ProxyChoice SystemProxyFor(std::string_view urlHost, std::string_view httpProxy, std::string_view noProxy);

// An http URL split into the parts a request needs.
struct HttpTarget {
  std::string host;      // as written in the URL, with the port when one is given ("Host:" and "Referer:")
  std::string hostName;  // without the port
  int port = 80;
  std::string path;  // from the first "/" after the host, "/" when there is none
};
// nullopt for another scheme, an empty host, a bad port or blanks and control characters.
std::optional<HttpTarget> ParseHttpUrl(std::string_view url);

// The value of a header field (name compared case-insensitively at the start of a line), trimmed;
// nullopt when the header has no such field.
std::optional<std::string> HeaderField(std::string_view header, std::string_view name);

}  // namespace df::online
