/*
 * Builds the NVMe health page model from the facts a drive already holds. Build takes the
 * controller and health data from NvmeFacts::Nvme(). It sets the verdict, the remaining life and
 * the status line, then appends one Row per health-log field in a fixed order, which is also the
 * display order. Each row carries its formatted value, its exact raw number and its level. When
 * the health log was not read, only `unavailable` is filled. SummaryRows filters the rows flagged
 * as summary, and LevelColour and LevelMark turn a row's level into what the renderers draw.
 */
#include "smart/NvmeHealthPage.h"

#include <fmt/format.h>

namespace df::nvmepage {

namespace {

using nvme::Level;

// KelvinToCelsius yields an optional; when it has no value the cell reads "n/a" and the kelvin
// figure is dropped too.
std::string Temp(std::uint16_t kelvin) {
  const auto c = nvme::KelvinToCelsius(kelvin);
  return c ? fmt::format("{} °C ({} K)", *c, kelvin) : std::string("n/a");
}

// The unit is appended with a space only when it is non-empty, so Count(v, "") gives just the
// grouped number and Count(v, "hours") gives "<grouped> hours".
std::string Count(const nvme::U128& v, const char* unit) {
  return nvme::Grouped(v) + (unit[0] ? std::string(" ") + unit : std::string());
}

}  // namespace

// Only Caution and Dangerous have a colour; Good and any other level give no colour, so the
// renderer keeps its default text colour.
std::optional<Rgb> LevelColour(Level level) {
  switch (level) {
    case Level::Dangerous: return kDangerous;
    case Level::Caution: return kCaution;
    default: return std::nullopt;
  }
}

// Same level test as LevelColour: Dangerous gives "!!", Caution gives "!", everything else gives
// an empty mark.
const char* LevelMark(Level level) { return level == Level::Dangerous ? "!!" : level == Level::Caution ? "!" : ""; }

Page Build(const NvmeFacts& d) {
  Page p;
  const auto& n = d.Nvme();
  // The controller is checked first, so a failed Identify Controller is reported instead of the
  // health-log failure. The error text follows a colon only when it is non-empty; otherwise the
  // sentence ends at the period. The page returns with read false and no rows.
  if (!n.healthRead) {
    p.unavailable = !n.controllerRead
                        ? "The NVMe controller did not answer Identify Controller" +
                              (n.controllerError.empty() ? std::string(".") : ": " + n.controllerError + ".")
                        : "The health log (02h) could not be read" +
                              (n.healthError.empty() ? std::string(".") : ": " + n.healthError + ".");
    return p;
  }
  const auto& h = n.health;
  const auto& c = n.controller;
  p.read = true;
  // The status line is built from remainingLife and the verdict's text, e.g. life 97 and text
  // "Good" give "Life: 97 % (Good)".
  p.verdict = nvme::Judge(h);
  p.remainingLife = nvme::RemainingLife(h);
  p.status = fmt::format("Life: {} % ({})", p.remainingLife, p.verdict.text);

  // Level defaults to Good and summary to false, so only rows that pass them explicitly are
  // coloured or reach SummaryRows.
  auto add = [&p](std::string key, std::string caption, std::string value, std::string raw,
                  Level level = Level::Good, bool summary = false) {
    p.rows.push_back({std::move(key), std::move(caption), std::move(value), std::move(raw), level, summary});
  };
  // Any nonzero critical-warning byte, whichever bits are set, makes the row Dangerous.
  add("critical_warning", "Critical Warning", nvme::CriticalWarningText(h.criticalWarning),
      std::to_string(h.criticalWarning), h.criticalWarning ? Level::Dangerous : Level::Good, true);
  // Above the controller's warning temperature the value is drawn as a caution.
  const bool hot = c.warningTempK != 0 && nvme::KelvinToCelsius(h.compositeTempK) &&
                   h.compositeTempK >= c.warningTempK;
  // A warning threshold of 0 means the controller gives none, so no caution is raised. Both
  // temperatures are compared in kelvin, and a composite reading that does not convert is never
  // marked.
  add("composite_temperature", "Composite Temperature", Temp(h.compositeTempK), std::to_string(h.compositeTempK),
      hot ? Level::Caution : Level::Good);
  // Strictly below the threshold is Dangerous: spare 9 with threshold 10 is Dangerous, while spare
  // 10 with threshold 10 stays Good.
  add("available_spare", "Available Spare", fmt::format("{} %", h.availableSpare), std::to_string(h.availableSpare),
      h.availableSpare < h.spareThreshold ? Level::Dangerous : Level::Good, true);
  add("available_spare_threshold", "Available Spare Threshold", fmt::format("{} %", h.spareThreshold),
      std::to_string(h.spareThreshold));
  // 90 and above is a caution, so 89 is Good and 90 is Caution.
  add("percentage_used", "Percentage Used", fmt::format("{} %", h.percentageUsed), std::to_string(h.percentageUsed),
      h.percentageUsed >= 90 ? Level::Caution : Level::Good, true);
  // Shown as two hex digits, e.g. 5 reads "0x05"; raw keeps the decimal 5.
  add("endurance_group_warning", "Endurance Group Critical Warning Summary",
      fmt::format("0x{:02X}", h.enduranceGroupWarning), std::to_string(h.enduranceGroupWarning));
  // The value goes through DataUnitsText, while raw holds the exact 128-bit counter in decimal.
  add("data_units_read", "Data Units Read", nvme::DataUnitsText(h.dataUnitsRead), h.dataUnitsRead.Decimal(),
      Level::Good, true);
  add("data_units_written", "Data Units Written", nvme::DataUnitsText(h.dataUnitsWritten),
      h.dataUnitsWritten.Decimal(), Level::Good, true);
  add("host_read_commands", "Host Read Commands", Count(h.hostReads, ""), h.hostReads.Decimal());
  add("host_write_commands", "Host Write Commands", Count(h.hostWrites, ""), h.hostWrites.Decimal());
  add("controller_busy_time", "Controller Busy Time", Count(h.busyMinutes, "minutes"), h.busyMinutes.Decimal());
  add("power_cycles", "Power Cycles", Count(h.powerCycles, ""), h.powerCycles.Decimal(), Level::Good, true);
  add("power_on_hours", "Power On Hours", Count(h.powerOnHours, "hours"), h.powerOnHours.Decimal());
  add("unsafe_shutdowns", "Unsafe Shutdowns", Count(h.unsafeShutdowns, ""), h.unsafeShutdowns.Decimal(),
      Level::Good, true);
  // Any nonzero media-error count is a caution, never Dangerous.
  add("media_errors", "Media and Data Integrity Errors", Count(h.mediaErrors, ""), h.mediaErrors.Decimal(),
      h.mediaErrors.IsZero() ? Level::Good : Level::Caution, true);
  add("error_log_entries", "Error Information Log Entries", Count(h.errorLogEntries, ""),
      h.errorLogEntries.Decimal());
  // Any minute spent above the warning temperature is enough for a caution; the same rule applies
  // to the critical-temperature time below.
  add("warning_temperature_time", "Warning Composite Temperature Time",
      fmt::format("{} minutes", h.warningTempMinutes), std::to_string(h.warningTempMinutes),
      h.warningTempMinutes ? Level::Caution : Level::Good);
  add("critical_temperature_time", "Critical Composite Temperature Time",
      fmt::format("{} minutes", h.criticalTempMinutes), std::to_string(h.criticalTempMinutes),
      h.criticalTempMinutes ? Level::Caution : Level::Good);
  // Sensors the controller does not have read 0 and are left out.
  for (std::size_t i = 0; i < h.sensorK.size(); ++i)
    if (h.sensorK[i] != 0)
      add(fmt::format("temperature_sensor_{}", i + 1), fmt::format("Temperature Sensor {}", i + 1),
          Temp(h.sensorK[i]), std::to_string(h.sensorK[i]));
  // The thermal-management counters have no level and are not summary rows.
  add("thermal_transitions_1", "Thermal Management Temperature 1 Transitions",
      std::to_string(h.thermalTransitions1), std::to_string(h.thermalTransitions1));
  add("thermal_transitions_2", "Thermal Management Temperature 2 Transitions",
      std::to_string(h.thermalTransitions2), std::to_string(h.thermalTransitions2));
  add("thermal_time_1", "Thermal Management Temperature 1 Total Time", fmt::format("{} seconds", h.thermalSeconds1),
      std::to_string(h.thermalSeconds1));
  add("thermal_time_2", "Thermal Management Temperature 2 Total Time", fmt::format("{} seconds", h.thermalSeconds2),
      std::to_string(h.thermalSeconds2));
  return p;
}

// Copies the summary rows in page order; a page that was not read has no rows, so the result is
// empty.
std::vector<Row> SummaryRows(const Page& page) {
  std::vector<Row> out;
  for (const auto& r : page.rows)
    if (r.summary) out.push_back(r);
  return out;
}

}  // namespace df::nvmepage
