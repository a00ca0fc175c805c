// Decoder of the self-test logs: standard (06h) and extended (07h). ReadLog reads the first page and
// then the pages the descriptors lie on, newest descriptor first; the members decode from the pages the
// object keeps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

class clsLogSelfTest {
 public:
  // ErrorNumber 1 or 2 as for the error log; the layout changes only after a good read.
  bool ReadLog(df::SmartLogFacts& drive, int LogNumber);
  int ErrorNumber = 0;
  bool ExtendedLayout = false;
  std::vector<std::uint8_t> LogBytes;
  std::vector<int> EntrySlots;  // the slots of the logged self-tests, newest first
  std::vector<df::LogPageFault> PageFaults;

  std::string Version() const { return df::logs::selftest::Version(Log(), ExtendedLayout); }
  int LogIndex() const { return df::logs::selftest::LogIndex(Log(), ExtendedLayout); }
  // The index names a position the log does not have (the entries cannot be told apart then).
  bool IndexOutsideLog() const {
    return LogIndex() > df::logs::selftest::Capacity(ExtendedLayout, static_cast<int>(LogBytes.size() / 512));
  }
  int SelfTestsLogged() const { return static_cast<int>(EntrySlots.size()); }
  std::string Count() const { return df::logs::selftest::CountText(SelfTestsLogged()); }
  // Members of the descriptor at slot n (a value of EntrySlots).
  std::string TestType(int n) const { return df::logs::selftest::TestType(Log(), ExtendedLayout, n); }
  std::string TestExecutionState(int n) const {
    return df::logs::selftest::TestExecutionState(Log(), ExtendedLayout, n);
  }
  std::string TestProgress(int n) const { return df::logs::selftest::TestProgress(Log(), ExtendedLayout, n); }
  unsigned TestTimestamp(int n) const { return df::logs::selftest::TestTimestamp(Log(), ExtendedLayout, n); }
  int TestCheckpoint(int n) const { return df::logs::selftest::TestCheckpoint(Log(), ExtendedLayout, n); }
  std::string TestLBA(int n) const { return df::logs::selftest::TestLBA(Log(), ExtendedLayout, n); }

 private:
  df::logs::Page Log() const { return LogBytes; }
};
