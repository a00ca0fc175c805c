// The S.M.A.R.T. capability block (bytes 362..376 of READ DATA), self-test status and progress, and
// the APM/AAM state from IDENTIFY words: pure text and flag decoders.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "drives/Bytes.h"

namespace df::smartcaps {

// Index into the 15-byte block for a READ DATA page byte number.
constexpr std::size_t At(std::size_t pageByte) { return pageByte - 362; }

// Self-test codes.
inline constexpr int kShortSelfTest = 16;
inline constexpr int kExtendedSelfTest = 17;
inline constexpr int kConveyanceSelfTest = 32;
inline constexpr int kSelectiveSelfTest = 64;
inline constexpr int kAbortSelfTest = 127;

// Self-test status text by the high nibble of a status byte ("Completed without error", ...).
std::string SelfTestStatusText(std::uint8_t status);
// Progress of a running self-test: 100 - 10 x low nibble, 100 when the nibble is 0.
int SelfTestPercent(std::uint8_t status);
// A self-test is still running (high nibble 15).
bool SelfTestRunning(std::uint8_t status);
// "Status: 30%, Self-test routine in progress".
std::string SelfTestStatusLine(std::uint8_t status);

std::string OfflineCollectionStatusText(Bytes caps);
bool AutoOfflineStatus(Bytes caps);
std::string SelftestExecutionStatusText(Bytes caps);
// Whether the last self-test ended with an error (status 3..8: fatal error, a failed element, read or
// handling damage); nothing while one runs or when the byte says nothing about an ending.
std::optional<bool> SelfTestEndedWithError(Bytes caps);
std::string TotalTimeText(Bytes caps);
std::string ShortSTTimeText(Bytes caps);
// Minutes of the extended self-test: byte 373, or the word at 375..376 when byte 373 is FFh.
unsigned ExtendedSelfTestMinutes(Bytes caps);
std::string ExtendedSTTimeText(Bytes caps);
std::string ConveyanceTimeText(Bytes caps);
std::string SelectiveSelfTestText(Bytes caps);
std::string ErrorLoggingText(Bytes caps);
bool SaveData(Bytes caps);
bool AutoSaveTimer(Bytes caps);
bool TestsAvailable(Bytes caps, int code);
// Byte 367 bit 4: the drive runs self-tests (short and extended); bit 1: automatic off-line data
// collection can be switched.
bool SelfTestsSupported(Bytes caps);
bool AutoOfflineSupported(Bytes caps);
// Why a self-test kind (16 short, 17 extended, 127 abort) cannot be started on a drive with these
// capabilities; empty when it can.
std::string SelfTestRefusal(Bytes caps, int code);
std::string TestsTimeText(Bytes caps, int code);

// APM / AAM state from IDENTIFY words 83, 86, 91 and 94.
struct PowerFeature {
  bool available = false;
  bool enabled = false;
  std::uint8_t value = 0;
  std::uint8_t recommended = 0;
};
PowerFeature ApmState(std::span<const std::uint16_t> identifyWords);
PowerFeature AamState(std::span<const std::uint16_t> identifyWords);
// "Yes (Current Level: 0xFE) / Enabled", "... / Disabled", or "No".
std::string PowerFeatureInfo(const PowerFeature& f);
// What an accepted SET FEATURES for APM or AAM (`name`) changed, judged from the IDENTIFY data read
// afterwards: the level asked for (empty = switched off) against the state the drive now reports.
// A drive that accepts the command while its IDENTIFY data list no such feature is reported as such.
std::string PowerFeatureOutcome(const std::string& name, std::optional<int> requested, const PowerFeature& after);

}  // namespace df::smartcaps
