// Decoder of the self-test logs: standard (06h) and extended (07h).
#pragma once
#include <string>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

class clsLogSelfTest {
 public:
  // ErrorNumber 1 or 2 as for the error log; the layout changes only after a good read.
  bool ReadLog(df::SmartLogFacts& drive, int LogNumber, int PageNumber);
  int ErrorNumber = 0;
  bool ExtendedLayout = false;

  std::string Version() const { return df::logs::selftest::Version(Page(), ExtendedLayout); }
  int SelfTestsLogged() const { return df::logs::selftest::SelfTestsLogged(Page(), ExtendedLayout); }
  std::string Count() const { return df::logs::selftest::Count(Page(), ExtendedLayout); }
  std::string TestType(int n) const { return df::logs::selftest::TestType(Page(), ExtendedLayout, n); }
  std::string TestExecutionState(int n) const {
    return df::logs::selftest::TestExecutionState(Page(), ExtendedLayout, n);
  }
  std::string TestProgress(int n) const { return df::logs::selftest::TestProgress(Page(), ExtendedLayout, n); }
  unsigned TestTimestamp(int n) const { return df::logs::selftest::TestTimestamp(Page(), ExtendedLayout, n); }
  int TestCheckpoint(int n) const { return df::logs::selftest::TestCheckpoint(Page(), ExtendedLayout, n); }
  std::string TestLBA(int n) const { return df::logs::selftest::TestLBA(Page(), ExtendedLayout, n); }
  int EntriesOnPage() const { return df::logs::selftest::EntriesOnPage(ExtendedLayout); }

 private:
  static df::logs::Page Page() { return df::LogPageBuffer(); }
};
