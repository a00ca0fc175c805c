// `info`: the disk information page as "Caption: value" rows; `props`: every property of a drive.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <functional>
#include <ostream>
#include <string>

#include "app/DriveCatalogue.h"
#include "app/InfoPage.h"
#include "cli/Commands.h"
#include "cli/Nvme.h"
#include "cli/Props.h"
#include "settings/SettingsReaders.h"
#include "system/clsOperatingSystem.h"

namespace df::cli {

namespace {

// Parsed arguments of one `info` or `props` run: key stays empty when no KEY is given, and the
// parser makes --all and KEY exclusive.
struct InfoOptions {
  std::string key;
  bool all = false;
};

}  // namespace

// Forwards to infopage::MaskSerial so code outside this file can call it through the df::cli
// namespace.
std::string MaskSerial(const std::string& serial) { return infopage::MaskSerial(serial); }

namespace {

// Rebuilds the page on every call, from the drive's facts, this machine's TRIM support and the
// settings flag read under "HS".
infopage::Page InfoPage(Context& ctx, clsDiskFacts& d) {
  return infopage::Build(d, clsOperatingSystem::ForThisMachine().TRIM_OSSupport(), ReadFlag(ctx.Settings(), "HS"));
}

// Keeps the page's row order: a heading becomes {"section": caption} and any other row {"caption",
// "value"}, so a reader can regroup rows under the heading before them.
nlohmann::json InfoJson(const infopage::Page& page) {
  auto arr = nlohmann::json::array();
  for (const auto& row : page.rows) {
    if (row.section)
      arr.push_back({{"section", row.caption}});
    else
      arr.push_back({{"caption", row.caption}, {"value", row.value}});
  }
  return arr;
}

void PrintInfo(Context& ctx, const infopage::Page& page) {
  // The blank line is left out only before a heading that is the very first row; value rows never
  // get one.
  bool first = true;
  for (const auto& row : page.rows) {
    if (row.section)
      ctx.Out() << (first ? "" : "\n") << row.caption << "\n";
    else
      ctx.Out() << row.caption << ": " << row.value << "\n";
    first = false;
  }
}

// The drive key of a drive object, as the catalogue lists it.
std::string KeyText(const clsDiskFacts& d) { return DriveCatalogue::KeyOf(d.Drive_Number()); }

// Every drive in one run: text blocks headed "== KEY NODE ==", or with --json one array of the
// drives' objects.
int ForAllDrives(Context& ctx, const std::function<nlohmann::json(clsDiskFacts&)>& json,
                 const std::function<void(clsDiskFacts&)>& text) {
  const auto drives = ctx.AllDrives();
  // With no drives nothing is printed, not even an empty JSON array; the exit code is 0 when
  // ctx.PlatformOrNull() is non-null and 1 otherwise.
  if (drives.empty()) return ctx.PlatformOrNull() ? 0 : 1;
  auto arr = nlohmann::json::array();
  bool first = true;
  for (const auto& d : drives) {
    // In JSON mode the headers and the text callback are skipped; every drive's object is gathered
    // and printed as one array after the loop.
    if (ctx.Opts().json) {
      arr.push_back(json(*d));
      continue;
    }
    ctx.Out() << (first ? "" : "\n") << "== " << KeyText(*d) << " " << d->DevNode() << " ==\n";
    text(*d);
    first = false;
  }
  if (ctx.Opts().json) ctx.Out() << JsonText(arr) << "\n";
  return 0;
}

int RunInfo(Context& ctx, const InfoOptions& o) {
  if (o.all)
    return ForAllDrives(
        ctx,
        [&ctx](clsDiskFacts& d) -> nlohmann::json {
          return {{"key", KeyText(d)}, {"device", d.DevNode()}, {"info", InfoJson(InfoPage(ctx, d))}};
        },
        [&ctx](clsDiskFacts& d) { PrintInfo(ctx, InfoPage(ctx, d)); });
  auto drive = ctx.Drive(o.key);
  if (!drive) return 1;
  const auto page = InfoPage(ctx, *drive);
  if (ctx.Opts().json) {
    ctx.Out() << JsonText(InfoJson(page)) << "\n";
    return 0;
  }
  PrintInfo(ctx, page);
  return 0;
}

// Each adder writes its own keys into one object. nlohmann::json keeps object keys sorted, so
// output is alphabetical rather than in call order, and a key written twice keeps the later value.
nlohmann::json PropsJson(clsDiskFacts& d) {
  nlohmann::json props = nlohmann::json::object();
  AddIdentityProps(d, props);
  AddSmartProps(d, props);
  AddLogProps(d, props);
  AddPartitionProps(d, props);
  AddNvmeProps(d, props);
  return props;
}

// Prints one "name = value" line per property; strings print without JSON quotes, and every other
// value goes through JsonText(value, -1).
void PrintProps(Context& ctx, const nlohmann::json& props) {
  for (const auto& [name, value] : props.items())
    ctx.Out() << name << " = "
              << (value.is_string() ? value.get<std::string>()
                                    : JsonText(value, -1))
              << "\n";
}

int RunProps(Context& ctx, const InfoOptions& o) {
  if (o.all)
    return ForAllDrives(
        ctx, [](clsDiskFacts& d) -> nlohmann::json { return {{"key", KeyText(d)}, {"props", PropsJson(d)}}; },
        [&ctx](clsDiskFacts& d) { PrintProps(ctx, PropsJson(d)); });
  auto drive = ctx.Drive(o.key);
  if (!drive) return 1;
  const auto props = PropsJson(*drive);
  if (ctx.Opts().json) {
    ctx.Out() << JsonText(props) << "\n";
    return 0;
  }
  PrintProps(ctx, props);
  return 0;
}

}  // namespace

void RegisterInfoCommands(CLI::App& app, Action& run) {
  // The options live in a shared_ptr so the action stored by the callback still reaches them after
  // registration returns; the parser fills them before the callback, which only stores the action
  // in run for later execution with a Context.
  auto io = std::make_shared<InfoOptions>();
  auto* info = app.add_subcommand("info", "Show the disk information page of a drive (default: the first)");
  auto* ik = info->add_option("KEY", io->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)")->check(DriveKey());
  info->add_flag("--all", io->all, "Every drive, in one run (JSON: an array)")->excludes(ik);
  info->callback([&run, io] { run = [io](Context& ctx) { return RunInfo(ctx, *io); }; });
  auto po = std::make_shared<InfoOptions>();
  auto* props = app.add_subcommand("props", "Print every property of a drive, keyed by its name");
  auto* pk = props->add_option("KEY", po->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)")->check(DriveKey());
  props->add_flag("--all", po->all, "Every drive, in one run (JSON: an array)")->excludes(pk);
  props->callback([&run, po] { run = [po](Context& ctx) { return RunProps(ctx, *po); }; });
}

}  // namespace df::cli
