// `watch`: the S.M.A.R.T. refresh loop without a window, for servers: one line per drive per tick,
// the history file, a Prometheus textfile, alerts on the error stream; sleeping drives are left alone.
#include <cstdlib>
#include <fmt/format.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "drives/DebugLog.h"
#include "monitoring/AlertCommand.h"
#include "monitoring/DriveAlerts.h"
#include "monitoring/History.h"
#include "monitoring/HistoryRecorder.h"
#include "monitoring/Prometheus.h"
#include "monitoring/Refresh.h"

namespace df::cli {

namespace {

// Written by the signal handler and read by the tick loop and the wait; a volatile sig_atomic_t is
// the type a handler may write.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag; the loop notices it between steps, so the current tick always finishes.
extern "C" void OnStopSignal(int) { g_stop = 1; }

#ifdef _WIN32
}  // namespace
// The Windows build has no SQLite: `watch` records no history database there.
std::unique_ptr<history::IReadingRecorder> HistoryRecorderFor(Context&) { return nullptr; }
namespace {
#endif

// SIGINT and SIGTERM end the loop after the current tick; the old handlers come back at the end.
class StopSignals {
 public:
  // Clears the flag first, so a stop left over from an earlier run in the same process does not
  // end this one at once.
  StopSignals() {
    g_stop = 0;
#ifdef _WIN32
    oldInt_ = std::signal(SIGINT, OnStopSignal);
    oldTerm_ = std::signal(SIGTERM, OnStopSignal);
#else
    // With no SA_RESTART, nanosleep in WaitInterval returns EINTR on a stop, so the loop sees
    // g_stop without sleeping out the full interval.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a wait is cut short
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
#endif
  }
  // Puts back the handlers saved at construction; RunWatch holds this object only around its tick
  // loop.
  ~StopSignals() {
#ifdef _WIN32
    std::signal(SIGINT, oldInt_);
    std::signal(SIGTERM, oldTerm_);
#else
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
#endif
  }

 private:
#ifdef _WIN32
  void (*oldInt_)(int) = SIG_DFL;
  void (*oldTerm_)(int) = SIG_DFL;
#else
  struct sigaction oldInt_ {}, oldTerm_ {};
#endif
};

// The options of `watch`, bound to the command-line parser in RegisterWatchCommands and copied at
// the start of RunWatch.
struct WatchOptions {
  double interval = 60;
  int count = 0;  // 0: until stopped
  std::string history;
  std::string historyDrive;
  std::string prometheus;
  std::string format = "diskfacts";  // the families --prometheus writes
  int alertTemperature = -1;  // -1: the stored "Alert Temperature"
  std::string onAlert;          // command run for each alert
  double onAlertLimit = 30;     // seconds it may run
  std::string alertState;       // file the alert state is kept in across runs
};

// Kept global because the parser writes the options into it by reference, and the action reads
// them only after parsing.
WatchOptions g_watch;

// Waits, cut short by a stop signal. The simulated drives' clock just moves on.
void WaitInterval(Context& ctx, double seconds) {
  // With simulated drives, the Context's Wait moves the simulated clock on instead of sleeping.
  if (!ctx.Opts().simulateDir.empty()) {
    ctx.Wait(seconds);
    return;
  }
  // Splits the seconds into a whole part and nanoseconds; 2.5 gives {2, 500000000}.
  timespec left{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
  // nanosleep writes the time still left back into `left`, so an interruption by another signal
  // resumes with the remainder. The loop ends when the sleep completes, on any error other than
  // EINTR, or once g_stop is set.
  while (!g_stop && nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::string DriveLine(const std::string& clock, const monitoring::DriveTick& t) {
  const auto& r = t.reading;
  // Layout: the clock, the key padded to 4 columns, then the product name (or the device when
  // there is none) padded to 28.
  std::string line = fmt::format("{} {:<4} {:<28}", clock, r.key, r.product.empty() ? r.device : r.product);
  if (t.state == monitoring::TickState::Sleeping) {
    line += " sleeping (not read, so as not to wake it)";
    if (r.valuesKnown) line += "; last values kept";
    return line;
  }
  // The drive did not answer: whatever it said before is not its state now, so nothing of it is shown.
  if (t.state == monitoring::TickState::Failed) return line + " read failed: the drive did not answer; no values";
  if (!r.smartAvailable) return line + " no S.M.A.R.T.";
  if (!r.valuesKnown) return line + " S.M.A.R.T. values not read";
  // The degree sign is written as UTF-8 bytes; "--" is shown when the temperature is unknown.
  line += r.temperatureC ? fmt::format("  temperature {} \xC2\xB0" "C", *r.temperatureC) : "  temperature --";
  // Health is shown only when both the verdict and the percentage are known, with the percentage
  // rounded to a whole number.
  if (!r.verdict.empty() && r.healthPercent) line += fmt::format("  health {} ({:.0f} %)", r.verdict, *r.healthPercent);
  if (t.changed.empty()) {
    line += "  no attribute changed";
  } else {
    line += "  changed:";
    for (const auto& a : t.changed) line += fmt::format(" {} {}={}", a.id, a.name, a.value);
  }
  return line;
}

int RunWatch(Context& ctx) {
  // A copy, so the loop does not see later changes to the global.
  const WatchOptions o = g_watch;
  auto* app = ctx.App(true);
  if (!app) return 1;
  std::vector<std::shared_ptr<clsDiskFacts>> drives;
  for (const auto& e : app->Catalogue()) drives.push_back(e.drive);
  monitoring::RefreshLoop loop;
  loop.SetDrives(drives);

  monitoring::TickOptions tick;
  // Sleeping drives are skipped unless --wake is given or the stored SkipSleeping setting is off;
  // the setting counts as on when it is absent.
  tick.skipSleeping = !ctx.Opts().wake && FlagFromText(ctx.Settings().Get("SkipSleeping", "1"), true);
  // A value of --alert-temperature of 0 or more wins; otherwise the limit comes from the stored WT
  // value, where strtol yields 0 for an absent or non-numeric text.
  tick.alertLimit = o.alertTemperature >= 0
                        ? o.alertTemperature
                        : monitoring::AlertTemperatureFor(std::strtol(ctx.Settings().Get("WT", "0").c_str(), nullptr, 10));

  // The history records one drive, as the window records the selected one.
  monitoring::HistoryWriter history;
  std::string historyKey;
  if (!o.history.empty()) {
    for (const auto& d : drives) {
      const auto r = monitoring::ReadingOf(*d, DriveCatalogue::KeyOf(d->Drive_Number()));
      // Without --drive, the first drive with S.M.A.R.T. is chosen. With --drive, the drive whose
      // key matches is chosen even without S.M.A.R.T., and then the error is reported and no
      // history is kept.
      if (o.historyDrive.empty() ? r.smartAvailable : r.key == o.historyDrive) {
        historyKey = r.key;
        if (!r.smartAvailable) {
          ctx.Err() << "diskfacts-cli: drive " << r.key << " has no S.M.A.R.T.; no history is recorded\n";
          historyKey.clear();
        } else if (!history.Create(o.history, r)) {
          ctx.Err() << "diskfacts-cli: " << history.TakeError().value_or("the history file cannot be written") << "\n";
          return 1;
        }
        break;
      }
    }
    // --drive named a key that matched no catalogued drive and that the loop has no source for, so
    // the command fails with 1.
    if (historyKey.empty() && !o.historyDrive.empty() && !loop.Source(o.historyDrive)) {
      ctx.Err() << "diskfacts-cli: no drive " << o.historyDrive << "\n";
      return 1;
    }
    // Only a warning: watch goes on without history.
    if (historyKey.empty() && o.historyDrive.empty())
      ctx.Err() << "diskfacts-cli: no drive has S.M.A.R.T.; no history is recorded\n";
  }

  // Every drive read goes into the history database as well, from the reading at start on.
  const auto database = HistoryRecorderFor(ctx);
  // The readings at start are recorded once before the first tick, and each tick is recorded after
  // it.
  if (database) {
    std::vector<monitoring::DriveReading> read;
    for (const auto& d : drives) read.push_back(monitoring::ReadingOf(*d, DriveCatalogue::KeyOf(d->Drive_Number())));
    database->RecordReadings(read, ctx.UtcNow());
  }
  const auto format = monitoring::MetricsFormatFromName(o.format).value_or(monitoring::MetricsFormat::DiskFacts);
  // Alerts already given before a restart are not given again.
  monitoring::DriveAlertTracker alerts;
  std::string savedState;
  if (!o.alertState.empty()) {
    std::ifstream in(o.alertState, std::ios::binary);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      std::string why;
      // A loaded state is saved back at once to get its own text, so the file is rewritten only
      // when a later tick changes the alerts. After a failed load the tracker starts empty and the
      // file is replaced at the first change.
      if (alerts.Load(text.str(), &why)) savedState = alerts.Save();
      else ctx.Err() << "diskfacts-cli: the alert state " << o.alertState << " cannot be read (" << why
                     << "); it starts afresh\n";
    }
  }
  const auto alertCommand = monitoring::CommandWords(o.onAlert);
  // stateReported and promReported make a failing write be reported once, and again only after a
  // success, instead of on every tick.
  bool stateReported = false;
  StopSignals signals;
  bool promReported = false;
  // Ticks count from 1, and a count of 0 runs until a stop. Every tick but the first waits first,
  // so --count 3 --interval 60 reads at once and ends after about two minutes.
  for (int n = 1; !g_stop && (o.count == 0 || n <= o.count); ++n) {
    if (n > 1) {
      WaitInterval(ctx, o.interval);
      // A stop during the wait ends the loop without starting another tick.
      if (g_stop) break;
    }
    const std::string clock = monitoring::LocalClockNow();
    const auto ticks = loop.Tick(tick);
    if (database) database->Record(ticks, ctx.UtcNow());
    if (auto e = database ? database->TakeError() : std::nullopt) ctx.Err() << "diskfacts-cli: " << *e << "\n";
    ctx.Out() << fmt::format("tick {} at {}\n", n, clock);
    for (const auto& t : ticks) {
      ctx.Out() << DriveLine(clock, t) << "\n";
      // Only ticks of the history drive that were actually read are appended; a failed Append
      // prints the error taken from the writer, if it has one.
      if (!historyKey.empty() && t.reading.key == historyKey && t.state == monitoring::TickState::Read &&
          !history.Append(clock, t.reading))
        if (auto e = history.TakeError()) ctx.Err() << "diskfacts-cli: " << *e << "\n";
    }
    const auto metrics = monitoring::MetricsOf(ticks, tick.alertLimit);
    for (const auto& m : metrics) {
      // Each alert goes to the error stream, and when --on-alert is given its command is run with
      // the --on-alert-timeout limit; a failing command is reported and the loop goes on.
      for (const auto& a : alerts.Check(m)) {
        ctx.Err() << "ALERT: " << a.text << "\n";
        if (alertCommand.empty()) continue;
        const auto r = monitoring::RunAlertCommand(alertCommand, a, o.onAlertLimit);
        if (!r.ok) ctx.Err() << "diskfacts-cli: the alert command " << alertCommand.front() << " " << r.problem << "\n";
      }
    }
    // The state file is written only when the tracker's text differs from what was last loaded or
    // written.
    if (const std::string state = alerts.Save(); !o.alertState.empty() && state != savedState) {
      std::string err;
      if (monitoring::WriteFileAtomically(o.alertState, state, &err)) {
        savedState = state;
        stateReported = false;
      } else if (!stateReported) {
        ctx.Err() << "diskfacts-cli: " << err << "\n";
        stateReported = true;
      }
    }
    if (!o.prometheus.empty()) {
      std::string err;
      const auto text = monitoring::PrometheusText(metrics, format);
      // The file is replaced atomically each tick, so a collector reading it never sees half of
      // it.
      if (monitoring::WriteFileAtomically(o.prometheus, text, &err)) {
        promReported = false;
      } else if (!promReported) {
        ctx.Err() << "diskfacts-cli: " << err << "\n";
        promReported = true;
      }
    }
    // Flushed each tick, so a pipe or log file receives every tick as it happens.
    ctx.Out().flush();
  }
  // A stop is reported but still returns 0, as a finished count does.
  if (g_stop) ctx.Err() << "diskfacts-cli: watch stopped\n";
  return 0;
}

std::string g_metricsFormat;

// `metrics`: the exposition of every drive once, as acquired (a drive in standby is left asleep).
int RunMetrics(Context& ctx) {
  auto* app = ctx.App(true);
  if (!app) return 1;
  std::vector<std::shared_ptr<clsDiskFacts>> drives;
  for (const auto& e : app->Catalogue()) drives.push_back(e.drive);
  monitoring::RefreshLoop loop;
  loop.SetDrives(drives);
  const auto format = monitoring::MetricsFormatFromName(g_metricsFormat).value_or(monitoring::MetricsFormat::DiskFacts);
  // The same WT-derived limit as watch, without a command-line override; the loop's current
  // readings are exposed without running a tick.
  const int limit = monitoring::AlertTemperatureFor(std::strtol(ctx.Settings().Get("WT", "0").c_str(), nullptr, 10));
  ctx.Out() << monitoring::PrometheusText(monitoring::MetricsOf(loop.Current(), limit), format);
  return 0;
}

// node_exporter's textfile collector reads only files ending in ".prom".
CLI::Validator PromFile() {
  return CLI::Validator(
      [](std::string& v) -> std::string {
        // At least one character must come before ".prom", so ".prom" alone is refused.
        if (v.size() < 6 || v.compare(v.size() - 5, 5, ".prom") != 0)
          return "the file name must end in .prom (node_exporter's textfile collector reads only those)";
        return {};
      },
      "FILE.prom");
}

}  // namespace

void RegisterWatchCommands(CLI::App& app, Action& run) {
  auto* w = app.add_subcommand(
      "watch", "Refresh every drive's S.M.A.R.T. values at an interval: one line per drive per tick, alerts on the "
               "error stream; drives in standby are left asleep (unless --wake). Ctrl+C or SIGTERM stops it.");
  // Reset to the defaults at each registration, since the options write into this global.
  g_watch = WatchOptions{};
  w->add_option("--interval", g_watch.interval, "Seconds between ticks (default 60)")
      ->check(CLI::Range(0.1, 86400.0 * 7));
  // The upper bound 1 << 30 keeps the count within int.
  w->add_option("--count", g_watch.count, "Stop after N ticks (default: run until stopped)")->check(CLI::Range(0, 1 << 30));
  w->add_option("--history", g_watch.history, "Append one S.M.A.R.T. history line per tick to FILE")->type_name("FILE");
  w->add_option("--drive", g_watch.historyDrive, "The drive the history records (default: the first with S.M.A.R.T.)")
      ->check(DriveKey());
  w->add_option("--prometheus", g_watch.prometheus,
                "Write every drive's metrics each tick to FILE.prom (node_exporter textfile format, replaced atomically)")
      ->type_name("FILE.prom")
      ->check(PromFile());
  w->add_option("--format", g_watch.format,
                "The metric families of --prometheus: diskfacts (default) or smartctl (smartctl_exporter's names)")
      ->check(CLI::IsMember({"diskfacts", "smartctl"}));
  w->add_option("--alert-temperature", g_watch.alertTemperature,
                "Alert above this many degrees Celsius (default: the stored Alert Temperature)")
      ->check(CLI::Range(0, 200));
  w->add_option("--on-alert", g_watch.onAlert,
                "Run CMD for each alert, without a shell (words split at blanks); the alert is in the environment: "
                "DISKFACTS_DEVICE, DISKFACTS_SERIAL, DISKFACTS_MODEL, DISKFACTS_EVENT, DISKFACTS_TEXT")
      ->type_name("CMD");
  w->add_option("--on-alert-timeout", g_watch.onAlertLimit, "Seconds the alert command may run (default 30)")
      ->check(CLI::Range(0.1, 3600.0));
  w->add_option("--alert-state", g_watch.alertState,
                "Keep the alerts given in FILE, so a restart does not repeat them")
      ->type_name("FILE");
  w->callback([&run] { run = RunWatch; });

  auto* m = app.add_subcommand("metrics",
                               "Print every drive's metrics once in the Prometheus text format; drives in standby are "
                               "left asleep (unless --wake)");
  g_metricsFormat = "diskfacts";
  m->add_option("--format", g_metricsFormat, "diskfacts (default) or smartctl (smartctl_exporter's metric names)")
      ->check(CLI::IsMember({"diskfacts", "smartctl"}));
  m->callback([&run] { run = RunMetrics; });
}

}  // namespace df::cli
