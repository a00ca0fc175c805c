/*
 * Backs the system-fact reads in two ways: the real source maps absolute paths onto the live file
 * system or onto a copied tree under a root prefix, and the fake answers from in-memory maps. Each
 * path added to the fake also registers its parent directories, so Exists and ListDirectory see
 * them.
 */
#include "system/SystemFactsSource.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "system/TextHelpers.h"

namespace df {

namespace fs = std::filesystem;

// Drops trailing slashes but keeps a lone "/", so "/srv/copy/" joined with "/etc/x" gives no
// doubled slash.
RealSystemFactsSource::RealSystemFactsSource(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string RealSystemFactsSource::Resolve(const std::string& path) const {
  if (root_.empty() || root_ == "/") return path;
  return root_ + path;
}

std::optional<std::string> RealSystemFactsSource::ReadText(const std::string& path) const {
  std::ifstream in(Resolve(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool RealSystemFactsSource::Exists(const std::string& path) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts; an error reads as absent.
  return fs::exists(fs::symlink_status(Resolve(path), ec));
}

std::optional<std::vector<std::string>> RealSystemFactsSource::ListDirectory(const std::string& path) const {
  std::error_code ec;
  fs::directory_iterator it(Resolve(path), ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  // An error ends the walk and returns the names gathered so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::optional<KernelIdentity> RealSystemFactsSource::Kernel() const {
  if (root_.empty() || root_ == "/") {
#ifdef _WIN32
    return std::nullopt;  // a Windows system has no kernel release of this kind
#else
    utsname u{};
    if (uname(&u) != 0) return std::nullopt;
    return KernelIdentity{u.release, u.machine};
#endif
  }
  auto release = ReadText("/proc/sys/kernel/osrelease");
  auto machine = ReadText("/proc/sys/kernel/arch");
  // Nullopt only when both files are missing; if just one is missing, that field stays blank.
  if (!release && !machine) return std::nullopt;
  return KernelIdentity{text::Trim(release.value_or(""), " \n"), text::Trim(machine.value_or(""), " \n")};
}

void FakeSystemFactsSource::AddEntry(const std::string& path) {
  // Walks upward: "/etc/os-release" stores itself, then "/etc", then stops at the empty string. A
  // path with no slash breaks after itself, because cutting it again would give the same text
  // forever.
  for (std::string p = path; !p.empty() && p != "/"; p = p.substr(0, p.find_last_of('/'))) {
    entries_.insert(p);
    if (p.find('/') == std::string::npos) break;
  }
}

void FakeSystemFactsSource::AddFile(const std::string& path, std::string text) {
  files_[path] = std::move(text);
  AddEntry(path);
}

std::optional<std::string> FakeSystemFactsSource::ReadText(const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

bool FakeSystemFactsSource::Exists(const std::string& path) const { return entries_.count(path) != 0; }

std::optional<std::vector<std::string>> FakeSystemFactsSource::ListDirectory(const std::string& path) const {
  // Only added paths that are not files can be listed; a child is an entry exactly one component
  // below, so "/etc" lists "os-release".
  if (!entries_.count(path) || files_.count(path)) return std::nullopt;
  const std::string prefix = path + "/";
  std::vector<std::string> names;
  for (const auto& e : entries_)
    if (e.size() > prefix.size() && e.compare(0, prefix.size(), prefix) == 0 &&
        e.find('/', prefix.size()) == std::string::npos)
      names.push_back(e.substr(prefix.size()));
  return names;
}

}  // namespace df
