/*
 * Judges a S.M.A.R.T. attribute page slot by slot using manufacturer-specific tables. On hard
 * disks, critical attributes lower the health figure, and reallocation counts or values under
 * their threshold mark the drive failing. On solid-state drives, the remaining life is taken from
 * one attribute chosen by manufacturer code. Raw counters are read as 48-bit little-endian numbers
 * and graded into warning levels, and the final figure becomes a verdict text. Every function is
 * pure: the caller supplies the profile and the performance figure carried between evaluations.
 */
#include "smart/SmartEval.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

namespace df::smarteval {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Builds the number little-endian from byte 5 down to byte 0, so Raw {0x01, 0x02, 0, 0, 0, 0}
// gives 0x0201 = 513.
std::uint64_t Raw48(const SmartAttributeEntry& e) {
  std::uint64_t v = 0;
  for (int i = 5; i >= 0; --i) v = (v << 8) | e.Raw[static_cast<std::size_t>(i)];
  return v;
}

// A raw count of 0 gives no warning, exactly 1 gives a light warning, and 2 or more gives a strong
// one.
int CountLevel(std::uint64_t raw) { return raw == 0 ? 0 : (raw == 1 ? 1 : 2); }

// Solid-state drives: the attribute that carries the remaining life, per manufacturer code.
struct LifeRule {
  std::uint8_t id;
  int manufacturer;
  bool inverted;  // figure is 100 - value
};
// Checked for every slot; the last matching slot of the page wins.
constexpr std::array<LifeRule, 11> kLifeRules{{
    {187, 15, false}, {232, 18, false}, {180, 14, false}, {209, 16, false},
    {231, 19, false}, {202, 17, true},  {233, 22, false}, {233, 30, false},
    {169, 31, false}, {232, 29, false}, {231, 32, false},
}};

// Solid-state warning pairs: value below 90 on the life attribute of the profile.
struct WearWarning {
  std::uint8_t id;
  int manufacturer;
};
// Used only for solid-state drives, after attributes 5 and 196..198 are handled; value 85 warns,
// 90 does not.
constexpr std::array<WearWarning, 6> kWearWarnings{{
    {170, 17}, {180, 14}, {187, 15}, {209, 16}, {231, 19}, {232, 18},
}};

}  // namespace

// The product text is matched as a substring in lower case, while the firmware must match exactly,
// case included.
bool IsThresholdBug(std::string_view productId, std::string_view firmware) {
  const std::string p = Lower(productId);
  return (p.find("ocz-vertex3") != std::string::npos && firmware == "2.02") ||
         (p.find("ocz-vertex2") != std::string::npos && firmware == "1.27") ||
         (p.find("ssd g2 series") != std::string::npos && firmware == "3.6.5");
}

bool IsCritical(const SmartAttributeEntry& e, bool isSSD) {
  if (isSSD) return false;
  switch (e.Id) {
    case 1: case 5: case 10: case 184: case 188: case 196: case 197:
      return true;
    default:
      return (e.Flags & 0x01) != 0;
  }
}

// With flags 0x0C, value 50 gives 4 against threshold 60 and 3 against threshold 40, while flags
// 0x04 alone give 2.
int StatusIndex(const SmartAttributeEntry& e, std::uint8_t threshold, bool thresholdBug) {
  int r = 1;
  if (e.Flags & 0x04) r = 2;
  if (e.Flags & 0x08) r = thresholdBug ? 3 : (e.Value < threshold ? 4 : 3);
  return r;
}

int ValueWarning(const SmartAttributeEntry& e, const Profile& p) {
  const std::uint64_t raw = Raw48(e);
  if (!p.isSSD) {
    switch (e.Id) {
      case 5: case 196: case 197: case 198:
        return CountLevel(raw);
      default:
        return 0;
    }
  }
  if (e.Id == 5) return CountLevel(raw);
  // Solid-state drives with the kIndilinx code get no warning here; other makers are graded by raw
  // count.
  if (e.Id == 196 || e.Id == 197 || e.Id == 198) return p.manufacturer == kIndilinx ? 0 : CountLevel(raw);
  for (const auto& w : kWearWarnings)
    if (w.id == e.Id && w.manufacturer == p.manufacturer) return e.Value < 90 ? 1 : 0;
  return 0;
}

std::string TypeText(std::uint16_t flags) {
  std::string letters;
  constexpr std::array<std::pair<int, char>, 5> kLetters{{{1, 'L'}, {2, 'P'}, {3, 'E'}, {4, 'C'}, {5, 'S'}}};
  for (const auto& [bit, letter] : kLetters)
    if (flags & (1u << bit)) letters += letter;
  const char* mark = (flags & 0x01) ? "Pre-fail" : "Advisory";
  return letters.empty() ? std::string(mark) : letters + " " + mark;
}

Evaluation Evaluate(const std::array<SmartAttributeEntry, kSmartSlots>& attrs,
                    const std::array<SmartThresholdEntry, kSmartSlots>& thresholds, const Profile& p,
                    float performanceStart, double powerOnFactor) {
  Evaluation ev;
  ev.performance = performanceStart;
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    const auto& a = attrs[i];
    const unsigned v = a.Value;
    const unsigned t = thresholds[i].Threshold;
    // Nonzero raw counts on 5 or 196..198 mark the drive failing even under the threshold
    // workaround, and health can only fall from its start.
    if (!p.isSSD) {
      if ((a.Id == 5 || a.Id == 196 || a.Id == 197 || a.Id == 198) && Raw48(a) != 0) ev.failing = true;
      if (!p.thresholdBug) {
        // Seagate attribute 7 counts only through raw bytes 4..5: with Raw[4] = 3 health drops to
        // the value, whereas a nonzero low part alone leaves health unchanged.
        if (p.manufacturer == kSeagate && a.Id == 7) {
          if (a.Raw[5] * 256u + a.Raw[4] > 0) ev.health = std::min(ev.health, static_cast<float>(v));
        } else {
          if (IsCritical(a, false)) ev.health = std::min(ev.health, static_cast<float>(v));
          if ((a.Flags & 0x04) && t != 0 && v < t) ev.performance = std::min(ev.performance, static_cast<float>(v));
        }
        if (v < t) ev.failing = true;
      }
    } else {
      // Health is assigned here rather than lowered, and no solid-state slot marks the drive
      // failing.
      for (const auto& rule : kLifeRules)
        if (rule.id == a.Id && rule.manufacturer == p.manufacturer)
          ev.health = rule.inverted ? 100.0f - static_cast<float>(v) : static_cast<float>(v);
    }
    if (a.Id == 9) {
      // Hard disks use the low 32 raw bits, so raw bytes 10 27 00 00 give 10000; solid-state
      // drives use the normalized value.
      const double figure = p.isSSD ? static_cast<double>(v)
                                    : static_cast<double>(a.Raw[0] | (a.Raw[1] << 8) | (a.Raw[2] << 16) |
                                                          (static_cast<std::uint32_t>(a.Raw[3]) << 24));
      ev.powerOn = figure * powerOnFactor;
    }
    if (a.Id == 194 || (a.Id == 190 && (p.manufacturer == kSeagate || p.manufacturer == kSamsungSSD ||
                                        p.manufacturer == kIntel)))
      ev.temperatureSlots.push_back(static_cast<int>(i));
  }
  return ev;
}

bool ThresholdExceeded(const std::array<SmartAttributeEntry, kSmartSlots>& attrs,
                       const std::array<SmartThresholdEntry, kSmartSlots>& thresholds) {
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    const auto& a = attrs[i];
    const std::uint8_t t = thresholds[i].Threshold;
    // Value 10 against threshold 10 counts as exceeded, while 11 does not; slot id 0 means an
    // empty slot.
    if (a.Id != 0 && (a.Flags & 0x01) && t != 0 && t < 0xFE && a.Value <= t) return true;
  }
  return false;
}

std::string Verdict(float health, bool failing) {
  // Failing is tested first, so health 95 with failing still reads "DANGEROUS!".
  if (health < 70 || failing) return "DANGEROUS!";
  if (health < 90) return "Caution";
  return "Good";
}

std::string HealthStatusText(float health, bool failing, bool isSSD) {
  // The negated comparisons also reject NaN, and the floor turns 88.7 into 88.
  if (!(health >= 0)) return {};
  if (isSSD && !(health > 0)) return {};
  const auto whole = static_cast<long long>(std::floor(health));
  return fmt::format("{}: {} % ({})", isSSD ? "Life" : "Health", whole, Verdict(health, failing));
}

}  // namespace df::smarteval
