#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "drives/DebugLog.h"

#ifndef DISKFACTS_VERSION
#define DISKFACTS_VERSION "unknown"
#endif

namespace df::cli {

namespace {

// The first word that is neither an option of the main command nor its value: the command name.
// Empty when there is none.
std::string CommandWord(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") return i + 1 < argc ? argv[i + 1] : std::string();
    if (a.empty() || a[0] != '-') return a;
    if (a.find('=') != std::string::npos) continue;
    // An option that takes a value swallows the next word.
    const CLI::Option* o = nullptr;
    try {
      o = app.get_option(a);
    } catch (const CLI::OptionNotFound&) {
    }
    if (o && o->get_items_expected_min() > 0) ++i;
  }
  return {};
}

bool IsCommand(const CLI::App& app, const std::string& name) {
  for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->check_name(name)) return true;
  return false;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& rawOut, std::ostream& rawErr) {
  // Everything below writes through these: no byte from a drive or a server reaches the terminal as a
  // control sequence.
  TerminalStream out(rawOut);
  TerminalStream err(rawErr);
  CLI::App app{"DiskFacts: disk information and S.M.A.R.T.", "diskfacts-cli"};
  app.require_subcommand(1);
  Options opts;
  auto* simulate = app.add_option("--simulate", opts.simulateDir,
                                  "Use the simulated drives in DIR (a drive folder or a folder of drive folders)")
                       ->type_name("DIR");
  app.add_flag("--json", opts.json, "Print JSON instead of text");
  app.add_flag("--debug-log", opts.debugLog,
               "Print the diagnostic log at the end (on the error stream together with --json)");
  app.add_flag("--trace-commands", opts.traceCommands,
               "Print every command sent to a device as one JSON line on the error stream");
  app.set_version_flag("--version", std::string("diskfacts-cli ") + DISKFACTS_VERSION);
  app.add_flag("--include-loop", opts.includeLoop, "Also list attached loop devices (disk images) as disks");
  app.add_flag("--wake", opts.wake, "Read drives found in standby too (this spins them up)");
  app.add_option("--open", opts.openFiles, "Add the drive snapshot in FILE.ozd to the drives (type 101); repeatable")
      ->type_name("FILE.ozd")
      ->allow_extra_args(false);
  app.add_option("--history-db", opts.historyDb,
                 "The S.M.A.R.T. history database to read and write (default: the user's own; none for --simulate)")
      ->type_name("FILE");
#ifndef _WIN32
  auto* helper = app.add_flag("--helper", opts.helper,
                              "Reach the drives through the privileged helper (diskfacts-helper, started through "
                              "pkexec) even as root; without root this is the default");
  app.add_flag("--no-helper", opts.noHelper,
               "Never start the privileged helper: without root only what sysfs gives is shown")
      ->excludes(helper);
#endif
  app.fallthrough();

  Action run;
  RegisterListCommands(app, run);
  RegisterInfoCommands(app, run);
  RegisterSmartCommands(app, run);
  RegisterSystemCommands(app, run);
  RegisterLogCommands(app, run);
#ifndef _WIN32  // the online services need Qt's network module
  RegisterOnlineCommands(app, run);
#endif
  RegisterPartitionCommands(app, run);
  RegisterWatchCommands(app, run);
  RegisterSectorCommands(app, run);
  RegisterReportCommands(app, run);
#ifndef _WIN32  // the history database needs SQLite, which the Windows build does not have
  RegisterHistoryCommands(app, run);
#endif

  // An unknown command is named, not reported as a missing one.
  const std::string word = CommandWord(app, argc, argv);
  if (!word.empty() && !IsCommand(app, word)) {
    err << "diskfacts-cli: unknown command '" << word.substr(0, 60) << (word.size() > 60 ? "...'" : "'")
        << " (see 'diskfacts-cli --help')\n";
    return 2;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (what.empty()) what = e.get_name();
    for (char& c : what)
      if (c == '\n') c = ' ';
    err << "diskfacts-cli: " << what << " (see 'diskfacts-cli --help')\n";
    return 2;
  }
  if (simulate->count() > 0 && opts.simulateDir.empty()) {
    err << "diskfacts-cli: --simulate needs a folder; an empty name is not this machine\n";
    return 2;
  }

  opts.commandLine.assign(argv, argv + argc);
  Context ctx(opts, out, err);
  int rc = 1;
  try {
    rc = run ? run(ctx) : 1;
  } catch (const std::exception& e) {
    err << "diskfacts-cli: " << e.what() << "\n";
    rc = 1;
  }
  if (opts.debugLog) {
    // JSON output stays one document: the log goes to the error stream then.
    (opts.json ? err : out) << "--- debug log ---\n" << GlobalDebugLog().Text();
  }
  return rc;
}

}  // namespace df::cli
