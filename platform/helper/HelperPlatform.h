// The platform of a program that does not run as root: the disks, their facts, their commands and
// their sectors come through the privileged helper; what needs no rights (mounted volumes' facts, I/O
// counters, the file speed test) stays with the program's own platform.
#pragma once
#include <memory>

#include "platform/Platform.h"
#include "platform/helper/HelperClient.h"

namespace df::helper {

// `local` gives the parts that need no rights (may be null). The helper must be ready.
std::shared_ptr<platform::Platform> MakeHelperPlatform(std::shared_ptr<HelperClient> client,
                                                       const std::shared_ptr<platform::Platform>& local,
                                                       bool includeLoop = false);

// The errno a request gets that is none of the helper's operations (it is never sent).
inline constexpr int kNotAnOperation = 1;  // EPERM

}  // namespace df::helper
