#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/Commands.h"
#include "settings/ResetSettings.h"
#include "system/clsOperatingSystem.h"

namespace df::cli {

namespace {

int RunSystem(Context& ctx) {
  const auto os = clsOperatingSystem::ForThisMachine();
  const std::string fullName = os.FullName(1);
  const std::string architecture = os.Architecture();
  const std::string isVirtual = os.IsVirtual();
  const std::string cpu = os.WMICPUName();
  const int trim = os.TRIM_OSSupport();
  if (ctx.Opts().json) {
    nlohmann::json j = {{"FullName", fullName},
                        {"Architecture", architecture},
                        {"IsVirtual", isVirtual},
                        {"WMICPUName", cpu},
                        {"TRIM_OSSupport", trim}};
    ctx.Out() << j.dump(2) << "\n";
    return 0;
  }
  ctx.Out() << "FullName: " << fullName << "\n"
            << "Architecture: " << architecture << "\n"
            << "IsVirtual: " << isVirtual << "\n"
            << "WMICPUName: " << cpu << "\n"
            << "TRIM_OSSupport: " << trim << "\n";
  return 0;
}

int RunSettingsList(Context& ctx) {
  const auto all = ctx.Settings().All();
  if (ctx.Opts().json) {
    ctx.Out() << nlohmann::json(all).dump(2) << "\n";
    return 0;
  }
  for (const auto& [key, value] : all) ctx.Out() << key << ": " << value << "\n";
  return 0;
}

int RunSettingsReset(Context& ctx) {
  ResetSettings(ctx.Settings());
  return 0;
}

}  // namespace

void RegisterSystemCommands(CLI::App& app, Action& run) {
  auto* system = app.add_subcommand("system", "Show the operating system, architecture, virtual machine, CPU and TRIM");
  system->callback([&run] { run = RunSystem; });

  auto* settings = app.add_subcommand("settings", "List the stored settings (section \"Settings\")");
  settings->callback([&run] {
    if (!run) run = RunSettingsList;
  });
  auto* reset = settings->add_subcommand("reset", "Reset Settings: delete every stored setting");
  reset->callback([&run] { run = RunSettingsReset; });
}

}  // namespace df::cli
