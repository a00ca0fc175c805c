// The folder of the running program (Windows: the files shipped beside diskfacts-cli.exe live there).
#pragma once
#include <string>

namespace df::platform::win {

// Without a trailing separator; empty when it cannot be found.
std::string ProgramFolder();

}  // namespace df::platform::win
