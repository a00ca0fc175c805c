// The standby rule at the platform's edge: while a drive is left asleep (found in standby, and the user
// did not ask to wake it), its device passes CHECK POWER MODE and refuses everything else, and its
// sectors cannot be opened. Nothing refused reaches the drive, so nothing can spin it up, whichever
// page, command, report or timer asks.
#pragma once
#include <functional>
#include <memory>

#include "platform/Device.h"
#include "platform/Platform.h"

namespace df::platform {

// What is shown in place of a value that was not read because the drive is asleep.
inline constexpr const char* kAsleepNotRead = "drive asleep \xE2\x80\x94 not read";

// errno of a request the guard refused.
inline constexpr int kAsleepErrno = 11;  // EAGAIN

// CHECK POWER MODE (E5h, no data): the one command a sleeping drive answers without spinning up.
bool IsPowerModeQuery(const AtaRequest& request);

// A copy of `platform` whose device opener and sector opener obey the rule for one drive; `leftAsleep`
// is asked at each call. Answers nullptr for a null platform.
std::shared_ptr<Platform> WithStandbyGuard(const std::shared_ptr<Platform>& platform,
                                           std::function<bool()> leftAsleep);

}  // namespace df::platform
