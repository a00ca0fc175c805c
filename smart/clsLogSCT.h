// Decoder of the SCT status page (E0h) and, through the SCT command transport, the temperature history
// table (E1h). The status members read LogPageBuffer; the history members read the table the object keeps.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "smart/LogDecode.h"
#include "smart/SmartLogs.h"

class clsLogSCT {
 public:
  // Reads the status page; unless an SCT command is executing, asks for and reads the history table;
  // reads the status page again so the status members see it. secondsSinceMidnight: the clock the
  // history labels are counted back from (now when negative).
  bool ReadLog(df::SmartLogFacts& drive, double secondsSinceMidnight = -1);
  int ErrorNumber = 0;
  int FormatVersion = 0;
  bool ReadTemperatureHistoryOK = false;
  double HistoryReadTime = 0;
  std::array<std::uint8_t, 512> HistoryTable{};

  std::string VersionResponse() const { return df::logs::sct::VersionResponse(Page()); }
  std::string VersionVendor() const { return df::logs::sct::VersionVendor(Page()); }
  std::string StatusSpec() const { return df::logs::sct::StatusSpec(Page()); }
  std::string StatusFlags() const { return df::logs::sct::StatusFlags(Page()); }
  std::string DeviceState() const { return df::logs::sct::DeviceState(Page()); }
  std::string ExtendedStatusFlags() const { return df::logs::sct::ExtendedStatusFlags(Page()); }
  std::string CurrentTemperature() const { return df::logs::sct::CurrentTemperature(Page()); }
  std::string PowerOnTemperature() const { return df::logs::sct::PowerOnTemperature(Page()); }
  std::string LifetimeTemperature() const { return df::logs::sct::LifetimeTemperature(Page()); }
  std::string LifetimeAverageTemperature() const { return df::logs::sct::LifetimeAverageTemperature(Page()); }
  std::string FanCtrlTemperature() const { return df::logs::sct::FanCtrlTemperature(Page()); }
  std::string LimitCount() const { return df::logs::sct::LimitCount(Page()); }

  std::string TemperatureHistoryVersion() const { return df::logs::sct::TemperatureHistoryVersion(HistoryTable); }
  std::string TemperatureSamplingPeriod() const { return df::logs::sct::TemperatureSamplingPeriod(HistoryTable); }
  std::string TemperatureLoggingPeriod() const { return df::logs::sct::TemperatureLoggingPeriod(HistoryTable); }
  std::string RecommendedTemperature() const { return df::logs::sct::RecommendedTemperature(HistoryTable); }
  std::string TemperatureLimit() const { return df::logs::sct::TemperatureLimit(HistoryTable); }
  int TemperatureHistorySize() const { return df::logs::sct::TemperatureHistorySize(HistoryTable, FormatVersion); }
  int TemperatureHistoryLastIndex() const { return df::logs::sct::TemperatureHistoryLastIndex(HistoryTable); }
  std::string TemperatureHistoryEntry_Temp(int Index) const {
    return df::logs::sct::TemperatureHistoryEntry_Temp(HistoryTable, Index);
  }
  std::string TemperatureHistoryEntry_Time(int Index) const {
    return df::logs::sct::TemperatureHistoryEntry_Time(HistoryTable, FormatVersion, HistoryReadTime, Index);
  }

 private:
  static df::logs::Page Page() { return df::LogPageBuffer(); }
};
