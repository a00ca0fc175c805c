// Sector reads of simulated drives: the drive folder's `image` file (a whole-disk image; bytes past
// its end read as zeros up to the declared `sectors`), never opened for writing.
#pragma once
#include <memory>
#include <vector>

#include "platform/Sectors.h"
#include "platform/sim/SimTarget.h"

namespace df::sim {

class SimSectorOpener final : public platform::ISectorOpener {
 public:
  explicit SimSectorOpener(std::vector<std::shared_ptr<SimTarget>> targets) : targets_(std::move(targets)) {}
  std::unique_ptr<platform::ISectorReader> OpenSectors(int driveNumber, int* err) override;

 private:
  std::vector<std::shared_ptr<SimTarget>> targets_;
};

}  // namespace df::sim
