// The drive object's properties as JSON (`props --json`) and the information page rows (`info`).
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/clsDiskFacts.h"

namespace df::cli {

// "Caption", "value" rows of the information page.
using InfoRows = std::vector<std::pair<std::string, std::string>>;

// Each subject adds its properties, keyed by the property's name (with its argument, e.g. "Drive_Size(True)").
void AddIdentityProps(clsDiskFacts& drive, nlohmann::json& props);
void AddSmartProps(clsDiskFacts& drive, nlohmann::json& props);
// IsGPLSupported and the log directory (reads the directory from the drive).
void AddLogProps(clsDiskFacts& drive, nlohmann::json& props);
// Drive-level partitioning members and a `partitions` array, one object per partition.
void AddPartitionProps(clsDiskFacts& drive, nlohmann::json& props);
nlohmann::json PartitionJson(clsDiskFacts& drive, int index);

// The S.M.A.R.T. rows of the information page ("S.M.A.R.T. Drive Status", "Temperature", ... and the
// S.M.A.R.T. section), in page order.
InfoRows SmartInfoRows(clsDiskFacts& drive);

}  // namespace df::cli
