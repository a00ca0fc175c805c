// Runs a simulated drive through everything a user sees: adding it, the acquisition, the property
// list, the information rows and the attribute page.
#pragma once
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/clsDiskFacts.h"
#include "cli/Props.h"
#include "platform/sim/SimulatedPlatform.h"
#include "smart/AttributePage.h"

namespace df::fuzz {

inline void ExerciseDrives(const std::vector<sim::DriveFixture>& fixtures) {
  auto targets = sim::MakeTargets(fixtures, std::make_shared<sim::SimClock>());
  auto platform = sim::MakePlatformFromTargets(targets);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto drive = std::make_shared<clsDiskFacts>(platform);
    drive->AddDisk(static_cast<int>(i), fixtures[i].folder, kDriveTypePhysical);
    drive->GetHiddenAreas();
    drive->GetDiskFacts();
    nlohmann::json props = nlohmann::json::object();
    cli::AddIdentityProps(*drive, props);
    cli::AddSmartProps(*drive, props);
    volatile std::size_t sink = props.dump().size() + cli::SmartInfoRows(*drive).size();
    sink = sink + attrpage::BuildPage(*drive).rows.size();
    (void)sink;
  }
}

}  // namespace df::fuzz
