// Health rules over the attribute and threshold slots: critical attributes, status symbols, warning
// levels, the flag letters and the whole-page evaluation. Pure functions; the drive object feeds them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "smart/SmartRecord.h"

namespace df::smarteval {

// Manufacturer codes the rules look at.
inline constexpr int kSeagate = 9;
inline constexpr int kSamsungSSD = 14;
inline constexpr int kMTron = 15;
inline constexpr int kIndilinx = 16;
inline constexpr int kJMicron = 17;
inline constexpr int kIntel = 18;
inline constexpr int kSandForce = 19;
inline constexpr int kOCZ = 22;
inline constexpr int kSanDisk = 29;

struct Profile {
  int manufacturer = 0;
  bool isSSD = false;
  bool thresholdBug = false;  // thresholds neither shown nor used
};

// Drives whose firmware reports bogus thresholds: product (case ignored) and exact firmware.
bool IsThresholdBug(std::string_view productId, std::string_view firmware);

// Attribute that counts for the health figure of a hard disk: 1, 5, 10, 184, 188, 196, 197 or a
// pre-failure flag; never on a solid-state drive.
bool IsCritical(const SmartAttributeEntry& e, bool isSSD);

// Symbol of the attribute page: 1 "i" information, 2 "P" performance, 3 "e" error rate within its
// threshold, 4 "e" error rate below its threshold. Bit 3 (error rate) decides over bit 2.
int StatusIndex(const SmartAttributeEntry& e, std::uint8_t threshold, bool thresholdBug);

// Row colouring: 0 none, 1 light, 2 strong.
int ValueWarning(const SmartAttributeEntry& e, const Profile& p);

// Flag column text. The letters of the legend for the set bits, in this order:
// "L" bit 1 (on-line collection), "P" bit 2 (performance), "E" bit 3 (error rate),
// "C" bit 4 (event count), "S" bit 5 (self-preserving); then one blank and "Pre-fail" when bit 0
// is set or "Advisory" when it is clear. Examples: 0x13 -> "LC Pre-fail", 0x32 -> "LCS Advisory",
// 0x00 -> "Advisory" (no letters, no leading blank).
std::string TypeText(std::uint16_t flags);

// Result of judging a whole page.
struct Evaluation {
  float health = 100;         // health (hard disk) or remaining life (solid-state drive)
  float performance = 100;    // lowest value of a failed performance attribute
  bool failing = false;
  std::optional<double> powerOn;       // figure of attribute 9 times the power-on factor
  std::vector<int> temperatureSlots;   // 0-based slots to take temperature bytes from, in order
};

// Judges the slots. `performanceStart` is the performance figure to lower from (the drive keeps it
// between evaluations; only a fresh read resets it to 100).
Evaluation Evaluate(const std::array<SmartAttributeEntry, kSmartSlots>& attrs,
                    const std::array<SmartThresholdEntry, kSmartSlots>& thresholds, const Profile& p,
                    float performanceStart, double powerOnFactor);

// The threshold exceeded condition a drive reports through RETURN STATUS: a pre-failure attribute whose
// value is at or below its threshold (thresholds 0, "always passing", and FEh/FFh, not thresholds, aside).
bool ThresholdExceeded(const std::array<SmartAttributeEntry, kSmartSlots>& attrs,
                       const std::array<SmartThresholdEntry, kSmartSlots>& thresholds);

// Verdict: "Good", "Caution" (< 90), "DANGEROUS!" (< 70 or failing).
std::string Verdict(float health, bool failing);

// "Health: 100 % (Good)" for a hard disk, "Life: 88 % (Caution)" for a solid-state drive; empty for
// a negative figure, and for a solid-state drive at 0 or below.
std::string HealthStatusText(float health, bool failing, bool isSSD);

}  // namespace df::smarteval
