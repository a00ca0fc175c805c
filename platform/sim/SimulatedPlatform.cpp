#include "platform/Platform.h"

namespace df::platform {

std::shared_ptr<Platform> MakeSimulatedPlatform(const std::string& dir, std::string* error) {
  if (error) *error = "simulated drives are not available in this build: " + dir;
  return nullptr;
}

}  // namespace df::platform
