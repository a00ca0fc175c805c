// The series the history database keeps per drive besides the ATA attributes: the NVMe health-log
// fields under codes of their own, and which series only grow (their 30-day change is shown) or count
// faults (each growth is marked on the charts).
#pragma once
#include <array>
#include <string_view>

namespace df::history {

// ATA attributes are stored under their identifier 1..255; NVMe health-log fields under these codes.
inline constexpr int kNvmeFieldBase = 1000;

enum class NvmeField {
  CriticalWarning = 1001,
  CompositeTemperature = 1002,  // degrees Celsius
  AvailableSpare = 1003,
  AvailableSpareThreshold = 1004,
  PercentageUsed = 1005,
  DataUnitsRead = 1006,
  DataUnitsWritten = 1007,
  HostReadCommands = 1008,
  HostWriteCommands = 1009,
  ControllerBusyTime = 1010,
  PowerCycles = 1011,
  PowerOnHours = 1012,
  UnsafeShutdowns = 1013,
  MediaErrors = 1014,
  ErrorLogEntries = 1015,
  WarningTemperatureTime = 1016,
  CriticalTemperatureTime = 1017,
};

struct SeriesInfo {
  int code;
  std::string_view name;  // for NVMe fields; ATA attributes are named by the drive's profile
  bool onlyGrows;         // the change over the last 30 days is shown
  bool faultCounter;      // every growth is marked on the charts
};

// One entry per code; looked up by code, the first match wins (codes are unique, checked by a test).
inline constexpr std::array kSeries = {
    // ATA attributes
    SeriesInfo{5, "", true, true},     // Reallocated Sectors Count
    SeriesInfo{10, "", false, true},   // Spin Retry Count
    SeriesInfo{184, "", false, true},  // End-to-End Error
    SeriesInfo{187, "", true, true},   // Reported Uncorrectable Errors
    SeriesInfo{188, "", false, true},  // Command Timeout
    SeriesInfo{196, "", false, true},  // Reallocation Event Count
    SeriesInfo{197, "", true, true},   // Current Pending Sector Count
    SeriesInfo{198, "", true, true},   // Offline Uncorrectable
    SeriesInfo{199, "", true, true},   // UltraDMA CRC Error Count
    // NVMe health-log fields
    SeriesInfo{1001, "Critical Warning", false, true},
    SeriesInfo{1002, "Composite Temperature", false, false},
    SeriesInfo{1003, "Available Spare", false, false},
    SeriesInfo{1004, "Available Spare Threshold", false, false},
    SeriesInfo{1005, "Percentage Used", true, false},
    SeriesInfo{1006, "Data Units Read", false, false},
    SeriesInfo{1007, "Data Units Written", false, false},
    SeriesInfo{1008, "Host Read Commands", false, false},
    SeriesInfo{1009, "Host Write Commands", false, false},
    SeriesInfo{1010, "Controller Busy Time", false, false},
    SeriesInfo{1011, "Power Cycles", false, false},
    SeriesInfo{1012, "Power On Hours", false, false},
    SeriesInfo{1013, "Unsafe Shutdowns", false, false},
    SeriesInfo{1014, "Media and Data Integrity Errors", true, true},
    SeriesInfo{1015, "Error Information Log Entries", false, false},
    SeriesInfo{1016, "Warning Composite Temperature Time", false, false},
    SeriesInfo{1017, "Critical Composite Temperature Time", false, false},
};

constexpr const SeriesInfo* FindSeries(int code) {
  for (const auto& s : kSeries)
    if (s.code == code) return &s;
  return nullptr;
}
constexpr bool OnlyGrows(int code) {
  const auto* s = FindSeries(code);
  return s && s->onlyGrows;
}
constexpr bool FaultCounter(int code) {
  const auto* s = FindSeries(code);
  return s && s->faultCounter;
}
constexpr bool IsNvmeField(int code) { return code > kNvmeFieldBase; }

}  // namespace df::history
