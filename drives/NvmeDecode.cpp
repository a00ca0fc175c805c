/*
 * Decodes NVMe admin data (Identify Controller, Identify Namespace, the SMART/Health log, the
 * error log and the self-test log) from raw byte buffers into plain structures at fixed byte
 * offsets. It also turns the results into display text and a health verdict through Judge. It
 * builds the admin command descriptors that ask for the data, and a caller sends these before
 * decoding the returned bytes. Each decoder sets valid from the buffer length alone and still
 * reads every field. 128-bit counters are kept as U128 and worked on as the compiler's unsigned
 * __int128.
 */
#include "drives/NvmeDecode.h"

#include <fmt/format.h>

#include <algorithm>

#include "drives/TextHelpers.h"

namespace df::nvme {

namespace {

using u128 = unsigned __int128;

// hi fills the upper 64 bits and lo the lower 64.
u128 Wide(const U128& v) { return (static_cast<u128>(v.hi) << 64) | v.lo; }
U128 Narrow(u128 v) { return {static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(v >> 64)}; }

// ASCII field, trailing blanks and NULs removed, control bytes shown as '?'.
std::string Ascii(Bytes b, std::size_t off, std::size_t len) {
  // A field that runs past the buffer gives an empty string, not part of the field.
  if (off + len > b.size()) return {};
  std::string s;
  for (std::size_t i = off; i < off + len; ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    // A NUL becomes a blank so that NUL padding is trimmed with the spaces: "AB\0\0" gives "AB".
    s += (c == 0) ? ' ' : (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
  }
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Hex(Bytes b) {
  std::string s;
  for (auto c : b) s += fmt::format("{:02X}", c);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- counters

std::string U128::Decimal() const {
  // Repeated division by 10 yields the digits least significant first, so they are reversed
  // afterwards.
  u128 v = Wide(*this);
  if (v == 0) return "0";
  std::string s;
  while (v != 0) {
    s += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

// hi is scaled by 2^64. Above 2^53 the result loses precision.
double U128::ToDouble() const { return static_cast<double>(hi) * 18446744073709551616.0 + static_cast<double>(lo); }

U128 U128::Times(std::uint32_t m, bool* saturated) const {
  const u128 v = Wide(*this);
  // Overflow is tested before multiplying by comparing with the maximum divided by m. m of 0 gives
  // zero and never saturates.
  const bool over = m != 0 && v > (~static_cast<u128>(0)) / m;
  if (saturated) *saturated = over;
  return over ? Max() : Narrow(v * m);
}

std::string Grouped(const U128& v) {
  const std::string d = v.Decimal();
  std::string out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    // A comma goes before every group of three digits counted from the right: "1234567" gives
    // "1,234,567".
    if (i != 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

std::string DataUnitsText(const U128& units) {
  bool saturated = false;
  const U128 bytes = units.Times(kDataUnitBytes, &saturated);
  const std::string count = Grouped(units) + (units == U128{0, 1} ? " unit" : " units");
  // Zero returns a fixed text before any size formatting.
  if (units.IsZero()) return "0 (0 units)";
  // When the byte count needs more than 64 bits, only the exact unit count is shown.
  if (saturated || bytes.hi != 0) return count;  // beyond any size text: the exact count only
  return FormatSize(bytes.ToDouble(), true) + " (" + count + ")";
}

std::optional<int> KelvinToCelsius(std::uint16_t kelvin) {
  if (kelvin == 0) return std::nullopt;
  // 273 is subtracted, not 273.15, so 300 K gives 27. Values outside kMinCelsius..kMaxCelsius
  // count as unknown.
  const int c = static_cast<int>(kelvin) - 273;
  if (c < kMinCelsius || c > kMaxCelsius) return std::nullopt;
  return c;
}

std::optional<int> SelfTestCompletion(std::uint8_t completion) {
  // A value above 100 is not a percentage and counts as unknown.
  if (completion > 100) return std::nullopt;
  return completion;
}

// ---------------------------------------------------------------- identify

std::string ControllerIdentity::VersionText() const {
  // A version field of 0 is read as version 1.0 or 1.1.
  if (version == 0) return "1.0 or 1.1";
  // 0x00010400 gives "1.4" and 0x00020001 gives "2.0.1"; the third part is shown only when it is
  // not zero.
  const unsigned major = version >> 16, minor = (version >> 8) & 0xFF, tertiary = version & 0xFF;
  return tertiary ? fmt::format("{}.{}.{}", major, minor, tertiary) : fmt::format("{}.{}", major, minor);
}

std::string ControllerIdentity::OuiText() const {
  // 0x123456 is printed as "12-34-56", most significant byte first.
  return fmt::format("{:02X}-{:02X}-{:02X}", (ieeeOui >> 16) & 0xFF, (ieeeOui >> 8) & 0xFF, ieeeOui & 0xFF);
}

ControllerIdentity DecodeIdentifyController(Bytes p) {
  ControllerIdentity c;
  // The fields below are decoded even when the buffer is short.
  c.valid = p.size() >= kIdentifySize;
  c.pciVendorId = le16(p, 0);
  c.pciSubsystemVendorId = le16(p, 2);
  c.serial = Ascii(p, 4, 20);
  c.model = Ascii(p, 24, 40);
  c.firmware = Ascii(p, 64, 8);
  // IEEE OUI, bytes 73-75, least significant byte first.
  c.ieeeOui = static_cast<std::uint32_t>(u8(p, 73)) | (static_cast<std::uint32_t>(u8(p, 74)) << 8) |
              (static_cast<std::uint32_t>(u8(p, 75)) << 16);
  c.controllerId = le16(p, 78);
  c.version = le32(p, 80);
  c.oacs = le16(p, 256);
  c.lpa = u8(p, 261);
  c.errorLogEntries = u8(p, 262);
  c.warningTempK = le16(p, 266);
  c.criticalTempK = le16(p, 268);
  c.totalCapacity = le128(p, 280);
  c.extendedSelfTestMinutes = le16(p, 316);
  c.sanicap = le32(p, 328);
  c.namespaces = le32(p, 516);
  c.oncs = le16(p, 520);
  c.vwc = u8(p, 525);
  return c;
}

std::uint64_t NamespaceIdentity::BlockSize() const {
  // 0 when the index in use points past the decoded formats.
  return formatIndex < formats.size() ? formats[formatIndex].DataSize() : 0;
}

std::uint64_t NamespaceIdentity::SizeBytes() const {
  const std::uint64_t bs = BlockSize();
  if (bs == 0 || size == 0) return 0;
  // The product saturates at the largest 64-bit value instead of wrapping.
  if (size > ~0ull / bs) return ~0ull;
  return size * bs;
}

std::string NamespaceIdentity::FormatsText() const {
  static constexpr const char* kPerf[] = {"best", "better", "good", "degraded"};
  std::string s;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const auto& f = formats[i];
    // Formats with a data size of 0 are left out of the list.
    if (f.DataSize() == 0) continue;
    s += (s.empty() ? "" : ", ") + fmt::format("{} + {}", f.DataSize(), f.metadataBytes);
    // Only the two performance bits index kPerf, so the index stays within its four entries.
    s += i == formatIndex ? " (in use)" : fmt::format(" ({})", kPerf[f.relativePerformance & 3]);
  }
  return s.empty() ? "n/a" : s;
}

std::string NamespaceIdentity::Eui64Text() const {
  // An all-zero EUI-64 means none is given and shows as empty.
  if (std::all_of(eui64.begin(), eui64.end(), [](auto b) { return b == 0; })) return {};
  return Hex(eui64);
}

NamespaceIdentity DecodeIdentifyNamespace(Bytes p) {
  NamespaceIdentity n;
  n.valid = p.size() >= kIdentifySize;
  n.size = le64(p, 0);
  n.capacity = le64(p, 8);
  n.utilization = le64(p, 16);
  // The count field is zero-based, so 1 is added, and the result is capped at 16 entries.
  n.formatCount = static_cast<std::uint8_t>(std::min<unsigned>(u8(p, 25) + 1u, 16u));
  // The low four bits select the format in use.
  n.formatIndex = u8(p, 26) & 0x0F;
  for (std::size_t i = 0; i < n.formatCount; ++i) {
    const std::uint32_t d = le32(p, 128 + 4 * i);
    // Each format dword holds the metadata size in bits 0-15, the data size exponent in bits 16-23
    // and the relative performance in bits 24-25.
    n.formats.push_back({static_cast<std::uint16_t>(d & 0xFFFF), static_cast<std::uint8_t>((d >> 16) & 0xFF),
                         static_cast<std::uint8_t>((d >> 24) & 0x3)});
  }
  for (std::size_t i = 0; i < 16; ++i) n.nguid[i] = u8(p, 104 + i);
  for (std::size_t i = 0; i < 8; ++i) n.eui64[i] = u8(p, 120 + i);
  return n;
}

// ---------------------------------------------------------------- health

std::string CriticalWarningText(std::uint8_t bits) {
  if (bits == 0) return "None";
  std::string s;
  for (const auto& b : kCriticalWarningBits)
    if (bits & (1u << b.bit)) s += (s.empty() ? "" : ", ") + std::string(b.text);
  // Bits 6 and 7 have no text and are shown as reserved hex.
  if (bits & 0xC0) s += (s.empty() ? "" : ", ") + fmt::format("reserved bits 0x{:02X}", bits & 0xC0);
  return s;
}

HealthLog DecodeHealthLog(Bytes p) {
  HealthLog h;
  h.valid = p.size() >= kHealthLogSize;
  h.criticalWarning = u8(p, 0);
  h.compositeTempK = le16(p, 1);
  h.availableSpare = u8(p, 3);
  h.spareThreshold = u8(p, 4);
  h.percentageUsed = u8(p, 5);
  h.enduranceGroupWarning = u8(p, 6);
  h.dataUnitsRead = le128(p, 32);
  h.dataUnitsWritten = le128(p, 48);
  h.hostReads = le128(p, 64);
  h.hostWrites = le128(p, 80);
  h.busyMinutes = le128(p, 96);
  h.powerCycles = le128(p, 112);
  h.powerOnHours = le128(p, 128);
  h.unsafeShutdowns = le128(p, 144);
  h.mediaErrors = le128(p, 160);
  h.errorLogEntries = le128(p, 176);
  h.warningTempMinutes = le32(p, 192);
  h.criticalTempMinutes = le32(p, 196);
  for (std::size_t i = 0; i < kTemperatureSensors; ++i) h.sensorK[i] = le16(p, 200 + 2 * i);
  h.thermalTransitions1 = le32(p, 216);
  h.thermalTransitions2 = le32(p, 220);
  h.thermalSeconds1 = le32(p, 224);
  h.thermalSeconds2 = le32(p, 228);
  return h;
}

const char* LevelText(Level l) {
  switch (l) {
    case Level::Dangerous: return "DANGEROUS!";
    case Level::Caution: return "Caution";
    default: return "Good";
  }
}

// percentageUsed may exceed 100, and the result is clamped at 0: 120 gives 0.
int RemainingLife(const HealthLog& log) { return std::max(0, 100 - static_cast<int>(log.percentageUsed)); }

Verdict Judge(const HealthLog& h) {
  Verdict v;
  auto raise = [&](Level l, std::string why) {
    // The level only rises, so the verdict keeps the worst level raised, while every reason is
    // kept in order.
    v.level = std::max(v.level, l);
    v.reasons.push_back(std::move(why));
  };
  if (h.criticalWarning != 0) raise(Level::Dangerous, "Critical warning: " + CriticalWarningText(h.criticalWarning));
  // A threshold of 0 means the controller gives none; 100 % spare can never be below it then.
  if (h.availableSpare < h.spareThreshold)
    raise(Level::Dangerous, fmt::format("Available spare {} % is below its threshold of {} %", h.availableSpare,
                                        h.spareThreshold));
  // Caution starts at 90 % used.
  if (h.percentageUsed >= 90) raise(Level::Caution, fmt::format("Percentage used is {} %", h.percentageUsed));
  if (!h.mediaErrors.IsZero())
    raise(Level::Caution, "Media and data integrity errors: " + Grouped(h.mediaErrors));
  if (h.warningTempMinutes != 0 || h.criticalTempMinutes != 0)
    raise(Level::Caution, fmt::format("Time above the warning temperature: {} minutes (critical: {} minutes)",
                                      h.warningTempMinutes, h.criticalTempMinutes));
  v.text = LevelText(v.level);
  return v;
}

// ---------------------------------------------------------------- error and self-test logs

std::vector<ErrorEntry> DecodeErrorLog(Bytes log) {
  std::vector<ErrorEntry> out;
  // Entries have a fixed size, and a trailing partial entry is ignored.
  for (std::size_t off = 0; off + kErrorEntrySize <= log.size(); off += kErrorEntrySize) {
    ErrorEntry e;
    e.errorCount = le64(log, off);
    // An error count of 0 marks an empty slot, which is skipped.
    if (e.errorCount == 0) continue;
    e.submissionQueue = le16(log, off + 8);
    e.commandId = le16(log, off + 10);
    // The shift drops bit 0, the phase tag, and keeps only the status field.
    e.status = static_cast<std::uint16_t>(le16(log, off + 12) >> 1);
    e.parameterLocation = le16(log, off + 14);
    e.lba = le64(log, off + 16);
    e.nsid = le32(log, off + 24);
    e.vendorInfoPage = u8(log, off + 28);
    e.transportType = u8(log, off + 29);
    e.commandSpecific = le64(log, off + 32);
    out.push_back(e);
  }
  return out;
}

SelfTestLog DecodeSelfTestLog(Bytes log) {
  SelfTestLog s;
  s.valid = log.size() >= kSelfTestLogSize;
  s.currentOperation = u8(log, 0) & 0x0F;
  s.currentCompletion = u8(log, 1) & 0x7F;
  for (std::size_t i = 0; i < kSelfTestEntries; ++i) {
    // The entries follow a 4-byte header. The loop stops at the first entry that does not fit in
    // the buffer.
    const std::size_t off = 4 + i * kSelfTestEntrySize;
    if (off + kSelfTestEntrySize > log.size()) break;
    SelfTestResult r;
    r.code = u8(log, off) >> 4;
    r.result = u8(log, off) & 0x0F;
    if (r.result == 0x0F) continue;  // entry not used
    r.segment = u8(log, off + 1);
    r.validInfo = u8(log, off + 2);
    r.powerOnHours = le64(log, off + 4);
    r.nsid = le32(log, off + 12);
    r.failingLba = le64(log, off + 16);
    r.statusCodeType = u8(log, off + 24);
    r.statusCode = u8(log, off + 25);
    s.results.push_back(r);
  }
  return s;
}

const char* SelfTestCodeText(std::uint8_t code) {
  switch (code) {
    case 0x1: return "Short";
    case 0x2: return "Extended";
    case 0xE: return "Vendor specific";
    default: return "Reserved";
  }
}

const char* SelfTestResultText(std::uint8_t result) {
  static constexpr const char* kTexts[] = {
      "Completed without error",
      "Aborted by a Device Self-test command",
      "Aborted by a controller reset",
      "Aborted by a namespace removal",
      "Aborted by a Format NVM command",
      "Fatal or unknown test error",
      "Completed with a failed segment (segment unknown)",
      "Completed with one or more failed segments",
      "Aborted for an unknown reason",
      "Aborted by a sanitize operation",
  };
  return result < std::size(kTexts) ? kTexts[result] : "Reserved";
}

std::string SelfTestStatusText(const SelfTestLog& log) {
  // An operation of 0 means no test is running.
  if (log.currentOperation == 0) return "No self-test in progress";
  const auto done = SelfTestCompletion(log.currentCompletion);
  return fmt::format("{} self-test in progress: {}", SelfTestCodeText(log.currentOperation),
                     done ? fmt::format("{} % done", *done) : std::string("progress n/a"));
}

std::string SelfTestExecutionText(const SelfTestLog& log) {
  if (log.currentOperation != 0) return SelfTestStatusText(log);
  if (log.results.empty()) return "No self-test logged";
  // The first entry is the most recent test in the log.
  const auto& r = log.results.front();
  return fmt::format("{} ({} self-test)", SelfTestResultText(r.result), SelfTestCodeText(r.code));
}

// ---------------------------------------------------------------- admin commands

AdminCommand IdentifyController() {
  AdminCommand c;
  c.opcode = kOpIdentify;
  c.cdw10 = kCnsController;
  c.dataLength = kIdentifySize;
  return c;
}

AdminCommand IdentifyNamespace(std::uint32_t nsid) {
  AdminCommand c;
  c.opcode = kOpIdentify;
  c.nsid = nsid;
  c.cdw10 = kCnsNamespace;
  c.dataLength = kIdentifySize;
  return c;
}

AdminCommand GetLogPage(std::uint8_t lid, std::uint32_t bytes, std::uint32_t nsid) {
  AdminCommand c;
  c.opcode = kOpGetLogPage;
  c.nsid = nsid;
  // NUMD is a zero-based dword count, split into its low 16 bits in cdw10 and its high bits in
  // cdw11. 512 bytes give 127: cdw10 = lid | 127 << 16 and cdw11 = 0. Fewer than 4 bytes still ask
  // for one dword.
  const std::uint32_t numd = std::max<std::uint32_t>(bytes, 4) / 4 - 1;  // dwords, 0's based
  c.cdw10 = lid | ((numd & 0xFFFF) << 16);
  c.cdw11 = numd >> 16;
  c.dataLength = bytes;
  return c;
}

AdminCommand DeviceSelfTest(std::uint8_t code, std::uint32_t nsid) {
  AdminCommand c;
  c.opcode = kOpDeviceSelfTest;
  c.nsid = nsid;
  // Only the low four bits of the self-test code are sent.
  c.cdw10 = code & 0x0F;
  return c;
}

}  // namespace df::nvme
