#include "cli/Commands.h"

namespace df::cli {

void RegisterSystemCommands(CLI::App&, Action&) {}

}  // namespace df::cli
