#include <gtest/gtest.h>

#include "monitoring/Timers.h"

namespace df::monitoring {

TEST(MonitorTimers, IntervalIndexesGiveTheirPeriods) {
  struct Case {
    long index;
    std::optional<std::int64_t> period;
  } cases[] = {{0, std::nullopt}, {1, 60'000}, {2, 300'000}, {3, 600'000}, {4, 3'600'000}, {5, std::nullopt}, {-1, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(PeriodForIndex(c.index), c.period) << c.index;
}

TEST(MonitorTimers, UpdateTimerFollowsTheMenuChoice) {
  MonitorTimers t;
  t.SetUpdateTimer(2, 0);  // "5 min"
  ASSERT_TRUE(t.update.Running());
  EXPECT_EQ(t.update.NextDue(), 300'000);
  EXPECT_TRUE(t.TakeDue(299'999).empty());
  EXPECT_EQ(t.TakeDue(300'000), std::vector<TimerKind>{TimerKind::Update});
  // A new choice restarts the timer from now with the new period.
  t.SetUpdateTimer(1, 310'000);
  EXPECT_EQ(t.update.NextDue(), 370'000);
  // "Off" stops it; a stored index outside the menu leaves it off too.
  t.SetUpdateTimer(0, 320'000);
  EXPECT_FALSE(t.update.Running());
  t.SetUpdateTimer(9, 320'000);
  EXPECT_FALSE(t.update.Running());
  EXPECT_FALSE(t.NextDue().has_value());
}

TEST(MonitorTimers, StartWhileRunningDoesNothingAndStopWhileStoppedIsHarmless) {
  PeriodicTimer p;
  p.Stop();
  EXPECT_FALSE(p.Running());
  p.Start(0, 1000);
  p.Start(500, 60'000);
  EXPECT_EQ(p.Period(), 1000);
  EXPECT_EQ(p.NextDue(), 1000);
}

TEST(MonitorTimers, AnHourOfFakeTimeGivesEveryTickOnceAndInOrder) {
  MonitorTimers t;
  t.activity.Start(0, kActivityPeriodMs);
  t.SetUpdateTimer(1, 0);
  t.SetHistoryTimer(3, 0);
  int activity = 0, update = 0, history = 0;
  for (std::int64_t now = 0; now <= 3'600'000; now += 1000) {
    for (auto k : t.TakeDue(now)) {
      activity += k == TimerKind::Activity;
      update += k == TimerKind::Update;
      history += k == TimerKind::History;
    }
  }
  EXPECT_EQ(activity, 1800);
  EXPECT_EQ(update, 60);
  EXPECT_EQ(history, 6);
  // Shutdown stops all but the activity timer.
  t.ReleaseAll();
  EXPECT_TRUE(t.activity.Running());
  EXPECT_FALSE(t.update.Running());
  EXPECT_FALSE(t.history.Running());
  EXPECT_EQ(t.NextDue(), t.activity.NextDue());
}

TEST(MonitorTimers, ABusyThreadGetsOneLateTickNotABacklog) {
  PeriodicTimer p;
  p.Start(0, 60'000);
  // The thread was blocked for ten periods (a slow device): one tick, then a period from now.
  EXPECT_TRUE(p.TakeDue(600'500));
  EXPECT_FALSE(p.TakeDue(600'500));
  EXPECT_EQ(p.NextDue(), 660'500);
}

}  // namespace df::monitoring
