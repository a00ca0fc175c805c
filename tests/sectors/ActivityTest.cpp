// Activity percentages from I/O counter samples, the sysfs counters, and the drive's members over the
// simulated counters.
#include <gtest/gtest.h>

#include "platform/linux/LinuxBlockStats.h"
#include "platform/sim/SimBlockStats.h"
#include "system/Performance.h"
#include "Util.h"

namespace df {
namespace {

platform::IoCounters At(double seconds, std::uint64_t reads, std::uint64_t writes) {
  platform::IoCounters c;
  c.QueryTime = static_cast<std::int64_t>(seconds * 1e7);
  c.ReadCount = reads;
  c.WriteCount = writes;
  return c;
}

struct Step {
  platform::IoCounters sample;
  bool result;
  std::int32_t read, write;        // percentages
  std::int32_t readScale, writeScale;
};

void Walk(perf::ActivityCounter c, const std::vector<Step>& steps, const char* name) {
  perf::Sample(c, At(0, 0, 0));
  int i = 0;
  for (const auto& s : steps) {
    perf::Sample(c, s.sample);
    std::int32_t r = -7, w = -7;
    EXPECT_EQ(perf::Activity(c, r, w), s.result) << name << " step " << i;
    EXPECT_EQ(r, s.read) << name << " step " << i;
    EXPECT_EQ(w, s.write) << name << " step " << i;
    EXPECT_EQ(c.MaxReadsPerSecond, s.readScale) << name << " step " << i;
    EXPECT_EQ(c.MaxWritesPerSecond, s.writeScale) << name << " step " << i;
    ++i;
  }
}

TEST(Activity, WorkedExampleOnAFreshPartition) {
  // 50 reads in one second raise the scale from 10 to 50 (100 %); 25 per second then give 50 %.
  Walk(perf::ActivityCounter(perf::kPartitionStartScale),
       {{At(1, 50, 0), true, 100, 0, 50, 10}, {At(2, 75, 5), true, 50, 50, 50, 10}}, "partition");
}

TEST(Activity, Cases) {
  // A drive starts at 100 per second.
  Walk(perf::ActivityCounter(perf::kDriveStartScale),
       {{At(2, 100, 400), true, 50, 100, 100, 200},   // 50/s of 100, 200/s raises the write scale
        {At(2, 100, 400), false, 0, 0, 100, 200},     // no time passed
        {At(4, 103, 401), true, 2, 0, 100, 200},      // 1.5 reads/s round to 2, 0.5 writes/s to 0
        {At(4.5, 50, 402), true, 0, 1, 100, 200}},    // a counter that went back counts as no reads
       "drive");
}

TEST(Activity, ClockThatStandsOrGoesBackIsNoTimePassed) {
  perf::ActivityCounter c;
  perf::Sample(c, At(5, 0, 0));
  perf::Sample(c, At(4, 100, 100));
  std::int32_t r = 3, w = 3;
  EXPECT_FALSE(perf::Activity(c, r, w));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(w, 0);
  // A failed sample leaves the current one: the next activity sees no time passed.
  perf::Sample(c, std::nullopt);
  EXPECT_FALSE(perf::Activity(c, r, w));
}

TEST(Activity, ZeroScaleLeavesThePercentAsPassed) {
  perf::ActivityCounter c(0);
  perf::Sample(c, At(0, 0, 0));
  perf::Sample(c, At(1, 0, 0));
  std::int32_t r = 42, w = 43;
  EXPECT_TRUE(perf::Activity(c, r, w));
  EXPECT_EQ(r, 42);
  EXPECT_EQ(w, 43);
}

TEST(BlockStats, SysfsStatFiles) {
  test::Tmp tmp("sysfs");
  const auto dir = tmp.Path() / "class" / "block" / "dfzz1";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "stat") << "    1234      56   789012     345     6789       0    12345     678        0      900     1023\n";
  std::int64_t now = 777;
  platform::LinuxBlockStats stats(tmp.Path().string(), [&now] { return now; });
  const auto c = stats.Sample("/dev/dfzz1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ReadCount, 1234u);
  EXPECT_EQ(c->WriteCount, 6789u);
  EXPECT_EQ(c->QueryTime, 777);
  EXPECT_FALSE(stats.Sample("/dev/dfzz2"));
  EXPECT_FALSE(stats.Sample(""));
  EXPECT_FALSE(platform::ParseBlockStat("1 2 3 4"));
  EXPECT_FALSE(platform::ParseBlockStat("garbage"));
  EXPECT_TRUE(platform::ParseBlockStat("1 2 3 4 5"));
}

TEST(BlockStats, RealMachineCountersMove) {
  platform::LinuxBlockStats stats;
  // Whatever disk the machine has: the counters exist and the clock moves forward.
  for (const auto& e : std::filesystem::directory_iterator("/sys/block")) {
    const auto a = stats.Sample("/dev/" + e.path().filename().string());
    if (!a) continue;
    const auto b = stats.Sample("/dev/" + e.path().filename().string());
    ASSERT_TRUE(b);
    EXPECT_GE(b->QueryTime, a->QueryTime);
    EXPECT_GE(b->ReadCount, a->ReadCount);
    return;
  }
  GTEST_SKIP() << "no block device with counters here";
}

TEST(DriveActivity, DriveCountersOfTheSimulatedMachine) {
  test::DemoDrive demo("ssd-sata");
  auto* stats = dynamic_cast<sim::SimBlockStats*>(demo.platform->stats.get());
  ASSERT_NE(stats, nullptr);
  auto& clock = sim::SimulatorOf(*demo.platform)->Target(0)->Drive().Clock();
  const std::string node = demo.drive->KeptDisk().devNode;
  std::int32_t r = -1, w = -1;
  ASSERT_TRUE(demo.drive->GetPerformance());
  clock.Advance(2);
  stats->Add(node, 300, 20);
  ASSERT_TRUE(demo.drive->GetPerformance());
  EXPECT_TRUE(demo.drive->Disk_Activity(r, w));
  EXPECT_EQ(r, 100);  // 150/s raises the scale to 150
  EXPECT_EQ(w, 10);   // 10/s of 100
  EXPECT_EQ(demo.drive->DiskCounter().MaxReadsPerSecond, 150);
  // No tick between two samples: no time passed.
  ASSERT_TRUE(demo.drive->GetPerformance());
  EXPECT_FALSE(demo.drive->Disk_Activity(r, w));
  EXPECT_EQ(r, 0);
  // A vanished node leaves the sample as it was.
  clock.Advance(2);
  stats->Remove(node);
  ASSERT_TRUE(demo.drive->GetPerformance());
  EXPECT_FALSE(demo.drive->Disk_Activity(r, w));
  // Partitions without mount point report nothing.
  ASSERT_GT(demo.drive->Partition_Count(), 0);
  for (int p = 0; p <= demo.drive->Partition_Count() + 1; ++p) {
    r = w = 9;
    EXPECT_FALSE(demo.drive->Partition_Activity(p, r, w)) << p;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(w, 0);
  }
}

TEST(DriveActivity, SnapshotAndRaidDrivesHaveNoCounters) {
  test::DemoDrive demo("ssd-sata");
  clsDiskFacts raid(demo.platform);
  raid.AddRAID("Array", "md", 0);
  std::int32_t r = 0, w = 0;
  raid.GetPerformance();
  raid.GetPerformance();
  EXPECT_FALSE(raid.Disk_Activity(r, w));
}

}  // namespace
}  // namespace df
