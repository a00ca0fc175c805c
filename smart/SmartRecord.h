// The S.M.A.R.T. part of a drive record: attribute and threshold slots exactly as the drive sends them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace df {

// 12-byte attribute slot of the READ DATA page.
struct SmartAttributeEntry {
  std::uint8_t Id = 0;
  std::uint16_t Flags = 0;
  std::uint8_t Value = 0;
  std::uint8_t Worst = 0;
  std::array<std::uint8_t, 6> Raw{};  // Raw[0] least significant
  std::uint8_t Reserved = 0;
};

// 12-byte threshold slot of the READ THRESHOLDS page.
struct SmartThresholdEntry {
  std::uint8_t Id = 0;
  std::uint8_t Threshold = 0;
};

inline constexpr int kSmartSlots = 30;

// S.M.A.R.T. RETURN STATUS as the pages show it: the drive's answer, or (for a snapshot, which holds
// no answer) the same judgement made from its attribute and threshold tables.
inline constexpr const char* kSmartStatusOk = "Drive is OK";
inline constexpr const char* kSmartStatusNotOk = "Drive is not OK! The device has detected a threshold exceeded condition!";
inline constexpr std::size_t kSmartEntrySize = 12;

struct SmartRecord {
  std::int16_t SMART_Enabled = 0;  // 0 / -1
  std::uint16_t SMART_DataRevision = 0;
  std::uint16_t SMART_ThresholdRevision = 0;
  std::array<SmartThresholdEntry, kSmartSlots> SMART_Thresholds{};
  std::array<SmartAttributeEntry, kSmartSlots> SMART_Attributes{};
  std::array<SmartAttributeEntry, kSmartSlots> SMART_PreviousAttributes{};
  std::array<std::uint8_t, 15> SMART_Capabilities{};
  std::string SMART_DriveStatus = "unknown";
  std::uint8_t SMART_ReturnedStatus = 0;

  // Profile factors, reset at each acquisition and set by manufacturer detection; kept here so
  // that detection and the S.M.A.R.T. members share them.
  std::int16_t PowerOnUnit = 3;     // 0 seconds, 1 two-minute units, 2 minutes, 3 hours
  float TemperatureFactor = 1.0f;   // applied to every temperature byte before it is shown
  double PowerOnFactor = 1.0;       // applied to the power-on figure
};

}  // namespace df
