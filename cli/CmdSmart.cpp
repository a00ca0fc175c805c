// `smart` (the attribute page as text) and `control` (S.M.A.R.T. switches, self-tests, AAM/APM).
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/Commands.h"
#include "cli/Nvme.h"
#include "cli/Props.h"
#include "smart/AttributePage.h"
#include "smart/SmartCapabilities.h"
#include "smart/SmartCommands.h"

namespace df::cli {

namespace {

struct SmartArgs {
  std::string key;
  bool all = false;
};

// ACTION and ARG are free text to CLI11. `RunControl` validates them itself, so wrong combinations
// get its own messages and exit code 2.
struct ControlArgs {
  std::string key;
  std::string action;
  std::string arg;
  bool wait = false;  // selftest: follow the test to its end
};

// Display width of a UTF-8 text (continuation bytes take no column).
std::size_t Width(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Pads to `w` display columns and never truncates: text already `w` columns or wider comes back
// unchanged.
std::string Pad(const std::string& s, std::size_t w) { return s + std::string(w > Width(s) ? w - Width(s) : 0, ' '); }

const char* LayoutName(attrpage::Layout l) {
  switch (l) {
    case attrpage::Layout::JMicron: return "JMicron";
    case attrpage::Layout::Indilinx: return "Indilinx";
    // Every layout other than JMicron and Indilinx is named "standard".
    default: return "standard";
  }
}

// Symbol column: the window's blue "i"/"P", green "e" and red "e"; the red one prints as "E" here.
std::string SymbolText(int statusIndex) { return statusIndex == 4 ? "E" : attrpage::StatusSymbol(statusIndex); }

// Level 2 gives "!!", level 1 gives "!", and any other level an empty cell.
const char* WarningText(int level) { return level == 2 ? "!!" : (level == 1 ? "!" : ""); }

// The caption column is as wide as the widest caption. A "S.M.A.R.T." row with an empty value is a
// section heading: it prints as an underlined title after a blank line instead of as a row.
void PrintInfoRows(std::ostream& out, const InfoRows& rows) {
  std::size_t w = 0;
  for (const auto& [c, v] : rows) w = std::max(w, Width(c));
  for (const auto& [c, v] : rows) {
    if (c == "S.M.A.R.T." && v.empty()) {
      out << "\nS.M.A.R.T.\n----------\n";
      continue;
    }
    out << Pad(c, w) << "  " << v << "\n";
  }
}

// Prepends a status column S and a warning column W to the page's own columns. Widths are measured
// over the heading and every row. The last cell of a line is left unpadded and trailing spaces are
// cut, so lines do not end in blanks.
void PrintPage(std::ostream& out, const attrpage::Page& page) {
  std::vector<std::string> head = {"S", "W"};
  for (const auto& c : page.columns) head.push_back(c.caption);
  std::vector<std::vector<std::string>> lines;
  for (const auto& r : page.rows) {
    std::vector<std::string> l = {SymbolText(r.statusIndex), WarningText(r.warning)};
    l.insert(l.end(), r.cells.begin(), r.cells.end());
    lines.push_back(std::move(l));
  }
  std::vector<std::size_t> w(head.size());
  for (std::size_t i = 0; i < head.size(); ++i) w[i] = Width(head[i]);
  for (const auto& l : lines)
    for (std::size_t i = 0; i < l.size() && i < w.size(); ++i) w[i] = std::max(w[i], Width(l[i]));
  auto print = [&](const std::vector<std::string>& l) {
    std::string s;
    for (std::size_t i = 0; i < l.size(); ++i) s += (i ? "  " : "") + (i + 1 < l.size() ? Pad(l[i], w[i]) : l[i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out << s << "\n";
  };
  print(head);
  for (const auto& l : lines) print(l);
  // The legend line appears only for pages that have one; the status key always follows.
  if (page.legend) out << attrpage::kLegend << "\n";
  out << "Status: i - Information, P - Performance, e - ErrorRate, E - ErrorRate below threshold; "
         "W: ! / !! - warning\n";
}

// NVMe drives take their own JSON. For the others, the info rows become `[caption, value]` pairs,
// keeping their order and any duplicate captions.
nlohmann::json SmartJson(clsDiskFacts& drive) {
  if (drive.IsNvme()) return NvmeSmartJson(drive);
  const auto page = attrpage::BuildPage(drive);
  const auto rows = SmartInfoRows(drive);
  nlohmann::json j;
  AddSmartProps(drive, j);
  j["layout"] = LayoutName(page.layout);
  auto info = nlohmann::json::array();
  for (const auto& [c, v] : rows) info.push_back({c, v});
  j["info"] = info;
  return j;
}

// Without a readable page the reason is printed, plus the not-read health text when S.M.A.R.T.
// exists. Otherwise comes the sleeping note, if any, and the verdict. An empty health status falls
// back to "Verdict: " plus `Healthy()`. The table and info rows follow in both cases.
void PrintSmart(std::ostream& out, clsDiskFacts& drive) {
  if (drive.IsNvme()) return PrintNvmeSmart(out, drive);
  const auto page = attrpage::BuildPage(drive);
  const auto rows = SmartInfoRows(drive);
  out << fmt::format("S.M.A.R.T. attributes: {} ({} layout)\n", drive.Drives_Caption(), LayoutName(page.layout));
  // No verdict without an attribute page: a drive without S.M.A.R.T., with S.M.A.R.T. off, left asleep
  // or whose page could not be read says so instead.
  const std::string reason = drive.HealthUnavailableReason();
  if (!reason.empty()) {
    out << reason << "\n";
    if (drive.SMART_Available()) out << "Health: " << drive.NotReadText() << "\n";
    out << "\n";
  } else {
    if (drive.Drive_Sleeping()) out << "The drive is asleep (standby); these are the values of its last read.\n";
    const std::string status = drive.Drive_HealthStatus();
    out << (status.empty() ? "Verdict: " + drive.Healthy() : status) << "\n\n";
  }
  PrintPage(out, page);
  out << "\n";
  PrintInfoRows(out, rows);
}

int RunSmart(Context& ctx, const SmartArgs& a) {
  if (a.all) {
    const auto drives = ctx.AllDrives();
    // With `--all`, a machine with no drives succeeds when the platform opened and fails when it
    // did not.
    if (drives.empty()) return ctx.PlatformOrNull() ? 0 : 1;
    auto arr = nlohmann::json::array();
    bool first = true;
    for (const auto& d : drives) {
      // The key is the drive number plus "D": drive 1 gives "1D", the same form the KEY argument
      // takes.
      const std::string key = std::to_string(d->Drive_Number()) + "D";
      if (ctx.Opts().json) {
        auto j = SmartJson(*d);
        j["key"] = key;
        arr.push_back(std::move(j));
        continue;
      }
      ctx.Out() << (first ? "" : "\n") << "== " << key << " " << d->DevNode() << " ==\n";
      PrintSmart(ctx.Out(), *d);
      first = false;
    }
    if (ctx.Opts().json) ctx.Out() << JsonText(arr) << "\n";
    // Every drive is printed first. The run then fails if any one of them could not be read.
    return std::any_of(drives.begin(), drives.end(), [](const auto& d) { return d->SmartReadFailed(); }) ? 1 : 0;
  }
  auto drive = ctx.Drive(a.key);
  if (!drive) return 1;
  if (ctx.Opts().json) {
    ctx.Out() << JsonText(SmartJson(*drive)) << "\n";
  } else {
    PrintSmart(ctx.Out(), *drive);
  }
  // A drive that could not be read is no success, whatever the page says about it.
  return drive->SmartReadFailed() ? 1 : 0;
}

// A level: decimal or 0x-hexadecimal, 0..255.
std::optional<int> ParseLevel(const std::string& s) {
  // "0x1F" is read as hex "1F", which is 31. "12a" stops after 2 of 3 characters, and "256" is
  // above 255: both give no level. `stoi` throws on text with no digits, such as "x", and the
  // `catch` turns that into no level too.
  try {
    std::size_t used = 0;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const int v = std::stoi(hex ? s.substr(2) : s, &used, hex ? 16 : 10);
    if (used != (hex ? s.size() - 2 : s.size()) || v < 0 || v > 255) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One line saying whether the command succeeded; on failure the reason the drive object kept.
int Report(Context& ctx, const clsDiskFacts& drive, const std::string& what, bool ok) {
  // On failure the system error is preferred over the drive's own error text, and neither is
  // printed when both are empty.
  ctx.Out() << what << ": " << (ok ? "succeeded" : "failed") << "\n";
  if (!ok) {
    const std::string& reason = !drive.LastSystemError().empty() ? drive.LastSystemError() : drive.LastError();
    if (!reason.empty()) ctx.Err() << "diskfacts-cli: " << reason << "\n";
  }
  return ok ? 0 : 1;
}

int Usage(Context& ctx, const std::string& text) {
  // Exit code 2 marks a usage error, as opposed to 1 for a drive that refused or failed.
  ctx.Err() << "diskfacts-cli: " << text << " (see 'diskfacts-cli control --help')\n";
  return 2;
}

// A command the drive cannot take: said before anything is sent.
int Refuse(Context& ctx, const std::string& what, const std::string& why) {
  // Used only after the drive's capabilities were checked and before any command is issued, so 1
  // here means the drive was left untouched.
  ctx.Err() << "diskfacts-cli: " << what << " refused: " << why << "; nothing was sent\n";
  return 1;
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

// The state read back after a switch, or why it could not be.
void ShowReadBack(Context& ctx, const std::string& what, std::optional<bool> state) {
  // An empty optional means the state could not be read, which is shown instead of guessing from
  // the command's result.
  if (state)
    ctx.Out() << what << " is now " << OnOff(*state) << " (read back from the drive)\n";
  else
    ctx.Out() << what << ": the state could not be read back\n";
}

// Polls the self-test status every 10 seconds until no test runs, one progress line per change.
int FollowSelfTest(Context& ctx, clsDiskFacts& drive) {
  // A progress line is printed only when the status text changes. An unreadable status ends the
  // wait with 1.
  std::string last;
  for (;;) {
    const auto s = drive.SelfTestStatusByte();
    if (!s) {
      ctx.Out() << "Status: could not be read\n";
      return 1;
    }
    const auto status = static_cast<std::uint8_t>(*s);
    const std::string line = smartcaps::SelfTestStatusLine(status);
    if (line != last) ctx.Out() << line << "\n" << std::flush;
    last = line;
    // Once no test runs, the status byte's upper four bits set the exit code: 0x00 gives 0, and
    // 0x40 (0x40 >> 4 = 4) gives 1.
    if (!smartcaps::SelfTestRunning(status)) return (status >> 4) == 0 ? 0 : 1;
    ctx.Wait(10.0);
  }
}

// All argument checks come before the drive is opened, so usage errors exit 2 without touching it.
// Then come the sleep refusal and the settings, then the NVMe hand-off. The ATA capability checks
// below decide whether a command is sent at all.
int RunControl(Context& ctx, const ControlArgs& a) {
  const std::string& act = a.action;
  const std::string& arg = a.arg;
  const bool onOff = arg == "on" || arg == "off";
  if ((act == "smart" || act == "offline" || act == "autosave") && !onOff)
    return Usage(ctx, act + " takes on or off");
  if (act == "selftest" && arg != "short" && arg != "extended" && arg != "abort")
    return Usage(ctx, "selftest takes short, extended or abort");
  if (act == "selftest-status" && !arg.empty()) return Usage(ctx, "selftest-status takes no argument");
  // `--wait` is rejected for every action but `selftest`, even where it would be harmless.
  if (a.wait && act != "selftest") return Usage(ctx, "--wait follows a self-test; it goes with selftest only");
  const bool apm = act == "apm";
  std::optional<int> level;
  if (act == "apm" || act == "aam") {
    const std::string range = apm ? "1..254" : "128..254";
    // "off" leaves `level` empty, which later means switch the feature off. 0 passes here and is
    // replaced by the current level once the drive is read.
    if (arg != "off") {
      level = ParseLevel(arg);
      const bool valid = level && (*level == 0 || (apm ? smartcmd::ApmLevelValid(*level)
                                                       : smartcmd::AamLevelValid(*level)));
      if (!valid) return Usage(ctx, act + " takes a level " + range + " (0 = the current level) or off");
    }
  } else if (act != "smart" && act != "offline" && act != "autosave" && act != "selftest" &&
             act != "selftest-status") {
    // The action is cut to 40 characters in the message, so a long stray argument does not flood
    // the error line.
    return Usage(ctx, "unknown control action '" + act.substr(0, 40) + "'");
  } else if (act != "selftest-status" && arg.empty()) {
    return Usage(ctx, act + " needs an argument");
  }

  auto drive = ctx.Drive(a.key);
  if (!drive) return 1;
  if (RefusedAsleep(ctx, *drive, "control " + act + (arg.empty() ? std::string() : " " + arg))) return 1;
  // The settings are attached only after every check passed and just before any command is sent.
  drive->SetSettings(&ctx.Settings());
  // NVMe drives leave here with their own control path. The ATA S.M.A.R.T. and IDENTIFY checks
  // below never see them.
  if (drive->IsNvme()) return RunNvmeControl(ctx, *drive, act, arg, a.wait);
  const Bytes caps = drive->Record().smart.SMART_Capabilities;
  const bool on = arg == "on";
  const bool smartCommand = act == "smart" || act == "offline" || act == "autosave" || act == "selftest";
  // Every S.M.A.R.T. action needs support. Every action but `smart` itself also needs S.M.A.R.T.
  // switched on, and the refusal names the command that switches it on.
  if (smartCommand && !drive->SMART_Available())
    return Refuse(ctx, act + " " + arg, "the drive does not support S.M.A.R.T.");
  if (smartCommand && act != "smart" && !drive->SMART_Enabled())
    return Refuse(ctx, act + " " + arg, "S.M.A.R.T. is off on this drive (switch it on first: control " +
                                             a.key + " smart on)");
  if (act == "smart") {
    const bool ok = drive->Control_SMART(on);
    const int rc = Report(ctx, *drive, std::string("S.M.A.R.T. ") + arg, ok);
    // The state is read back whether or not the command reported success, so a failed switch still
    // shows where the drive stands.
    ShowReadBack(ctx, "S.M.A.R.T.", drive->ReadBackSmartEnabled());
    return rc;
  }
  if (act == "offline") {
    if (!smartcaps::AutoOfflineSupported(caps))
      return Refuse(ctx, "offline " + arg, "the drive has no automatic off-line data collection (byte 367 bit 1)");
    const bool ok = drive->Control_AutoOffline(on);
    const int rc = Report(ctx, *drive, std::string("Automatic off-line data collection ") + arg, ok);
    ShowReadBack(ctx, "Automatic off-line data collection", drive->ReadBackAutoOffline());
    return rc;
  }
  if (act == "autosave") {
    if (!drive->SMART_SC_AutoSaveTimer())
      return Refuse(ctx, "autosave " + arg, "the drive has no attribute autosave (capability bit 1)");
    const int rc = Report(ctx, *drive, std::string("Attribute autosave ") + arg, drive->Control_Autosave(on));
    // ATA reports no autosave state, so there is nothing to read back.
    ctx.Out() << "Attribute autosave: the drive reports no state to read back\n";
    return rc;
  }
  if (act == "selftest") {
    const int code = arg == "short" ? smartcaps::kShortSelfTest
                                    : (arg == "extended" ? smartcaps::kExtendedSelfTest : smartcaps::kAbortSelfTest);
    if (const std::string why = smartcaps::SelfTestRefusal(caps, code); !why.empty())
      return Refuse(ctx, "selftest " + arg, why);
    // The drive's estimated duration is printed before a test starts; an abort prints none.
    if (code != smartcaps::kAbortSelfTest) ctx.Out() << drive->SMART_TESTS_Time(code) << "\n";
    const bool ok = drive->SMART_TESTS_DoTest(code);
    const int rc =
        Report(ctx, *drive, arg == "abort" ? "Self-test abort" : (arg == "short" ? "Self-test" : "Extended self-test"), ok);
    // A self-test is followed only when it was started and `--wait` was given. Otherwise the exit
    // code is that of the start command.
    if (!ok || !a.wait) return rc;
    return FollowSelfTest(ctx, *drive);
  }
  if (act == "selftest-status") {
    // A page that cannot be read must not pass for "Completed without error".
    const auto s = drive->SelfTestStatusByte();
    if (!s) {
      ctx.Out() << "Status: could not be read\n";
      return 1;
    }
    ctx.Out() << smartcaps::SelfTestStatusLine(static_cast<std::uint8_t>(*s)) << "\n";
    return 0;
  }
  // Reached only for `apm` and `aam`: every other action returned above.
  const std::string name = apm ? "APM" : "AAM";
  const smartcaps::PowerFeature before =
      apm ? smartcaps::ApmState(drive->Record().IdentifyData) : smartcaps::AamState(drive->Record().IdentifyData);
  if (!before.available)
    return Refuse(ctx, name + " " + arg, std::string("the drive does not support ") + name +
                                              " (IDENTIFY word 83 bit " + (apm ? "3" : "9") + " clear)");
  // With AAM at a current level of 0x80, 0 becomes level 128 and is sent again. A current level
  // outside the settable range is refused rather than sent back.
  if (level && *level == 0) {
    // 0 stands for the current level, which must itself be one the drive can be set to.
    const bool valid = apm ? smartcmd::ApmLevelValid(before.value) : smartcmd::AamLevelValid(before.value);
    if (!valid)
      return Refuse(ctx, name + " level 0",
                    fmt::format("the current level 0x{:X} is outside {}; give a level", before.value,
                                apm ? "1..254" : "128..254"));
    level = before.value;
  }
  // No level means off: the first argument is false and the value 0 is ignored.
  const bool ok = apm ? drive->Control_APM(level.has_value(), level.value_or(0))
                      : drive->Control_AAM(level.has_value(), level.value_or(0));
  const int rc = Report(ctx, *drive, name + (level ? fmt::format(" level {}", *level) : std::string(" off")), ok);
  // The state after the command is taken again from the IDENTIFY data in the drive's record. It is
  // compared with the requested level only when the command succeeded.
  if (ok) {
    const smartcaps::PowerFeature after =
        apm ? smartcaps::ApmState(drive->Record().IdentifyData) : smartcaps::AamState(drive->Record().IdentifyData);
    ctx.Out() << smartcaps::PowerFeatureOutcome(name, level, after) << "\n";
  }
  // The feature's info line is printed after both success and failure.
  ctx.Out() << name << ": " << (apm ? drive->Drive_APM_Info() : drive->Drive_AAM_Info()) << "\n";
  return rc;
}

}  // namespace

// Each group shares one argument struct between the parser and the action closure. The closure
// keeps it alive after parsing, while `run` is captured by reference and must outlive the parse.
void RegisterSmartCommands(CLI::App& app, Action& run) {
  auto sa = std::make_shared<SmartArgs>();
  auto* smart = app.add_subcommand("smart", "Show the S.M.A.R.T. attribute page and the S.M.A.R.T. rows of a drive");
  auto* sk = smart->add_option("KEY", sa->key, "Drive key (e.g. 0D); the first drive when omitted")->check(DriveKey());
  // `--all` and KEY exclude each other. Without either, the first drive is shown.
  smart->add_flag("--all", sa->all, "Every drive, in one run (JSON: an array)")->excludes(sk);
  smart->callback([&run, sa] { run = [sa](Context& c) { return RunSmart(c, *sa); }; });

  auto ca = std::make_shared<ControlArgs>();
  auto* control = app.add_subcommand(
      "control",
      "Change a drive setting: smart|offline|autosave on|off, selftest short|extended|abort, selftest-status, "
      "apm|aam LEVEL|off");
  control->add_option("KEY", ca->key, "Drive key (e.g. 0D)")->required()->check(DriveKey());
  control->add_option("ACTION", ca->action, "smart, offline, autosave, selftest, selftest-status, apm or aam")
      ->required();
  control->add_option("ARG", ca->arg,
                      "on/off, short/extended/abort, or a level (APM 1..254, AAM 128..254, 0 = current) / off");
  control->add_flag("--wait", ca->wait, "selftest: follow the test to its end, with a progress line");
  control->callback([&run, ca] { run = [ca](Context& c) { return RunControl(c, *ca); }; });
}

}  // namespace df::cli
