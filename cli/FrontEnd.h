// What differs between the two builds of the command-line front end. `diskfacts-cli` loads no Qt: it
// reads the settings with IniSettingsReader and hands the few commands that need Qt (the network, a
// settings write) to `diskfacts-cli-qt`, the same commands linked with Qt, which runs them itself.
// Each build links one definition of these (cli/light/ or cli/qt/).
#pragma once
#include <memory>
#include <string>

#include "settings/ISettings.h"

namespace df::cli {

class Context;

// The settings store (the user's own without a file name).
std::unique_ptr<ISettings> OpenCliSettings(const std::string& iniFile);
// Whether this build writes settings and reaches the network itself.
bool HasQtServices();
// `update-check`: asks the web server for the newest version (the network build), else hands over.
int RunUpdateCheck(Context& ctx, const std::string& server);

// The program that runs the commands needing Qt: DISKFACTS_CLI_QT when set, else "diskfacts-cli-qt"
// beside this program, else ../lib/diskfacts/diskfacts-cli-qt from its folder. Empty when none exists.
std::string QtProgramPath();

}  // namespace df::cli
