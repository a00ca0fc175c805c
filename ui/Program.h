// The desktop program's start: options, platform, settings, window, and the screenshot mode.
#pragma once
#include <QStringList>

namespace df::ui {

// diskfacts [--simulate DIR] [--select KEY [--partition N]] [--open FILE.ozd]
//           [--page info|smart|control|logs|sector|benchmark|vbr|mft] [--sector N] [--log ADDR]
//           [--size WxH] [--palette light|dark] [--screenshot FILE.png]
// Needs a QApplication; answers the process's exit code. SIGTERM, SIGINT and SIGHUP end the program
// in order (settings stored, exit code 0), as the tray's "Exit" and the end of the session do.
int RunProgram(int argc, char** argv);
// The same with the arguments as a list (the program's name first).
int RunProgram(const QStringList& arguments);

}  // namespace df::ui
