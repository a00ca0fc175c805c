// `info`: the disk information page as "Caption: value" rows; `props`: every property of a drive.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "app/InfoPage.h"
#include "cli/Commands.h"
#include "cli/Props.h"
#include "settings/SettingsReaders.h"
#include "system/clsOperatingSystem.h"

namespace df::cli {

namespace {

struct InfoOptions {
  std::string key;
};

}  // namespace

std::string MaskSerial(const std::string& serial) { return infopage::MaskSerial(serial); }

namespace {

int RunInfo(Context& ctx, const InfoOptions& o) {
  auto drive = ctx.Drive(o.key);
  if (!drive) return 1;
  const auto page = infopage::Build(*drive, clsOperatingSystem::ForThisMachine().TRIM_OSSupport(),
                                    ReadFlag(ctx.Settings(), "HS"));
  if (ctx.Opts().json) {
    auto arr = nlohmann::json::array();
    for (const auto& row : page.rows) {
      if (row.section)
        arr.push_back({{"section", row.caption}});
      else
        arr.push_back({{"caption", row.caption}, {"value", row.value}});
    }
    ctx.Out() << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  }
  bool first = true;
  for (const auto& row : page.rows) {
    if (row.section) {
      ctx.Out() << (first ? "" : "\n") << row.caption << "\n";
    } else {
      ctx.Out() << row.caption << ": " << row.value << "\n";
    }
    first = false;
  }
  return 0;
}

int RunProps(Context& ctx, const InfoOptions& o) {
  auto drive = ctx.Drive(o.key);
  if (!drive) return 1;
  nlohmann::json props = nlohmann::json::object();
  AddIdentityProps(*drive, props);
  AddSmartProps(*drive, props);
  if (ctx.Opts().json) {
    ctx.Out() << props.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  }
  for (const auto& [name, value] : props.items())
    ctx.Out() << name << " = "
              << (value.is_string() ? value.get<std::string>()
                                    : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
              << "\n";
  return 0;
}

}  // namespace

void RegisterInfoCommands(CLI::App& app, Action& run) {
  auto opts = std::make_shared<InfoOptions>();
  auto* info = app.add_subcommand("info", "Show the disk information page of a drive (default: the first)");
  info->add_option("KEY", opts->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)");
  info->callback([&run, opts] { run = [opts](Context& ctx) { return RunInfo(ctx, *opts); }; });
  auto* props = app.add_subcommand("props", "Print every property of a drive, keyed by its name");
  props->add_option("KEY", opts->key, "Drive key, as 'list' shows it (0D, 1D, 5000D)");
  props->callback([&run, opts] { run = [opts](Context& ctx) { return RunProps(ctx, *opts); }; });
}

}  // namespace df::cli
