// S.M.A.R.T. members of the drive object: attributes, thresholds, evaluation, raw values,
// temperature, power-on time and drive control.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "drives/DriveCore.h"
#include "settings/ISettings.h"
#include "smart/SmartRaw.h"

namespace df {

class SmartFacts : public virtual DriveCore {
 public:
  // ---- state ----
  bool SMART_NotRead = true;     // no attribute read since the drive was added
  // A snapshot saved without its threshold block: thresholds unknown (a drive's are always read).
  bool SMART_ThresholdsMissing = false;
  bool SMART_Failing = false;
  float HealthPercent = 100;     // health (hard disk) or remaining life (solid-state drive)
  float PerformancePercent = 100;
  double PowerOnCount = 0;       // power-on figure in the unit rec_.smart.PowerOnUnit

  // Manufacturer code that selects the attribute names, raw formats, health rules and page layout.
  int SmartProfileCode() const { return Manufactor; }

  // Settings reader for "AES"; nullptr means every setting at its default (AES off).
  void SetSettings(ISettings* settings) { settings_ = settings; }

  // Start values of the S.M.A.R.T. evaluation fields, set at the start of each acquisition.
  void ResetSmartData();

  // ---- reading and evaluation ----
  // Reads thresholds and attributes; with ReadNew false the caller holds the handle open.
  void GetSMART(bool ReadNew);
  // Re-reads the attribute page and re-evaluates; false when the device cannot be opened or the page
  // cannot be read. Then the values in the record are no longer shown as the drive's (SmartValuesKnown
  // is false, no temperature) until a read succeeds again.
  bool UpdateSMART();
  // Judges the attribute page (health, performance, failing flag, power-on, temperature).
  void EvaluateSMART();
  bool ReadSMARTThresholds();
  bool ReadSMARTData();

  bool SMART_Available() const;
  bool SMART_Enabled() const { return rec_.smart.SMART_Enabled != 0; }
  std::string SMART_Version() const;
  std::string SMART_Info() const;
  const std::string& SMART_DriveStatus() const { return rec_.smart.SMART_DriveStatus; }

  // Per slot; Index is 1..30. Outside that range the neutral values: -1, 0, empty texts, false.
  int SMART_AttributeID(int Index) const;
  int SMART_Value(int Index) const;  // 0 while SMART_NotRead
  int SMART_Worst(int Index) const;
  int SMART_THRESHOLD(int Index) const;  // 0 with Workaround_IsThreshold_Bug
  double SMART_Data(int Index) const;
  std::string SMART_DataHex(int Index) const;
  // Flag letters of the legend for the set bits ("L", "P", "E", "C", "S" in this order), then a blank
  // and "Pre-fail" (bit 0 set) or "Advisory" (bit 0 clear): 0x13 "LC Pre-fail", 0x2E "LPES Advisory".
  std::string SMART_Type(int Index) const;
  bool SMART_PreFailure(int Index) const;
  // The slot's status flags word; 0 outside 1..30.
  int SMART_Flags(int Index) const;
  bool SMART_Type_Critical(int Index) const;
  int SMART_StatusIndex(int Index) const;
  int SMART_Value_Warning(int Index) const;
  std::string SMART_Name(int Index) const;
  std::string SMART_DataRaw(int Index) const;
  double SMART_ValueDelta(int Index) const;
  double RawAsNumber(int Index) const;
  bool Workaround_IsThreshold_Bug() const;

  // The attribute page behind the health figures, temperature and power-on time was read: in this
  // acquisition, or earlier for a drive now left asleep (then they are the last values read).
  bool SmartValuesKnown() const;
  // Empty when a health verdict can be given; otherwise why not, in one line.
  std::string HealthUnavailableReason() const;
  // The capability block (self-test times and status, off-line collection, error logging) belongs to
  // what was read from the drive; a snapshot file does not hold it, and its texts then read "n/a".
  bool SmartCapabilitiesHeld() const { return rec_.Drive_Type != kDriveTypeSnapshot; }
  static constexpr const char* kNotHeld = "n/a";
  // Shown in place of a value that was not read.
  static constexpr const char* kUnavailable = "unavailable";
  // The text for a value that was not read: "drive asleep — not read" for a drive left asleep, else
  // kUnavailable.
  std::string NotReadText() const;
  // The last attempt to read the attribute page failed (the drive stopped answering), or the drive
  // did not answer its identification (see IdentityUnanswered).
  bool SmartReadFailed() const { return readFailed_; }
  // The drive was sent its identification (ATA IDENTIFY DEVICE, NVMe Identify Controller) and nothing
  // came back, or it could not be opened: whether it has S.M.A.R.T. and what that says is unknown,
  // which is no "not supported".
  bool IdentityUnanswered() const;
  // An attribute page was read at least once since the drive was added.
  bool SmartPageEverRead() const { return pageReadEver_; }

  std::string Healthy() const;  // empty when no verdict can be given (see HealthUnavailableReason)
  std::string Drive_HealthStatus() const;
  float Drive_HealthStatus_Only() const;
  float Drive_Performance() const;

  // ---- temperature and power-on time ----
  // Takes the temperature bytes from slot Index (1..30).
  void ReadTemperatureBytes(int Index);
  std::string Temperature() const;
  std::string Temperature_Only() const;
  float Temperature_Only3() const;
  float Temperature_Delta() const;
  bool Temperature_OK() const;
  std::string RunTime() const;
  float TemperatureFactor() const { return rec_.smart.TemperatureFactor; }
  double PowerOnFactor() const { return rec_.smart.PowerOnFactor; }
  int PowerOnUnit() const { return rec_.smart.PowerOnUnit; }
  const smartraw::TemperatureBytes& TemperatureBytes() const { return temperature_; }

  // ---- drive control ----
  bool Control_SMART(bool State);
  bool Control_AutoOffline(bool State);
  bool Control_Autosave(bool State);
  // 16 short, 17 extended, 127 abort; any other code sends nothing and answers false.
  bool SMART_TESTS_DoTest(int Code);
  // Level 0 means the drive's current level. A level outside the valid range (APM 1..254,
  // AAM 128..254) is not sent.
  bool Control_APM(bool State, int New_APM_Value);
  bool Control_AAM(bool State, int New_AAM_Value);
  bool SMART_TESTS_Available(int Code) const;
  std::string SMART_TESTS_Time(int Code) const;
  // Self-test execution status byte of a fresh READ DATA page; 0 when the read fails.
  int SMART_TESTS_Percent();
  // The same byte, but empty when the page cannot be read, so a caller can tell a failed read
  // from "Completed without error".
  std::optional<int> SelfTestStatusByte();
  // The state read back from the drive after a switch: S.M.A.R.T. enabled (IDENTIFY word 85 bit 0)
  // and automatic off-line data collection (READ DATA byte 362 bit 7); empty when it cannot be read.
  std::optional<bool> ReadBackSmartEnabled();
  std::optional<bool> ReadBackAutoOffline();

  std::string SMART_SC_OfflineCollectionStatus() const;
  bool SMART_SC_AutoOfflineStatus() const;
  std::string SMART_SC_SelftestExecutionStatus() const;
  // The last self-test ended with an error (ATA execution status, or the newest NVMe log entry);
  // nothing when that is not known or a test runs.
  std::optional<bool> SelfTestEndedWithError() const;
  std::string SMART_SC_TotalTime() const;
  std::string SMART_SC_ShortSTTime() const;
  std::string SMART_SC_ExtendedSTTime() const;
  std::string SMART_SC_ConveyanceTime() const;
  std::string SMART_SC_SelectiveSelfTest() const;
  std::string SMART_SC_ErrorLogging() const;
  bool SMART_SC_SaveData() const;
  bool SMART_SC_AutoSaveTimer() const;

  bool APM_Available() const;
  bool APM_Enabled() const;
  int APM_Value() const;
  void APM_Value(int level) { Control_APM(true, level); }
  int APM_RecommendedValue() const;
  bool AAM_Available() const;
  bool AAM_Enabled() const;
  int AAM_Value() const;
  void AAM_Value(int level) { Control_AAM(true, level); }
  int AAM_RecommendedValue() const;
  std::string Drive_APM_Info() const;
  std::string Drive_AAM_Info() const;

 protected:
  // The attribute page in the record is a fresh one (READ DATA succeeded, or a page was put in place).
  void PageWasRead() { pageReadNow_ = pageReadEver_ = true; }
  // NVMe drives: health, verdict, temperature and power-on time from the health log in the record.
  void EvaluateNvmeHealth();
  // The last read failed: the values in the record stop being shown as the drive's.
  void MarkReadFailed();
  // Re-reads IDENTIFY after an APM/AAM change so the shown bits and levels are the drive's.
  virtual bool RereadIdentify();
  // The reading state (page read, failed, temperature, health) as another drive object holds it.
  void CopySmartStateFrom(const SmartFacts& o);

 private:
  void GetSMARTOnce(bool readNew, bool mayEnable);
  bool SendsCommands() const;
  bool ReadSmartPage(std::uint8_t features, std::array<std::uint8_t, 512>& page);
  bool SendSmartSwitch(const AtaCommand& c);
  bool SendSetFeatures(const AtaCommand& c);
  std::string TraceCaption() const;
  bool SlotOk(int Index) const { return Index >= 1 && Index <= kSmartSlots; }
  const SmartAttributeEntry& Slot(int Index) const;
  const SmartAttributeEntry& PreviousSlot(int Index) const;

  ISettings* settings_ = nullptr;
  smartraw::TemperatureBytes temperature_{};
  bool enableTried_ = false;  // inside one GetSMART: ENABLE OPERATIONS already sent
  bool pageReadNow_ = false;   // READ DATA succeeded in this acquisition
  bool pageReadEver_ = false;  // READ DATA succeeded at least once
  bool readFailed_ = false;    // the last READ DATA (or the open before it) failed
};

}  // namespace df
