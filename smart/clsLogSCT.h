// Decoder of the SCT status page (E0h) and, through the SCT command transport, the temperature history
// table (E1h). Each drive keeps its own object (SmartLogFacts::LogSCT), so one drive's table, limits and
// periods never show under another: the object holds its drive's status page and history table.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "smart/LogDecode.h"

namespace df {
class SmartLogFacts;
}

class clsLogSCT {
 public:
  // Reads the status page; unless an SCT command is executing, asks for and reads the history table
  // (never through a USB bridge that does not pass SAT commands). secondsSinceMidnight: the clock the
  // history labels are counted back from (now when negative).
  bool ReadLog(df::SmartLogFacts& drive, double secondsSinceMidnight = -1);
  int ErrorNumber = 0;
  int FormatVersion = 0;
  bool ReadStatusOK = false;
  bool ReadTemperatureHistoryOK = false;
  double HistoryReadTime = 0;
  std::array<std::uint8_t, 512> StatusPage{};
  std::array<std::uint8_t, 512> HistoryTable{};

  std::string VersionResponse() const { return df::logs::sct::VersionResponse(StatusPage); }
  std::string VersionVendor() const { return df::logs::sct::VersionVendor(StatusPage); }
  std::string StatusSpec() const { return df::logs::sct::StatusSpec(StatusPage); }
  std::string StatusFlags() const { return df::logs::sct::StatusFlags(StatusPage); }
  std::string DeviceState() const { return df::logs::sct::DeviceState(StatusPage); }
  std::string ExtendedStatusFlags() const { return df::logs::sct::ExtendedStatusFlags(StatusPage); }
  std::string CurrentTemperature() const { return df::logs::sct::CurrentTemperature(StatusPage); }
  std::string PowerOnTemperature() const { return df::logs::sct::PowerOnTemperature(StatusPage); }
  std::string LifetimeTemperature() const { return df::logs::sct::LifetimeTemperature(StatusPage); }
  std::string MaxOperatingTemperature() const { return df::logs::sct::MaxOperatingTemperature(StatusPage); }
  std::string FanCtrlTemperature() const { return df::logs::sct::FanCtrlTemperature(StatusPage); }
  std::string LimitCount() const { return df::logs::sct::LimitCount(StatusPage); }

  // The history members read "n/a" (the version line "Temperature History Version: n/a") while this
  // drive has given no table.
  std::string TemperatureHistoryVersion() const;
  std::string TemperatureSamplingPeriod() const;
  std::string TemperatureLoggingPeriod() const;
  std::string RecommendedTemperature() const;
  std::string TemperatureLimit() const;
  int TemperatureHistorySize() const;
  int TemperatureHistoryLastIndex() const;
  std::string TemperatureHistoryEntry_Temp(int Index) const;
  std::string TemperatureHistoryEntry_Time(int Index) const;
  // The entries of the table newest first; empty without a table.
  std::vector<df::logs::sct::HistoryEntry> History() const;
};
