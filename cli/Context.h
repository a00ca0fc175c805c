// What every command of the command-line front end shares: options, platform, settings, catalogue.
#pragma once
#include <iosfwd>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "cli/TerminalText.h"
#include "platform/Platform.h"
#include "settings/ISettings.h"

namespace df::sim {
struct SimClock;
}

namespace df::cli {

struct Options {
  std::string simulateDir;     // --simulate DIR
  bool json = false;           // --json
  bool debugLog = false;       // --debug-log
  bool traceCommands = false;  // --trace-commands: every command sent, one JSON line each on stderr
  bool includeLoop = false;    // --include-loop
  bool wake = false;           // --wake: drives in standby may be woken to be read
  std::vector<std::string> openFiles;  // --open FILE.ozd: snapshots added to the drives
  std::string historyDb;               // --history-db FILE: the S.M.A.R.T. history database
  std::vector<std::string> commandLine;  // the arguments as given (argv), for handing a command over
  bool helper = false;                 // --helper: reach the drives through diskfacts-helper even as root
  bool noHelper = false;               // --no-helper: never start diskfacts-helper
};

class Context {
 public:
  Context(Options options, TerminalStream& out, TerminalStream& err);
  ~Context();

  const Options& Opts() const { return options_; }
  // Standard output and error; what drives and servers say is shown as text (see TerminalSafe).
  std::ostream& Out() { return out_; }
  std::ostream& Err() { return err_; }
  // The same streams for bytes meant as they are: a raw sector dump, a progress line redrawn with "\r".
  std::ostream& RawOut() { return out_.Target(); }
  std::ostream& RawErr() { return err_.Target(); }

  // The platform: simulated drives with --simulate, else this machine. nullptr after an error
  // (already reported on the error stream).
  std::shared_ptr<platform::Platform> PlatformOrNull();
  ISettings& Settings();
  // Lists and (when asked) fills every drive; nullptr after an error.
  Application* App(bool acquire);
  // The drive with this key ("0D") or, when the key is empty, the first drive; reports when missing.
  // When this is the first use of the platform, only that drive is listed and filled.
  std::shared_ptr<clsDiskFacts> Drive(const std::string& key, bool acquire = true);
  // Every drive, filled; empty after an error (reported) or when there is none.
  std::vector<std::shared_ptr<clsDiskFacts>> AllDrives();
  // Waits this long: on the simulated machine its clock moves on, else the process sleeps.
  void Wait(double seconds);
  // UTC seconds now; on the simulated machine the time at start moved on by its clock.
  std::int64_t UtcNow();
  // Runs the whole command line in the program with Qt (QtProgramPath) in place of this process; only
  // returns after an error (reported), with exit status 1.
  int HandToQtProgram();

 private:
  // Adds the --open snapshots to the catalogue; false after an error (reported).
  bool OpenSnapshots();
  Options options_;
  TerminalStream& out_;
  TerminalStream& err_;
  std::shared_ptr<platform::Platform> platform_;
  std::shared_ptr<platform::IDeviceOpener> simDevices_;  // keeps the simulator (and its clock) alive
  std::shared_ptr<void> helper_;                         // the privileged helper while it serves this run
  sim::SimClock* clock_ = nullptr;                        // the simulated drives' clock, else nullptr
  bool platformTried_ = false;
  bool focused_ = false;       // the platform lists only focusKey_'s drive
  std::string focusKey_;
  std::unique_ptr<ISettings> settings_;
  std::unique_ptr<Application> app_;
  bool acquired_ = false;
  std::int64_t startUtc_ = 0;
};

}  // namespace df::cli
