// `report`: the HTML report of one drive or of every drive, the same file the report dialog writes;
// `structure`: the structure viewer's tables (IDENTIFY and DCO words, the feature list, the debug log).
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/StructureInputs.h"
#include "cli/Commands.h"
#include "reports/Report.h"
#include "reports/ReportFile.h"
#include "reports/ReportHead.h"

namespace df::cli {

namespace {

struct ReportArgs {
  std::string key;
  bool all = false;
  std::string output;
  std::string sections;
  bool sectionsGiven = false;
};

struct StructureArgs {
  std::string key;
  std::string kind;
};

// Section names are parsed before any drive is opened, so a bad `--sections` list exits with 2 and
// touches no device. `keep` owns the drives; `drives` holds plain pointers into it for
// `WriteReport`, so `keep` must outlive the write. Errors a section reports through the callback
// do not stop the file. They are printed after it is saved.
int RunReport(Context& ctx, const ReportArgs& a) {
  report::Options options;
  // `sectionsGiven` comes from the option's count rather than from `sections` being non-empty, so
  // an explicitly empty `--sections ""` still goes through `ParseSections` instead of silently
  // keeping the defaults.
  if (a.sectionsGiven) {
    std::string why;
    const auto s = report::ParseSections(a.sections, &why);
    if (!s) {
      ctx.Err() << "diskfacts-cli: --sections: " << why << "\n";
      return 2;
    }
    options.sections = *s;
  }
  std::vector<std::shared_ptr<clsDiskFacts>> keep;
  if (a.all) {
    keep = ctx.AllDrives();
    // An empty drive list fails only when no platform could be opened. A machine with no drives
    // still gets a report written.
    if (keep.empty() && !ctx.PlatformOrNull()) return 1;
  } else {
    auto d = ctx.Drive(a.key);
    if (!d) return 1;
    keep.push_back(d);
  }
  std::vector<clsDiskFacts*> drives;
  for (const auto& d : keep) drives.push_back(d.get());
  const std::string file = report::ReportFileName(a.output);
  std::vector<std::string> errors;
  // The callback only collects errors. `failed` is set only when the file itself could not be
  // saved, and in that case the collected errors are not printed.
  const auto failed = report::WriteFileAtomically(file, [&](std::ostream& out) {
    report::WriteReport(out, report::HeadForNow(ctx.Settings()), drives, a.all, options,
                        [&](const std::string& e) { errors.push_back(e); });
  });
  if (failed) {
    ctx.Err() << "diskfacts-cli: " << report::SaveReportErrorText(*failed) << "\n";
    return 1;
  }
  for (const auto& e : errors) ctx.Err() << "diskfacts-cli: " << e << "\n";
  ctx.Out() << "Report written to " << file << "\n";
  // The file was written, yet any collected section error still makes the exit code 1.
  return errors.empty() ? 0 : 1;
}

// Counts every byte that is not a UTF-8 continuation byte (`10xxxxxx`): "é" is two bytes, `0xC3
// 0xA9`, and counts as one column.
std::size_t Width(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A text view carries only caption and text. A table carries its width, columns and rows. `bold`
// and the background flag are added for the feature list only, and the background itself is
// reduced to whether one is set.
nlohmann::json StructureJson(const structure::View& v) {
  nlohmann::json j;
  j["caption"] = v.caption;
  if (v.isText) {
    j["text"] = v.text;
    return j;
  }
  j["width"] = v.tableWidth;
  j["columns"] = nlohmann::json::array();
  for (const auto& c : v.columns) j["columns"].push_back({{"caption", c.caption}, {"width", c.width}});
  j["rows"] = nlohmann::json::array();
  for (const auto& r : v.rows) {
    nlohmann::json row = {{"cells", r.cells}};
    if (v.type == structure::InfoType::Features) {
      row["bold"] = r.bold;
      row["enabled_background"] = r.background.has_value();
    }
    j["rows"].push_back(std::move(row));
  }
  return j;
}

void PrintStructure(std::ostream& out, const structure::View& v) {
  out << v.caption << "\n";
  if (v.isText) {
    // A newline is added only when the text does not already end in one. Empty text adds nothing
    // after the caption line.
    out << v.text << (v.text.empty() || v.text.back() == '\n' ? "" : "\n");
    return;
  }
  // Each column is as wide as its caption or its widest cell. Cells beyond the column count are
  // neither measured nor printed.
  std::vector<std::size_t> w;
  for (const auto& c : v.columns) w.push_back(Width(c.caption));
  for (const auto& r : v.rows)
    for (std::size_t i = 0; i < r.cells.size() && i < w.size(); ++i) w[i] = std::max(w[i], Width(r.cells[i]));
  auto line = [&](const std::vector<std::string>& cells) {
    std::string s;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const std::string c = i < cells.size() ? cells[i] : "";
      // Columns are joined by two spaces and padded to their width. With widths {5,3}, the cells
      // "ab","c" give "ab     c  " before the trailing spaces are cut. The `min` keeps the
      // subtraction from wrapping.
      s += (i ? "  " : "") + c + std::string(w[i] - std::min(w[i], Width(c)), ' ');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out << s << "\n";
  };
  std::vector<std::string> head;
  for (const auto& c : v.columns) head.push_back(c.caption);
  line(head);
  for (const auto& r : v.rows) line(r.cells);
}

int RunStructure(Context& ctx, const StructureArgs& a) {
  structure::InfoType type = structure::InfoType::Identify;
  // KIND is limited to four words by the `IsMember` check at registration, so the final `else` is
  // "debuglog". The kind is mapped before the drive is opened.
  if (a.kind == "identify")
    type = structure::InfoType::Identify;
  else if (a.kind == "dco")
    type = structure::InfoType::Dco;
  else if (a.kind == "features")
    type = structure::InfoType::Features;
  else
    type = structure::InfoType::DebugLog;
  auto d = ctx.Drive(a.key);
  if (!d) return 1;
  const structure::View v = structure::Build(type, structure::InputsOf(*d));
  if (ctx.Opts().json)
    ctx.Out() << JsonText(StructureJson(v)) << "\n";
  else
    PrintStructure(ctx.Out(), v);
  return 0;
}

}  // namespace

// One `ReportArgs` and one `StructureArgs` are shared through `shared_ptr` by the parser, which
// fills them, and by the action closure, which runs after parsing. The callbacks only choose the
// action; the work happens when `run` is called with a `Context`.
void RegisterReportCommands(CLI::App& app, Action& run) {
  auto ra = std::make_shared<ReportArgs>();
  auto* rep = app.add_subcommand("report", "Write the HTML report of a drive (default: the first) or of every drive");
  auto* rk = rep->add_option("KEY", ra->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)")->check(DriveKey());
  // `--all` and KEY exclude each other, so a report is either of one drive (the first when KEY is
  // omitted) or of every drive.
  rep->add_flag("--all", ra->all, "Every drive, each section followed by a gap")->excludes(rk);
  rep->add_option("-o,--output", ra->output, "The report file (\".html\" is appended unless the name ends in it)")
      ->required()
      ->type_name("FILE.html");
  auto* sec = rep->add_option("--sections", ra->sections,
                              "Optional sections, comma-separated: controller, adapter, mbr, identify, smart, logs, "
                              "partitions, vbr (default: controller,adapter,mbr,smart)")
                  ->type_name("LIST");
  rep->callback([&run, ra, sec] {
    // Read in the callback, after parsing, because only then does `count()` tell a given option
    // from its default.
    ra->sectionsGiven = sec->count() > 0;
    run = [ra](Context& ctx) { return RunReport(ctx, *ra); };
  });

  auto sa = std::make_shared<StructureArgs>();
  auto* st = app.add_subcommand("structure", "Print a structure table of a drive: IDENTIFY or DCO words, the "
                                             "feature / command list, or the debug log");
  st->add_option("KEY", sa->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)")->required()->check(DriveKey());
  st->add_option("KIND", sa->kind, "identify, dco, features or debuglog")
      ->required()
      ->check(CLI::IsMember({"identify", "dco", "features", "debuglog"}));
  st->callback([&run, sa] { run = [sa](Context& ctx) { return RunStructure(ctx, *sa); }; });
}

}  // namespace df::cli
