/*
 * Decodes ATA S.M.A.R.T. data and IDENTIFY words into text and flags for the capability and
 * self-test displays. Each function reads its field directly from the given bytes or words at a
 * fixed offset, so they share no state and can be called in any order. The self-test status byte
 * is split into a high nibble for the state and a low nibble for the tenths still remaining.
 * PowerFeatureOutcome compares a requested APM/AAM-style setting with the state read back
 * afterwards to word the result.
 */
#include "smart/SmartCapabilities.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "smart/SmartRaw.h"

namespace df::smartcaps {

namespace {

// Wraps an already formatted number, e.g. "90" gives "Yes (completion time: 90 minutes)".
std::string Completion(const std::string& value) { return "Yes (completion time: " + value + " minutes)"; }

// An index past the span reads 0, so a short IDENTIFY block makes a feature read as unavailable
// and disabled.
std::uint16_t Word(std::span<const std::uint16_t> w, std::size_t i) { return i < w.size() ? w[i] : 0; }

}  // namespace

// Only the high nibble is used. Values 9–14 fall to the default, e.g. status 0x93 gives "Unknown
// status (0x9)".
std::string SelfTestStatusText(std::uint8_t status) {
  switch (status >> 4) {
    case 0: return "Completed without error";
    case 1: return "Aborted by host";
    case 2: return "Interrupted (host reset)";
    case 3: return "Fatal or unknown error";
    case 4: return "Completed: unknown failure";
    case 5: return "Completed: electrical failure";
    case 6: return "Completed: servo/seek failure";
    case 7: return "Completed: read failure";
    case 8: return "Completed: handling damage";
    case 15: return "Self-test routine in progress";
    default: return fmt::format("Unknown status (0x{:X})", status >> 4);
  }
}

// The low nibble counts tenths still to do, with 0 read as finished. For example, 0xF3 gives 70
// and 0x00 gives 100.
int SelfTestPercent(std::uint8_t status) {
  const int r = status & 0x0F;
  // A remaining count above 10 tenths would read below 0 %; clamp it.
  return r != 0 ? std::max(0, 100 - 10 * r) : 100;
}

bool SelfTestRunning(std::uint8_t status) { return (status >> 4) == 15; }

// For example, 0xF3 gives "Status: 70%, Self-test routine in progress".
std::string SelfTestStatusLine(std::uint8_t status) {
  return fmt::format("Status: {}%, {}", SelfTestPercent(status), SelfTestStatusText(status));
}

// Most states are also matched with bit 7 set, which is the auto off-line flag that
// AutoOfflineStatus reads. The state 3 is matched only with that bit clear, and 1, 129 and 131
// fall to the default text.
std::string OfflineCollectionStatusText(Bytes caps) {
  const std::uint8_t b = u8(caps, At(362));
  switch (b) {
    case 0: case 128: return "Off-line data collection activity was never started";
    case 2: case 130: return "Off-line data collection activity was completed without error";
    case 3: return "Off-line activity in progress";
    case 4: case 132: return "Off-line data collection activity was suspended by an interrupting command from host";
    case 5: case 133: return "Off-line data collection activity was aborted by an interrupting command from host";
    case 6: case 134: return "Off-line data collection activity was aborted by the device with a fatal error";
    default: return fmt::format("unknown status (0x{:X})", b);
  }
}

bool AutoOfflineStatus(Bytes caps) { return (u8(caps, At(362)) & 0x80) != 0; }

// Byte 363 uses the same status decoding as the self-test log entries.
std::string SelftestExecutionStatusText(Bytes caps) { return SelfTestStatusText(u8(caps, At(363))); }

std::optional<bool> SelfTestEndedWithError(Bytes caps) {
  const int status = u8(caps, At(363)) >> 4;
  if (status <= 2) return false;  // completed, aborted by the host, interrupted by a reset
  if (status <= 8) return true;
  return std::nullopt;  // running (15) or reserved
}

// For example, 600 s gives "10.00 minutes". 5000 s is 83.33 minutes, which rounds to 83 and reads
// "1 hours, 23 minutes". Exactly 3600 s is not above 60 minutes, so it reads "60.00 minutes".
std::string TotalTimeText(Bytes caps) {
  // Seconds as an unsigned word: large drives report more than 32767 s.
  const unsigned seconds = le16(caps, At(364));
  if (seconds == 0) return "No";
  const double m = seconds / 60.0;
  if (m > 60) {
    const auto whole = static_cast<long long>(smartraw::RoundHalfEven(m));
    return fmt::format("Yes (completion time: {} hours, {} minutes)", whole / 60, whole % 60);
  }
  return Completion(fmt::format("{:.2f}", m));
}

// A zero byte means no short self-test time; otherwise the byte is the whole minutes.
std::string ShortSTTimeText(Bytes caps) {
  const std::uint8_t b = u8(caps, At(372));
  return b == 0 ? "No" : Completion(std::to_string(b));
}

unsigned ExtendedSelfTestMinutes(Bytes caps) {
  const std::uint8_t b = u8(caps, At(373));
  // 0xFF: the time does not fit a byte and is in the word at 375..376 (unsigned minutes).
  return b == 0xFF ? le16(caps, At(375)) : b;
}

std::string ExtendedSTTimeText(Bytes caps) {
  // Only a zero byte gives "No". Once the byte is 0xFF, the word at 375 is shown even when it is
  // 0.
  if (u8(caps, At(373)) == 0) return "No";
  return Completion(std::to_string(ExtendedSelfTestMinutes(caps)));
}

std::string ConveyanceTimeText(Bytes caps) {
  const std::uint8_t b = u8(caps, At(374));
  return b == 0 ? "No" : Completion(std::to_string(b));
}

std::string SelectiveSelfTestText(Bytes caps) { return (u8(caps, At(367)) & 0x40) ? "Yes" : "No"; }

// Only the exact value 1 counts; any other nonzero byte reads "No".
std::string ErrorLoggingText(Bytes caps) { return u8(caps, At(370)) == 1 ? "Yes" : "No"; }

// Bits 0 and 1 of the word at 368 are the two save-related flags read here and in AutoSaveTimer.
bool SaveData(Bytes caps) { return (le16(caps, At(368)) & 0x01) != 0; }

bool AutoSaveTimer(Bytes caps) { return (le16(caps, At(368)) & 0x02) != 0; }

// `code` is a bit mask; true when any of its bits is set in byte 367.
bool TestsAvailable(Bytes caps, int code) { return (u8(caps, At(367)) & code) != 0; }

bool SelfTestsSupported(Bytes caps) { return (u8(caps, At(367)) & 0x10) != 0; }
bool AutoOfflineSupported(Bytes caps) { return (u8(caps, At(367)) & 0x02) != 0; }

// An empty string means the test may be started. The checks run in order, so a drive without
// self-tests is reported before any per-code reason. The abort code passes, while conveyance and
// selective tests are refused even when the drive offers them.
std::string SelfTestRefusal(Bytes caps, int code) {
  if (!SelfTestsSupported(caps)) return "the drive offers no self-tests (S.M.A.R.T. data byte 367 bit 4 clear)";
  if (code == kExtendedSelfTest && u8(caps, At(373)) == 0)
    return "the drive offers no extended self-test (no extended self-test time)";
  if (code != kShortSelfTest && code != kExtendedSelfTest && code != kAbortSelfTest)
    return "only the short and the extended self-test can be started";
  return {};
}

// The extended time goes through ExtendedSelfTestMinutes, so the 0xFF form resolves to the word
// value; the other codes print their byte as is.
std::string TestsTimeText(Bytes caps, int code) {
  switch (code) {
    case kShortSelfTest: return fmt::format("Self-Test Duration: {} minutes", u8(caps, At(372)));
    case kExtendedSelfTest:
      return fmt::format("Extended Self-Test Duration: {} minutes", ExtendedSelfTestMinutes(caps));
    case kConveyanceSelfTest: return fmt::format("Conveyance Self-Test Duration: {} minutes", u8(caps, At(374)));
    case kSelectiveSelfTest: return fmt::format("Selective Self-Test Duration: {} minutes", u8(caps, At(372)));
    default: return "unknown time";
  }
}

// Word 83 bit 3 reports support and word 86 bit 3 the enabled state. Word 91 holds the current
// level in its low byte and the recommended level in its high byte.
PowerFeature ApmState(std::span<const std::uint16_t> w) {
  PowerFeature f;
  f.available = (Word(w, 83) & (1u << 3)) != 0;
  f.enabled = (Word(w, 86) & (1u << 3)) != 0;
  f.value = static_cast<std::uint8_t>(Word(w, 91) & 0xFF);
  f.recommended = static_cast<std::uint8_t>(Word(w, 91) >> 8);
  return f;
}

// Same layout as ApmState, but with bit 9 of words 83 and 86 and the levels in word 94.
PowerFeature AamState(std::span<const std::uint16_t> w) {
  PowerFeature f;
  f.available = (Word(w, 83) & (1u << 9)) != 0;
  f.enabled = (Word(w, 86) & (1u << 9)) != 0;
  f.value = static_cast<std::uint8_t>(Word(w, 94) & 0xFF);
  f.recommended = static_cast<std::uint8_t>(Word(w, 94) >> 8);
  return f;
}

// An unavailable feature reads "No" whatever its other fields hold. An enabled feature at level
// 0x80 reads "Yes (Current Level: 0x80) / Enabled".
std::string PowerFeatureInfo(const PowerFeature& f) {
  if (!f.available) return "No";
  return fmt::format("Yes (Current Level: 0x{:X}) / {}", f.value, f.enabled ? "Enabled" : "Disabled");
}

}  // namespace df::smartcaps

namespace df::smartcaps {

// No requested value means the feature was being switched off. The checks run from support, to the
// off request, to the enabled flag, to the level. For example, with name "APM", requesting 0xFE
// while the drive reports enabled at 0x80 gives "APM: level 0xFE accepted, but the drive reports
// level 0x80".
std::string PowerFeatureOutcome(const std::string& name, std::optional<int> requested, const PowerFeature& after) {
  if (!after.available)
    return name + ": the drive accepted the command, but its IDENTIFY data report no " + name +
           " support, so the new state cannot be confirmed";
  if (!requested) return after.enabled ? name + ": still enabled after switching off (0x" +
                                             fmt::format("{:X}", after.value) + ")"
                                       : name + ": disabled";
  if (!after.enabled) return name + fmt::format(": level 0x{:X} accepted, but the drive reports the feature disabled",
                                                *requested);
  if (after.value != *requested)
    return name + fmt::format(": level 0x{:X} accepted, but the drive reports level 0x{:X}", *requested, after.value);
  return name + fmt::format(": enabled at level 0x{:X}", after.value);
}

}  // namespace df::smartcaps
