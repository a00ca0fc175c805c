// What every command of the command-line front end shares: options, platform, settings, catalogue.
#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "app/Application.h"
#include "platform/Platform.h"
#include "settings/ISettings.h"

namespace df::cli {

struct Options {
  std::string simulateDir;  // --simulate DIR
  bool json = false;        // --json
  bool debugLog = false;    // --debug-log
  bool includeLoop = false; // --include-loop
  bool wake = false;        // --wake: drives in standby may be woken to be read
};

class Context {
 public:
  Context(Options options, std::ostream& out, std::ostream& err);
  ~Context();

  const Options& Opts() const { return options_; }
  std::ostream& Out() { return out_; }
  std::ostream& Err() { return err_; }

  // The platform: simulated drives with --simulate, else this machine. nullptr after an error
  // (already reported on the error stream).
  std::shared_ptr<platform::Platform> PlatformOrNull();
  ISettings& Settings();
  // Lists and (when asked) fills every drive; nullptr after an error.
  Application* App(bool acquire);
  // The drive with this key ("0D") or, when the key is empty, the first drive; reports when missing.
  std::shared_ptr<clsDiskFacts> Drive(const std::string& key, bool acquire = true);

 private:
  Options options_;
  std::ostream& out_;
  std::ostream& err_;
  std::shared_ptr<platform::Platform> platform_;
  bool platformTried_ = false;
  std::unique_ptr<ISettings> settings_;
  std::unique_ptr<Application> app_;
  bool acquired_ = false;
};

}  // namespace df::cli
