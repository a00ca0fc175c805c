// S.M.A.R.T. properties of a drive as JSON, and its rows of the information page.
#include <fmt/format.h>

#include "cli/Props.h"
#include "smart/SmartCapabilities.h"
#include "smart/SmartRaw.h"

namespace df::cli {

namespace {

const char* YesNo(bool b) { return b ? "Yes" : "No"; }

}  // namespace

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
  props["SMART_SC_OfflineCollectionStatus"] = d.SMART_SC_OfflineCollectionStatus();
  props["SMART_SC_AutoOfflineStatus"] = d.SMART_SC_AutoOfflineStatus();
  props["SMART_SC_SelftestExecutionStatus"] = d.SMART_SC_SelftestExecutionStatus();
  props["SMART_SC_TotalTime"] = d.SMART_SC_TotalTime();
  props["SMART_SC_ShortSTTime"] = d.SMART_SC_ShortSTTime();
  props["SMART_SC_ExtendedSTTime"] = d.SMART_SC_ExtendedSTTime();
  props["SMART_SC_ConveyanceTime"] = d.SMART_SC_ConveyanceTime();
  props["SMART_SC_SelectiveSelfTest"] = d.SMART_SC_SelectiveSelfTest();
  props["SMART_SC_ErrorLogging"] = d.SMART_SC_ErrorLogging();
  props["SMART_SC_SaveData"] = d.SMART_SC_SaveData();
  props["SMART_SC_AutoSaveTimer"] = d.SMART_SC_AutoSaveTimer();
  for (int code : {smartcaps::kShortSelfTest, smartcaps::kExtendedSelfTest, smartcaps::kConveyanceSelfTest,
                   smartcaps::kSelectiveSelfTest}) {
    props[fmt::format("SMART_TESTS_Available({})", code)] = d.SMART_TESTS_Available(code);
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
  for (int i = 1; i <= kSmartSlots; ++i) {
    if (d.SMART_AttributeID(i) == 0) continue;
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
InfoRows SmartInfoRows(clsDiskFacts& d) {
  InfoRows rows;
  if (!d.SMART_Available()) return rows;
  // Values of an attribute page that was not read are unavailable, not zero.
  const bool known = d.SmartValuesKnown();
  auto v = [known](std::string text) { return known ? text : std::string(clsDiskFacts::kUnavailable); };
  rows.emplace_back("S.M.A.R.T. Drive Status", d.SMART_DriveStatus());
  rows.emplace_back("Temperature", d.Temperature());
  rows.emplace_back("Power On Time", d.RunTime());
  rows.emplace_back("Performance", v(smartraw::SingleText(d.Drive_Performance()) + " %"));
  if (!d.IDENTIFY_IS_OK()) return rows;
  rows.emplace_back("S.M.A.R.T.", "");
  rows.emplace_back("Available", d.SMART_Info());
  rows.emplace_back("Error Logging", v(d.SMART_SC_ErrorLogging()));
  rows.emplace_back("Short self-test", v(d.SMART_SC_ShortSTTime()));
  rows.emplace_back("Extended self-test", v(d.SMART_SC_ExtendedSTTime()));
  rows.emplace_back("Selective self-test", v(d.SMART_SC_SelectiveSelfTest()));
  rows.emplace_back("Conveyance self-test", v(d.SMART_SC_ConveyanceTime()));
  rows.emplace_back("Offline data collection", v(d.SMART_SC_TotalTime()));
  rows.emplace_back("Auto Offline Data Collection", v(d.SMART_SC_AutoOfflineStatus() ? "Enabled" : "Disabled"));
  rows.emplace_back("Offline Data Collection Status", v(d.SMART_SC_OfflineCollectionStatus()));
  rows.emplace_back("Selftest Execution Status", v(d.SMART_SC_SelftestExecutionStatus()));
  rows.emplace_back("Supports Auto Save Timer", v(YesNo(d.SMART_SC_AutoSaveTimer())));
  rows.emplace_back("Saves data before entering power-saving mode", v(YesNo(d.SMART_SC_SaveData())));
  return rows;
}

}  // namespace df::cli
