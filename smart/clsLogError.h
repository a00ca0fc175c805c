// Decoder of the S.M.A.R.T. error logs: summary (01h), comprehensive (02h) and extended comprehensive (03h).
// ReadLog reads the log's first page and then the pages its entries lie on, newest entry first; the
// members decode from the pages the object keeps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

class clsLogError {
 public:
  // Sets the layout (extended for log 3), then reads. ErrorNumber: 1 the first page could not be read,
  // 2 its checksum is wrong. A later page that fails is listed in PageFaults and its entries left out.
  bool ReadLog(df::SmartLogFacts& drive, int LogNumber);
  int ErrorNumber = 0;
  bool ExtendedLayout = false;
  std::vector<std::uint8_t> LogBytes;      // the log's pages (those not read are zeros)
  std::vector<int> EntrySlots;             // the slots of the logged errors, newest first
  std::vector<df::LogPageFault> PageFaults;

  std::string Version() const { return df::logs::error::Version(Log()); }
  int LogIndex() const { return df::logs::error::LogIndex(Log(), ExtendedLayout); }
  // The index names a position the log does not have (the entries cannot be told apart then).
  bool IndexOutsideLog() const {
    return LogIndex() > df::logs::error::Capacity(ExtendedLayout, static_cast<int>(LogBytes.size() / 512));
  }
  // The errors the log holds (the entries listed).
  int ErrorsLogged() const { return static_cast<int>(EntrySlots.size()); }
  std::string Count() const;
  std::string CountDuringLifetime() const { return df::logs::error::CountDuringLifetime(Log(), ExtendedLayout); }
  // Members of the entry at slot n (a value of EntrySlots).
  unsigned ErrorTimestamp(int n) const { return df::logs::error::ErrorTimestamp(Log(), ExtendedLayout, n); }
  std::string ErrorState(int n) const { return df::logs::error::ErrorState(Log(), ExtendedLayout, n); }
  std::string ErrorInformation(int n) const { return df::logs::error::ErrorInformation(Log(), ExtendedLayout, n); }

 private:
  df::logs::Page Log() const { return LogBytes; }
};
