#include "cli/Props.h"

namespace df::cli {

void AddIdentityProps(clsDiskFacts&, nlohmann::json&) {}

}  // namespace df::cli
