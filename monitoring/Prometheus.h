// The Prometheus text exposition of every drive, for node_exporter's textfile collector, written
// atomically (temporary file in the same folder, then rename) so a scrape never sees half a file.
#pragma once
#include <string>
#include <vector>

#include "monitoring/Refresh.h"

namespace df::monitoring {

// Label value with backslash, double quote and line feed escaped.
std::string PromLabelValue(const std::string& v);
// The exposition text for these drive ticks (one tick per drive).
std::string PrometheusText(const std::vector<DriveTick>& ticks);
// Writes `text` to `path` through a temporary file and rename; on failure false with *error set and
// the old file left as it was.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace df::monitoring
