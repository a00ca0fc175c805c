/*
 * Lists the catalogue's drives in catalogue order, as fixed-width text columns or as one JSON
 * array of per-drive objects, and registers this as the `list` subcommand. It also supplies
 * DriveKey, the CLI11 validator that the KEY options of `info` and `props` use to reject a key
 * before any drive is looked up.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/Commands.h"

namespace df::cli {

namespace {

int RunList(Context& ctx) {
  auto* app = ctx.App(true);
  // A null application ends the command with exit code 1 and no output of its own.
  if (!app) return 1;
  if (ctx.Opts().json) {
    auto arr = nlohmann::json::array();
    for (const auto& e : app->Catalogue()) {
      const auto& d = *e.drive;
      arr.push_back({{"key", e.key},
                     {"number", d.Drive_Number()},
                     {"type", d.Drive_Type()},
                     {"bus", d.Drive_Bus()},
                     {"bus_text", d.Drive_BusType(0)},
                     {"device", d.DevNode()},
                     {"caption", d.Drives_Caption()},
                     {"volumes", d.Record().DriveLetters}});
    }
    ctx.Out() << JsonText(arr) << "\n";
    return 0;
  }
  for (const auto& e : app->Catalogue()) {
    const auto& d = *e.drive;
    // fmt widths are minimums, so a value longer than its column shifts the rest of that line.
    ctx.Out() << fmt::format("{:<6} {:>5} {:>4} {:>4}  {:<14} {:<40} [{}]\n", e.key, d.Drive_Number(),
                             d.Drive_Type(), d.Drive_Bus(), d.DevNode(), d.Drives_Caption(), d.Drive_BusType(0));
  }
  return 0;
}

}  // namespace

void RegisterListCommands(CLI::App& app, Action& run) {
  auto* list = app.add_subcommand("list", "List the drives: key, number, type code, bus code, device, caption [bus]");
  list->callback([&run] { run = RunList; });
}

}  // namespace df::cli

namespace df::cli {

CLI::Validator DriveKey() {
  return CLI::Validator(
      [](std::string& key) -> std::string {
        // An empty returned string accepts the key, and any other string is the error CLI11
        // reports. Bytes at or below space, and DEL, are refused; bytes 0x80 and up pass, so UTF-8
        // text is accepted.
        if (key.empty()) return "an empty drive key names no drive";
        for (char c : key)
          if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return "a drive key has no blanks or control characters";
        return {};
      },
      "KEY");
}

}  // namespace df::cli
