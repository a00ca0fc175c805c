// The NVMe side of the command-line front end: the health table in place of the attribute page,
// NVMe properties, and the self-test control of NVMe drives.
#pragma once
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "app/clsDiskFacts.h"
#include "cli/Context.h"

namespace df::cli {

// `smart` of an NVMe drive: the verdict, its reasons and the health table (text), or as JSON.
void PrintNvmeSmart(std::ostream& out, clsDiskFacts& drive);
nlohmann::json NvmeSmartJson(clsDiskFacts& drive);
// `control KEY selftest short|extended|abort` and `selftest-status` of an NVMe drive; other actions
// are ATA settings an NVMe drive does not have.
int RunNvmeControl(Context& ctx, clsDiskFacts& drive, const std::string& action, const std::string& arg, bool wait);
// NVMe_* properties (identity, and the health log field by field under "NVMe_Health").
void AddNvmeProps(clsDiskFacts& drive, nlohmann::json& props);

}  // namespace df::cli
