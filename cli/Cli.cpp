#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "drives/DebugLog.h"

namespace df::cli {

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"DiskFacts: disk information and S.M.A.R.T.", "diskfacts-cli"};
  app.require_subcommand(1);
  Options opts;
  app.add_option("--simulate", opts.simulateDir,
                 "Use the simulated drives in DIR (a drive folder or a folder of drive folders)")
      ->type_name("DIR");
  app.add_flag("--json", opts.json, "Print JSON instead of text");
  app.add_flag("--debug-log", opts.debugLog, "Print the diagnostic log at the end");
  app.fallthrough();

  Action run;
  RegisterListCommands(app, run);
  RegisterInfoCommands(app, run);
  RegisterSmartCommands(app, run);
  RegisterSystemCommands(app, run);
  RegisterPartitionCommands(app, run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (what.empty()) what = e.get_name();
    err << "diskfacts-cli: " << what << " (see 'diskfacts-cli --help')\n";
    return 2;
  }

  Context ctx(opts, out, err);
  int rc = 1;
  try {
    rc = run ? run(ctx) : 1;
  } catch (const std::exception& e) {
    err << "diskfacts-cli: " << e.what() << "\n";
    rc = 1;
  }
  if (opts.debugLog) {
    out << "--- debug log ---\n" << GlobalDebugLog().Text();
  }
  return rc;
}

}  // namespace df::cli
