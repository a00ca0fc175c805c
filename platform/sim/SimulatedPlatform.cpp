/*
 * Builds a simulated disk platform from drive fixtures. MakeTargets wraps each fixture's
 * SimAtaDrive in a SimTarget, adding an NVMe controller and a fault where the fixture asks for
 * one. MakeNodes gives each target a /dev/sim node with a major and minor number.
 * MakePlatformFromTargets then fills the disk list, openers, info, statistics and bench from those
 * targets. SimDeviceOpener opens devices by drive number or by disk entry, and SwapDisk and
 * RemoveDisk later change its nodes, as a replaced or unplugged disk would.
 */
#include "platform/sim/SimulatedPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Platform.h"
#include "platform/sim/SimBlockStats.h"
#include "platform/sim/SimDeviceInfo.h"
#include "platform/sim/SimFileBench.h"
#include "platform/sim/SimSectors.h"

namespace df::sim {

// A number outside the target list gives ENOENT and an unopenable target gives EACCES; the device
// gets the descriptor 1000 plus the drive number.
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

// The node is found by path, so a node dropped by RemoveDisk fails with ENOENT.
// DiskIdentityMismatch then compares the entry with the node's current major, minor and serial, so
// a different disk put in by SwapDisk under the same path fails with ENODEV and the mismatch text
// in why.
std::unique_ptr<platform::IDevice> SimDeviceOpener::Open(const platform::DiskEntry& disk, int* err,
                                                         std::string* why) {
  if (err) *err = 0;
  auto fail = [&](int e, std::string text) -> std::unique_ptr<platform::IDevice> {
    if (err) *err = e;
    if (why) *why = std::move(text);
    return nullptr;
  };
  auto node = std::find_if(nodes_.begin(), nodes_.end(), [&](const SimNode& n) { return n.devNode == disk.devNode; });
  if (node == nodes_.end()) return fail(ENOENT, disk.devNode + ": " + std::strerror(ENOENT));
  if (node->target->Unopenable()) return fail(EACCES, disk.devNode + ": " + std::strerror(EACCES));
  std::string mismatch =
      platform::DiskIdentityMismatch(disk, true, node->major, node->minor, SimDiskSerial(*node->target));
  if (!mismatch.empty()) return fail(ENODEV, std::move(mismatch));
  return node->target->OpenDevice(1000 + disk.number);
}

// A negative minor keeps the node's old minor; the result is false when no node has that path.
bool SimDeviceOpener::SwapDisk(const std::string& devNode, std::shared_ptr<SimTarget> target, int minor) {
  for (auto& n : nodes_)
    if (n.devNode == devNode) {
      n.target = std::move(target);
      if (minor >= 0) n.minor = static_cast<unsigned>(minor);
      return true;
    }
  return false;
}

void SimDeviceOpener::RemoveDisk(const std::string& devNode) {
  nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [&](const SimNode& n) { return n.devNode == devNode; }),
               nodes_.end());
}

// Uses the fixture's own serial when it has one; otherwise the serial is read from identify data,
// with NUL bytes dropped and outer spaces trimmed, so an all-space field gives an empty string.
std::string SimDiskSerial(SimTarget& target) {
  const auto& fx = target.Drive().Fixture();
  if (!fx.serial.empty()) return fx.serial;
  if (fx.IsNvme()) {
    // Identify Controller bytes 4-23: twenty ASCII characters, padded with spaces.
    std::string s;
    for (std::size_t i = 4; i < 24 && i < fx.nvmeIdentifyController.size(); ++i)
      s += static_cast<char>(fx.nvmeIdentifyController[i]);
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
  }
  // IDENTIFY words 10-19: twenty characters, each word's high byte first, padded with spaces.
  std::string s;
  // Each word is stored low byte first, so bytes 20 and 21 are appended as 21 then 20; a shorter
  // identify block yields a shorter serial.
  for (std::size_t i = 20; i + 1 < 40 && i + 1 < fx.identify.size(); i += 2) {
    s += static_cast<char>(fx.identify[i + 1]);
    s += static_cast<char>(fx.identify[i]);
  }
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<SimNode> MakeNodes(const std::vector<std::shared_ptr<SimTarget>>& targets) {
  std::vector<SimNode> out;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    SimNode n;
    n.devNode = "/dev/sim/" + targets[i]->Drive().Fixture().name;
    // Two drives from folders of the same name still get a node each.
    if (std::any_of(out.begin(), out.end(), [&](const SimNode& o) { return o.devNode == n.devNode; }))
      n.devNode += "-" + std::to_string(i);
    n.major = kSimDiskMajor;
    // Minors step by 16 per target, so index 2 gets minor 32.
    n.minor = static_cast<unsigned>(i * 16);
    n.target = targets[i];
    out.push_back(std::move(n));
  }
  return out;
}

std::shared_ptr<SimTarget> SimDeviceOpener::Target(int driveNumber) const {
  if (driveNumber < 0 || static_cast<std::size_t>(driveNumber) >= targets_.size()) return nullptr;
  return targets_[static_cast<std::size_t>(driveNumber)];
}

std::vector<std::shared_ptr<SimTarget>> MakeTargets(const std::vector<DriveFixture>& fixtures,
                                                    std::shared_ptr<SimClock> clock) {
  if (!clock) clock = std::make_shared<SimClock>();
  std::vector<std::shared_ptr<SimTarget>> out;
  for (const auto& given : fixtures) {
    // A drive behind a USB bridge hangs on USB, as the system reports a disk below a USB device.
    DriveFixture fx = given;
    if (fx.bridgeType != 0 && fx.bus != 7) fx.bus = 7;
    auto drive = std::make_shared<SimAtaDrive>(fx, clock);
    out.push_back(std::make_shared<SimTarget>(drive, fx.bridgeType, fx.bridgeDevice));
    if (fx.IsNvme()) out.back()->AttachNvme(std::make_shared<SimNvmeController>(fx, clock));
    // A faultAfter of 0 applies the fault at once, and an unrecognised name maps to
    // SimFault::None.
    if (!fx.fault.empty()) out.back()->SetFaultAfter(SimFaultFromName(fx.fault), fx.faultAfter);
  }
  return out;
}

std::shared_ptr<platform::Platform> MakePlatformFromTargets(const std::vector<std::shared_ptr<SimTarget>>& targets) {
  std::vector<platform::DiskEntry> disks;
  const auto nodes = MakeNodes(targets);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& fx = targets[i]->Drive().Fixture();
    platform::DiskEntry e;
    e.number = static_cast<int>(i);
    e.instanceId = fx.folder;
    e.name = fx.name;
    e.devNode = nodes[i].devNode;
    e.busType = fx.bus;
    e.devKnown = true;
    e.devMajor = nodes[i].major;
    e.devMinor = nodes[i].minor;
    e.serial = SimDiskSerial(*targets[i]);
    // The sector count is capped at INT64_MAX / 512 before multiplying, so the byte size cannot
    // overflow.
    e.sizeBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(fx.sectors, INT64_MAX / 512)) * 512;
    disks.push_back(e);
  }
  auto p = std::make_shared<platform::Platform>();
  p->disks = std::make_shared<SimDiskEnumerator>(std::move(disks));
  p->devices = std::make_shared<SimDeviceOpener>(targets);
  p->info = MakeSimulatedDeviceInfo(targets);
  p->sectors = std::make_shared<SimSectorOpener>(targets);
  // The counters run on the drives' clock (shared by all targets of one machine).
  std::shared_ptr<SimClock> clock;
  // The aliasing constructor points at the first drive's clock while sharing ownership of the
  // first target, which keeps that clock alive for stats and bench; with no targets the clock
  // stays null.
  if (!targets.empty()) clock = std::shared_ptr<SimClock>(targets.front(), &targets.front()->Drive().Clock());
  p->stats = std::make_shared<SimBlockStats>(clock);
  p->bench = std::make_shared<SimFileBench>(clock);
  return p;
}

// Null when the platform's device opener is not a SimDeviceOpener.
SimDeviceOpener* SimulatorOf(const platform::Platform& p) {
  return dynamic_cast<SimDeviceOpener*>(p.devices.get());
}

}  // namespace df::sim

namespace df::platform {

// An empty fixture list is a failure: the loader's error is passed on, or a message naming the
// folder when the loader gave none.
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
