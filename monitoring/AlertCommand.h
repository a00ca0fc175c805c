// Runs the user's command for an alert, without a shell: the program and its arguments are the
// command's words (split at blanks; no quoting, no expansion), and the facts of the alert come in
// environment variables only (DISKFACTS_DEVICE, DISKFACTS_SERIAL, DISKFACTS_MODEL, DISKFACTS_EVENT,
// DISKFACTS_TEXT), so nothing a drive reports can become a command. A command that runs longer than
// its time limit is stopped (with its process group).
#pragma once
#include <string>
#include <vector>

#include "monitoring/DriveAlerts.h"

namespace df::monitoring {

// The words of a command line split at blanks and tabs; empty words dropped.
std::vector<std::string> CommandWords(const std::string& command);

struct CommandOutcome {
  bool ok = false;       // started and exited with status 0
  std::string problem;   // for the log when not ok: "exited with status 3", "stopped after 10 s", ...
};

// Runs `words` (the program found through PATH unless it holds a slash) with the alert's variables
// added to this process's environment; waits at most `limitSeconds`.
CommandOutcome RunAlertCommand(const std::vector<std::string>& words, const DriveAlert& alert, double limitSeconds);

}  // namespace df::monitoring
