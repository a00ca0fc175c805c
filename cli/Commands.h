// Registration of the command-line front end's subcommands; each subject adds its own.
#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/Context.h"

namespace df::history {
class IReadingRecorder;
}
namespace df::parts {
struct MftScanResult;
}

namespace df::cli {

// Each registration adds its subcommands; `run` is set to the action chosen.
using Action = std::function<int(Context&)>;
void RegisterListCommands(CLI::App& app, Action& run);
void RegisterInfoCommands(CLI::App& app, Action& run);
void RegisterSmartCommands(CLI::App& app, Action& run);
void RegisterSystemCommands(CLI::App& app, Action& run);
void RegisterLogCommands(CLI::App& app, Action& run);
void RegisterOnlineCommands(CLI::App& app, Action& run);

// A drive left asleep is sent nothing but CHECK POWER MODE: a command that must read or change it
// says so ("drive asleep — not read") on the error stream and answers true; false when it may go on.
bool RefusedAsleep(Context& ctx, const clsDiskFacts& drive, const std::string& what);

// Checks a drive key argument: not empty, no blanks or control characters.
CLI::Validator DriveKey();

// The text `settings set` stores for a value of a key; empty with *why set when refused.
std::optional<std::string> SettingText(const std::string& name, const std::string& value, std::string* why);
void RegisterPartitionCommands(CLI::App& app, Action& run);
void RegisterWatchCommands(CLI::App& app, Action& run);
void RegisterSectorCommands(CLI::App& app, Action& run);
// `files --json`: the scan written file by file (the document JsonText gives for the whole tree).
void WriteFilesJson(std::ostream& out, const parts::MftScanResult& res);
void RegisterReportCommands(CLI::App& app, Action& run);
void RegisterHistoryCommands(CLI::App& app, Action& run);

// The history database file: --history-db, else the default one (none for simulated drives).
std::string HistoryDatabase(Context& ctx, bool forWriting);
// The recorder `watch` stores its readings with; nullptr when recording is off or there is no file.
std::unique_ptr<history::IReadingRecorder> HistoryRecorderFor(Context& ctx);

// Runs the front end on these arguments; the process's exit code.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace df::cli
