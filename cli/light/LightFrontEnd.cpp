// The front end without Qt: settings read from their file, the commands needing Qt handed over.
#include "cli/Context.h"
#include "cli/FrontEnd.h"
#ifdef _WIN32
#include "settings/UserSettings.h"
#else
#include "settings/IniSettingsReader.h"
#endif

namespace df::cli {

#ifdef _WIN32
// The registry store needs no Qt: Windows writes its settings itself.
std::unique_ptr<ISettings> OpenCliSettings(const std::string& iniFile) { return OpenUserSettings(iniFile); }
bool HasQtServices() { return true; }
#else
std::unique_ptr<ISettings> OpenCliSettings(const std::string& iniFile) {
  return std::make_unique<IniSettingsReader>(iniFile);
}
bool HasQtServices() { return false; }
int RunUpdateCheck(Context& ctx, const std::string&) { return ctx.HandToQtProgram(); }
#endif

}  // namespace df::cli
