#include "monitoring/History.h"

#include <fmt/format.h>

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

std::string HistoryHeader(const DriveReading& d) {
  std::string h = std::string("Orlo DiskFacts S.M.A.R.T.") + kEol + kEol + kEol + "Time";
  for (const auto& a : d.attributes) h += "\t" + a.name + "\tValue\tRaw";
  h += kEol;
  return ToWindows1252(h);
}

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

bool HistoryWriter::Write(const std::string& text, bool truncate) {
  std::FILE* f = std::fopen(path_.c_str(), truncate ? "wb" : "ab");
  bool ok = f != nullptr;
  int err = errno;
  if (ok) {
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (!ok) err = errno;
    if (std::fclose(f) != 0 && ok) {
      ok = false;
      err = errno;
    }
  }
  if (ok) {
    failing_ = reported_ = false;
    return true;
  }
  if (!failing_) {
    failing_ = true;
    reported_ = false;
    error_ = fmt::format("The S.M.A.R.T. history file {} cannot be written: {}", path_, std::strerror(err));
  }
  return false;
}

bool HistoryWriter::Create(const std::string& path, const DriveReading& d) {
  path_ = path;
  failing_ = reported_ = false;
  return Write(HistoryHeader(d), true);
}

bool HistoryWriter::Append(const std::string& clock, const DriveReading& d) {
  if (path_.empty()) return false;
  return Write(HistoryLine(clock, d), false);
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
