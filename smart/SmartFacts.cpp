/*
 * Reads a drive's S.M.A.R.T. threshold and data pages, keeps them in the record, and judges them
 * through smarteval, or through the NVMe health log on NVMe drives. The read goes through SCSI
 * pass-through when the drive sits behind a bridge, and through the direct S.M.A.R.T. path
 * otherwise. GetSMART runs the sequence: the thresholds are read first and double as the test for
 * whether S.M.A.R.T. is enabled, then at most one enable is sent, then UpdateSMART reads the data
 * page and EvaluateSMART fills in health, performance, failing, power-on count and temperature.
 * pageReadNow_, pageReadEver_, readFailed_ and sleeping_ together decide whether those figures
 * count as known. The per-slot accessors take 1-based indexes.
 */
#include "smart/SmartFacts.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "drives/DebugLog.h"
#include "drives/NvmeDecode.h"
#include "platform/StandbyGuard.h"
#include "smart/DeviceLease.h"
#include "smart/SmartCommands.h"
#include "smart/SmartEval.h"
#include "smart/SmartNames.h"
#include "smart/SmartPage.h"

namespace df {

namespace {

// Returned by reference for rejected indexes, so it has to outlive every caller.
const SmartAttributeEntry kEmptySlot{};

// Only spaces are trimmed, and an all-blank string becomes empty.
std::string TrimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

// pageReadEver_ and PowerOnCount are left as they were.
void SmartFacts::ResetSmartData() {
  rec_.smart.PowerOnUnit = smartraw::kUnitHours;
  rec_.smart.TemperatureFactor = 1.0f;
  rec_.smart.PowerOnFactor = 1.0;
  rec_.smart.SMART_DriveStatus = "unknown";
  temperature_ = smartraw::TemperatureBytes{};
  HealthPercent = 100;
  PerformancePercent = 100;
  SMART_Failing = false;
  pageReadNow_ = false;
  readFailed_ = false;
}

// Only physical drives numbered 0..kMaxPhysicalDrives-1 are sent commands; snapshots never are.
bool SmartFacts::SendsCommands() const {
  return rec_.Drive_Type == kDriveTypePhysical && rec_.Drive_Number >= 0 && rec_.Drive_Number < kMaxPhysicalDrives;
}

std::string SmartFacts::TraceCaption() const {
  const auto& vendor = rec_.Drive_VendorID;
  const auto& product = rec_.Drive_ProductID;
  // A product that already contains the vendor is shown alone, so "ABC" with "ABC DISK " becomes
  // "ABC DISK"; an empty vendor is always found, so the product is used alone.
  if (product.find(vendor) != std::string::npos) return TrimBlanks(product);
  return TrimBlanks(vendor + " " + product);
}

// ---------------------------------------------------------------- reading

bool SmartFacts::ReadSmartPage(std::uint8_t features, std::array<std::uint8_t, 512>& page) {
  if (!SendsCommands()) return false;
  const AtaCommand c = smartcmd::ReadPage(features);
  bool ok;
  Bytes data;
  if (rec_.BridgeType != 0) {
    ok = CallDriveSCSIThrough(c.Features, c.Command, c.LbaMid, c.LbaHigh, c.DataLength, c.SectorCountReg, c.LbaLow);
    data = ScsiData();
  } else {
    ok = CallDriveSMART(c.Features, c.Command, c.LbaMid, c.LbaHigh, c.DataLength, SMART_RCV_DRIVE_DATA,
                        c.SectorCountReg, c.LbaLow, c.DataLength);
    data = SmartData();
  }
  // A failed transfer leaves the page untouched.
  if (!ok) return false;
  // A short answer leaves the rest of the page zero, and an answer over 512 bytes is cut to 512.
  page.fill(0);
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), page.size()), page.begin());
  return true;
}

bool SmartFacts::ReadSMARTThresholds() {
  DebugLog("Get SMART Thresholds");
  std::array<std::uint8_t, 512> page{};
  // The outcome of this read sets SMART_Enabled, which is why GetSMARTOnce reads the thresholds
  // before anything else.
  if (!ReadSmartPage(smartcmd::kReadThresholds, page)) {
    rec_.smart.SMART_Enabled = kFalse16;
    return false;
  }
  rec_.smart.SMART_ThresholdRevision = smartpage::Revision(page);
  rec_.smart.SMART_Thresholds = smartpage::ParseThresholds(page);
  rec_.smart.SMART_Enabled = kTrue16;
  return true;
}

bool SmartFacts::ReadSMARTData() {
  DebugLog("Get SMART Attributes");
  // Copied before the read, so after a failed read both tables hold the same page and ValueDelta
  // compares a page with itself.
  rec_.smart.SMART_PreviousAttributes = rec_.smart.SMART_Attributes;
  std::array<std::uint8_t, 512> page{};
  if (!ReadSmartPage(smartcmd::kReadData, page)) return false;
  PageWasRead();
  rec_.smart.SMART_DataRevision = smartpage::Revision(page);
  rec_.smart.SMART_Attributes = smartpage::ParseAttributes(page);
  rec_.smart.SMART_Capabilities = smartpage::ParseCapabilities(page);
  return true;
}

void SmartFacts::GetSMART(bool ReadNew) {
  // Each top-level call may send one ENABLE OPERATIONS again.
  enableTried_ = false;
  GetSMARTOnce(ReadNew, true);
}

void SmartFacts::GetSMARTOnce(bool readNew, bool mayEnable) {
  std::optional<DeviceLease> lease;
  if (readNew) {
    // A snapshot never takes a lease and, on a fresh read, returns before its enabled flag is set.
    if (rec_.Drive_Type == kDriveTypeSnapshot) return;
    lease.emplace(*this);
    if (!lease->ok()) return;
  }
  if (!SMART_Available()) {
    rec_.smart.SMART_Enabled = kFalse16;
    return;
  }
  rec_.smart.SMART_Enabled = kTrue16;
  DebugLog("Get smart");
  if (rec_.Drive_Type == kDriveTypeSnapshot) return;

  ReadSMARTThresholds();
  if (!SMART_Enabled() && LastRequestFoundNoPath()) {
    // Nobody answered: that is no drive with S.M.A.R.T. switched off.
    MarkReadFailed();
    return;
  }
  if (!SMART_Enabled()) {
    // Auto-enable needs the "AES" setting to be true; with no settings it is off.
    const bool aes = settings_ && FlagFromText(settings_->Get("AES", "0"), false);
    if (!aes || !mayEnable || enableTried_) return;
    enableTried_ = true;  // at most one ENABLE OPERATIONS per GetSMART
    // Control_SMART re-reads through GetSMARTOnce with mayEnable false, so the enable cannot
    // repeat itself.
    Control_SMART(true);
    // The thresholds are read again to confirm that the drive is now enabled before the data page
    // is read.
    ReadSMARTThresholds();
    if (!SMART_Enabled()) return;
  }
  UpdateSMART();
}

bool SmartFacts::UpdateSMART() {
  // Cleared even when the read below fails or the drive is a snapshot.
  SMART_NotRead = false;
  if (rec_.Drive_Type == kDriveTypeSnapshot) return false;
  DeviceLease lease(*this);
  if (!lease.ok()) {
    MarkReadFailed();
    return false;
  }
  // Resetting the figures before the read means a failed read never keeps an older judgement.
  HealthPercent = 100;
  PerformancePercent = 100;
  SMART_Failing = false;
  // A drive that no longer answers keeps its last page in the record, but that page is not the drive's
  // state now: nothing judged from it may pass for a fresh reading.
  if (!ReadSMARTData()) {
    MarkReadFailed();
    return false;
  }
  // readFailed_ is cleared only after a successful data read.
  readFailed_ = false;
  EvaluateSMART();
  return true;
}

// Copies only the judged state and read flags; the record with its pages and the sleeping flag
// stay as they are.
void SmartFacts::CopySmartStateFrom(const SmartFacts& o) {
  SMART_NotRead = o.SMART_NotRead;
  SMART_Failing = o.SMART_Failing;
  HealthPercent = o.HealthPercent;
  PerformancePercent = o.PerformancePercent;
  PowerOnCount = o.PowerOnCount;
  temperature_ = o.temperature_;
  pageReadNow_ = o.pageReadNow_;
  pageReadEver_ = o.pageReadEver_;
  readFailed_ = o.readFailed_;
}

// pageReadEver_ survives, so HealthUnavailableReason reports the failure instead of "never read".
void SmartFacts::MarkReadFailed() {
  readFailed_ = true;
  pageReadNow_ = false;
  temperature_ = smartraw::TemperatureBytes{};
  HealthPercent = 100;
  PerformancePercent = 100;
  SMART_Failing = false;
}

void SmartFacts::EvaluateSMART() {
  // PerformancePercent is not reset here: it goes in as the starting figure, so drops accumulate
  // until UpdateSMART or MarkReadFailed set it back to 100.
  HealthPercent = 100;
  SMART_Failing = false;
  if (rec_.nvme.isNvme) {
    EvaluateNvmeHealth();
    return;
  }
  const smarteval::Profile p{Manufactor, rec_.Drive_IsSSD != 0, Workaround_IsThreshold_Bug()};
  const auto ev = smarteval::Evaluate(rec_.smart.SMART_Attributes, rec_.smart.SMART_Thresholds, p,
                                      PerformancePercent, rec_.smart.PowerOnFactor);
  HealthPercent = ev.health;
  PerformancePercent = ev.performance;
  SMART_Failing = ev.failing;
  if (ev.powerOn) PowerOnCount = *ev.powerOn;
  // Evaluate gives 0-based slots, while ReadTemperatureBytes takes 1-based indexes.
  for (int slot : ev.temperatureSlots) ReadTemperatureBytes(slot + 1);
  // A snapshot holds no answer to RETURN STATUS: its tables give the judgement the drive makes.
  if (rec_.Drive_Type == kDriveTypeSnapshot)
    rec_.smart.SMART_DriveStatus = !SmartValuesKnown() || Workaround_IsThreshold_Bug()
                                       ? std::string(kNotHeld)
                                       : smarteval::ThresholdExceeded(rec_.smart.SMART_Attributes,
                                                                      rec_.smart.SMART_Thresholds)
                                             ? kSmartStatusNotOk
                                             : kSmartStatusOk;
}

bool SmartFacts::SMART_Available() const {
  // Every NVMe controller keeps the SMART / Health Information log.
  if (rec_.nvme.isNvme) return rec_.nvme.controllerRead;
  // For ATA drives this is bit 0 of IDENTIFY word 82.
  return (rec_.IdentifyData[82] & 0x0001) != 0;
}

// NVMe: the health log stands in for the attribute page. Health is the remaining life, the verdict
// follows the health log's own rule (nvme::Judge), temperature is the composite temperature.
void SmartFacts::EvaluateNvmeHealth() {
  const auto& n = rec_.nvme;
  // Without a health log, HealthPercent stays at the 100 that EvaluateSMART set, but
  // SmartValuesKnown turns false.
  if (!n.healthRead) {
    pageReadNow_ = false;
    temperature_ = smartraw::TemperatureBytes{};
    return;
  }
  pageReadNow_ = pageReadEver_ = true;
  readFailed_ = false;
  HealthPercent = static_cast<float>(nvme::RemainingLife(n.health));
  PerformancePercent = 100;
  const auto verdict = nvme::Judge(n.health);
  SMART_Failing = verdict.level == nvme::Level::Dangerous;
  // Any nonzero critical warning byte makes the status "not OK", whatever the life figure is.
  rec_.smart.SMART_DriveStatus = n.health.criticalWarning == 0
                                     ? "Drive is OK"
                                     : "Drive is not OK! Critical warning: " +
                                           nvme::CriticalWarningText(n.health.criticalWarning);
  PowerOnCount = n.health.powerOnHours.ToDouble();
  temperature_ = smartraw::TemperatureBytes{};
  // Whole degrees 1..254 fit the temperature bytes; 0 K, and anything outside, is no temperature.
  if (const auto c = nvme::KelvinToCelsius(n.health.compositeTempK); c && *c >= 1 && *c <= 254)
    temperature_.current = static_cast<std::uint8_t>(*c);
}

std::string SmartFacts::SMART_Version() const {
  // The data page's revision is not kept in a snapshot file.
  if (rec_.Drive_Type == kDriveTypeSnapshot) return kNotHeld;
  return std::to_string(rec_.smart.SMART_DataRevision);
}

std::string SmartFacts::SMART_Info() const {
  if (!SMART_Available()) return "No";
  // Whether S.M.A.R.T. is on is known only from a read; a drive left asleep before its first read
  // was not asked.
  if (sleeping_ && !pageReadEver_ && !rec_.nvme.isNvme) return platform::kAsleepNotRead;
  return std::string(SMART_Enabled() ? "Yes / Enabled" : "Yes / Disabled") + " (Revision: " + SMART_Version() + ")";
}

// ---------------------------------------------------------------- per slot

const SmartAttributeEntry& SmartFacts::Slot(int Index) const {
  // Index 1 maps to element 0.
  return SlotOk(Index) ? rec_.smart.SMART_Attributes[static_cast<std::size_t>(Index - 1)] : kEmptySlot;
}

const SmartAttributeEntry& SmartFacts::PreviousSlot(int Index) const {
  return SlotOk(Index) ? rec_.smart.SMART_PreviousAttributes[static_cast<std::size_t>(Index - 1)] : kEmptySlot;
}

// -1 marks a rejected index, so it cannot be confused with id 0 of an empty slot.
int SmartFacts::SMART_AttributeID(int Index) const { return SlotOk(Index) ? Slot(Index).Id : -1; }

// The value reads 0 until a page is read, while Worst and the raw figures report whatever the
// record holds.
int SmartFacts::SMART_Value(int Index) const { return SMART_NotRead ? 0 : Slot(Index).Value; }

int SmartFacts::SMART_Worst(int Index) const { return Slot(Index).Worst; }

int SmartFacts::SMART_THRESHOLD(int Index) const {
  // Under the threshold workaround every threshold reads 0, which also feeds SMART_StatusIndex.
  if (!SlotOk(Index) || Workaround_IsThreshold_Bug()) return 0;
  return rec_.smart.SMART_Thresholds[static_cast<std::size_t>(Index - 1)].Threshold;
}

double SmartFacts::SMART_Data(int Index) const { return static_cast<double>(smartraw::Raw48(Slot(Index))); }

std::string SmartFacts::SMART_DataHex(int Index) const {
  if (!SlotOk(Index)) return {};
  return smartraw::DataHexText(Slot(Index), rec_.Drive_IsSSD != 0);
}

std::string SmartFacts::SMART_Type(int Index) const {
  if (!SlotOk(Index)) return {};
  return smarteval::TypeText(Slot(Index).Flags);
}

int SmartFacts::SMART_Flags(int Index) const { return SlotOk(Index) ? Slot(Index).Flags : 0; }

bool SmartFacts::SMART_PreFailure(int Index) const { return (Slot(Index).Flags & 0x01) != 0; }

bool SmartFacts::SMART_Type_Critical(int Index) const {
  if (!SlotOk(Index)) return false;
  return smarteval::IsCritical(Slot(Index), rec_.Drive_IsSSD != 0);
}

int SmartFacts::SMART_StatusIndex(int Index) const {
  if (!SlotOk(Index)) return 1;
  return smarteval::StatusIndex(Slot(Index), static_cast<std::uint8_t>(SMART_THRESHOLD(Index)),
                                Workaround_IsThreshold_Bug());
}

int SmartFacts::SMART_Value_Warning(int Index) const {
  if (SMART_NotRead || !SlotOk(Index)) return 0;
  // thresholdBug is passed as false because ValueWarning does not read it.
  return smarteval::ValueWarning(Slot(Index), {Manufactor, rec_.Drive_IsSSD != 0, false});
}

std::string SmartFacts::SMART_Name(int Index) const {
  if (!SlotOk(Index)) return {};
  return smartnames::SmartAttributeDisplayName(Slot(Index).Id, Manufactor);
}

std::string SmartFacts::SMART_DataRaw(int Index) const {
  if (!SlotOk(Index)) return {};
  smartraw::RawContext ctx;
  ctx.manufacturer = Manufactor;
  ctx.isSSD = rec_.Drive_IsSSD != 0;
  ctx.healthPercent = HealthPercent;
  ctx.temperatureCurrent = temperature_.current;
  return smartraw::DataRawText(Slot(Index), ctx);
}

double SmartFacts::SMART_ValueDelta(int Index) const {
  if (SMART_NotRead || !SlotOk(Index)) return 0;
  return smartraw::ValueDelta(Slot(Index), PreviousSlot(Index), rec_.Drive_IsSSD != 0);
}

double SmartFacts::RawAsNumber(int Index) const {
  if (!SlotOk(Index)) return 0;
  return smartraw::RawAsNumber(Slot(Index), Manufactor);
}

bool SmartFacts::Workaround_IsThreshold_Bug() const {
  // Recomputed on every call from the product and firmware in the record.
  return smarteval::IsThresholdBug(rec_.Drive_ProductID, rec_.Drive_Firmware);
}

bool SmartFacts::SmartValuesKnown() const {
  if (rec_.Drive_Type != kDriveTypePhysical && rec_.Drive_Type != kDriveTypeSnapshot) return false;
  if (!SMART_Available()) return false;
  // A snapshot holds the tables it was saved with (both, unless the file left one out).
  if (rec_.Drive_Type == kDriveTypeSnapshot) return !SMART_NotRead && !SMART_ThresholdsMissing;
  // A physical drive counts as known with a page read now, or when it is asleep and was read
  // before.
  return pageReadNow_ || (sleeping_ && pageReadEver_);
}

bool SmartFacts::IdentityUnanswered() const {
  if (rec_.Drive_Type != kDriveTypePhysical) return false;
  if (!rec_.IdentifyFailure.empty()) return true;
  return rec_.nvme.isNvme && !rec_.nvme.controllerRead && !rec_.nvme.controllerError.empty();
}

std::string SmartFacts::HealthUnavailableReason() const {
  // The checks run from the most specific cause to the most general, so standby is reported before
  // a failed read and a failed read before "disabled".
  if (SmartValuesKnown()) return {};
  if (rec_.nvme.isNvme && rec_.Drive_Type == kDriveTypePhysical) {
    if (!rec_.nvme.controllerRead)
      return "The NVMe controller did not answer Identify Controller" +
             (rec_.nvme.controllerError.empty() ? std::string(".") : ": " + rec_.nvme.controllerError + ".");
    return "The health log (02h) could not be read" +
           (rec_.nvme.healthError.empty() ? std::string(".") : ": " + rec_.nvme.healthError + ".");
  }
  if (IdentityUnanswered()) return rec_.IdentifyFailure + ": its S.M.A.R.T. state is unknown.";
  if ((rec_.Drive_Type != kDriveTypePhysical && rec_.Drive_Type != kDriveTypeSnapshot) || !SMART_Available())
    return "S.M.A.R.T. is not supported by this drive.";
  if (rec_.Drive_Type == kDriveTypeSnapshot)
    return SMART_NotRead ? "The snapshot file holds no attribute table." : "The snapshot file holds no threshold table.";
  if (sleeping_)
    return std::string(platform::kAsleepNotRead) +
           ": the drive is in standby; its S.M.A.R.T. values were not read, so as not to wake it "
           "(--wake reads them).";
  if (readFailed_) return "The S.M.A.R.T. data could not be read.";
  if (!SMART_Enabled()) return "S.M.A.R.T. is disabled on this drive.";
  return "The S.M.A.R.T. data could not be read.";
}

std::string SmartFacts::Healthy() const {
  // NVMe drives take the health log's own verdict rather than the percentage rule.
  if (!SmartValuesKnown()) return {};  // no verdict without an attribute page
  if (rec_.nvme.isNvme) return nvme::Judge(rec_.nvme.health).text;
  return smarteval::Verdict(HealthPercent, SMART_Failing);
}

// A snapshot is judged as the drive it was taken from.
std::string SmartFacts::Drive_HealthStatus() const {
  if ((rec_.Drive_Type != kDriveTypePhysical && rec_.Drive_Type != kDriveTypeSnapshot) || !SmartValuesKnown())
    return {};
  if (rec_.nvme.isNvme)
    return fmt::format("Life: {} % ({})", nvme::RemainingLife(rec_.nvme.health), nvme::Judge(rec_.nvme.health).text);
  return smarteval::HealthStatusText(HealthPercent, SMART_Failing, rec_.Drive_IsSSD != 0);
}

float SmartFacts::Drive_HealthStatus_Only() const {
  // No known-values check is made here, so after a reset or a failed read this returns 100.
  return rec_.Drive_Type == kDriveTypePhysical || rec_.Drive_Type == kDriveTypeSnapshot ? HealthPercent : 0.0f;
}

// Capped at 100 because the performance figure only ever falls from its starting value.
float SmartFacts::Drive_Performance() const { return std::min(PerformancePercent, 100.0f); }

// ---------------------------------------------------------------- temperature, power-on

void SmartFacts::ReadTemperatureBytes(int Index) {
  // A rejected index leaves the temperature bytes untouched.
  if (!SlotOk(Index)) return;
  smartraw::ReadTemperatureBytes(temperature_, Slot(Index));
}

std::string SmartFacts::Temperature() const { return smartraw::TemperatureText(temperature_, TemperatureFactor()); }

std::string SmartFacts::Temperature_Only() const {
  return smartraw::TemperatureOnlyText(temperature_, TemperatureFactor());
}

float SmartFacts::Temperature_Only3() const { return smartraw::TemperatureOnly3(temperature_, TemperatureFactor()); }

float SmartFacts::Temperature_Delta() const { return smartraw::TemperatureDelta(temperature_, TemperatureFactor()); }

bool SmartFacts::Temperature_OK() const { return smartraw::TemperatureOK(temperature_); }

std::string SmartFacts::NotReadText() const { return sleeping_ ? platform::kAsleepNotRead : kUnavailable; }

std::string SmartFacts::RunTime() const {
  // With no known values this gives the standby text for a sleeping drive, and kUnavailable
  // otherwise.
  if (!SmartValuesKnown()) return NotReadText();
  return smartraw::RunTimeText(PowerOnCount, PowerOnUnit());
}

}  // namespace df
