// Decoder of the write (21h) and read (22h) stream error logs.
#pragma once
#include <string>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

class clsLogStreamError {
 public:
  // Reads page 1 of the log; true when the read succeeded (these logs carry no checksum).
  bool ReadLog(df::SmartLogFacts& drive, int LogNumber);
  int ErrorNumber = 0;

  int Version() const { return df::logs::stream::Version(Page()); }
  int CountEntries() const { return df::logs::stream::CountEntries(Page()); }
  int Count() const { return df::logs::stream::Count(Page()); }
  std::string ErrorFeature(int n) const { return df::logs::stream::ErrorFeature(Page(), n); }
  std::string ErrorStatus(int n) const { return df::logs::stream::ErrorStatus(Page(), n); }
  std::string ErrorError(int n) const { return df::logs::stream::ErrorError(Page(), n); }
  std::string ErrorLength(int n) const { return df::logs::stream::ErrorLength(Page(), n); }

 private:
  static df::logs::Page Page() { return df::LogPageBuffer(); }
};
