/*
 * Builds, lazily and at most once per run, what the commands share: the platform (simulated from a
 * directory, this machine's, or this machine's reached through the privileged helper), the
 * settings store and the Application with its drive catalogue. PlatformOrNull is the root that App
 * calls. Drive may first narrow the platform to one drive through FocusedEnumerator, which only
 * takes effect when Drive runs before anything else has built the platform. Wait and UtcNow follow
 * the simulator's clock when there is one, so timed commands on simulated drives do not really
 * wait. HandToQtProgram replaces the process with the Qt build.
 */
#include "cli/Context.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <filesystem>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/DriveCatalogue.h"
#include "app/DriveSnapshot.h"
#include "cli/Commands.h"
#include "partitions/Snapshot.h"
#include "platform/CommandTrace.h"
#include "platform/StandbyGuard.h"
#ifndef _WIN32
#include <unistd.h>

#include "platform/helper/HelperPlatform.h"
#endif
#include "platform/sim/SimulatedPlatform.h"
#include "cli/FrontEnd.h"
#include "system/clsOperatingSystem.h"

namespace df::cli {

namespace {

// The disks and volumes of one drive only: a command that names a drive sends nothing to the others.
class FocusedEnumerator final : public platform::IDiskEnumerator {
 public:
  FocusedEnumerator(std::shared_ptr<platform::IDiskEnumerator> inner, std::string key)
      : inner_(std::move(inner)), key_(std::move(key)) {}

  // Stores the kept disk's number in number_, which EnumerateVolumes reads, so disks must be
  // enumerated before volumes; until then number_ is -1.
  std::vector<platform::DiskEntry> EnumerateDisks() override {
    std::vector<platform::DiskEntry> out;
    for (auto& d : inner_->EnumerateDisks()) {
      // An empty key stands for the first drive.
      if (key_.empty() ? out.empty() : DriveCatalogue::KeyOf(d.number) == key_) {
        number_ = d.number;
        out.push_back(std::move(d));
      }
    }
    return out;
  }

  std::vector<platform::VolumeEntry> EnumerateVolumes() override {
    std::vector<platform::VolumeEntry> out;
    for (auto& v : inner_->EnumerateVolumes()) {
      // RAID volumes are numbered in their order, so all of them stay when no disk matched.
      const bool keep = v.busType == 8 ? number_ < 0 : (number_ >= 0 && v.firstExtentDisk == number_);
      if (keep) out.push_back(std::move(v));
    }
    return out;
  }

 private:
  std::shared_ptr<platform::IDiskEnumerator> inner_;
  std::string key_;
  int number_ = -1;
};

}  // namespace

Context::Context(Options options, TerminalStream& out, TerminalStream& err)
    : options_(std::move(options)), out_(out), err_(err), startUtc_(static_cast<std::int64_t>(std::time(nullptr))) {}

Context::~Context() = default;

// platformTried_ is set before any work, so a failed attempt returns nullptr on later calls
// without printing the error again.
std::shared_ptr<platform::Platform> Context::PlatformOrNull() {
  if (platformTried_) return platform_;
  platformTried_ = true;
  std::shared_ptr<platform::Platform> base;
  if (!options_.simulateDir.empty()) {
    std::string error;
    base = platform::MakeSimulatedPlatform(options_.simulateDir, &error);
    if (!base) {
      err_ << "diskfacts-cli: " << error << "\n";
      return nullptr;
    }
    // The simulated drives share one clock, which Wait() moves on.
    if (auto* sim = sim::SimulatorOf(*base); sim && sim->Target(0)) {
      simDevices_ = base->devices;
      clock_ = &sim->Target(0)->Drive().Clock();
    }
  } else {
#ifdef _WIN32
    base = platform::MakeWindowsPlatform();
#else
    base = platform::MakeLinuxPlatform(options_.includeLoop);
    // Without root the drives are reached through the privileged helper, asked for once per run.
    if (options_.helper || (!options_.noHelper && ::geteuid() != 0)) {
      std::string why;
      auto client = helper::StartHelper(&why);
      // Only a helper that reports ready replaces the base platform; otherwise a warning is
      // printed and, unless --helper was given, the run goes on with the sysfs-only base.
      if (client && client->WaitReady(-1, &why)) {
        helper_ = client;
        base = helper::MakeHelperPlatform(client, base, options_.includeLoop);
      } else {
        err_ << "diskfacts-cli: the privileged helper is not running (" << why
             << "): S.M.A.R.T. needs root; only what sysfs gives is shown\n";
        if (options_.helper) return nullptr;
      }
    }
#endif
  }
  if (!base) return nullptr;
  // platform_ is a separate Platform object made from *base, so swapping its disks enumerator or
  // enabling the trace leaves base unchanged, and base->disks can be wrapped by the focused
  // enumerator.
  platform_ = std::make_shared<platform::Platform>(*base);
  if (focused_) platform_->disks = std::make_shared<FocusedEnumerator>(base->disks, focusKey_);
  if (options_.traceCommands) {
    auto sink = std::make_shared<platform::CommandTraceSink>();
    std::ostream* err = &err_;
    // The lambda keeps the error stream's address, so trace lines pass through the same terminal
    // filtering as other errors and are flushed one by one.
    sink->write = [err](const std::string& line) { *err << line << "\n" << std::flush; };
    platform::EnableCommandTrace(*platform_, sink);
  }
  return platform_;
}

ISettings& Context::Settings() {
  if (!settings_) {
    // DISKFACTS_SETTINGS_FILE points the store at another file (tests use a temporary one).
    const char* file = std::getenv("DISKFACTS_SETTINGS_FILE");
    settings_ = OpenCliSettings(file ? std::string(file) : std::string());
  }
  return *settings_;
}

// The application is built once; acquire only decides whether every drive is filled, and that
// happens at most once per Context.
Application* Context::App(bool acquire) {
  if (!app_) {
    auto platform = PlatformOrNull();
    if (!platform) return nullptr;
    StartupOptions so;
    // Startup never fills drives itself, so Drive can fill only the one drive it returns.
    so.acquire = false;
    so.messageBox = [this](const std::string& text, const std::string&) { err_ << text << "\n"; };
    app_ = std::make_unique<Application>(platform, Settings(), so);
    if (!app_->Main(clsOperatingSystem::ForThisMachine().Version())) return nullptr;
    if (!OpenSnapshots()) return nullptr;
    // --wake is the user's consent for every drive this run reads, whichever way it is reached.
    for (const auto& e : app_->Catalogue()) e.drive->SetMayWake(options_.wake);
  }
  if (acquire && !acquired_) {
    acquired_ = true;
    for (const auto& e : app_->Catalogue()) e.drive->GetDiskFacts();
  }
  return app_.get();
}

// Focus is set only when no platform has been built yet; after that, the key is looked up in the
// full catalogue.
std::shared_ptr<clsDiskFacts> Context::Drive(const std::string& key, bool acquire) {
  if (!platformTried_) {
    focused_ = true;
    focusKey_ = key;
  }
  auto* app = App(false);
  if (!app) return nullptr;
  // Catalogue positions start at 1, so an empty key picks the first listed drive.
  auto drive = key.empty() ? app->Catalogue().ByPosition(1) : app->Catalogue().ByKey(key);
  if (!drive) {
    if (key.empty())
      err_ << "diskfacts-cli: no drives found\n";
    else
      err_ << "diskfacts-cli: no drive with key " << key << " (see 'diskfacts-cli list')\n";
    return nullptr;
  }
  // Skipped when App(true) has already filled every drive.
  if (acquire && !acquired_) drive->GetDiskFacts();
  return drive;
}

std::vector<std::shared_ptr<clsDiskFacts>> Context::AllDrives() {
  std::vector<std::shared_ptr<clsDiskFacts>> out;
  auto* app = App(true);
  if (!app) return out;
  for (const auto& e : app->Catalogue()) out.push_back(e.drive);
  return out;
}

bool Context::OpenSnapshots() {
  for (const auto& file : options_.openFiles) {
    std::string why;
    // Each --open file becomes a drive numbered by snapshot::NumberNow(). The first failure resets
    // app_ and stops the loop, so a later App call builds the application again.
    auto drive = Open_Disk(app_->Catalogue(), platform_, file, snapshot::NumberNow(), &why);
    if (!drive) {
      err_ << "diskfacts-cli: --open " << why << "\n";
      app_.reset();
      return false;
    }
    err_ << "diskfacts-cli: " << file << " opened as drive " << DriveCatalogue::KeyOf(drive->Drive_Number()) << "\n";
  }
  return true;
}

// Returns true after reporting, so the caller can skip the read named by what, when the drive was
// left in standby; otherwise it returns false and prints nothing.
bool RefusedAsleep(Context& ctx, const clsDiskFacts& drive, const std::string& what) {
  if (!drive.LeftAsleep()) return false;
  ctx.Err() << "diskfacts-cli: " << what << ": " << platform::kAsleepNotRead << " (drive "
            << DriveCatalogue::KeyOf(drive.Drive_Number())
            << " is in standby and nothing but CHECK POWER MODE was sent to it; --wake lets it be woken)\n";
  return true;
}

// Simulated time is the real start time plus the clock's seconds: with a start of 1000 and a clock
// at 30, the result is 1030, however long the process really ran.
std::int64_t Context::UtcNow() {
  if (clock_) return startUtc_ + static_cast<std::int64_t>(clock_->seconds);
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::string QtProgramPath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A DISKFACTS_CLI_QT that is set but names no existing file gives "" and does not fall back to
  // the paths beside this program.
  if (const char* env = std::getenv("DISKFACTS_CLI_QT"); env && *env) return fs::exists(env, ec) ? env : "";
#ifdef _WIN32
  return {};
#else
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, no candidate path is tried.
  if (ec) return {};
  for (const fs::path& p : {self.parent_path() / "diskfacts-cli-qt",
                            self.parent_path().parent_path() / "lib" / "diskfacts" / "diskfacts-cli-qt"})
    if (fs::exists(p, ec)) return p.string();
  return {};
#endif
}

int Context::HandToQtProgram() {
  // Set for the program started here: one that hands the command on again is not the one with Qt
  // (DISKFACTS_CLI_QT naming this program), and would start itself for ever.
  constexpr const char* kHandedOver = "DISKFACTS_CLI_HANDED_OVER";
  if (const char* again = std::getenv(kHandedOver); again && *again) {
    err_ << "diskfacts-cli: this command needs diskfacts-cli-qt, and the program started as such did not take "
            "it\n";
    return 1;
  }
  const std::string program = QtProgramPath();
  if (program.empty()) {
    err_ << "diskfacts-cli: this command needs diskfacts-cli-qt (the network and settings writes), which is not "
            "installed beside this program\n";
    return 1;
  }
#ifndef _WIN32
  // The original arguments are reused with argv[0] replaced, so the Qt program sees the same
  // command; an empty command line still gives a one-element argv.
  std::vector<std::string> args = options_.commandLine;
  if (args.empty()) args.push_back(program);
  args[0] = program;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Both streams are flushed first, because execv replaces the process and any output still
  // buffered would be lost.
  out_.flush();
  err_.flush();
  ::setenv(kHandedOver, "1", 1);
  ::execv(program.c_str(), argv.data());
  // execv returns only on failure; errno is saved before stream writes can change it, and the
  // marker is removed so this process's environment is as it was.
  const int error = errno;
  ::unsetenv(kHandedOver);
  err_ << "diskfacts-cli: " << program << " cannot be started (errno " << error << ")\n";
#endif
  return 1;
}

void Context::Wait(double seconds) {
  // On the simulated machine nothing sleeps: the shared clock moves on at once, so drives see the
  // time pass immediately.
  if (clock_) {
    clock_->Advance(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace df::cli
