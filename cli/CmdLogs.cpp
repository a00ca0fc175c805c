// `logs` (the log list of a drive) and `log` (the decoded view of one log), as text or JSON; both render
// the page models of the log page.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Props.h"
#include "platform/StandbyGuard.h"
#include "smart/LogPages.h"
#include "smart/NvmeLogPages.h"

namespace df::cli {

namespace {

struct LogsArgs {
  std::string key;
};

// The address stays text until ParseAddress checks it, and page defaults to the first page.
struct LogArgs {
  std::string key;
  std::string address;
  int page = 1;
};

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "°C" is three bytes but
// width 2. Every code point counts as one column.
std::size_t Width(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
// Pads on the right to w columns; a string already at or past w is returned unchanged, never cut.
std::string Pad(const std::string& s, std::size_t w) { return s + std::string(w > Width(s) ? w - Width(s) : 0, ' '); }

// Drops carriage returns and ends a line at each newline, so the result always has at least one
// entry: "" gives {""}, "a\r\nb" gives {"a","b"} and "a\n" gives {"a",""}.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') continue;
    if (s[i] == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  out.push_back(cur);
  return out;
}

// A header row and the cell rows below it, as aligned text columns (multi-line cells span several lines).
void PrintTable(std::ostream& out, const logpage::Row& header, const std::vector<const logpage::Row*>& rows) {
  // The header's cell count fixes the number of columns. Any cells a row holds beyond it neither
  // widen a column nor get printed.
  const std::size_t cols = header.cells.size();
  std::vector<std::size_t> w(cols);
  for (std::size_t i = 0; i < cols; ++i) w[i] = Width(header.cells[i].text);
  // Each column is as wide as its widest line, including the header text and every line of a
  // multi-line cell.
  for (const auto* r : rows)
    for (std::size_t i = 0; i < cols && i < r->cells.size(); ++i)
      for (const auto& l : SplitLines(r->cells[i].text)) w[i] = std::max(w[i], Width(l));
  // Joins the cells with two spaces, padding each one to its column width. Trailing blanks are
  // then trimmed, so an empty last column leaves nothing at the end of the line.
  auto line = [&](const std::vector<std::string>& cells) {
    std::string s;
    for (std::size_t i = 0; i < cols; ++i) s += (i ? "  " : "") + Pad(i < cells.size() ? cells[i] : "", w[i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out << s << "\n";
  };
  std::vector<std::string> head;
  for (const auto& c : header.cells) head.push_back(c.text);
  line(head);
  for (const auto* r : rows) {
    std::vector<std::vector<std::string>> parts;
    // A row takes as many lines as its tallest cell, and shorter cells print blank below their
    // end. For example, with both columns 1 wide, cells "a" and "x\ny" print as "a  x" and then "
    // y".
    std::size_t height = 1;
    for (const auto& c : r->cells) {
      parts.push_back(SplitLines(c.text));
      height = std::max(height, parts.back().size());
    }
    for (std::size_t k = 0; k < height; ++k) {
      std::vector<std::string> cells;
      for (const auto& p : parts) cells.push_back(k < p.size() ? p[k] : "");
      line(cells);
    }
  }
}

void PrintRows(std::ostream& out, const std::vector<logpage::Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // A Title row is underlined with one '=' per code point. Only the first cell of Title and Line
    // rows is printed.
    switch (r.kind) {
      case logpage::RowKind::Title:
        out << r.cells[0].text << "\n" << std::string(Width(r.cells[0].text), '=') << "\n";
        break;
      case logpage::RowKind::Line:
        out << r.cells[0].text << "\n";
        break;
      case logpage::RowKind::Header: {
        // A Header row takes every Cells row directly after it into its table, moving i past them.
        // The table is framed by blank lines.
        std::vector<const logpage::Row*> body;
        while (i + 1 < rows.size() && rows[i + 1].kind == logpage::RowKind::Cells) body.push_back(&rows[++i]);
        out << "\n";
        PrintTable(out, r, body);
        out << "\n";
        break;
      }
      // A Cells row with no Header before it prints its cells joined by two spaces, unaligned.
      case logpage::RowKind::Cells: {
        std::string s;
        for (const auto& c : r.cells) s += (s.empty() ? "" : "  ") + c.text;
        out << s << "\n";
        break;
      }
    }
  }
}

// Accepts one or two hex digits with an optional 0x or 0X prefix. For example, "0x1F" gives 31 and
// "E0" gives 224, while "100", "0x" and "-1" give nullopt.
std::optional<int> ParseAddress(std::string s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
  if (s.empty() || s.size() > 2) return std::nullopt;
  // stoi throws when there is no hex digit at all, and the catch turns that into nullopt.
  try {
    std::size_t used = 0;
    const int v = std::stoi(s, &used, 16);
    if (used != s.size() || v < 0 || v > 255) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// "name" is the standard name looked up by address, while "row" is the entry's own text. The
// address is written both as a number and as two uppercase hex digits.
nlohmann::json ListJson(const clsDiskFacts& d, const logpage::LogList& l) {
  nlohmann::json j{{"IsGPLSupported", d.IsGPLSupported()},
                   {"directory_read", l.directoryRead},
                   {"directory_empty", l.directoryEmpty}};
  j["logs"] = nlohmann::json::array();
  for (const auto& e : l.entries)
    j["logs"].push_back({{"address", e.address},
                         {"address_hex", fmt::format("{:02X}", e.address)},
                         {"name", SmartLogFacts::SMART_LOG_Name(e.address)},
                         {"row", e.name},
                         {"pages", e.pages},
                         {"type", e.type},
                         {"decoded", e.decoded}});
  return j;
}

// The three NVMe logs: Error Information, SMART / Health Information, Device Self-test.
int RunNvmeLogs(Context& ctx, clsDiskFacts& drive) {
  // The JSON carries "nvme": true and lacks the IsGPLSupported and directory_empty fields of the
  // ATA list.
  const auto list = nvmelog::BuildList(drive);
  if (ctx.Opts().json) {
    nlohmann::json j{{"nvme", true}, {"directory_read", list.directoryRead}, {"logs", nlohmann::json::array()}};
    for (const auto& e : list.entries)
      j["logs"].push_back({{"address", e.address},
                           {"address_hex", fmt::format("{:02X}", e.address)},
                           {"name", nvmelog::LogName(e.address)},
                           {"type", e.type}});
    ctx.Out() << JsonText(j) << "\n";
    return 0;
  }
  auto& out = ctx.Out();
  out << "NVMe logs: " << drive.Drives_Caption() << "\n";
  // The entries are still printed after this note, as the list holds them.
  if (!list.directoryRead) out << "The controller's identity was not read; no logs can be listed.\n";
  out << "\n" << fmt::format("{:<4}  {}\n", "LID", "Name");
  for (const auto& e : list.entries) out << fmt::format("{:02X}h   {}\n", e.address, nvmelog::LogName(e.address));
  return 0;
}

int RunLogs(Context& ctx, const LogsArgs& a) {
  auto drive = ctx.Drive(a.key);
  if (!drive) return 1;
  // NVMe drives branch off before the standby check, so their list is built whatever LeftAsleep
  // reports.
  if (drive->IsNvme()) return RunNvmeLogs(ctx, *drive);
  if (drive->LeftAsleep()) {
    // The log directory is read from the drive; a drive left asleep is not asked for it.
    if (ctx.Opts().json) {
      ctx.Out() << nlohmann::json{{"IsGPLSupported", drive->IsGPLSupported()},
                                  {"directory_read", false},
                                  {"not_read", platform::kAsleepNotRead},
                                  {"logs", nlohmann::json::array()}}
                       .dump(2)
                << "\n";
      return 0;
    }
    ctx.Out() << "S.M.A.R.T. logs: " << drive->Drives_Caption() << "\n"
              << "Logs: " << platform::kAsleepNotRead << " (the drive is in standby; --wake reads them)\n";
    return 0;
  }
  const auto list = logpage::BuildLogList(*drive);
  if (ctx.Opts().json) {
    ctx.Out() << JsonText(ListJson(*drive, list)) << "\n";
    return 0;
  }
  auto& out = ctx.Out();
  out << "S.M.A.R.T. logs: " << drive->Drives_Caption() << "\n";
  out << "General Purpose Logging: " << (drive->IsGPLSupported() ? "supported" : "not supported") << "\n";
  // directoryEmpty is tested first, so it takes precedence if both flags would apply.
  if (list.directoryEmpty) {
    out << "The log directory was read and lists no logs; the standard logs that answered are listed.\n";
  } else if (!list.directoryRead) {
    out << "The log directory could not be read";
    // The transports are named only when the drive recorded at least one.
    const auto& tried = drive->LogTransportsTried();
    if (!tried.empty()) {
      out << " (tried: ";
      for (std::size_t i = 0; i < tried.size(); ++i) out << (i ? ", " : "") << tried[i];
      out << ")";
    }
    out << "; the standard logs that answered are listed.\n";
  }
  out << "\n" << fmt::format("{:<4}  {:<45}  {:>5}  {:<7}  {}\n", "Addr", "Name", "Pages", "Via", "Decoded");
  // A page count of 0 leaves the Pages column blank instead of printing 0.
  for (const auto& e : list.entries)
    out << fmt::format("{:02X}h   {:<45}  {:>5}  {:<7}  {}\n", e.address, SmartLogFacts::SMART_LOG_Name(e.address),
                       e.pages > 0 ? std::to_string(e.pages) : "", e.type, e.decoded ? "yes" : "no");
  return 0;
}

int RunLog(Context& ctx, const LogArgs& a) {
  // Both arguments are checked before the drive is looked up, so malformed input exits with 2 and
  // sends nothing to any drive. A failed lookup or a refusal while asleep exits with 1.
  const auto address = ParseAddress(a.address);
  if (!address) {
    ctx.Err() << "diskfacts-cli: log address must be hexadecimal 00..FF (for example 6, E0 or 0x11)\n";
    return 2;
  }
  if (a.page < 1 || a.page > 255) {
    ctx.Err() << "diskfacts-cli: --page must be 1..255\n";
    return 2;
  }
  auto drive = ctx.Drive(a.key);
  if (!drive) return 1;
  // The request is named by its two-digit address, for example "log 0Ah" for address 10.
  if (RefusedAsleep(ctx, *drive, fmt::format("log {:02X}h", *address))) return 1;
  if (drive->IsNvme()) {
    const auto view = nvmelog::BuildView(*drive, *address);
    if (ctx.Opts().json)
      ctx.Out() << JsonText(view.json) << "\n";
    else
      PrintRows(ctx.Out(), view.rows);
    // The NVMe view is built without --page, and the exit code follows only whether its read
    // succeeded.
    return view.readOk ? 0 : 1;
  }
  // The list reads the directory first, as the log page does before a log is chosen.
  drive->GetSMARTLogDirectory();
  const auto view = logpage::BuildLogView(*drive, *address, a.page);
  if (ctx.Opts().json) {
    ctx.Out() << JsonText(view.json) << "\n";
    // In JSON mode a failed read still prints the view. Only the exit code of 1 shows the failure,
    // and nothing goes to the error stream.
    return view.readOk ? 0 : 1;
  }
  PrintRows(ctx.Out(), view.rows);
  if (!view.readOk) {
    // The failure line goes to the error stream after the rows, naming address and page, for
    // example "log 06h page 1 " followed by FailureText.
    ctx.Err() << "diskfacts-cli: log " << fmt::format("{:02X}h", *address) << " page " << a.page << " "
              << logpage::FailureText(view);
    // A page that arrived but does not add up was read: what was tried is no matter then.
    const auto& tried = drive->LogTransportsTried();
    if (view.errorNumber != 2 && !tried.empty()) {
      std::string t;
      for (std::size_t i = 0; i < tried.size(); ++i) t += (i ? ", " : "") + tried[i];
      ctx.Err() << " (tried: " << t << ")";
    }
    ctx.Err() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// IsGPLSupported, SCTTableSupported, GetSMARTLogDirectory and LogDirectory are written for every
// drive. An NVMe or sleeping drive gets false and an empty object, so these keys are always
// present.
void AddLogProps(clsDiskFacts& d, nlohmann::json& props) {
  props["IsGPLSupported"] = d.IsGPLSupported();
  props["SCTTableSupported"] = d.SCTTableSupported();
  if (d.IsNvme()) {
    // An NVMe drive has no ATA log directory to read; its logs are listed by `logs`.
    props["GetSMARTLogDirectory"] = false;
    props["LogDirectory"] = nlohmann::json::object();
    return;
  }
  if (d.LeftAsleep()) {
    // Not asked of a drive left asleep.
    props["GetSMARTLogDirectory"] = false;
    props["LogDirectory"] = nlohmann::json::object();
    props["LogDirectory_NotRead"] = platform::kAsleepNotRead;
    return;
  }
  // The directory read comes before the counts are queried. Whether or not it succeeded, each
  // address 1..255 with a non-zero count is listed under two uppercase hex digits, so address 10
  // appears as "0A".
  const bool ok = d.GetSMARTLogDirectory();
  props["GetSMARTLogDirectory"] = ok;
  auto dir = nlohmann::json::object();
  for (int a = 1; a < 256; ++a) {
    if (d.SMART_LOG_Count(a) == 0) continue;
    dir[fmt::format("{:02X}", a)] = {{"SMART_LOG_Count", d.SMART_LOG_Count(a)},
                                     {"SMART_LOG_TYPE", d.SMART_LOG_TYPE(a)},
                                     {"SMART_LOG_Name", SmartLogFacts::SMART_LOG_Name(a)},
                                     {"SMART_LOG_IsSupported", SmartLogFacts::SMART_LOG_IsSupported(a)}};
  }
  props["LogDirectory"] = dir;
}

void RegisterLogCommands(CLI::App& app, Action& run) {
  // Each subcommand has its own shared argument struct, kept alive by the stored action. `logs`
  // takes an optional KEY, while `log` requires both KEY and ADDR.
  auto la = std::make_shared<LogsArgs>();
  auto* logs = app.add_subcommand("logs", "List the device logs of a drive (the log directory)");
  logs->add_option("KEY", la->key, "Drive key (e.g. 0D); the first drive when omitted");
  logs->callback([&run, la] { run = [la](Context& c) { return RunLogs(c, *la); }; });

  auto a = std::make_shared<LogArgs>();
  auto* log = app.add_subcommand("log", "Show one device log of a drive, decoded as the log view shows it");
  log->add_option("KEY", a->key, "Drive key (e.g. 0D)")->required();
  log->add_option("ADDR", a->address, "Log address in hexadecimal (1, 6, 7, 9, 10, 11, E0, ...)")->required();
  // --page is range-checked in RunLog rather than here, so 0 or 256 parse and are then refused
  // there with exit code 2.
  log->add_option("--page", a->page, "Page of the log, from 1 (Phy event counters and multi-page logs)");
  log->callback([&run, a] { run = [a](Context& c) { return RunLog(c, *a); }; });
}

}  // namespace df::cli
