// Decoder of the selective self-test log (09h).
#pragma once
#include <cstdint>
#include <string>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

class clsLogSelectiveSelfTest {
 public:
  bool ReadLog(df::SmartLogFacts& drive);
  int ErrorNumber = 0;

  std::string RevisionNumber() const { return df::logs::selective::RevisionNumber(Page()); }
  // Span picks one of the log's test spans; LBA_Min and LBA_Max return that span's bounds as
  // signed 64-bit values.
  std::int64_t LBA_Min(int Span) const { return df::logs::selective::LBA_Min(Page(), Span); }
  std::int64_t LBA_Max(int Span) const { return df::logs::selective::LBA_Max(Page(), Span); }
  std::string PendingTime() const { return df::logs::selective::PendingTime(Page()); }
  std::string FeatureFlag() const { return df::logs::selective::FeatureFlag(Page()); }

 private:
  // Page is static, so every member decodes whatever df::LogPageBuffer() returns at the moment of
  // the call; the object itself keeps no page.
  static df::logs::Page Page() { return df::LogPageBuffer(); }
};
