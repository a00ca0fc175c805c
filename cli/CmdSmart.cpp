#include "cli/Commands.h"

namespace df::cli {

void RegisterSmartCommands(CLI::App&, Action&) {}

}  // namespace df::cli
