/*
 * Turns interval indices into periods and keeps four periodic timers that run on a clock the
 * caller passes in. The owner calls TakeDue with the current time and schedules its next wake-up
 * from NextDue. Each timer stores only its period and next due time, so a restart always begins a
 * whole period after the time given.
 */
#include "monitoring/Timers.h"

#include <algorithm>

namespace df::monitoring {

std::optional<std::int64_t> PeriodForIndex(long index) {
  switch (index) {
    case 1: return 60'000;
    case 2: return 300'000;
    case 3: return 600'000;
    case 4: return 3'600'000;
    default: return std::nullopt;
  }
}

void PeriodicTimer::Start(std::int64_t nowMs, std::int64_t periodMs) {
  if (running_ || periodMs < 1) return;
  running_ = true;
  period_ = periodMs;
  next_ = nowMs + periodMs;
}

bool PeriodicTimer::TakeDue(std::int64_t nowMs) {
  if (!running_ || nowMs < next_) return false;
  next_ += period_;
  // Skips ahead when the thread fell behind. With period 60000, next 60000 and now 200000, next_
  // becomes 120000, which is still not after now, so it is set to 260000 instead of firing three
  // more times.
  if (next_ <= nowMs) next_ = nowMs + period_;
  return true;
}

void MonitorTimers::SetUpdateTimer(long index, std::int64_t nowMs) {
  // Stop comes first because Start ignores a running timer; an index without a period leaves the
  // timer stopped.
  update.Stop();
  if (auto p = PeriodForIndex(index)) update.Start(nowMs, *p);
}

void MonitorTimers::SetHistoryTimer(long index, std::int64_t nowMs) {
  history.Stop();
  if (auto p = PeriodForIndex(index)) history.Start(nowMs, *p);
}

void MonitorTimers::ReleaseAll() {
  update.Stop();
  history.Stop();
  selfTest.Stop();
}

std::vector<TimerKind> MonitorTimers::TakeDue(std::int64_t nowMs) {
  std::vector<TimerKind> due;
  if (activity.TakeDue(nowMs)) due.push_back(TimerKind::Activity);
  if (update.TakeDue(nowMs)) due.push_back(TimerKind::Update);
  if (history.TakeDue(nowMs)) due.push_back(TimerKind::History);
  if (selfTest.TakeDue(nowMs)) due.push_back(TimerKind::SelfTest);
  return due;
}

std::optional<std::int64_t> MonitorTimers::NextDue() const {
  std::optional<std::int64_t> next;
  // Takes the earliest due time among running timers only, since a stopped timer keeps its old
  // next_ value.
  for (const PeriodicTimer* t : {&activity, &update, &history, &selfTest})
    if (t->Running()) next = next ? std::min(*next, t->NextDue()) : t->NextDue();
  return next;
}

}  // namespace df::monitoring
