// The desktop program's start: options, platform, settings, window, and the screenshot mode.
#pragma once

namespace df::ui {

// diskfacts [--simulate DIR] [--select KEY [--partition N]] [--open FILE.ozd]
//           [--page info|smart|control|logs|sector|benchmark|vbr|mft] [--sector N] [--log ADDR]
//           [--screenshot FILE.png]
// Needs a QApplication; answers the process's exit code.
int RunProgram(int argc, char** argv);

}  // namespace df::ui
