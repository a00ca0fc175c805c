#include "cli/Commands.h"

namespace df::cli {

void RegisterInfoCommands(CLI::App&, Action&) {}

}  // namespace df::cli
