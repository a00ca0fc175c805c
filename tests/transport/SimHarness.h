// Drive objects wired to simulated drives: every command goes through the real transports and the Linux
// SG_IO request code into the simulator.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drives/DebugLog.h"
#include "drives/DriveCore.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimulatedPlatform.h"

namespace df::test {

inline sim::DriveFixture DemoFixture(const std::string& name) {
  std::string err;
  auto fx = sim::LoadFixture(std::string(DISKFACTS_DEMO_DRIVES) + "/" + name, &err);
  EXPECT_TRUE(fx.has_value()) << err;
  return fx ? *fx : sim::DriveFixture{};
}

// `count` drives made from one fixture, each target behind `bridge` (0 direct, 1..6, -1 understands nothing).
struct SimRig {
  std::shared_ptr<sim::SimClock> clock = std::make_shared<sim::SimClock>();
  std::vector<std::shared_ptr<sim::SimTarget>> targets;
  std::shared_ptr<platform::Platform> platform;

  explicit SimRig(const sim::DriveFixture& fixture, int count = 1, int bridge = 0,
                  std::uint8_t bridgeDevice = 0xA0) {
    // A drive behind a bridge hangs on USB: only there are the bridge command blocks tried.
    sim::DriveFixture fx = fixture;
    if (bridge != 0) fx.bus = 7;
    for (int i = 0; i < count; ++i)
      targets.push_back(std::make_shared<sim::SimTarget>(std::make_shared<sim::SimAtaDrive>(fx, clock), bridge,
                                                         bridgeDevice));
    platform = sim::MakePlatformFromTargets(targets);
  }
  sim::SimTarget& Target(int n = 0) { return *targets[static_cast<std::size_t>(n)]; }

  // An open drive object for drive number n.
  std::unique_ptr<DriveCore> Open(int n = 0) {
    auto d = std::make_unique<DriveCore>(platform);
    d->MutableRecord().Drive_Number = n;
    d->MutableRecord().Drive_Type = kDriveTypePhysical;
    EXPECT_TRUE(d->OpenDriveHandle());
    return d;
  }
};

inline std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

}  // namespace df::test
