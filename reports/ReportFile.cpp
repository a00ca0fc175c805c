/*
 * Builds the whole text in memory by running the caller's writer on a string stream, then puts it
 * in a hidden temporary file in the target's folder, flushes it to disk and renames it over the
 * target. The named file is replaced only after every step succeeds. On a failure after the
 * temporary file is made, it is closed and removed, and an errno with a description is returned.
 * Success returns nothing.
 */
#include "reports/ReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace df::report {

namespace {

// The description is the system's message for err, then the file or folder concerned.
ErrorInfo Errno(int err, const std::string& what) { return {err, std::string(std::strerror(err)) + ": " + what}; }

// Writes all of `data` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // A short write advances done and loops; an interrupted call is retried.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

mode_t NewFileMode() {
  // Reading umask means setting it, so it is set to 0 and restored; with umask 022 the mode is
  // 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<ErrorInfo> WriteFileAtomically(const std::string& path,
                                             const std::function<void(std::ostream&)>& write) {
  if (path.empty()) return ErrorInfo{ENOENT, "No file name given"};
  // The whole text is made first: a failing section never leaves a part of a file behind.
  std::ostringstream text;
  try {
    write(text);
  } catch (const std::exception& e) {
    return ErrorInfoOf(e);
  }
  if (!text) return ErrorInfo{EIO, "The report text could not be made"};

  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // For "out/r.html" the template is "out/.r.html.XXXXXX"; mkostemp rewrites the X's in place,
  // hence the writable buffer.
  std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Errno(errno, folder.string());
  const std::string tmp(name.data());
  auto fail = [&](int err, const std::string& what) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Errno(err, what);
  };
  struct stat st{};
  const mode_t mode = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd, mode) != 0) return fail(errno, tmp);
  if (int err = WriteAll(fd, text.str()); err != 0) return fail(err, tmp);
  // Flushed before the rename so the renamed file already holds all its data.
  if (::fsync(fd) != 0) return fail(errno, tmp);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Errno(err, tmp);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Errno(err, path);
  }
  return std::nullopt;
}

}  // namespace df::report
