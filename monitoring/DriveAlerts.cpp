/*
 * Keeps a per-drive record of what has been alerted and compares each reading with it, so Check
 * returns only transitions: a condition that newly appears, a verdict that worsens, a count that
 * grows, a warning bit that newly sets. State lives in drives_, keyed by AlertIdentity and created
 * at a drive's first checked reading. Save writes it as versioned JSON and Load replaces it whole,
 * so Load belongs before the first Check after a restart.
 */
#include "monitoring/DriveAlerts.h"

#include <fmt/format.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "monitoring/Refresh.h"

namespace df::monitoring {

namespace {

// Good and any unknown verdict rank 0, so they clear an earlier Caution or DANGEROUS!.
int VerdictLevel(const std::string& v) {
  if (v == "Caution") return 1;
  if (v == "DANGEROUS!") return 2;
  return 0;
}

constexpr const char* kWarningTexts[] = {"available spare below threshold", "temperature out of range",
                                         "reliability degraded",           "media read-only",
                                         "volatile memory backup failed",  "persistent memory region read-only"};

// Model and device together when both are known, as "Model (/dev/sda)"; otherwise whichever one is
// set.
std::string Name(const DriveMetrics& m) {
  std::string n = m.model.empty() ? m.device : m.model;
  if (!m.device.empty() && !m.model.empty()) n += " (" + m.device + ")";
  return n;
}

}  // namespace

std::string AlertIdentity(const DriveMetrics& m) {
  // The serial is joined with the WWN when there is one, so two drives that report the same serial
  // but different WWNs keep separate state; the device name is the last resort.
  if (!m.serial.empty()) return "serial:" + m.serial + (m.wwn.empty() ? "" : "/" + m.wwn);
  if (!m.wwn.empty()) return "wwn:" + m.wwn;
  return "device:" + m.device;
}

std::vector<DriveAlert> DriveAlertTracker::Check(const DriveMetrics& m) {
  std::vector<DriveAlert> out;
  // These readings return before drives_ is touched, so they neither raise nor clear anything.
  if (m.sleeping || !m.readOk || !m.valuesKnown) return out;
  auto& s = drives_[AlertIdentity(m)];
  auto raise = [&](const char* event, std::string text) {
    out.push_back({event, m.device, m.serial, m.model, std::move(text)});
  };
  const std::string name = Name(m);

  if (m.temperatureC && m.temperatureLimitC) {
    const bool hot = *m.temperatureC > *m.temperatureLimitC;
    // Raised only on the step from not hot to hot, strictly above the limit: with a limit of 60,
    // readings 61, 63, 59, 62 alert at 61 and at 62.
    if (hot && !s.hot)
      raise("temperature", AlertMessage(name, static_cast<int>(*m.temperatureC)) +
                               fmt::format(" (limit {} \xC2\xB0" "C)", *m.temperatureLimitC));
    s.hot = hot;
  }
  if (!m.verdict.empty()) {
    const int level = VerdictLevel(m.verdict);
    // Caution then DANGEROUS! alerts twice; DANGEROUS! then Caution alerts nothing but lowers the
    // level to 1, so a later DANGEROUS! alerts again.
    if (level > s.verdictLevel) raise("verdict", "Health of Drive " + name + " is now " + m.verdict);
    s.verdictLevel = level;  // a better verdict clears: worsening again alerts again
  }
  const std::pair<const char*, const std::optional<double>*> counts[] = {
      {"reallocated", &m.reallocated}, {"pending", &m.pending}, {"uncorrectable", &m.uncorrectable}};
  for (const auto& [event, value] : counts) {
    if (!*value) continue;
    static const std::map<std::string, std::string> kWhat = {{"reallocated", "reallocated sectors"},
                                                             {"pending", "pending sectors"},
                                                             {"uncorrectable", "uncorrectable sectors"}};
    // firstSight says whether this count was ever stored for the drive; a first reading of 0 is
    // stored silently, so a later 3 is reported as grown from 0 to 3.
    const auto [it, firstSight] = s.counts.try_emplace(event, 0.0);
    double& last = it->second;
    // Readings 8, 8, 12, 5, 6 give "has 8", nothing, "grew from 8 to 12", a silent drop to 5, then
    // "grew from 5 to 6".
    if (**value > last) {
      // First sight of a drive that has some already: said once, then only growth.
      raise(event, firstSight ? fmt::format("Drive {} has {:.0f} {}", name, **value, kWhat.at(event))
                              : fmt::format("Drive {}: {} grew from {:.0f} to {:.0f}", name, kWhat.at(event), last,
                                            **value));
      last = **value;
    } else if (**value < last) {
      last = **value;  // remapped or reset: a later growth from here alerts
    }
  }
  if (m.selfTestFailed) {
    if (*m.selfTestFailed && !s.selfTestFailed) raise("self-test", "Self-test of Drive " + name + " ended with an error");
    s.selfTestFailed = *m.selfTestFailed;
  }
  if (m.nvme) {
    const int bits = static_cast<int>(m.nvme->criticalWarning) & 0xFF;
    // Only bits set now and not at the last reading alert: previous 0b001 and current 0b101 give
    // fresh 0b100, bit 2; bits 6 and 7 have no text and are named by number.
    const int fresh = bits & ~s.warningBits;
    for (int b = 0; b < 8; ++b)
      if ((fresh >> b) & 1)
        raise("nvme-critical-warning",
              fmt::format("Drive {}: critical warning: {}", name,
                          b < static_cast<int>(std::size(kWarningTexts)) ? kWarningTexts[b] : fmt::format("bit {}", b)));
    // Storing the current bits rather than adding to the old ones lets a bit that cleared alert
    // again when it sets.
    s.warningBits = bits;
  }
  return out;
}

std::string DriveAlertTracker::Save() const {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [id, s] : drives_) {
    j[id] = {{"verdict_level", s.verdictLevel},
             {"counts", s.counts},
             {"hot", s.hot},
             {"self_test_failed", s.selfTestFailed},
             {"warning_bits", s.warningBits}};
  }
  // Indented by one with a closing newline; Load accepts only the version written here.
  return nlohmann::json{{"version", 1}, {"drives", j}}.dump(1) + "\n";
}

bool DriveAlertTracker::Load(const std::string& text, std::string* error) {
  drives_.clear();
  // A field of the wrong type makes nlohmann's value() or get() throw, which lands in the catch
  // like a parse error, so a file read partway never leaves partial state.
  try {
    const auto j = nlohmann::json::parse(text);
    if (!j.is_object() || j.value("version", 0) != 1 || !j.contains("drives") || !j["drives"].is_object())
      throw std::runtime_error("not an alert state of this program");
    for (const auto& [id, d] : j["drives"].items()) {
      DriveState s;
      // Values are forced into the ranges Check produces: the level into 0..2 and the warning bits
      // into the low byte; counts that are not numbers are dropped.
      s.verdictLevel = std::clamp(d.value("verdict_level", 0), 0, 2);
      if (d.contains("counts") && d["counts"].is_object())
        for (const auto& [k, v] : d["counts"].items())
          if (v.is_number()) s.counts[k] = v.get<double>();
      s.hot = d.value("hot", false);
      s.selfTestFailed = d.value("self_test_failed", false);
      s.warningBits = d.value("warning_bits", 0) & 0xFF;
      drives_[id] = std::move(s);
    }
    return true;
  } catch (const std::exception& e) {
    drives_.clear();
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace df::monitoring
