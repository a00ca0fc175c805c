// `sector`: a hex dump of sectors as the sector view shows them, or their raw bytes; `snapshot save`:
// a drive snapshot file; `bench`: the speed test on a mounted volume.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "app/DriveSnapshot.h"
#include "cli/Commands.h"
#include "partitions/SectorView.h"
#include "system/Benchmark.h"

namespace df::cli {

namespace {

// More sectors than this in one call is a mistake, not a dump anyone reads.
constexpr std::uint64_t kMaxCount = 65536;

// One instance backs `sector`, `snapshot save` and `bench`. Only one subcommand runs per
// invocation, so each reads just its own fields. `count` defaults to 1 sector and `sizeMB` to 10.
struct SectorOptions {
  std::string key;
  std::uint64_t sector = 0;
  std::uint64_t count = 1;
  bool raw = false;
  std::string file;
  std::string mount;
  int sizeMB = 10;
};

// Each sector is read and printed on its own, from `sector` up to `count` sectors. The sleep check
// comes first, so a drive in standby is not woken by the dump.
int RunSector(Context& ctx, const SectorOptions& o) {
  auto d = ctx.Drive(o.key);
  if (!d || RefusedAsleep(ctx, *d, "sector " + std::to_string(o.sector))) return 1;
  auto json = nlohmann::json::array();
  for (std::uint64_t i = 0; i < o.count; ++i) {
    // Stops before `sector + i` would wrap. With sector = UINT64_MAX and `--count` 3, only that
    // one sector is read and the loop ends at i = 1 with exit code 0.
    if (o.sector > UINT64_MAX - i) break;
    const auto dump = sectorview::Build(*d, o.sector + i);
    if (!dump.read) {
      // An unreadable sector ends the dump: the ones after it lie beyond the end as well.
      ctx.Err() << "diskfacts-cli: " << dump.message << "\n";
      // The sectors read so far are still written as a complete JSON array before the failure
      // exit.
      if (ctx.Opts().json) ctx.Out() << JsonText(json) << "\n";
      return 1;
    }
    // With `--raw` the bytes go unchanged to the raw stream. This wins over `--json`: no JSON is
    // written at all, neither here nor after the loop.
    if (o.raw) {
      ctx.RawOut().write(reinterpret_cast<const char*>(dump.bytes.data()),
                         static_cast<std::streamsize>(dump.bytes.size()));
    } else if (ctx.Opts().json) {
      auto lines = nlohmann::json::array();
      for (const auto& l : dump.lines) lines.push_back({{"offset", l.offset}, {"hex", l.hex}, {"chars", l.chars}});
      json.push_back({{"sector", dump.sector}, {"lines", lines}});
    } else {
      // A blank line separates consecutive sectors; the first has none before it.
      ctx.Out() << (i ? "\n" : "") << "Sector " << dump.sector << "\n" << sectorview::Text(dump);
    }
  }
  if (!o.raw && ctx.Opts().json) ctx.Out() << JsonText(json) << "\n";
  // Flushes so the dump is complete before the exit code is returned.
  ctx.Out().flush();
  return 0;
}

int RunSnapshotSave(Context& ctx, const SectorOptions& o) {
  auto d = ctx.Drive(o.key);
  // A snapshot of a drive whose pages were not read would hold empty tables as if they were read.
  if (!d || RefusedAsleep(ctx, *d, "snapshot not saved")) return 1;
  std::string written;
  // An empty string means saved. `written` receives the file name actually used, for example with
  // ".ozd" appended.
  const std::string why = Save_Disk(*d, o.file, &written);
  if (!why.empty()) {
    ctx.Err() << "diskfacts-cli: snapshot not saved: " << why << "\n";
    return 1;
  }
  if (ctx.Opts().json)
    ctx.Out() << JsonText({{"file", written}, {"drive", o.key.empty() ? std::string() : o.key}}) << "\n";
  else
    ctx.Out() << "Snapshot of " << d->Drives_Caption() << " saved to " << written << "\n";
  return 0;
}

// Opens no drive, only the platform. A missing platform or a platform without a speed test ends
// with 1 before anything is written to the volume.
int RunBench(Context& ctx, const SectorOptions& o) {
  auto platform = ctx.PlatformOrNull();
  if (!platform) return 1;
  if (!platform->bench) {
    ctx.Err() << "diskfacts-cli: this machine offers no speed test\n";
    return 1;
  }
  const auto r = bench::Run(*platform->bench, o.mount, o.sizeMB);
  if (ctx.Opts().json) {
    ctx.Out() << JsonText({{"root", o.mount},
                           {"sizeMB", o.sizeMB},
                           {"ok", r.ok},
                           {"writeMBs", r.writeMBs},
                           {"readMBs", r.readMBs},
                           {"write", r.writeText},
                           {"read", r.readText},
                           {"method", r.method},
                           {"error", r.error}})
              << "\n";
  } else {
    // Both result lines print even on failure. The size line follows only on success, and the
    // error goes to standard error.
    ctx.Out() << r.writeText << "\n" << r.readText << "\n";
    if (r.ok) ctx.Out() << "(" << o.sizeMB << " MB in 1 MiB blocks; read pass: " << r.method << ")\n";
  }
  if (!r.ok) ctx.Err() << "diskfacts-cli: speed test failed: " << r.error << "\n";
  return r.ok ? 0 : 1;
}

}  // namespace

void RegisterSectorCommands(CLI::App& app, Action& run) {
  auto o = std::make_shared<SectorOptions>();
  auto* sector = app.add_subcommand("sector", "Show sectors as the sector view does (hex and characters), or their raw bytes");
  sector->add_option("key", o->key, "Drive key (0D)")->required()->check(DriveKey());
  // The validator sees the typed text before CLI11 converts it into the unsigned field.
  sector->add_option("n", o->sector, "First sector number")
      ->required()
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Checked as text: a minus sign would otherwise wrap round to a huge sector number.
            return sectorview::Typed(text) ? std::string() : "a sector number is a whole number from 0 on";
          },
          "N"));
  // Bounds the dump at 1 to `kMaxCount` sectors; 0 is rejected.
  sector->add_option("--count", o->count, "Number of sectors (default 1)")->check(CLI::Range(std::uint64_t{1}, kMaxCount));
  sector->add_flag("--raw", o->raw, "Write the sectors' raw bytes to standard output");
  sector->callback([&run, o] { run = [o](Context& ctx) { return RunSector(ctx, *o); }; });

  auto* snap = app.add_subcommand("snapshot", "Drive snapshot files (.ozd); open one with the global option --open");
  // `snapshot` alone does nothing: exactly one of its subcommands (`save`) must follow.
  snap->require_subcommand(1);
  auto* save = snap->add_subcommand("save", "Save a drive's IDENTIFY data and S.M.A.R.T. tables to FILE.ozd");
  save->add_option("key", o->key, "Drive key (0D)")->required()->check(DriveKey());
  save->add_option("file", o->file, "Snapshot file (.ozd is appended unless the name ends in ozd)")->required();
  save->callback([&run, o] { run = [o](Context& ctx) { return RunSnapshotSave(ctx, *o); }; });

  auto* bench = app.add_subcommand("bench", "Speed test: write and read a file in a mounted volume's root");
  bench->add_option("mountpoint", o->mount, "Root of the volume to test (for example /mnt/data)")->required();
  // Test sizes from 1 MB up to 1048576 MB are accepted.
  bench->add_option("--size", o->sizeMB, "Test size in MB (blocks of 1 MiB; default 10)")->check(CLI::Range(1, 1048576));
  bench->callback([&run, o] { run = [o](Context& ctx) { return RunBench(ctx, *o); }; });
}

}  // namespace df::cli
