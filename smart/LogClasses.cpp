// ReadLog of the log decoder classes: each reads its pages through LogPageBuffer and checks what it must.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>

#include "drives/DebugLog.h"
#include "smart/clsLogError.h"
#include "smart/clsLogNCQ.h"
#include "smart/clsLogSCT.h"
#include "smart/clsLogSelectiveSelfTest.h"
#include "smart/clsLogSelfTest.h"
#include "smart/clsLogStreamError.h"
#include "smart/SmartLogs.h"

namespace {

// 0 read and checksum fine, 1 read failed, 2 checksum wrong.
int ReadChecked(df::SmartLogFacts& drive, int log, int page) {
  if (!drive.GetSMARTLogSpecial(log, page, true)) return 1;
  return df::LogPageChecksumOK() ? 0 : 2;
}

double SecondsSinceMidnight() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

namespace {

// The pages of a circular log: the standard self-test log and the summary error log are one page; the
// others have what the directory lists (one when it lists nothing), within the pages a READ LOG can
// address.
int RingPages(const df::SmartLogFacts& drive, int log) {
  if (log == 1 || log == 6) return 1;
  return std::clamp(drive.SMART_LOG_Count(log), 1, 255);
}

// Reads the first page of a circular log and then every further page the walk from its newest entry
// reaches, into `bytes` (pages * 512, unread pages zero). A page that fails its checksum is left out; the
// first page the drive refuses ends the reading (the pages after it are listed as not read, so a drive
// whose directory promises more pages than it has is not asked page after page). 0, or the ErrorNumber
// of the first page.
template <typename WalkFn>
int ReadRing(df::SmartLogFacts& drive, int log, int pages, int perPage, WalkFn walk, std::vector<std::uint8_t>& bytes,
             std::vector<df::LogPageFault>& faults) {
  bytes.clear();
  faults.clear();
  const int first = ReadChecked(drive, log, 1);
  if (first != 0) return first;
  bytes.assign(static_cast<std::size_t>(pages) * 512, 0);
  std::copy(df::LogPageBuffer().begin(), df::LogPageBuffer().end(), bytes.begin());
  std::vector<bool> done(static_cast<std::size_t>(pages), false);
  done[0] = true;
  bool refused = false;
  for (int slot : walk(df::logs::Page(bytes).first(512), pages)) {
    const int page = slot / perPage;
    if (page < 0 || page >= pages || done[static_cast<std::size_t>(page)]) continue;
    done[static_cast<std::size_t>(page)] = true;
    if (refused) {
      faults.push_back({page + 1, df::kLogPageNotRead});
      continue;
    }
    const int e = ReadChecked(drive, log, page + 1);
    if (e != 0) {
      faults.push_back({page + 1, e});
      refused = e == 1;
      continue;
    }
    std::copy(df::LogPageBuffer().begin(), df::LogPageBuffer().end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(page) * 512);
  }
  return 0;
}

}  // namespace

bool clsLogError::ReadLog(df::SmartLogFacts& drive, int LogNumber) {
  ExtendedLayout = LogNumber == 3;
  const bool ext = ExtendedLayout;
  EntrySlots.clear();
  const int e = ReadRing(
      drive, LogNumber, RingPages(drive, LogNumber), df::logs::error::EntriesOnPage(ext),
      [ext](df::logs::Page first, int pages) { return df::logs::error::WalkOrder(first, ext, pages); }, LogBytes,
      PageFaults);
  if (e != 0) {
    ErrorNumber = e;
    return false;
  }
  EntrySlots = df::logs::error::NewestFirst(LogBytes, ext);
  return true;
}

std::string clsLogError::Count() const {
  const auto p = Log();
  if (p.size() < df::logs::kLogPageSize) return "0 Errors";
  ::DebugLog(std::to_string(p[2]) + " " + std::to_string(p[3]));
  return df::logs::error::CountText(ErrorsLogged());
}

bool clsLogSelfTest::ReadLog(df::SmartLogFacts& drive, int LogNumber) {
  const bool ext = LogNumber == 7;
  std::vector<std::uint8_t> bytes;
  std::vector<df::LogPageFault> faults;
  const int e = ReadRing(
      drive, LogNumber, RingPages(drive, LogNumber), df::logs::selftest::EntriesOnPage(ext),
      [ext](df::logs::Page first, int pages) { return df::logs::selftest::WalkOrder(first, ext, pages); }, bytes,
      faults);
  if (e != 0) {
    ErrorNumber = e;
    return false;
  }
  ExtendedLayout = ext;
  LogBytes = std::move(bytes);
  PageFaults = std::move(faults);
  EntrySlots = df::logs::selftest::NewestFirst(LogBytes, ext);
  return true;
}

bool clsLogSelectiveSelfTest::ReadLog(df::SmartLogFacts& drive) {
  const int e = ReadChecked(drive, 9, 1);
  if (e != 0) ErrorNumber = e;
  return e == 0;
}

bool clsLogNCQ::ReadLog(df::SmartLogFacts& drive) {
  const int e = ReadChecked(drive, 0x10, 1);
  if (e != 0) ErrorNumber = e;
  return e == 0;
}

bool clsLogStreamError::ReadLog(df::SmartLogFacts& drive, int LogNumber) {
  const bool ok = drive.GetSMARTLogSpecial(LogNumber, 1, true);
  if (!ok) ErrorNumber = 1;
  return ok;
}

bool clsLogSCT::ReadLog(df::SmartLogFacts& drive, double secondsSinceMidnight) {
  if (!drive.OpenDriveHandle()) {
    ErrorNumber = 1;
    ReadStatusOK = false;
    return false;
  }
  const bool result = drive.GetSMARTLogSpecial(0xE0, 1, false);
  // The status page stays with this drive's object; a failed read leaves it empty.
  StatusPage = df::LogPageBuffer();
  ReadStatusOK = result;
  FormatVersion = df::logs::sct::FormatVersion(StatusPage);
  const std::uint16_t ext = df::logs::sct::ExtendedStatusCode(StatusPage);
  if (ext != 0xFFFF) {
    ::DebugLog("read SCT Temp Hist");
    ReadTemperatureHistoryOK = false;
    const bool samsungHd161hj = Upper(drive.LogCaption()).find("SAMSUNG HD161HJ") != std::string::npos;
    if (result && !samsungHd161hj && drive.SCTTableSupported() && drive.ReadSctTempHistory() &&
        drive.GetSMARTLogSpecial(0xE1, 1, false)) {
      HistoryReadTime = secondsSinceMidnight >= 0 ? secondsSinceMidnight : SecondsSinceMidnight();
      ReadTemperatureHistoryOK = true;
      HistoryTable = df::LogPageBuffer();
    }
  }
  // The status page goes back into the shared buffer too, as it stood after the status read.
  df::LogPageBuffer() = StatusPage;
  drive.CloseDriveHandle();
  if (!result) {
    ErrorNumber = 1;
    return false;
  }
  return true;
}

namespace {
const std::string kNa = "n/a";
}  // namespace

std::string clsLogSCT::TemperatureHistoryVersion() const {
  return ReadTemperatureHistoryOK ? df::logs::sct::TemperatureHistoryVersion(HistoryTable)
                                  : "Temperature History Version: n/a";
}
std::string clsLogSCT::TemperatureSamplingPeriod() const {
  return ReadTemperatureHistoryOK ? df::logs::sct::TemperatureSamplingPeriod(HistoryTable) : kNa;
}
std::string clsLogSCT::TemperatureLoggingPeriod() const {
  return ReadTemperatureHistoryOK ? df::logs::sct::TemperatureLoggingPeriod(HistoryTable) : kNa;
}
std::string clsLogSCT::RecommendedTemperature() const {
  return ReadTemperatureHistoryOK ? df::logs::sct::RecommendedTemperature(HistoryTable) : kNa;
}
std::string clsLogSCT::TemperatureLimit() const {
  return ReadTemperatureHistoryOK ? df::logs::sct::TemperatureLimit(HistoryTable) : kNa;
}
int clsLogSCT::TemperatureHistorySize() const {
  return ReadTemperatureHistoryOK ? df::logs::sct::TemperatureHistorySize(HistoryTable, FormatVersion) : 0;
}
int clsLogSCT::TemperatureHistoryLastIndex() const {
  return ReadTemperatureHistoryOK ? df::logs::sct::TemperatureHistoryLastIndex(HistoryTable) : 0;
}
std::string clsLogSCT::TemperatureHistoryEntry_Temp(int Index) const {
  return ReadTemperatureHistoryOK ? df::logs::sct::TemperatureHistoryEntry_Temp(HistoryTable, Index) : kNa;
}
std::string clsLogSCT::TemperatureHistoryEntry_Time(int Index) const {
  return ReadTemperatureHistoryOK
             ? df::logs::sct::TemperatureHistoryEntry_Time(HistoryTable, FormatVersion, HistoryReadTime, Index)
             : "?";
}
std::vector<df::logs::sct::HistoryEntry> clsLogSCT::History() const {
  if (!ReadTemperatureHistoryOK) return {};
  return df::logs::sct::HistoryNewestFirst(HistoryTable, FormatVersion);
}
