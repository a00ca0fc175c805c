// Decoder of the NCQ command error log (10h).
#pragma once
#include <string>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

// clsLogNCQ decodes the NCQ command error log from a page it reads with ReadLog, which takes no
// log number.
class clsLogNCQ {
 public:
  bool ReadLog(df::SmartLogFacts& drive);
  int ErrorNumber = 0;

  std::string Status() const { return df::logs::ncq::Status(Page()); }
  std::string Error() const { return df::logs::ncq::Error(Page()); }
  std::string Device() const { return df::logs::ncq::Device(Page()); }
  int Count() const { return df::logs::ncq::Count(Page()); }

 private:
  // Page is static, so every member decodes whatever df::LogPageBuffer() returns when it is
  // called; the object keeps no page of its own.
  static df::logs::Page Page() { return df::LogPageBuffer(); }
};
