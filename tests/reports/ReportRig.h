// Drives for the report tests: simulated drives from fixtures (the demo drives, or changed copies).
#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/clsDiskFacts.h"
#include "platform/Sectors.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimTarget.h"
#include "platform/sim/SimulatedPlatform.h"
#include "reports/Report.h"

namespace df::test {

inline sim::DriveFixture DemoFixture(const std::string& name) {
  std::string err;
  auto fx = sim::LoadFixture(std::string(DISKFACTS_DEMO_DRIVES) + "/" + name, &err);
  if (!fx) throw std::runtime_error(err);
  return *fx;
}

// Volume facts from a fixed list (mount point -> facts).
class FixedVolumes final : public platform::IVolumeInfo {
 public:
  std::vector<platform::VolumeFacts> volumes;
  std::optional<platform::VolumeFacts> Volume(const std::string& mountPoint) override {
    for (const auto& v : volumes)
      if (v.mountPoint == mountPoint) return v;
    return std::nullopt;
  }
};

// One simulated drive (number 0 of a platform of its own), acquired as the program does it.
struct SimDrive {
  std::shared_ptr<sim::SimClock> clock = std::make_shared<sim::SimClock>();
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<clsDiskFacts> drive;

  explicit SimDrive(const sim::DriveFixture& fx, std::shared_ptr<platform::IVolumeInfo> volumes = nullptr,
                    const std::vector<std::string>& mounts = {}) {
    auto targets = sim::MakeTargets({fx}, clock);
    platform = sim::MakePlatformFromTargets(targets);
    if (volumes) platform->volumes = std::move(volumes);
    drive = std::make_shared<clsDiskFacts>(platform);
    drive->AddDisk(0, fx.folder, kDriveTypePhysical);
    for (const auto& m : mounts) drive->AddPartition(m);
    drive->GetDiskFacts();
  }
};

// The head every test report carries: nothing in it depends on the machine or the time.
inline report::Head TestHead() {
  report::Head h;
  h.version = "5.4.614";
  h.date = "13.12.2026 04:05:06";
  h.osName = "Debian GNU/Linux 12 (bookworm)";
  h.architecture = "x64";
  h.homePage = "http://www.example.invalid/df.php";
  h.mailLink = "mailto:author@example.invalid";
  return h;
}

// 10:00:00 on the clock the temperature history is counted back from.
inline constexpr double kTestClock = 36000;

inline std::string Report(const std::vector<clsDiskFacts*>& drives, bool all, const report::Sections& s,
                          std::vector<std::string>* errors = nullptr) {
  std::ostringstream out;
  report::Options o;
  o.sections = s;
  o.secondsSinceMidnight = kTestClock;
  report::WriteReport(out, TestHead(), drives, all, o, [&](const std::string& e) {
    if (errors) errors->push_back(e);
  });
  return out.str();
}

inline report::Sections AllSections() {
  report::Sections s;
  s.on.fill(true);
  return s;
}

// The lines of a report (split at CR LF); a line ended by a bare LF or CR stays inside its line.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace df::test
