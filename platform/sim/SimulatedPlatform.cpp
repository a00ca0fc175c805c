#include "platform/sim/SimulatedPlatform.h"

#include <cerrno>

#include "platform/Platform.h"
#include "platform/sim/SimDeviceInfo.h"
#include "platform/sim/SimSectors.h"

namespace df::sim {

std::unique_ptr<platform::IDevice> SimDeviceOpener::Open(int driveNumber, int* err) {
  if (err) *err = 0;
  auto t = Target(driveNumber);
  if (!t) {
    if (err) *err = ENOENT;
    return nullptr;
  }
  if (t->Unopenable()) {
    if (err) *err = EACCES;
    return nullptr;
  }
  return t->OpenDevice(1000 + driveNumber);
}

std::shared_ptr<SimTarget> SimDeviceOpener::Target(int driveNumber) const {
  if (driveNumber < 0 || static_cast<std::size_t>(driveNumber) >= targets_.size()) return nullptr;
  return targets_[static_cast<std::size_t>(driveNumber)];
}

std::vector<std::shared_ptr<SimTarget>> MakeTargets(const std::vector<DriveFixture>& fixtures,
                                                    std::shared_ptr<SimClock> clock) {
  if (!clock) clock = std::make_shared<SimClock>();
  std::vector<std::shared_ptr<SimTarget>> out;
  for (const auto& fx : fixtures) {
    auto drive = std::make_shared<SimAtaDrive>(fx, clock);
    out.push_back(std::make_shared<SimTarget>(drive, fx.bridgeType, fx.bridgeDevice));
  }
  return out;
}

std::shared_ptr<platform::Platform> MakePlatformFromTargets(const std::vector<std::shared_ptr<SimTarget>>& targets) {
  std::vector<platform::DiskEntry> disks;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& fx = targets[i]->Drive().Fixture();
    platform::DiskEntry e;
    e.number = static_cast<int>(i);
    e.instanceId = fx.folder;
    e.name = fx.name;
    e.devNode = "/dev/sim/" + fx.name;
    e.busType = fx.bus;
    disks.push_back(e);
  }
  auto p = std::make_shared<platform::Platform>();
  p->disks = std::make_shared<SimDiskEnumerator>(std::move(disks));
  p->devices = std::make_shared<SimDeviceOpener>(targets);
  p->info = MakeSimulatedDeviceInfo(targets);
  p->sectors = std::make_shared<SimSectorOpener>(targets);
  return p;
}

SimDeviceOpener* SimulatorOf(const platform::Platform& p) {
  return dynamic_cast<SimDeviceOpener*>(p.devices.get());
}

}  // namespace df::sim

namespace df::platform {

std::shared_ptr<Platform> MakeSimulatedPlatform(const std::string& dir, std::string* error) {
  std::string err;
  auto fixtures = sim::LoadFixtures(dir, &err);
  if (fixtures.empty()) {
    if (error) *error = err.empty() ? dir + ": no simulated drives" : err;
    return nullptr;
  }
  auto p = sim::MakePlatformFromTargets(sim::MakeTargets(fixtures, std::make_shared<sim::SimClock>()));
  return p;
}

}  // namespace df::platform
