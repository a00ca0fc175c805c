// `update-check`: the registration; the request itself lives in the build with Qt's network module
// (cli/qt/), and the build without hands the command over to it.
#include <memory>

#include "cli/Commands.h"
#include "cli/FrontEnd.h"

namespace df::cli {

void RegisterOnlineCommands(CLI::App& app, Action& run) {
  auto server = std::make_shared<std::string>();
  auto* check = app.add_subcommand("update-check", "Check for Updates: ask the web server for the newest version");
  check->add_option("--server", *server, "Web server to ask (default: setting WebServer)")->type_name("URL");
  check->callback([&run, server] { run = [server](Context& ctx) { return RunUpdateCheck(ctx, *server); }; });
}

}  // namespace df::cli
