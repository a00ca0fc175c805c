/*
 * Builds every address the online services use from settings read into OnlineAddresses,
 * percent-encoding each value it appends, and judges the version server's answer against the
 * running version. EvaluateVersionAnswer decides the verdict, and VersionMessage turns it into a
 * message box, with ParsedVersionText giving the shown number. The proxy, URL and header helpers
 * split environment values, addresses and HTTP header lines into parts.
 */
#include "online/OnlineTexts.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "settings/SettingsReaders.h"

namespace df::online {

namespace {

// An empty run is not a number, so callers treat "" like any other non-digit text.
bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Compares two runs of decimal digits of any length by value.
int CompareDigits(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // Leading zeros are dropped but one digit kept, so a longer run is the larger value and equal
  // lengths compare character by character; e.g. "010" against "9" becomes "10" against "9", sizes
  // 2 and 1, so 1. There is no conversion, so any length works.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string WithoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

}  // namespace

std::string ProgramVersion::Text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

// Splits the build's version text at dots into at most three parts; a part that is not all digits
// counts as 0 and missing parts stay 0, e.g. "3.2" gives 3.2.0 and "3.2b.7" gives 3.0.7.
ProgramVersion ThisProgramVersion() {
  ProgramVersion v;
  const std::string_view text = DISKFACTS_VERSION;
  long* parts[] = {&v.major, &v.minor, &v.revision};
  std::size_t start = 0;
  for (long* p : parts) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    *p = IsDigits(piece) ? std::stol(std::string(piece)) : 0;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return v;
}

OnlineAddresses ReadOnlineAddresses(const ISettings& settings) {
  OnlineAddresses a;
  a.server = WithoutTrailingSlash(ReadText(settings, "WebServer"));
  a.mail = ReadText(settings, "MailAddress");
  a.searchEngine = WithoutTrailingSlash(ReadText(settings, "SearchEngine"));
  a.pciDatabase = WithoutTrailingSlash(ReadText(settings, "PciDatabase"));
  a.picturePage = ReadText(settings, "PicturePage");
  return a;
}

// Works byte by byte, so a UTF-8 character becomes several %XX triplets; e.g. "a b" gives "a%20b"
// and "é" gives two escapes.
std::string PercentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UpdateCheckUrl(const OnlineAddresses& a, const ProgramVersion& v, std::string_view countryName) {
  std::string country(countryName);
  // Blanks are removed, not encoded: "United States" is sent as c=UnitedStates.
  country.erase(std::remove(country.begin(), country.end(), ' '), country.end());
  return a.server + "/df/version.php?v=" + PercentEncode(v.Text()) + "&c=" + PercentEncode(country);
}

std::string ControllerReportUrl(const OnlineAddresses& a, std::string_view vendorId, std::string_view chipId,
                                const ProgramVersion& v) {
  return a.server + "/df_pci.php?vid=" + PercentEncode(vendorId) + "&did=" + PercentEncode(chipId) +
         "&v=" + PercentEncode(v.Text());
}

std::string PciDatabaseUrl(const OnlineAddresses& a, std::string_view chipId) {
  return a.pciDatabase + "/search.php?device_search_str=" + PercentEncode(chipId);
}

// Splits at every single blank: "WDC WD10EZEX" gives q=WDC+WD10EZEX, two blanks in a row give
// "++", and an empty model gives an empty q.
std::string WebSearchUrl(const OnlineAddresses& a, std::string_view productId) {
  std::string query;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = productId.find(' ', start);
    query += PercentEncode(productId.substr(start, blank == productId.npos ? productId.npos : blank - start));
    if (blank == productId.npos) break;
    query += '+';
    start = blank + 1;
  }
  return a.searchEngine + "/search?q=" + query;
}

std::string HomePageUrl(const OnlineAddresses& a) { return a.server + "/df.php"; }

std::string MailUrl(const OnlineAddresses& a) {
  return StartsWithNoCase(a.mail, "mailto:") ? a.mail : "mailto:" + a.mail;
}

// CR and LF are removed anywhere, the text is split at every dot, and the first three parts are
// trimmed and compared as numbers, the first difference deciding. Against 2.9.5, "2.10.0\r\n" is
// NewVersion at the second part, "3" alone is NewVersion before the missing parts matter, and
// "2.9" is Malformed.
VersionVerdict EvaluateVersionAnswer(std::string_view answer, const ProgramVersion& running) {
  std::string text(answer);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  const std::string mine[] = {std::to_string(running.major), std::to_string(running.minor),
                              std::to_string(running.revision)};
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  for (std::size_t dot; (dot = rest.find('.')) != rest.npos; rest.remove_prefix(dot + 1))
    parts.push_back(rest.substr(0, dot));
  parts.push_back(rest);
  for (std::size_t i = 0; i < 3; ++i) {
    if (i >= parts.size()) return VersionVerdict::Malformed;  // too few parts
    const std::string_view part = Trim(parts[i]);
    if (!IsDigits(part)) return VersionVerdict::Malformed;
    const int c = CompareDigits(part, mine[i]);
    if (c > 0) return VersionVerdict::NewVersion;
    if (c < 0) return VersionVerdict::NoNewVersion;
  }
  return VersionVerdict::NoNewVersion;
}

// E.g. " 2.10.0 beta" keeps "2.10.0", and "2.10." becomes "2.10"; an answer starting with a letter
// gives an empty text.
std::string ParsedVersionText(std::string_view answer) {
  std::string text(answer);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  const std::string_view trimmed = Trim(text);
  const std::size_t end = std::min(
      {trimmed.find_first_not_of("0123456789."), trimmed.size(), kVersionTextMax});
  std::string version(trimmed.substr(0, end));
  while (!version.empty() && version.back() == '.') version.pop_back();
  return version;
}

std::optional<OnlineMessage> VersionMessage(std::string_view answer, const ProgramVersion& running) {
  switch (EvaluateVersionAnswer(answer, running)) {
    case VersionVerdict::NewVersion:
      return OnlineMessage{"New Version (" + ParsedVersionText(answer) + ") available", MessageIcon::Information};
    case VersionVerdict::NoNewVersion:
      return OnlineMessage{std::string(kNoNewVersion), MessageIcon::Information};
    case VersionVerdict::Malformed:
      break;
  }
  return std::nullopt;
}

ProxyChoice SystemProxyFor(std::string_view urlHost, std::string_view httpProxy, std::string_view noProxy) {
  ProxyChoice choice;
  httpProxy = Trim(httpProxy);
  if (httpProxy.empty()) return choice;
  // no_proxy: names separated by "," (or blanks); "*" covers every host, ".example.org" and
  // "example.org" cover that domain and its hosts.
  std::string host(urlHost.substr(0, urlHost.find(':')));
  std::transform(host.begin(), host.end(), host.begin(), Lower);
  std::size_t start = 0;
  // The <= bound visits the empty piece after a trailing comma and runs once for an empty
  // no_proxy; empty entries match nothing.
  while (start <= noProxy.size()) {
    std::size_t end = noProxy.find_first_of(", ", start);
    if (end == noProxy.npos) end = noProxy.size();
    std::string entry(Trim(noProxy.substr(start, end - start)));
    std::transform(entry.begin(), entry.end(), entry.begin(), Lower);
    if (!entry.empty() && entry.find(':') != entry.npos) entry.erase(entry.find(':'));
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry == "*") return choice;
    if (!entry.empty() && !host.empty() &&
        (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))))
      return choice;
    start = end + 1;
  }
  // The proxy is in use; without a parsable host:port the connection fails later.
  choice.accessType = 1;
  std::string_view value = httpProxy;
  if (const std::size_t scheme = value.find("://"); scheme != value.npos) value.remove_prefix(scheme + 3);
  if (const std::size_t at = value.rfind('@'); at != value.npos) value.remove_prefix(at + 1);  // user:password@
  value = value.substr(0, value.find('/'));
  const std::size_t colon = value.find(':');
  if (colon == value.npos) return choice;
  const std::string_view port = value.substr(colon + 1);
  // At most five digits keeps stoi far from overflow; the range check follows.
  if (!IsDigits(port) || port.size() > 5) return choice;
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) return choice;
  choice.host = std::string(value.substr(0, colon));
  choice.port = number;
  return choice;
}

std::optional<HttpTarget> ParseHttpUrl(std::string_view url) {
  url = Trim(url);
  if (url.starts_with("http://")) {
    url.remove_prefix(7);
  } else if (url.find("://") != url.npos) {
    return std::nullopt;
  }
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  }
  HttpTarget t;
  const std::size_t slash = url.find('/');
  t.host = std::string(url.substr(0, slash));
  t.path = slash == url.npos ? "/" : std::string(url.substr(slash));
  if (const std::size_t hash = t.path.find('#'); hash != t.path.npos) t.path.erase(hash);
  const std::size_t colon = t.host.find(':');
  t.hostName = t.host.substr(0, colon);
  if (colon != t.host.npos) {
    const std::string port = t.host.substr(colon + 1);
    if (!IsDigits(port) || port.size() > 5) return std::nullopt;
    t.port = std::stoi(port);
    if (t.port < 1 || t.port > 65535) return std::nullopt;
  }
  if (t.hostName.empty()) return std::nullopt;
  for (const char ch : t.hostName) {
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
  }
  return t;
}

// The name must be followed directly by ":", so the status line and "Name :" never match; the
// first matching line wins, e.g. "Content-Length: 42" gives "42" for "content-length".
std::optional<std::string> HeaderField(std::string_view header, std::string_view name) {
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find("\r\n", start);
    if (end == header.npos) end = header.size();
    const std::string_view line = header.substr(start, end - start);
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name))
      return std::string(Trim(line.substr(name.size() + 1)));
    start = end + 2;
  }
  return std::nullopt;
}

}  // namespace df::online
