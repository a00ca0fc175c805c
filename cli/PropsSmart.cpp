#include "cli/Props.h"

namespace df::cli {

void AddSmartProps(clsDiskFacts&, nlohmann::json&) {}
InfoRows SmartInfoRows(clsDiskFacts&) { return {}; }

}  // namespace df::cli
