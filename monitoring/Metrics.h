// The metrics of every drive as one model: identity, state and numbers computed from a refresh tick.
// The Prometheus expositions (this program's own families and the smartctl_exporter-compatible ones)
// are renderers over it, so a value means the same in both.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "monitoring/Refresh.h"

namespace df::monitoring {

struct AttributeMetric {
  int id = 0;
  std::string name;          // this program's attribute name
  std::string smartctlName;  // smartctl's spelling ("Reallocated_Sector_Ct", "Unknown_Attribute")
  int flags = 0;
  double value = 0, worst = 0, threshold = 0, raw = 0;
};

// The numbers of an NVMe health log.
struct NvmeMetrics {
  double percentageUsed = 0, availableSpare = 0, spareThreshold = 0, criticalWarning = 0;
  double mediaErrors = 0, errorLogEntries = 0, bytesRead = 0, bytesWritten = 0, unsafeShutdowns = 0;
};

struct DriveMetrics {
  // Identity: the labels every series carries. `device` is the kernel's name ("sda", "nvme0n1") as
  // node_exporter labels its disk series; empty for a drive without a device node.
  std::string device, serial, wwn;
  // Descriptive labels of the info series.
  std::string model, firmware, interfaceName, protocol;
  bool sleeping = false;   // left asleep in this tick: the values below are the last ones read
  bool readOk = true;      // false: the last read failed, and no values are exported
  bool valuesKnown = false;
  bool smartAvailable = false;
  std::string powerState;
  std::string smartStatus;
  std::optional<bool> smartPassed;  // the drive's own overall assessment, when it gave one
  std::optional<double> healthRatio;
  std::string verdict;  // "Good", "Caution", "DANGEROUS!" or empty
  std::optional<double> temperatureC, powerOnSeconds, powerCycles, capacityBytes, rotationRpm;
  // ATA counts the alerts and dashboards watch (raw values of attributes 5, 197, 198).
  std::optional<double> reallocated, pending, uncorrectable;
  std::optional<bool> selfTestFailed;
  // The temperature above which the program alerts (the front end's setting), so that an alert rule
  // compares with the same limit.
  std::optional<double> temperatureLimitC;
  std::vector<AttributeMetric> attributes;
  std::optional<NvmeMetrics> nvme;
};

// "sda" for "/dev/sda": the last part of the device node.
std::string KernelDeviceName(const std::string& devNode);
// smartctl's name of an attribute id ("Unknown_Attribute" for one it does not name by default).
const char* SmartctlAttributeName(int id);
// smartctl's flag letters "POSRCK" ("-" for a clear bit) and the long form
// ("prefailure,updated_online,...").
std::string SmartctlFlagsShort(int flags);
std::string SmartctlFlagsLong(int flags);

DriveMetrics MetricsOf(const DriveTick& tick);
std::vector<DriveMetrics> MetricsOf(const std::vector<DriveTick>& ticks);
// The same with the alert limit of temperature on every drive.
std::vector<DriveMetrics> MetricsOf(const std::vector<DriveTick>& ticks, int temperatureLimitC);

}  // namespace df::monitoring
