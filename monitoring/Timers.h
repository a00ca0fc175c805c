// The periodic activities of the window and of `watch`: activity sampler, S.M.A.R.T. refresh, history
// recorder and self-test poll. The timers run on a clock the caller passes in (milliseconds), so the
// rules can be driven by a fake clock; the window maps the next due time onto one Qt timer.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace df::monitoring {

inline constexpr std::int64_t kActivityPeriodMs = 2000;
inline constexpr std::int64_t kSelfTestPollMs = 10000;

// Period of an "Update Intervall" / "Save S.M.A.R.T. Intervall" index: 1 → 1 min, 2 → 5 min,
// 3 → 10 min, 4 → 60 min. 0 ("Off") and every other index have none (the timer stays off).
std::optional<std::int64_t> PeriodForIndex(long index);

class PeriodicTimer {
 public:
  // Does nothing while the timer runs (callers stop it first) or for a period below 1 ms.
  void Start(std::int64_t nowMs, std::int64_t periodMs);
  void Stop() { running_ = false; }
  bool Running() const { return running_; }
  std::int64_t Period() const { return period_; }
  std::int64_t NextDue() const { return next_; }
  // True once when the tick is due; the next one is a period later. Ticks missed while the thread was
  // busy are not caught up one by one: one tick runs, and the next is a whole period after now.
  bool TakeDue(std::int64_t nowMs);

 private:
  bool running_ = false;
  std::int64_t period_ = 0;
  std::int64_t next_ = 0;
};

enum class TimerKind { Activity, Update, History, SelfTest };

class MonitorTimers {
 public:
  PeriodicTimer activity, update, history, selfTest;

  // Stops the update timer and starts it again with the period of this index (when it has one).
  void SetUpdateTimer(long index, std::int64_t nowMs);
  // Stops the history timer and starts it with the period of this index (when it has one).
  void SetHistoryTimer(long index, std::int64_t nowMs);
  // Stops the update, history and self-test timers (the activity timer runs to the end).
  void ReleaseAll();
  // The ticks due at this time, in the order activity, update, history, self-test.
  std::vector<TimerKind> TakeDue(std::int64_t nowMs);
  // When the next tick is due; nothing when no timer runs.
  std::optional<std::int64_t> NextDue() const;
};

}  // namespace df::monitoring
