// NVMe data structures as pure decoders over byte spans: Identify Controller (CNS 01h), Identify
// Namespace (CNS 00h), the SMART / Health Information log (02h), the Error Information log (01h) and the
// Device Self-test log (06h). Every field is read through the little-endian helpers of drives/Bytes.h;
// a span that is too short decodes to the neutral values (0, empty texts, no temperature).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drives/Bytes.h"

namespace df::nvme {

// ---- fixed layouts ----
inline constexpr std::size_t kIdentifySize = 4096;
inline constexpr std::size_t kHealthLogSize = 512;
inline constexpr std::size_t kErrorEntrySize = 64;
inline constexpr std::size_t kSelfTestLogSize = 564;
inline constexpr std::size_t kSelfTestEntrySize = 28;
inline constexpr std::size_t kSelfTestEntries = 20;
static_assert(4 + kSelfTestEntries * kSelfTestEntrySize == kSelfTestLogSize, "self-test log: header and 20 results");
inline constexpr std::size_t kTemperatureSensors = 8;
static_assert(200 + 2 * kTemperatureSensors == 216, "health log: sensors end where the thermal counters start");

// Admin opcodes, identify CNS values and log identifiers.
inline constexpr std::uint8_t kOpGetLogPage = 0x02;
inline constexpr std::uint8_t kOpIdentify = 0x06;
inline constexpr std::uint8_t kOpDeviceSelfTest = 0x14;
inline constexpr std::uint8_t kCnsNamespace = 0x00;
inline constexpr std::uint8_t kCnsController = 0x01;
inline constexpr std::uint8_t kLogError = 0x01;
inline constexpr std::uint8_t kLogHealth = 0x02;
inline constexpr std::uint8_t kLogSelfTest = 0x06;
inline constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFFu;
// Device Self-test codes (CDW10 bits 3:0).
inline constexpr std::uint8_t kSelfTestShort = 0x1;
inline constexpr std::uint8_t kSelfTestExtended = 0x2;
inline constexpr std::uint8_t kSelfTestAbort = 0xF;

// A 128-bit counter of the health log, exact.
struct U128 {
  std::uint64_t lo = 0, hi = 0;
  bool operator==(const U128&) const = default;
  bool IsZero() const { return lo == 0 && hi == 0; }
  // Decimal digits, all 39 of them for the largest value.
  std::string Decimal() const;
  // As a floating-point number (rounded; exact up to 2^53).
  double ToDouble() const;
  // The value times m, saturated at the largest value (for data units × 512,000 bytes).
  U128 Times(std::uint32_t m, bool* saturated = nullptr) const;
  static U128 Max() { return {~0ull, ~0ull}; }
};
constexpr U128 le128(Bytes b, std::size_t off) {
  if (off + 16 > b.size()) return {};
  return {le64(b, off), le64(b, off + 8)};
}

// Temperatures come in kelvin; 0 means "no value". Whole degrees Celsius otherwise, as far as a drive can
// report them: a value outside kMinCelsius..kMaxCelsius is a sensor fault or garbage, no temperature.
inline constexpr int kMinCelsius = -60, kMaxCelsius = 200;
std::optional<int> KelvinToCelsius(std::uint16_t kelvin);
// Progress of the running self-test (Current Completion, 0..100 %); none when the byte says more.
std::optional<int> SelfTestCompletion(std::uint8_t completion);

struct LbaFormat {
  std::uint16_t metadataBytes = 0;
  std::uint8_t lbaDataSizeShift = 0;  // LBADS: the data size is 2^LBADS bytes (0 = format not available)
  std::uint8_t relativePerformance = 0;  // 0 best .. 3 degraded
  std::uint64_t DataSize() const { return lbaDataSizeShift >= 9 && lbaDataSizeShift < 32 ? 1ull << lbaDataSizeShift : 0; }
};

struct ControllerIdentity {
  bool valid = false;            // a full 4096-byte page was decoded
  std::uint16_t pciVendorId = 0;
  std::uint16_t pciSubsystemVendorId = 0;
  std::string serial, model, firmware;  // trimmed ASCII
  std::uint32_t ieeeOui = 0;     // 24 bits
  std::uint16_t controllerId = 0;
  std::uint32_t version = 0;     // VER: major 31:16, minor 15:8, tertiary 7:0 (0: before 1.2)
  std::uint16_t oacs = 0;        // optional admin command support
  std::uint8_t lpa = 0;          // log page attributes
  std::uint8_t errorLogEntries = 0;  // ELPE, 0's based
  std::uint16_t warningTempK = 0, criticalTempK = 0;  // WCTEMP / CCTEMP
  U128 totalCapacity;            // TNVMCAP, bytes
  std::uint16_t extendedSelfTestMinutes = 0;  // EDSTT
  std::uint32_t sanicap = 0;
  std::uint32_t namespaces = 0;  // NN
  std::uint16_t oncs = 0;        // optional NVM command support
  std::uint8_t vwc = 0;          // volatile write cache

  bool SelfTestSupported() const { return (oacs & 0x10) != 0; }
  bool FormatSupported() const { return (oacs & 0x02) != 0; }
  bool SecuritySupported() const { return (oacs & 0x01) != 0; }
  bool FirmwareDownloadSupported() const { return (oacs & 0x04) != 0; }
  bool NamespaceManagementSupported() const { return (oacs & 0x08) != 0; }
  bool SanitizeSupported() const { return (sanicap & 0x7) != 0; }
  bool VolatileWriteCache() const { return (vwc & 0x01) != 0; }
  bool DatasetManagement() const { return (oncs & 0x04) != 0; }  // deallocate (TRIM)
  bool WriteZeroes() const { return (oncs & 0x08) != 0; }
  bool HealthPerNamespace() const { return (lpa & 0x01) != 0; }
  // "1.4", "1.3.1"; "1.0 or 1.1" when the controller predates the version field.
  std::string VersionText() const;
  // "00-1B-44" (most significant byte first).
  std::string OuiText() const;
};
ControllerIdentity DecodeIdentifyController(Bytes page);

struct NamespaceIdentity {
  bool valid = false;
  std::uint64_t size = 0, capacity = 0, utilization = 0;  // in logical blocks
  std::uint8_t formatCount = 0;   // NLBAF + 1
  std::uint8_t formatIndex = 0;   // FLBAS bits 3:0
  std::vector<LbaFormat> formats; // formatCount entries (at most 16)
  std::array<std::uint8_t, 16> nguid{};
  std::array<std::uint8_t, 8> eui64{};
  // The logical block size in use; 0 when the index names no usable format.
  std::uint64_t BlockSize() const;
  // size × block size, saturated at the largest 64-bit value; 0 for a namespace of size 0.
  std::uint64_t SizeBytes() const;
  // "512 + 0 (in use), 4096 + 0 (best)" ...
  std::string FormatsText() const;
  std::string Eui64Text() const;  // empty when all zero
};
NamespaceIdentity DecodeIdentifyNamespace(Bytes page);

// Critical warning bits of byte 0, in bit order, with their texts.
struct WarningBit {
  int bit;
  const char* text;
};
inline constexpr std::array<WarningBit, 6> kCriticalWarningBits{{
    {0, "Available spare below threshold"},
    {1, "Temperature above or below threshold"},
    {2, "NVM subsystem reliability degraded"},
    {3, "Media in read-only mode"},
    {4, "Volatile memory backup failed"},
    {5, "Persistent memory region read-only"},
}};
// The texts of the set bits joined with ", "; "None" for 0.
std::string CriticalWarningText(std::uint8_t bits);

struct HealthLog {
  bool valid = false;  // the whole 512-byte page was there
  std::uint8_t criticalWarning = 0;
  std::uint16_t compositeTempK = 0;
  std::uint8_t availableSpare = 0, spareThreshold = 0, percentageUsed = 0;
  std::uint8_t enduranceGroupWarning = 0;
  U128 dataUnitsRead, dataUnitsWritten, hostReads, hostWrites, busyMinutes, powerCycles, powerOnHours,
      unsafeShutdowns, mediaErrors, errorLogEntries;
  std::uint32_t warningTempMinutes = 0, criticalTempMinutes = 0;
  std::array<std::uint16_t, kTemperatureSensors> sensorK{};
  std::uint32_t thermalTransitions1 = 0, thermalTransitions2 = 0, thermalSeconds1 = 0, thermalSeconds2 = 0;
};
HealthLog DecodeHealthLog(Bytes page);

// One data unit of the health log is 1,000 blocks of 512 bytes.
inline constexpr std::uint32_t kDataUnitBytes = 512000;
// "12.3 TB (24,023,101 units)"; the bytes in decimal units.
std::string DataUnitsText(const U128& units);
// "1,234,567"
std::string Grouped(const U128& v);

// The health verdict in the program's words and why: critical-warning bits or available spare below
// its threshold make a drive "DANGEROUS!"; percentage used of 90 or more, media and data integrity
// errors or time above the warning temperature make it "Caution"; else "Good".
enum class Level { Good = 0, Caution = 1, Dangerous = 2 };
struct Verdict {
  Level level = Level::Good;
  std::string text;                  // "Good", "Caution", "DANGEROUS!"
  std::vector<std::string> reasons;  // one line each, empty for "Good"
};
Verdict Judge(const HealthLog& log);
const char* LevelText(Level l);
// Remaining life: 100 − percentage used, floored at 0 (percentage used may pass 100).
int RemainingLife(const HealthLog& log);

struct ErrorEntry {
  std::uint64_t errorCount = 0;
  std::uint16_t submissionQueue = 0, commandId = 0;
  std::uint16_t status = 0;        // status field without the phase tag (SCT 10:8, SC 7:0, More, DNR)
  std::uint16_t parameterLocation = 0;
  std::uint64_t lba = 0;
  std::uint32_t nsid = 0;
  std::uint8_t vendorInfoPage = 0;
  std::uint8_t transportType = 0;
  std::uint64_t commandSpecific = 0;
};
// The entries that hold an error (error count not 0), in log order; a trailing partial entry is left out.
std::vector<ErrorEntry> DecodeErrorLog(Bytes log);

struct SelfTestResult {
  std::uint8_t code = 0;     // 1 short, 2 extended, Eh vendor specific
  std::uint8_t result = 0;   // 0 completed without error ... Fh entry not used
  std::uint8_t segment = 0;
  std::uint8_t validInfo = 0;  // bit 0 NSID, 1 failing LBA, 2 status code type, 3 status code
  std::uint64_t powerOnHours = 0;
  std::uint32_t nsid = 0;
  std::uint64_t failingLba = 0;
  std::uint8_t statusCodeType = 0, statusCode = 0;
};
struct SelfTestLog {
  bool valid = false;
  std::uint8_t currentOperation = 0;   // 0 none running, 1 short, 2 extended
  std::uint8_t currentCompletion = 0;  // percent done of the running test
  std::vector<SelfTestResult> results; // used entries only, newest first
};
SelfTestLog DecodeSelfTestLog(Bytes log);
const char* SelfTestCodeText(std::uint8_t code);    // "Short", "Extended", "Vendor specific", "Reserved"
const char* SelfTestResultText(std::uint8_t result);
// "No self-test in progress", "Short self-test in progress: 40 % done"
std::string SelfTestStatusText(const SelfTestLog& log);
// The self-test execution status the log gives: the running test, else the newest result
// ("Completed without error (Short self-test)"), else "No self-test logged".
std::string SelfTestExecutionText(const SelfTestLog& log);

// ---- the admin commands the program sends ----
struct AdminCommand {
  std::uint8_t opcode = 0;
  std::uint32_t nsid = 0;
  std::uint32_t cdw10 = 0, cdw11 = 0, cdw12 = 0, cdw13 = 0;
  std::uint32_t dataLength = 0;
};
AdminCommand IdentifyController();
AdminCommand IdentifyNamespace(std::uint32_t nsid);
// Get Log Page of `bytes` (a multiple of 4) from the start of the log; NUMD is 0's based.
AdminCommand GetLogPage(std::uint8_t lid, std::uint32_t bytes, std::uint32_t nsid = kAllNamespaces);
AdminCommand DeviceSelfTest(std::uint8_t code, std::uint32_t nsid = kAllNamespaces);

}  // namespace df::nvme
