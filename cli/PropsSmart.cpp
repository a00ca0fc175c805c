// S.M.A.R.T. properties of a drive as JSON, and its rows of the information page.
#include <fmt/format.h>

#include "app/InfoPage.h"
#include "cli/Props.h"
#include "smart/SmartCapabilities.h"
#include "smart/SmartRaw.h"

namespace df::cli {

// Writes the drive-level S.M.A.R.T., APM and AAM values, then the attribute table, each keyed by
// the member that gives it.
void AddSmartProps(clsDiskFacts& d, nlohmann::json& props) {
  props["SMART_Available"] = d.SMART_Available();
  props["SMART_Enabled"] = d.SMART_Enabled();
  props["SMART_Version"] = d.SMART_Version();
  props["SMART_Info"] = d.SMART_Info();
  props["SMART_DriveStatus"] = d.SMART_DriveStatus();
  props["Healthy"] = d.Healthy();
  props["Drive_HealthStatus"] = d.Drive_HealthStatus();
  props["Drive_HealthStatus_Only"] = d.Drive_HealthStatus_Only();
  props["Drive_Performance"] = d.Drive_Performance();
  props["Workaround_IsThreshold_Bug"] = d.Workaround_IsThreshold_Bug();
  props["Temperature"] = d.Temperature();
  props["Temperature_Only"] = d.Temperature_Only();
  props["Temperature_Only3"] = d.Temperature_Only3();
  props["Temperature_Delta"] = d.Temperature_Delta();
  props["Temperature_OK"] = d.Temperature_OK();
  props["TemperatureFactor"] = d.TemperatureFactor();
  props["PowerOnFactor"] = d.PowerOnFactor();
  props["RunTime"] = d.RunTime();
  // A flag of the capability block a snapshot does not hold reads "n/a", as the block's texts do.
  auto capFlag = [&d](bool flag) -> nlohmann::json {
    // When the capability block is held, the flag is stored as a JSON boolean; otherwise
    // clsDiskFacts::kNotHeld is stored, so the value's JSON type varies and readers must accept
    // both.
    return d.SmartCapabilitiesHeld() ? nlohmann::json(flag) : nlohmann::json(clsDiskFacts::kNotHeld);
  };
  props["SMART_SC_OfflineCollectionStatus"] = d.SMART_SC_OfflineCollectionStatus();
  props["SMART_SC_AutoOfflineStatus"] = capFlag(d.SMART_SC_AutoOfflineStatus());
  props["SMART_SC_SelftestExecutionStatus"] = d.SMART_SC_SelftestExecutionStatus();
  props["SMART_SC_TotalTime"] = d.SMART_SC_TotalTime();
  props["SMART_SC_ShortSTTime"] = d.SMART_SC_ShortSTTime();
  props["SMART_SC_ExtendedSTTime"] = d.SMART_SC_ExtendedSTTime();
  props["SMART_SC_ConveyanceTime"] = d.SMART_SC_ConveyanceTime();
  props["SMART_SC_SelectiveSelfTest"] = d.SMART_SC_SelectiveSelfTest();
  props["SMART_SC_ErrorLogging"] = d.SMART_SC_ErrorLogging();
  props["SMART_SC_SaveData"] = capFlag(d.SMART_SC_SaveData());
  props["SMART_SC_AutoSaveTimer"] = capFlag(d.SMART_SC_AutoSaveTimer());
  for (int code : {smartcaps::kShortSelfTest, smartcaps::kExtendedSelfTest, smartcaps::kConveyanceSelfTest,
                   smartcaps::kSelectiveSelfTest}) {
    // Each self-test code gives two keys with the code in parentheses: availability goes through
    // capFlag, but the time is stored as read and never replaced by kNotHeld.
    props[fmt::format("SMART_TESTS_Available({})", code)] = capFlag(d.SMART_TESTS_Available(code));
    props[fmt::format("SMART_TESTS_Time({})", code)] = d.SMART_TESTS_Time(code);
  }
  props["APM_Available"] = d.APM_Available();
  props["APM_Enabled"] = d.APM_Enabled();
  props["APM_Value"] = d.APM_Value();
  props["APM_RecommendedValue"] = d.APM_RecommendedValue();
  props["AAM_Available"] = d.AAM_Available();
  props["AAM_Enabled"] = d.AAM_Enabled();
  props["AAM_Value"] = d.AAM_Value();
  props["AAM_RecommendedValue"] = d.AAM_RecommendedValue();
  props["Drive_APM_Info"] = d.Drive_APM_Info();
  props["Drive_AAM_Info"] = d.Drive_AAM_Info();

  auto attrs = nlohmann::json::array();
  // Slots run from 1 to kSmartSlots, and a slot whose attribute ID is 0 is skipped. The array
  // therefore holds only used slots, and its Index values can have gaps, e.g. 1, 2, 5.
  for (int i = 1; i <= kSmartSlots; ++i) {
    if (d.SMART_AttributeID(i) == 0) continue;
    // Each entry carries its slot number as Index, so it can be matched to the per-slot members
    // called with the same number.
    attrs.push_back({{"Index", i},
                     {"SMART_AttributeID", d.SMART_AttributeID(i)},
                     {"SMART_Name", d.SMART_Name(i)},
                     {"SMART_Value", d.SMART_Value(i)},
                     {"SMART_Worst", d.SMART_Worst(i)},
                     {"SMART_THRESHOLD", d.SMART_THRESHOLD(i)},
                     {"SMART_Data", d.SMART_Data(i)},
                     {"SMART_DataHex", d.SMART_DataHex(i)},
                     {"SMART_DataRaw", d.SMART_DataRaw(i)},
                     {"SMART_Type", d.SMART_Type(i)},
                     {"SMART_PreFailure", d.SMART_PreFailure(i)},
                     {"SMART_Type_Critical", d.SMART_Type_Critical(i)},
                     {"SMART_StatusIndex", d.SMART_StatusIndex(i)},
                     {"SMART_Value_Warning", d.SMART_Value_Warning(i)},
                     {"SMART_ValueDelta", d.SMART_ValueDelta(i)},
                     {"RawAsNumber", d.RawAsNumber(i)}});
  }
  props["attributes"] = attrs;
}

// Rows in page order. While S.M.A.R.T. is supported: the four status rows (they belong after
// "Power Mode"); then, when IDENTIFY was read, the section title row {"S.M.A.R.T.", ""} and the
// section's rows (they belong after "Bootloader").
InfoRows SmartInfoRows(clsDiskFacts& d) { return infopage::SmartRows(d); }

}  // namespace df::cli
