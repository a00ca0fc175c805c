// The Prometheus text exposition of every drive, for node_exporter's textfile collector, written
// atomically (temporary file in the same folder, synced, then renamed) so a scrape never sees half a
// file. Two renderings of one model (Metrics.h): this program's own families, and the families of
// prometheus-community's smartctl_exporter so that its dashboards and alert rules work unchanged.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "monitoring/Metrics.h"
#include "monitoring/Refresh.h"

namespace df::monitoring {

enum class MetricsFormat { DiskFacts, Smartctl };

// "diskfacts" or "smartctl"; nothing for another name.
std::optional<MetricsFormat> MetricsFormatFromName(const std::string& name);

// Label value with backslash, double quote and line feed escaped (other control characters become
// blanks).
std::string PromLabelValue(const std::string& v);
// The exposition text of these drives.
std::string PrometheusText(const std::vector<DriveMetrics>& drives, MetricsFormat format);
// The exposition text (this program's families) for these drive ticks (one tick per drive).
std::string PrometheusText(const std::vector<DriveTick>& ticks);
// Writes `text` to `path` through a temporary file in the same folder (mode 0644, synced) and rename;
// on failure false with *error set and the old file left as it was.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace df::monitoring
