// Drive control members: S.M.A.R.T. switches, self-tests, APM/AAM, and the capability readers.
#include <algorithm>

#include "drives/DebugLog.h"
#include "drives/NvmeDecode.h"
#include "smart/DeviceLease.h"
#include "smart/SmartCapabilities.h"
#include "smart/SmartCommands.h"
#include "smart/SmartFacts.h"
#include "smart/SmartPage.h"

namespace df {

namespace {

Bytes Caps(const DriveRecord& rec) { return rec.smart.SMART_Capabilities; }

// The reasons of a failure that must survive the commands sent after it (the IDENTIFY re-read).
struct SavedErrors {
  std::string error, system;
};

}  // namespace

bool SmartFacts::SendSmartSwitch(const AtaCommand& c) {
  return CallDriveSMART(c.Features, c.Command, c.LbaMid, c.LbaHigh, 0, SMART_SEND_DRIVE_COMMAND, c.SectorCountReg,
                        c.LbaLow, 0);
}

bool SmartFacts::SendSetFeatures(const AtaCommand& c) {
  return CallDrivePassThrough(c.Features, c.Command, c.LbaMid, c.LbaHigh, 0, IOCTL_IDE_PASS_THROUGH,
                              c.SectorCountReg, c.LbaLow, 0);
}

bool SmartFacts::Control_SMART(bool State) {
  // The reason of a failure is this command's, never one left by an earlier one.
  lastError_.clear();
  lastSystemError_.clear();
  if (!SendsCommands()) return false;
  DeviceLease lease(*this);
  if (!lease.ok()) {
    DebugLog("OpenDriveHandle FAILED For Drive " + TraceCaption());
    return false;
  }
  const bool ok = SendSmartSwitch(smartcmd::SwitchSmart(State));
  if (State) {
    DebugLog((ok ? "Enable SMART For Drive " : "Enable SMART FAILED For Drive ") + TraceCaption());
    if (ok) {
      rec_.smart.SMART_Enabled = kTrue16;
      GetSMARTOnce(false, false);  // read again; this read never switches on a second time
    }
  } else {
    DebugLog((ok ? "Disable SMART For Drive " : "Disable SMART FAILED For Drive ") + TraceCaption());
    if (ok) rec_.smart.SMART_Enabled = kFalse16;
  }
  return ok;
}

bool SmartFacts::Control_AutoOffline(bool State) {
  // The reason of a failure is this command's, never one left by an earlier one.
  lastError_.clear();
  lastSystemError_.clear();
  if (!SendsCommands()) return false;
  DeviceLease lease(*this);
  if (!lease.ok()) {
    DebugLog("OpenDriveHandle FAILED For Drive " + TraceCaption());
    return false;
  }
  const bool ok = SendSmartSwitch(smartcmd::SwitchAutoOffline(State));
  DebugLog((ok ? "Control_AutoOffline For Drive " : "Control_AutoOffline FAILED For Drive ") + TraceCaption());
  return ok;
}

bool SmartFacts::Control_Autosave(bool State) {
  // The reason of a failure is this command's, never one left by an earlier one.
  lastError_.clear();
  lastSystemError_.clear();
  if (!SendsCommands()) return false;
  DeviceLease lease(*this);
  if (!lease.ok()) {
    DebugLog("OpenDriveHandle FAILED For Drive " + TraceCaption());
    return false;
  }
  const bool ok = SendSmartSwitch(smartcmd::SwitchAutosave(State));
  DebugLog((ok ? "Control_Autosave For Drive " : "Control_Autosave FAILED For Drive ") + TraceCaption());
  return ok;
}

bool SmartFacts::SMART_TESTS_DoTest(int Code) {
  lastError_.clear();
  lastSystemError_.clear();
  const auto cmd = smartcmd::SelfTest(Code);
  if (!cmd || !SendsCommands()) return false;
  DeviceLease lease(*this);
  if (!lease.ok()) {
    DebugLog("OpenDriveHandle FAILED For Drive " + TraceCaption());
    return false;
  }
  const AtaCommand& c = *cmd;
  if (rec_.BridgeType != 0)
    return CallDriveSCSIThrough(c.Features, c.Command, c.LbaMid, c.LbaHigh, 0, c.SectorCountReg, c.LbaLow);
  return CallDriveATAPassThrough(c.Features, c.Command, c.LbaMid, c.LbaHigh, 0, c.SectorCountReg, c.LbaLow, false, 0);
}

bool SmartFacts::Control_APM(bool State, int New_APM_Value) {
  lastError_.clear();
  lastSystemError_.clear();
  if (!SendsCommands()) return false;
  int level = New_APM_Value == 0 ? APM_Value() : New_APM_Value;
  if (State && !smartcmd::ApmLevelValid(level)) {
    lastError_ = "APM level " + std::to_string(level) + " is outside 1..254; nothing was sent";
    return false;
  }
  DeviceLease lease(*this);
  if (!lease.ok()) {
    DebugLog("OpenDriveHandle FAILED For Drive " + TraceCaption());
    return false;
  }
  const bool ok = SendSetFeatures(smartcmd::SetApm(State, static_cast<std::uint8_t>(State ? level : 0)));
  // The re-read below must not replace the reason SET FEATURES failed.
  const SavedErrors saved{lastError_, lastSystemError_};
  RereadIdentify();
  if (!ok) {
    lastError_ = saved.error;
    lastSystemError_ = saved.system;
  }
  return ok;
}

bool SmartFacts::Control_AAM(bool State, int New_AAM_Value) {
  lastError_.clear();
  lastSystemError_.clear();
  if (!SendsCommands()) return false;
  int level = New_AAM_Value == 0 ? AAM_Value() : New_AAM_Value;
  if (State && !smartcmd::AamLevelValid(level)) {
    lastError_ = "AAM level " + std::to_string(level) + " is outside 128..254; nothing was sent";
    return false;
  }
  DeviceLease lease(*this);
  if (!lease.ok()) {
    DebugLog("OpenDriveHandle FAILED For Drive " + TraceCaption());
    return false;
  }
  const bool ok = SendSetFeatures(smartcmd::SetAam(State, static_cast<std::uint8_t>(State ? level : 0)));
  // The re-read below must not replace the reason SET FEATURES failed.
  const SavedErrors saved{lastError_, lastSystemError_};
  RereadIdentify();
  if (!ok) {
    lastError_ = saved.error;
    lastSystemError_ = saved.system;
  }
  return ok;
}

// IDENTIFY DEVICE again through the transport the drive answers to; only the words are replaced
// (the identity texts do not change with APM/AAM).
bool SmartFacts::RereadIdentify() {
  if (!SendsCommands()) return false;
  DeviceLease lease(*this);
  if (!lease.ok()) return false;
  bool ok;
  Bytes data;
  if (rec_.BridgeType != 0) {
    ok = CallDriveSCSIThrough(0, 0xEC, 0, 0, 512, 1, 0);
    data = ScsiData();
  } else {
    ok = CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512);
    data = SmartData();
  }
  if (!ok || data.size() < 512) return false;
  for (std::size_t i = 0; i < rec_.IdentifyData.size(); ++i) rec_.IdentifyData[i] = le16(data, 2 * i);
  return true;
}

std::optional<bool> SmartFacts::ReadBackSmartEnabled() {
  if (!SendsCommands()) return std::nullopt;
  DeviceLease lease(*this);  // the re-read runs on a held handle
  if (!lease.ok() || !RereadIdentify()) return std::nullopt;
  return (rec_.IdentifyData[85] & 0x0001) != 0;
}

std::optional<bool> SmartFacts::ReadBackAutoOffline() {
  if (!SendsCommands()) return std::nullopt;
  DeviceLease lease(*this);
  if (!lease.ok()) return std::nullopt;
  std::array<std::uint8_t, 512> page{};
  if (!ReadSmartPage(smartcmd::kReadData, page)) return std::nullopt;
  rec_.smart.SMART_Capabilities = smartpage::ParseCapabilities(page);
  return smartcaps::AutoOfflineStatus(Caps(rec_));
}

int SmartFacts::SMART_TESTS_Percent() { return SelfTestStatusByte().value_or(0); }

std::optional<int> SmartFacts::SelfTestStatusByte() {
  DebugLog("Get SMART_TESTS_Percent");
  if (!SendsCommands()) return std::nullopt;
  DeviceLease lease(*this);
  if (!lease.ok()) return std::nullopt;
  std::array<std::uint8_t, 512> page{};
  if (!ReadSmartPage(smartcmd::kReadData, page)) return std::nullopt;
  return page[363];
}

bool SmartFacts::SMART_TESTS_Available(int Code) const {
  return SmartCapabilitiesHeld() && smartcaps::TestsAvailable(Caps(rec_), Code);
}
std::string SmartFacts::SMART_TESTS_Time(int Code) const {
  return SmartCapabilitiesHeld() ? smartcaps::TestsTimeText(Caps(rec_), Code) : kNotHeld;
}

// The capability texts; "n/a" where the block was not read from the drive (a snapshot).
#define DF_CAPS_TEXT(name, text) \
  std::string SmartFacts::name() const { return SmartCapabilitiesHeld() ? smartcaps::text(Caps(rec_)) : kNotHeld; }
DF_CAPS_TEXT(SMART_SC_OfflineCollectionStatus, OfflineCollectionStatusText)
DF_CAPS_TEXT(SMART_SC_TotalTime, TotalTimeText)
DF_CAPS_TEXT(SMART_SC_ShortSTTime, ShortSTTimeText)
DF_CAPS_TEXT(SMART_SC_ExtendedSTTime, ExtendedSTTimeText)
DF_CAPS_TEXT(SMART_SC_ConveyanceTime, ConveyanceTimeText)
DF_CAPS_TEXT(SMART_SC_SelectiveSelfTest, SelectiveSelfTestText)
DF_CAPS_TEXT(SMART_SC_ErrorLogging, ErrorLoggingText)
#undef DF_CAPS_TEXT
std::string SmartFacts::SMART_SC_SelftestExecutionStatus() const {
  // An NVMe drive has no ATA capability block (its bytes are all zero, which would read "Completed
  // without error"): its status is its own self-test log's.
  if (rec_.nvme.isNvme) return rec_.nvme.selfTestRead ? nvme::SelfTestExecutionText(rec_.nvme.selfTest) : "n/a";
  return SmartCapabilitiesHeld() ? smartcaps::SelftestExecutionStatusText(Caps(rec_)) : kNotHeld;
}
std::optional<bool> SmartFacts::SelfTestEndedWithError() const {
  if (rec_.nvme.isNvme) {
    if (!rec_.nvme.selfTestRead || rec_.nvme.selfTest.results.empty()) return std::nullopt;
    const int result = rec_.nvme.selfTest.results.front().result;
    // 5 failed with a fatal or unknown error, 6 a segment failed (segment unknown), 7 segments failed.
    return result >= 5 && result <= 7;
  }
  if (!SmartCapabilitiesHeld() || !SmartValuesKnown()) return std::nullopt;
  return smartcaps::SelfTestEndedWithError(Caps(rec_));
}
bool SmartFacts::SMART_SC_AutoOfflineStatus() const { return smartcaps::AutoOfflineStatus(Caps(rec_)); }
bool SmartFacts::SMART_SC_SaveData() const { return smartcaps::SaveData(Caps(rec_)); }
bool SmartFacts::SMART_SC_AutoSaveTimer() const { return smartcaps::AutoSaveTimer(Caps(rec_)); }

bool SmartFacts::APM_Available() const { return smartcaps::ApmState(rec_.IdentifyData).available; }
bool SmartFacts::APM_Enabled() const { return smartcaps::ApmState(rec_.IdentifyData).enabled; }
int SmartFacts::APM_Value() const { return smartcaps::ApmState(rec_.IdentifyData).value; }
int SmartFacts::APM_RecommendedValue() const { return smartcaps::ApmState(rec_.IdentifyData).recommended; }
bool SmartFacts::AAM_Available() const { return smartcaps::AamState(rec_.IdentifyData).available; }
bool SmartFacts::AAM_Enabled() const { return smartcaps::AamState(rec_.IdentifyData).enabled; }
int SmartFacts::AAM_Value() const { return smartcaps::AamState(rec_.IdentifyData).value; }
int SmartFacts::AAM_RecommendedValue() const { return smartcaps::AamState(rec_.IdentifyData).recommended; }
std::string SmartFacts::Drive_APM_Info() const {
  return smartcaps::PowerFeatureInfo(smartcaps::ApmState(rec_.IdentifyData));
}
std::string SmartFacts::Drive_AAM_Info() const {
  return smartcaps::PowerFeatureInfo(smartcaps::AamState(rec_.IdentifyData));
}

}  // namespace df
