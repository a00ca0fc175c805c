#include "monitoring/History.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace df::monitoring {

namespace {
constexpr const char* kEol = "\r\n";
}

std::string HistoryFileName(const std::string& chosen) {
  const std::string ext = ".txt";
  if (chosen.size() >= ext.size() && chosen.compare(chosen.size() - ext.size(), ext.size(), ext) == 0) return chosen;
  return chosen + ext;
}

std::string ToWindows1252(const std::string& s) {
  // Code points U+0080..U+009F have no byte of their own; these are the characters Windows-1252 puts there.
  static const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    bool ok = i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += n;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] != 0 && kHigh[k] == cp) mapped = static_cast<char>(0x80 + k);
    out += mapped;
  }
  return out;
}

std::string HistoryTitle() { return std::string("Orlo DiskFacts S.M.A.R.T.") + kEol + kEol + kEol; }

std::string HistoryColumns(const DriveReading& d) {
  std::string h = "Time";
  for (const auto& a : d.attributes) h += "\t" + a.name + "\tValue\tRaw";
  h += kEol;
  return ToWindows1252(h);
}

std::string HistoryHeader(const DriveReading& d) { return HistoryTitle() + HistoryColumns(d); }

std::string RawNumberText(double raw) {
  if (!std::isfinite(raw)) return "0";
  return fmt::format("{:.0f}", raw);
}

std::string HistoryLine(const std::string& clock, const DriveReading& d) {
  std::string l = clock;
  for (const auto& a : d.attributes) l += "\t\t" + std::to_string(a.value) + "\t" + RawNumberText(a.raw);
  l += kEol;
  return ToWindows1252(l);
}

std::string ClockText(int hour, int minute, int second) { return fmt::format("{:02}:{:02}:{:02}", hour, minute, second); }

std::string LocalClockNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return ClockText(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

namespace {

const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool HistoryWriter::Fail(const std::string& why) {
  if (!failing_) {
    failing_ = true;
    reported_ = false;
    error_ = fmt::format("The S.M.A.R.T. history file {} cannot be written: {}", path_, why);
  }
  return false;
}

bool HistoryWriter::Write(const std::string& text, bool truncate) {
  // Only a regular file takes the history: a FIFO would block the program, a device would be written
  // to, a folder cannot be. The name is looked at before it is opened, and what opened is looked at
  // again (it may have been replaced in between); the open itself never waits.
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Fail(fmt::format("it is {}, not a regular file", FileKind(st.st_mode)));
  // Read and write: the last byte is looked at before a line is appended (a file that may only be
  // written is written without that look).
  const int flags = O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(path_.c_str(), O_RDWR | flags, 0644);
  if (fd < 0 && errno == EACCES) fd = ::open(path_.c_str(), O_WRONLY | flags, 0644);
  if (fd < 0) return Fail(std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail("it is not a regular file");
  }
  std::string out;
  // A line cut short (a full disk, a crash) must not swallow the next one: it starts on a line of its own.
  if (!truncate && st.st_size > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') out = kEol;
  }
  out += text;
  std::size_t done = 0;
  int err = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return Fail(std::strerror(err));
  failing_ = reported_ = false;
  return true;
}

bool HistoryWriter::Create(const std::string& path, const DriveReading& d) {
  path_ = path;
  failing_ = reported_ = false;
  // A drive that was not read yet (asleep) has no attributes to head the columns: the column line is
  // written with its first data line, so no line has more columns than the header.
  columnsPending_ = !d.valuesKnown;
  return Write(columnsPending_ ? HistoryTitle() : HistoryHeader(d), true);
}

bool HistoryWriter::Append(const std::string& clock, const DriveReading& d) {
  if (path_.empty()) return false;
  if (!columnsPending_) return Write(HistoryLine(clock, d), false);
  if (!d.valuesKnown) return false;  // still nothing read to head the columns with
  if (!Write(HistoryColumns(d) + HistoryLine(clock, d), false)) return false;
  columnsPending_ = false;
  return true;
}

std::optional<std::string> HistoryWriter::TakeError() {
  if (!failing_ || reported_) return std::nullopt;
  reported_ = true;
  return error_;
}

}  // namespace df::monitoring

namespace df::monitoring {

HistoryRecorder::StartResult HistoryRecorder::Start(long index, const std::optional<std::string>& chosenFile,
                                                    const DriveReading& current) {
  if (index == 0) return StartResult::Off;
  if (!chosenFile || chosenFile->empty()) return StartResult::Cancelled;
  const std::string path = HistoryFileName(*chosenFile);
  if (!current.smartAvailable) return StartResult::NoSmart;
  return writer_.Create(path, current) ? StartResult::Started : StartResult::CannotWrite;
}

bool HistoryRecorder::Tick(bool smartPageShowing, const std::optional<DriveReading>& current, const std::string& clock) {
  if (!smartPageShowing || !current) return false;
  return writer_.Append(clock, *current);
}

}  // namespace df::monitoring
