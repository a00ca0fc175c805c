/*
 * Implements the `system` and `settings` subcommands of the command-line front end.
 * RegisterSystemCommands attaches them to the CLI11 app, and each callback only stores the chosen
 * runner in `run` for the caller to invoke later with a Context. `system` prints facts from
 * clsOperatingSystem, either as text or as JSON. `settings` lists the stored settings, resets
 * them, or stores one value after SettingText has checked it against the key's encoding and range.
 * Resetting and storing are handed to the Qt program when Qt services are absent.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "cli/Commands.h"
#include "cli/FrontEnd.h"
#include "settings/ResetSettings.h"
#include "settings/SettingConversions.h"
#include "settings/SettingsKeys.h"
#include "system/clsOperatingSystem.h"

namespace df::cli {

namespace {

// Both output forms give the same five fields under the same names, and both return 0.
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
    ctx.Out() << JsonText(j) << "\n";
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
    // The list from All() is converted to JSON as a whole; the text form prints one "key: value"
    // line per entry.
    ctx.Out() << JsonText(nlohmann::json(all)) << "\n";
    return 0;
  }
  for (const auto& [key, value] : all) ctx.Out() << key << ": " << value << "\n";
  return 0;
}

struct SetArgs {
  std::string key, value;
};

}  // namespace

// The text to store for `value` under the key `name`, checked against the key's encoding and range;
// empty with *why set when it is refused.
std::optional<std::string> SettingText(const std::string& name, const std::string& value, std::string* why) {
  const SettingKey* k = FindSettingKey(name);
  if (!k) {
    std::string keys;
    // The known names are joined with ", " so the refusal lists every valid key, and the unknown
    // name is cut to 40 characters so the message stays bounded.
    for (const auto& x : kSettingKeys) keys += (keys.empty() ? "" : ", ") + std::string(x.name);
    *why = "unknown setting '" + name.substr(0, 40) + "' (known: " + keys + ")";
    return std::nullopt;
  }
  switch (k->encoding) {
    case SettingEncoding::Flag: {
      // Fontbold and Fontitalic are switches too, but they are stored as font-style text rather
      // than flag text.
      const bool fontStyle = name == "Fontbold" || name == "Fontitalic";
      // "true" and "false" match in any case, but "on" and "off" must be lower case, so "ON" is
      // refused.
      if (value == "1" || value == "on" || EqualsIgnoringCase(value, "true"))
        return fontStyle ? FontStyleText(true) : FlagText(true);
      if (value == "0" || value == "off" || EqualsIgnoringCase(value, "false"))
        return fontStyle ? FontStyleText(false) : FlagText(false);
      *why = name + " is a switch: 1/on/true or 0/off/false";
      return std::nullopt;
    }
    case SettingEncoding::Number: {
      if (name == "Fontsize") {
        const auto n = NumberFromText(value);
        // Fontsize need not be whole: "10.5" passes, while "0", "2000" or a non-number are
        // refused.
        if (!n || *n < 1 || *n > 1638) {
          *why = "Fontsize takes a size in points, 1..1638";
          return std::nullopt;
        }
        return FontsizeText(*n);
      }
      const auto n = WholeNumberFromText(value, k->minimum, k->maximum);
      // Every other number must be whole and within the key's bounds, and a text with an exponent
      // or decimal point, such as "1e3" or "5.0", is refused even if it parses.
      if (!n || value.find_first_of("eE.") != std::string::npos) {
        *why = name + " takes a whole number " +
               (k->minimum == LONG_MIN ? std::string() : std::to_string(k->minimum)) + ".." +
               (k->maximum == LONG_MAX ? std::string() : std::to_string(k->maximum));
        return std::nullopt;
      }
      return NumberText(*n);
    }
    case SettingEncoding::Size: {
      const auto n = NumberFromText(value);
      // A size is refused when its magnitude exceeds 1e9, and an accepted size is then narrowed to
      // float for SizeText.
      if (!n || std::fabs(*n) > 1e9) {
        *why = name + " takes a size in twips (a number, at most 1e9 in size)";
        return std::nullopt;
      }
      return SizeText(static_cast<float>(*n));
    }
    case SettingEncoding::Text:
      // size() counts bytes, so the 255 limit applies to UTF-8 bytes; any byte below 0x20 counts
      // as a control character.
      if (value.empty() || value.size() > 255 ||
          std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        *why = name + " takes a text of 1..255 characters without control characters";
        return std::nullopt;
      }
      return value;
  }
  *why = "unknown encoding";
  return std::nullopt;
}

namespace {

int RunSettingsSet(Context& ctx, const SetArgs& a) {
  if (!HasQtServices()) return ctx.HandToQtProgram();  // QSettings is the only writer of the file
  std::string why;
  const auto text = SettingText(a.key, a.value, &why);
  if (!text) {
    ctx.Err() << "diskfacts-cli: " << why << "\n";
    // A refused value gives exit code 2 and stores nothing; on success the stored text, not the
    // typed value, is echoed.
    return 2;
  }
  ctx.Settings().Save(a.key, *text);
  ctx.Out() << a.key << ": " << *text << "\n";
  return 0;
}

int RunSettingsReset(Context& ctx) {
  if (!HasQtServices()) return ctx.HandToQtProgram();
  ResetSettings(ctx.Settings());
  return 0;
}

}  // namespace

void RegisterSystemCommands(CLI::App& app, Action& run) {
  auto* system = app.add_subcommand("system", "Show the operating system, architecture, virtual machine, CPU and TRIM");
  // CLI11 runs these callbacks after parsing, so each one only records which runner to use.
  system->callback([&run] { run = RunSystem; });

  auto* settings = app.add_subcommand("settings", "List the stored settings (section \"Settings\")");
  settings->callback([&run] {
    // The guard sets the list action only when no action has been chosen yet, so `settings reset`
    // and `settings set` are not turned back into a listing.
    if (!run) run = RunSettingsList;
  });
  auto* reset = settings->add_subcommand("reset", "Reset Settings: delete every stored setting");
  reset->callback([&run] { run = RunSettingsReset; });
  // The parsed KEY and VALUE are bound into this shared object, and the action lambda keeps its
  // own copy of the pointer, so the values outlive this function.
  auto sa = std::make_shared<SetArgs>();
  auto* set = settings->add_subcommand("set", "Store one setting, checked against the key's kind and range");
  set->add_option("KEY", sa->key, "Setting name (DAP, HS, AUI, Fontname, ...)")->required();
  set->add_option("VALUE", sa->value, "The value")->required();
  set->callback([&run, sa] { run = [sa](Context& c) { return RunSettingsSet(c, *sa); }; });
}

}  // namespace df::cli
