// Decoder of the S.M.A.R.T. error logs: summary (01h), comprehensive (02h) and extended comprehensive (03h).
// ReadLog fetches the page into LogPageBuffer; every other member decodes from there.
#pragma once
#include <string>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

class clsLogError {
 public:
  // Sets the layout (extended for log 3), then reads. ErrorNumber: 1 read failed, 2 checksum wrong.
  bool ReadLog(df::SmartLogFacts& drive, int LogNumber, int PageNumber);
  int ErrorNumber = 0;
  bool ExtendedLayout = false;

  std::string Version() const { return df::logs::error::Version(Page()); }
  int ErrorsLogged() const { return df::logs::error::ErrorsLogged(Page(), ExtendedLayout); }
  std::string Count() const;
  std::string CountDuringLifetime() const { return df::logs::error::CountDuringLifetime(Page(), ExtendedLayout); }
  unsigned ErrorTimestamp(int n) const { return df::logs::error::ErrorTimestamp(Page(), ExtendedLayout, n); }
  std::string ErrorState(int n) const { return df::logs::error::ErrorState(Page(), ExtendedLayout, n); }
  std::string ErrorInformation(int n) const { return df::logs::error::ErrorInformation(Page(), ExtendedLayout, n); }
  int EntriesOnPage() const { return df::logs::error::EntriesOnPage(ExtendedLayout); }

 private:
  static df::logs::Page Page() { return df::LogPageBuffer(); }
};
