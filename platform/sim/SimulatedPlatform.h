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

// Simulated disks have device numbers of this major; the minor is 16 × the disk's position.
inline constexpr unsigned kSimDiskMajor = 240;

// The serial number a simulated disk shows the system: drive.json's `serial`, else the IDENTIFY one.
std::string SimDiskSerial(SimTarget& target);

// One device node of the simulated machine and the drive behind it now.
struct SimNode {
  std::string devNode;
  unsigned major = 0, minor = 0;
  std::shared_ptr<SimTarget> target;
};

// The nodes of the targets as the simulated enumeration lists them: "/dev/sim/" + folder name.
std::vector<SimNode> MakeNodes(const std::vector<std::shared_ptr<SimTarget>>& targets);

class SimDeviceOpener final : public platform::IDeviceOpener {
 public:
  explicit SimDeviceOpener(std::vector<std::shared_ptr<SimTarget>> targets)
      : targets_(std::move(targets)), nodes_(MakeNodes(targets_)) {}
  std::unique_ptr<platform::IDevice> Open(int driveNumber, int* err) override;
  // Opens the node of a listed disk while the drive behind it is still that disk.
  std::unique_ptr<platform::IDevice> Open(const platform::DiskEntry& disk, int* err, std::string* why) override;
  // The target of a drive number (nullptr when none); tests reach the simulator through it.
  std::shared_ptr<SimTarget> Target(int driveNumber) const;
  std::size_t Count() const { return targets_.size(); }

  // Puts another drive behind a node, as when a disk is pulled and another one takes its name
  // (the same device number, or `minor` when given). False when there is no such node.
  bool SwapDisk(const std::string& devNode, std::shared_ptr<SimTarget> target, int minor = -1);
  // The node disappears, as when a disk is pulled.
  void RemoveDisk(const std::string& devNode);

 private:
  std::vector<std::shared_ptr<SimTarget>> targets_;
  std::vector<SimNode> nodes_;
};

// Builds the targets of loaded fixtures, sharing one clock.
std::vector<std::shared_ptr<SimTarget>> MakeTargets(const std::vector<DriveFixture>& fixtures,
                                                    std::shared_ptr<SimClock> clock);

// A platform made of given targets (the disks enumerator numbers them from 0).
std::shared_ptr<platform::Platform> MakePlatformFromTargets(const std::vector<std::shared_ptr<SimTarget>>& targets);

// The simulator behind a platform made by MakeSimulatedPlatform (nullptr for other platforms).
SimDeviceOpener* SimulatorOf(const platform::Platform& p);

}  // namespace df::sim
