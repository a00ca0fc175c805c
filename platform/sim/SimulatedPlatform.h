// The simulated machine behind MakeSimulatedPlatform: disks numbered from 0 in folder-name order,
// each a SimTarget (direct or behind its USB bridge) holding a SimAtaDrive.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimTarget.h"

namespace df::sim {

class SimDiskEnumerator final : public platform::IDiskEnumerator {
 public:
  explicit SimDiskEnumerator(std::vector<platform::DiskEntry> disks) : disks_(std::move(disks)) {}
  std::vector<platform::DiskEntry> EnumerateDisks() override { return disks_; }
  std::vector<platform::VolumeEntry> EnumerateVolumes() override { return {}; }

 private:
  std::vector<platform::DiskEntry> disks_;
};

class SimDeviceOpener final : public platform::IDeviceOpener {
 public:
  explicit SimDeviceOpener(std::vector<std::shared_ptr<SimTarget>> targets) : targets_(std::move(targets)) {}
  std::unique_ptr<platform::IDevice> Open(int driveNumber, int* err) override;
  // The target of a drive number (nullptr when none); tests reach the simulator through it.
  std::shared_ptr<SimTarget> Target(int driveNumber) const;
  std::size_t Count() const { return targets_.size(); }

 private:
  std::vector<std::shared_ptr<SimTarget>> targets_;
};

// Builds the targets of loaded fixtures, sharing one clock.
std::vector<std::shared_ptr<SimTarget>> MakeTargets(const std::vector<DriveFixture>& fixtures,
                                                    std::shared_ptr<SimClock> clock);

// A platform made of given targets (the disks enumerator numbers them from 0).
std::shared_ptr<platform::Platform> MakePlatformFromTargets(const std::vector<std::shared_ptr<SimTarget>>& targets);

// The simulator behind a platform made by MakeSimulatedPlatform (nullptr for other platforms).
SimDeviceOpener* SimulatorOf(const platform::Platform& p);

}  // namespace df::sim
