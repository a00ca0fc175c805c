#include "cli/Context.h"

#include <cstdlib>
#include <ostream>

#include "settings/QtSettingsStore.h"
#include "system/clsOperatingSystem.h"

namespace df::cli {

Context::Context(Options options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err) {}

Context::~Context() = default;

std::shared_ptr<platform::Platform> Context::PlatformOrNull() {
  if (platformTried_) return platform_;
  platformTried_ = true;
  if (!options_.simulateDir.empty()) {
    std::string error;
    platform_ = platform::MakeSimulatedPlatform(options_.simulateDir, &error);
    if (!platform_) err_ << "diskfacts-cli: " << error << "\n";
  } else {
    platform_ = platform::MakeLinuxPlatform(options_.includeLoop);
  }
  return platform_;
}

ISettings& Context::Settings() {
  if (!settings_) {
    // DISKFACTS_SETTINGS_FILE points the store at another file (tests use a temporary one).
    const char* file = std::getenv("DISKFACTS_SETTINGS_FILE");
    settings_ = std::make_unique<QtSettingsStore>(file ? std::string(file) : std::string());
  }
  return *settings_;
}

Application* Context::App(bool acquire) {
  if (!app_) {
    auto platform = PlatformOrNull();
    if (!platform) return nullptr;
    StartupOptions so;
    so.acquire = false;
    so.messageBox = [this](const std::string& text, const std::string&) { err_ << text << "\n"; };
    app_ = std::make_unique<Application>(platform, Settings(), so);
    if (!app_->Main(clsOperatingSystem::ForThisMachine().Version())) return nullptr;
  }
  if (acquire && !acquired_) {
    acquired_ = true;
    for (const auto& e : app_->Catalogue()) {
      e.drive->SetMayWake(options_.wake);
      e.drive->GetDiskFacts();
    }
  }
  return app_.get();
}

std::shared_ptr<clsDiskFacts> Context::Drive(const std::string& key, bool acquire) {
  auto* app = App(acquire);
  if (!app) return nullptr;
  auto drive = key.empty() ? app->Catalogue().ByPosition(1) : app->Catalogue().ByKey(key);
  if (!drive) {
    if (key.empty())
      err_ << "diskfacts-cli: no drives found\n";
    else
      err_ << "diskfacts-cli: no drive with key " << key << " (see 'diskfacts-cli list')\n";
  }
  return drive;
}

}  // namespace df::cli
