// ReadLog of the log decoder classes: each reads its page into LogPageBuffer and checks what it must.
#include <algorithm>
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

bool clsLogError::ReadLog(df::SmartLogFacts& drive, int LogNumber, int PageNumber) {
  ExtendedLayout = LogNumber == 3;
  const int e = ReadChecked(drive, LogNumber, PageNumber);
  if (e != 0) ErrorNumber = e;
  return e == 0;
}

std::string clsLogError::Count() const {
  const auto p = Page();
  ::DebugLog(std::to_string(p[2]) + " " + std::to_string(p[3]));
  return df::logs::error::Count(p, ExtendedLayout);
}

bool clsLogSelfTest::ReadLog(df::SmartLogFacts& drive, int LogNumber, int PageNumber) {
  const int e = ReadChecked(drive, LogNumber, PageNumber);
  if (e != 0) {
    ErrorNumber = e;
    return false;
  }
  ExtendedLayout = LogNumber == 7;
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
    return false;
  }
  const bool result = drive.GetSMARTLogSpecial(0xE0, 1, false);
  FormatVersion = df::logs::sct::FormatVersion(Page());
  const std::uint16_t ext = df::logs::sct::ExtendedStatusCode(Page());
  const std::array<std::uint8_t, 512> status = df::LogPageBuffer();
  if (ext != 0xFFFF) {
    ::DebugLog("read SCT Temp Hist");
    ReadTemperatureHistoryOK = false;
    const bool samsungHd161hj = Upper(drive.LogCaption()).find("SAMSUNG HD161HJ") != std::string::npos;
    if (result && !samsungHd161hj && drive.SCTTableSupported() && drive.ReadSctTempHistory() &&
        drive.GetSMARTLogSpecial(0xE1, 1, false)) {
      HistoryReadTime = secondsSinceMidnight >= 0 ? secondsSinceMidnight : SecondsSinceMidnight();
      ReadTemperatureHistoryOK = true;
      std::copy(df::LogPageBuffer().begin(), df::LogPageBuffer().end(), HistoryTable.begin());
    }
  }
  // The status page was kept, so it goes back into the buffer without a second read.
  std::copy(status.begin(), status.end(), df::LogPageBuffer().begin());
  drive.CloseDriveHandle();
  if (!result) {
    ErrorNumber = 1;
    return false;
  }
  return true;
}
