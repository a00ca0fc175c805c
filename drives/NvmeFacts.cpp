/*
 * Holds the NVMe half of the drive object: acquisition sends Identify Controller, then Identify
 * Namespace when the node names one, then the health log and the self-test log. It keeps raw
 * pages, decoded forms and error texts in rec_.nvme and copies model, firmware, serial and size
 * into the general record. Every command goes through SendAdmin, which sizes the buffer from the
 * command, records failures in lastError_ and lastSystemError_, and clears the buffer on failure.
 * ReadNvmeFacts runs on a handle the caller opened, while the later reads and the self-test open
 * and close the device themselves. Those later calls and the identity texts all require
 * controllerRead, which only ReadNvmeFacts sets.
 */
#include "drives/NvmeFacts.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "drives/DebugLog.h"
#include "drives/IdNames.h"
#include "drives/TextHelpers.h"

namespace df {

namespace {

// Status fields that say the controller does not have or does not take what was asked.
bool IsRefusal(std::uint16_t status) {
  // SCT sits in bits 10:8 and SC in bits 7:0. For example 0x109 gives SCT 1, SC 09h (Invalid Log
  // Page) and 0x002 gives SCT 0, SC 02h (Invalid Field), so both count as refusals, while 0x004
  // and the 0 of a success do not.
  const unsigned sct = (status >> 8) & 0x7, sc = status & 0xFF;
  return (sct == 0 && (sc == 0x01 || sc == 0x02)) || (sct == 1 && sc == 0x09);
}

// A health log of zeros only is no answer: a working controller reports at least its temperature and
// its power cycles. (An NVMe command has no count of the bytes it moved to tell otherwise.)
bool HealthLogEmpty(const std::vector<std::uint8_t>& log) {
  // An empty vector also counts as empty here.
  for (auto b : log)
    if (b != 0) return false;
  return true;
}
constexpr const char* kNoHealthData = "the controller completed Get Log Page 02h without sending data";

// 1 gives "about 1 minute" and 25 gives "about 25 minutes".
std::string Minutes(unsigned m) { return fmt::format("about {} minute{}", m, m == 1 ? "" : "s"); }

// A short self-test takes at most two minutes.
constexpr unsigned kShortSelfTestMinutes = 2;

}  // namespace

bool NvmeFacts::IsNvme() const {
  // Only physical drives qualify; after that, any one of the four sources naming NVMe is enough,
  // including the flag that ResetNvmeData carries over.
  return rec_.Drive_Type == kDriveTypePhysical &&
         (rec_.nvme.isNvme || disk_.busType == platform::kNvmeBusType || rec_.Drive_Bus == platform::kNvmeBusType ||
          rec_.StorageBusType == platform::kNvmeBusType);
}

void NvmeFacts::ResetNvmeData() {
  // IsNvme reads rec_.nvme.isNvme, so it must be evaluated before the record is cleared, or a
  // drive known as NVMe only through that flag would lose it.
  const bool was = IsNvme();
  rec_.nvme = NvmeRecord{};
  rec_.nvme.isNvme = was;
}

bool NvmeFacts::SendAdmin(const nvme::AdminCommand& cmd, std::vector<std::uint8_t>* data, std::string* error,
                          std::uint16_t* status) {
  // Zeroed first, so the not-open path and a success both leave 0, which IsRefusal never takes for
  // a refusal.
  if (status) *status = 0;
  if (Device() == nullptr) {
    if (error) *error = "the device is not open";
    return false;
  }
  std::vector<std::uint8_t> local;
  std::vector<std::uint8_t>& buf = data ? *data : local;
  // The zero-filled buffer of exactly dataLength bytes replaces any earlier content; a command
  // without data, such as Device Self-test, leaves it empty and sends a null pointer.
  buf.assign(cmd.dataLength, 0);
  platform::NvmeAdminRequest rq;
  rq.opcode = cmd.opcode;
  rq.nsid = cmd.nsid;
  rq.cdw10 = cmd.cdw10;
  rq.cdw11 = cmd.cdw11;
  rq.cdw12 = cmd.cdw12;
  rq.cdw13 = cmd.cdw13;
  rq.data = buf.empty() ? nullptr : buf.data();
  rq.dataLength = cmd.dataLength;
  platform::NvmeAdminReply rep;
  const bool ok = Device()->SendNvmeAdmin(rq, &rep);
  if (ok) {
    DebugLog(fmt::format("NVMe admin command {:02X}h (NSID 0x{:X}, CDW10 0x{:08X}, {} bytes in) OK", cmd.opcode,
                         cmd.nsid, cmd.cdw10, cmd.dataLength));
    return true;
  }
  if (status) *status = rep.status;
  // When requestOk is set, the reply's own text is used as is; otherwise the errno is prefixed,
  // with strerror supplying the text when the reply carries none.
  const std::string what = rep.requestOk ? rep.errorText
                                         : fmt::format("errno {}: {}", rep.sysErrno,
                                                       rep.errorText.empty() ? std::strerror(rep.sysErrno)
                                                                             : rep.errorText);
  if (error) *error = what;
  lastError_ = what;
  lastSystemError_ = what;
  DebugLog(fmt::format("NVMe admin command {:02X}h (NSID 0x{:X}, CDW10 0x{:08X}) FAILED [status 0x{:03X}] {}",
                       cmd.opcode, cmd.nsid, cmd.cdw10, rep.status, what));
  // Clearing on failure keeps a zero-filled page from being mistaken for data by the decoders.
  buf.clear();
  return false;
}

bool NvmeFacts::ReadNvmeFacts() {
  auto& n = rec_.nvme;
  n.isNvme = true;
  // Both flags start false; SMART_Enabled turns true only once a non-empty health log has been
  // decoded.
  rec_.IDENTIFY_IS_OK = kFalse16;
  rec_.smart.SMART_Enabled = kFalse16;
  // -1 without a device, which also skips the namespace branch below.
  n.namespaceId = Device() ? Device()->NvmeNamespaceId() : -1;
  DebugLog(fmt::format("NVMe drive (node namespace {}): NVMe admin commands only, no ATA command is sent",
                       n.namespaceId));

  DebugLog("Get NVMe Identify Controller");
  // Returning here leaves controllerRead false, and that blocks RereadNvmeHealth, ReadNvmeLog and
  // the self-test later.
  if (!SendAdmin(nvme::IdentifyController(), &n.identifyController, &n.controllerError)) {
    DebugLog("No Identify Controller: nothing more is asked of the controller");
    return false;
  }
  n.controllerRead = true;
  n.controller = nvme::DecodeIdentifyController(n.identifyController);
  rec_.Drive_ProductID = n.controller.model;
  rec_.Drive_Firmware = n.controller.firmware;
  rec_.SerialNumber = n.controller.serial;
  rec_.Drive_IsSSD = kTrue16;

  // A controller node (or a controller without namespaces) has no namespace to identify: size 0.
  if (n.namespaceId > 0 && n.controller.namespaces > 0) {
    DebugLog(fmt::format("Get NVMe Identify Namespace {}", n.namespaceId));
    if (SendAdmin(nvme::IdentifyNamespace(static_cast<std::uint32_t>(n.namespaceId)), &n.identifyNamespace,
                  &n.namespaceError)) {
      n.namespaceRead = true;
      n.ns = nvme::DecodeIdentifyNamespace(n.identifyNamespace);
    }
  } else {
    // When neither condition holds, the missing namespaces take precedence over the node kind in
    // the message.
    n.namespaceError = n.controller.namespaces == 0 ? "the controller has no namespaces"
                                                    : "the node is no namespace";
  }
  // namespaceError comes either from the branch above or from a failed Identify Namespace.
  if (!n.namespaceError.empty()) DebugLog("No Identify Namespace: " + n.namespaceError);
  const std::uint64_t bytes = n.ns.SizeBytes();
  // SizeBytes saturates at the largest unsigned value, so the signed length is clamped to
  // INT64_MAX instead of wrapping negative.
  rec_.Drive_LengthBytes = bytes > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(bytes);

  DebugLog("Get NVMe SMART / Health Information log (02h)");
  const bool healthSent =
      SendAdmin(nvme::GetLogPage(nvme::kLogHealth, nvme::kHealthLogSize), &n.healthLog, &n.healthError);
  // A completed command that moved only zeros is treated as a failure, so healthRead and
  // SMART_Enabled stay false.
  if (healthSent && HealthLogEmpty(n.healthLog)) {
    n.healthError = kNoHealthData;
    DebugLog(n.healthError);
  } else if (healthSent) {
    n.healthRead = true;
    n.health = nvme::DecodeHealthLog(n.healthLog);
    rec_.smart.SMART_Enabled = kTrue16;
  }

  // The self-test execution status comes from the controller's own self-test log.
  if (n.controller.SelfTestSupported()) {
    DebugLog("Get NVMe Device Self-test log (06h)");
    std::vector<std::uint8_t> log;
    if (SendAdmin(nvme::GetLogPage(nvme::kLogSelfTest, nvme::kSelfTestLogSize), &log, &n.selfTestError)) {
      n.selfTest = nvme::DecodeSelfTestLog(log);
      n.selfTestRead = n.selfTest.valid;
      // A successful send whose page still fails DecodeSelfTestLog's length check is reported as
      // too short; a failed send keeps SendAdmin's text.
      if (!n.selfTestRead) n.selfTestError = "the self-test log is too short";
    }
  } else {
    n.selfTestError = "the controller has no Device Self-test command";
    DebugLog("No Device Self-test log: " + n.selfTestError);
  }
  DebugLog(fmt::format("NVMe: controller {}, namespace {}, health log {}, self-test log {}",
                       n.controllerRead ? "read" : "not read", n.namespaceRead ? "read" : "not read",
                       n.healthRead ? "read" : "not read", n.selfTestRead ? "read" : "not read"));
  // True as soon as Identify Controller succeeded, whatever the namespace, health and self-test
  // reads gave.
  return true;
}

bool NvmeFacts::RereadNvmeHealth() {
  auto& n = rec_.nvme;
  if (!IsNvme() || !n.controllerRead) return false;
  // Only a handle opened here is closed again; one the caller already holds stays open.
  const bool opened = !HandleIsOpen();
  if (opened && !OpenDriveHandle()) {
    n.healthRead = false;
    n.healthError = lastSystemError_;
    return false;
  }
  std::vector<std::uint8_t> log;
  std::string error;
  bool ok = SendAdmin(nvme::GetLogPage(nvme::kLogHealth, nvme::kHealthLogSize), &log, &error);
  // The handle is released before the zero check and the decoding, which need no device.
  if (opened) CloseDriveHandle();
  if (ok && HealthLogEmpty(log)) {
    ok = false;
    error = kNoHealthData;
    DebugLog(error);
  }
  // Only a good read replaces the stored page and its decode; healthRead tells callers whether
  // they are current.
  n.healthRead = ok;
  n.healthError = error;
  if (ok) {
    n.healthLog = std::move(log);
    n.health = nvme::DecodeHealthLog(n.healthLog);
  }
  return ok;
}

void NvmeFacts::ApplyNvmeProfile() {
  rec_.Drive_IsSSD = kTrue16;
  rec_.smart.PowerOnUnit = 3;
  rec_.smart.PowerOnFactor = 1.0;
  rec_.smart.TemperatureFactor = 1.0f;
}

std::uint32_t NvmeFacts::LogBytes(std::uint8_t lid) const {
  switch (lid) {
    // ELPE is 0's based: 63 gives 64 entries × 64 bytes = 4096, and 255 gives 256 × 64 = 16384.
    case nvme::kLogError: return (static_cast<std::uint32_t>(rec_.nvme.controller.errorLogEntries) + 1) * nvme::kErrorEntrySize;
    case nvme::kLogSelfTest: return nvme::kSelfTestLogSize;
    // Health size for 02h; ReadNvmeLog passes no other identifier than 01h, 02h and 06h.
    default: return nvme::kHealthLogSize;
  }
}

NvmeFacts::LogRead NvmeFacts::ReadNvmeLog(std::uint8_t lid) {
  LogRead r;
  if (lid != nvme::kLogError && lid != nvme::kLogHealth && lid != nvme::kLogSelfTest) {
    r.unsupported = true;
    r.error = fmt::format("log {:02X}h is not read from NVMe drives", lid);
    return r;
  }
  // Checked after the identifier, so an unknown log is reported as unsupported even before
  // identification.
  if (!IsNvme() || !rec_.nvme.controllerRead) {
    r.error = "the controller's identity was not read";
    return r;
  }
  if (lid == nvme::kLogSelfTest && !rec_.nvme.controller.SelfTestSupported()) {
    r.unsupported = true;
    r.error = "not supported: the controller has no Device Self-test command";
    return r;
  }
  if (!OpenDriveHandle()) {
    r.error = lastSystemError_;
    return r;
  }
  std::uint16_t status = 0;
  // With status passed in, a refusal can be told apart from a transport failure below.
  r.ok = SendAdmin(nvme::GetLogPage(lid, LogBytes(lid)), &r.bytes, &r.error, &status);
  CloseDriveHandle();
  // Refusals are flagged unsupported and prefixed with "not supported: ", while other failures
  // keep SendAdmin's plain text.
  if (!r.ok && IsRefusal(status)) {
    r.unsupported = true;
    r.error = "not supported: " + r.error;
  }
  return r;
}

std::optional<nvme::SelfTestLog> NvmeFacts::NvmeSelfTestLog(std::string* why) {
  // Always reads afresh through ReadNvmeLog, opening and closing the device; rec_.nvme.selfTest is
  // left untouched.
  const LogRead r = ReadNvmeLog(nvme::kLogSelfTest);
  if (!r.ok) {
    if (why) *why = r.error;
    return std::nullopt;
  }
  return nvme::DecodeSelfTestLog(r.bytes);
}

std::string NvmeFacts::NvmeSelfTestRefusal(std::uint8_t code) const {
  if (!IsNvme() || !rec_.nvme.controllerRead) return "the controller's identity was not read";
  // The checks run in this order: identity first, then the code, then OACS bit 4, so the first
  // failing one gives the reason.
  if (code != nvme::kSelfTestShort && code != nvme::kSelfTestExtended && code != nvme::kSelfTestAbort)
    return "unknown self-test code";
  if (!rec_.nvme.controller.SelfTestSupported())
    return "not supported: the controller has no Device Self-test command (OACS bit 4 clear)";
  return {};
}

std::string NvmeFacts::NvmeSelfTestTime(std::uint8_t code) const {
  if (code == nvme::kSelfTestShort) return Minutes(kShortSelfTestMinutes);
  if (code == nvme::kSelfTestExtended) {
    const unsigned m = rec_.nvme.controller.extendedSelfTestMinutes;
    // EDSTT of 0 means the controller gave no estimate; the abort code falls through to an empty
    // text.
    return m ? Minutes(m) : "not reported";
  }
  return {};
}

bool NvmeFacts::NvmeSelfTest(std::uint8_t code) {
  // A refusal sets both error texts without opening the device.
  if (const std::string why = NvmeSelfTestRefusal(code); !why.empty()) {
    lastError_ = lastSystemError_ = why;
    return false;
  }
  if (!OpenDriveHandle()) return false;
  std::uint16_t status = 0;
  std::string error;
  const bool ok = SendAdmin(nvme::DeviceSelfTest(code), nullptr, &error, &status);
  CloseDriveHandle();
  // Only controller refusals are rewritten here; other failures keep the texts SendAdmin stored.
  if (!ok && IsRefusal(status)) lastError_ = lastSystemError_ = "not supported: " + error;
  return ok;
}

// ---------------------------------------------------------------- identity texts

std::string NvmeFacts::NVMe_Version() const {
  return rec_.nvme.controllerRead ? rec_.nvme.controller.VersionText() : "n/a";
}

std::string NvmeFacts::NVMe_IEEE_OUI() const {
  return rec_.nvme.controllerRead ? rec_.nvme.controller.OuiText() : "n/a";
}

std::string NvmeFacts::NVMe_PCIVendorID() const {
  return rec_.nvme.controllerRead ? fmt::format("0x{:04X}", rec_.nvme.controller.pciVendorId) : "n/a";
}

std::string NvmeFacts::NVMe_PCIVendor() const {
  if (!rec_.nvme.controllerRead) return "n/a";
  // The lookup key is four uppercase hex digits without a prefix: vendor 0x144D becomes "144D",
  // and an unknown ID yields "0x144D (not in database)".
  const std::string key = fmt::format("{:04X}", rec_.nvme.controller.pciVendorId);
  const std::string name = PCIVendorName(key);
  return name.empty() ? NVMe_PCIVendorID() + " (not in database)" : name;
}

std::string NvmeFacts::NVMe_LBAFormats() const {
  return rec_.nvme.namespaceRead ? rec_.nvme.ns.FormatsText() : "n/a";
}

std::string NvmeFacts::NVMe_Features() const {
  if (!rec_.nvme.controllerRead) return "n/a";
  const auto& c = rec_.nvme.controller;
  std::string s;
  auto add = [&s](bool on, const char* text) {
    // Joins the enabled features in the fixed order below, each separated by ", ".
    if (on) s += (s.empty() ? "" : ", ") + std::string(text);
  };
  add(c.VolatileWriteCache(), "Volatile Write Cache");
  add(c.FormatSupported(), "Format NVM");
  add(c.SelfTestSupported(), "Self-test");
  add(c.SanitizeSupported(), "Sanitize");
  add(c.SecuritySupported(), "Security Send/Receive");
  add(c.FirmwareDownloadSupported(), "Firmware Update");
  add(c.NamespaceManagementSupported(), "Namespace Management");
  add(c.DatasetManagement(), "TRIM (Deallocate)");
  add(c.WriteZeroes(), "Write Zeroes");
  return s.empty() ? "none" : s;
}

std::string NvmeFacts::NVMe_Capacity() const {
  const auto& t = rec_.nvme.controller.totalCapacity;
  if (!rec_.nvme.controllerRead || t.IsZero()) return "n/a";
  return FormatSize(t.ToDouble(), false);
}

std::string NvmeFacts::NVMe_TemperatureThresholds() const {
  if (!rec_.nvme.controllerRead) return "n/a";
  const auto w = nvme::KelvinToCelsius(rec_.nvme.controller.warningTempK);
  const auto c = nvme::KelvinToCelsius(rec_.nvme.controller.criticalTempK);
  // A threshold that is 0 or outside -60..200 °C yields no value; with only one valid, the text
  // reads "warning 80 °C, critical n/a".
  if (!w && !c) return "not reported";
  auto t = [](std::optional<int> v) { return v ? fmt::format("{} °C", *v) : std::string("n/a"); };
  return "warning " + t(w) + ", critical " + t(c);
}

std::string NvmeFacts::NVMe_SizeText(bool withBlockSize) const {
  const auto& n = rec_.nvme;
  if (!n.namespaceRead) return "n/a";
  const std::uint64_t bytes = n.ns.SizeBytes();
  // SizeBytes is also 0 when the format index names no usable block size, so that case shows as
  // empty too.
  if (bytes == 0) return "0 (empty namespace)";
  std::string s = FormatSize(static_cast<double>(bytes), false);
  // Shows the block count times BlockSize, for example "(1000215216 × 512 bytes)".
  if (withBlockSize) s += fmt::format(" ({} × {} bytes)", n.ns.size, n.ns.BlockSize());
  return s;
}

}  // namespace df
