// `smart` (the attribute page as text) and `control` (S.M.A.R.T. switches, self-tests, AAM/APM).
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/Commands.h"
#include "cli/Props.h"
#include "smart/AttributePage.h"
#include "smart/SmartCapabilities.h"

namespace df::cli {

namespace {

struct SmartArgs {
  std::string key;
};

struct ControlArgs {
  std::string key;
  std::string action;
  std::string arg;
};

// Display width of a UTF-8 text (continuation bytes take no column).
std::size_t Width(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& s, std::size_t w) { return s + std::string(w > Width(s) ? w - Width(s) : 0, ' '); }

const char* LayoutName(attrpage::Layout l) {
  switch (l) {
    case attrpage::Layout::JMicron: return "JMicron";
    case attrpage::Layout::Indilinx: return "Indilinx";
    default: return "standard";
  }
}

// Symbol column: the window's blue "i"/"P", green "e" and red "e"; the red one prints as "E" here.
std::string SymbolText(int statusIndex) { return statusIndex == 4 ? "E" : attrpage::StatusSymbol(statusIndex); }

const char* WarningText(int level) { return level == 2 ? "!!" : (level == 1 ? "!" : ""); }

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
  if (page.legend) out << attrpage::kLegend << "\n";
  out << "Status: i - Information, P - Performance, e - ErrorRate, E - ErrorRate below threshold; "
         "W: ! / !! - warning\n";
}

int RunSmart(Context& ctx, const SmartArgs& a) {
  auto drive = ctx.Drive(a.key);
  if (!drive) return 1;
  const auto page = attrpage::BuildPage(*drive);
  const auto rows = SmartInfoRows(*drive);
  if (ctx.Opts().json) {
    nlohmann::json j;
    AddSmartProps(*drive, j);
    j["layout"] = LayoutName(page.layout);
    auto info = nlohmann::json::array();
    for (const auto& [c, v] : rows) info.push_back({c, v});
    j["info"] = info;
    ctx.Out() << j.dump(2) << "\n";
    return 0;
  }
  auto& out = ctx.Out();
  out << fmt::format("S.M.A.R.T. attributes: {} ({} layout)\n", drive->Drives_Caption(), LayoutName(page.layout));
  // No verdict without an attribute page: a drive without S.M.A.R.T., with S.M.A.R.T. off, left asleep
  // or whose page could not be read says so instead.
  const std::string reason = drive->HealthUnavailableReason();
  if (!reason.empty()) {
    out << reason << "\n";
    if (drive->SMART_Available()) out << "Health: " << clsDiskFacts::kUnavailable << "\n";
    out << "\n";
  } else {
    if (drive->Drive_Sleeping()) out << "The drive is asleep (standby); these are the values of its last read.\n";
    const std::string status = drive->Drive_HealthStatus();
    out << (status.empty() ? "Verdict: " + drive->Healthy() : status) << "\n\n";
  }
  PrintPage(out, page);
  out << "\n";
  PrintInfoRows(out, rows);
  return 0;
}

// A level: decimal or 0x-hexadecimal, 0..255.
std::optional<int> ParseLevel(const std::string& s) {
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
  ctx.Out() << what << ": " << (ok ? "succeeded" : "failed") << "\n";
  if (!ok) {
    const std::string& reason = !drive.LastSystemError().empty() ? drive.LastSystemError() : drive.LastError();
    if (!reason.empty()) ctx.Err() << "diskfacts-cli: " << reason << "\n";
  }
  return ok ? 0 : 1;
}

int Usage(Context& ctx, const std::string& text) {
  ctx.Err() << "diskfacts-cli: " << text << " (see 'diskfacts-cli control --help')\n";
  return 2;
}

int RunControl(Context& ctx, const ControlArgs& a) {
  const std::string& act = a.action;
  const std::string& arg = a.arg;
  const bool onOff = arg == "on" || arg == "off";
  if ((act == "smart" || act == "offline" || act == "autosave") && !onOff)
    return Usage(ctx, act + " takes on or off");
  if (act == "selftest" && arg != "short" && arg != "extended" && arg != "abort")
    return Usage(ctx, "selftest takes short, extended or abort");
  std::optional<int> level;
  if (act == "apm" || act == "aam") {
    if (arg != "off") {
      level = ParseLevel(arg);
      if (!level) return Usage(ctx, act + " takes a level 0..255 (0 = the current level) or off");
    }
  } else if (act != "smart" && act != "offline" && act != "autosave" && act != "selftest" &&
             act != "selftest-status") {
    return Usage(ctx, "unknown control action '" + act + "'");
  }

  auto drive = ctx.Drive(a.key);
  if (!drive) return 1;
  drive->SetSettings(&ctx.Settings());
  const bool on = arg == "on";
  if (act == "smart") return Report(ctx, *drive, std::string("S.M.A.R.T. ") + arg, drive->Control_SMART(on));
  if (act == "offline")
    return Report(ctx, *drive, std::string("Automatic off-line data collection ") + arg, drive->Control_AutoOffline(on));
  if (act == "autosave") return Report(ctx, *drive, std::string("Attribute autosave ") + arg, drive->Control_Autosave(on));
  if (act == "selftest") {
    const int code = arg == "short" ? smartcaps::kShortSelfTest
                                    : (arg == "extended" ? smartcaps::kExtendedSelfTest : smartcaps::kAbortSelfTest);
    if (code != smartcaps::kAbortSelfTest) ctx.Out() << drive->SMART_TESTS_Time(code) << "\n";
    return Report(ctx, *drive, arg == "abort" ? "Self-test abort" : (arg == "short" ? "Self-test" : "Extended self-test"),
                  drive->SMART_TESTS_DoTest(code));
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
  const bool apm = act == "apm";
  const std::string name = apm ? "APM" : "AAM";
  const bool ok = apm ? drive->Control_APM(level.has_value(), level.value_or(0))
                      : drive->Control_AAM(level.has_value(), level.value_or(0));
  const int rc = Report(ctx, *drive, name + (level ? fmt::format(" level {}", *level) : std::string(" off")), ok);
  ctx.Out() << name << ": " << (apm ? drive->Drive_APM_Info() : drive->Drive_AAM_Info()) << "\n";
  return rc;
}

}  // namespace

void RegisterSmartCommands(CLI::App& app, Action& run) {
  auto sa = std::make_shared<SmartArgs>();
  auto* smart = app.add_subcommand("smart", "Show the S.M.A.R.T. attribute page and the S.M.A.R.T. rows of a drive");
  smart->add_option("KEY", sa->key, "Drive key (e.g. 0D); the first drive when omitted");
  smart->callback([&run, sa] { run = [sa](Context& c) { return RunSmart(c, *sa); }; });

  auto ca = std::make_shared<ControlArgs>();
  auto* control = app.add_subcommand(
      "control",
      "Change a drive setting: smart|offline|autosave on|off, selftest short|extended|abort, selftest-status, "
      "apm|aam LEVEL|off");
  control->add_option("KEY", ca->key, "Drive key (e.g. 0D)")->required();
  control->add_option("ACTION", ca->action, "smart, offline, autosave, selftest, selftest-status, apm or aam")
      ->required();
  control->add_option("ARG", ca->arg, "on/off, short/extended/abort, or a level (0 = current) / off");
  control->callback([&run, ca] { run = [ca](Context& c) { return RunControl(c, *ca); }; });
}

}  // namespace df::cli
