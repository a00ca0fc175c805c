// The activity counters on this machine: a loop device (where the machine allows one) is read with
// direct I/O between two samples, and the drive's read activity shows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"
#include "Util.h"

namespace df {
namespace {

// Runs a shell command and returns what it printed, with trailing newlines and spaces removed; if
// popen fails the result is empty, which the prefix check on the loop path then turns into a skip.
std::string Output(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  char buf[256];
  std::string out;
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Each missing prerequisite (root, truncate, a free loop device, the loop listed as a disk) skips
// the test rather than failing it.
TEST(RealActivity, ReadsOnALoopDeviceLightTheReadActivity) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
  test::Tmp tmp("loopstat");
  const std::string image = tmp.File("disk.img");
  // The 16 MiB image leaves room for the 200 reads of 4096 bytes below, which cover 819200 bytes.
  if (std::system(("truncate -s 16M '" + image + "'").c_str()) != 0) GTEST_SKIP() << "no truncate";
  const std::string loop = Output("losetup -f --show '" + image + "' 2>/dev/null");
  if (loop.rfind("/dev/loop", 0) != 0) GTEST_SKIP() << "loop devices are not available here";
  // The destructor runs losetup -d on every exit from here on, including ASSERT failures and the
  // skip below, so the loop device is always released.
  struct Detach {
    std::string node;
    ~Detach() { std::system(("losetup -d '" + node + "' >/dev/null 2>&1").c_str()); }
  } detach{loop};

  auto platform = platform::MakeLinuxPlatform(true);
  ASSERT_TRUE(platform->stats);
  clsDiskFacts drive(platform);
  bool found = false;
  for (const auto& d : platform->disks->EnumerateDisks())
    if (d.devNode == loop) {
      drive.KeepDisk(d);
      drive.AddDisk(d.number, d.instanceId, kDriveTypePhysical);
      found = true;
    }
  if (!found) GTEST_SKIP() << loop << " is not listed as a disk here";

  // The first sample is the baseline; only reads issued between it and the second sample count.
  ASSERT_TRUE(drive.GetPerformance());
  // O_DIRECT bypasses the page cache so each pread reaches the device and is counted; it needs the
  // buffer, length and offsets aligned, hence the 4096-byte posix_memalign and 4096-byte steps.
  const int fd = ::open(loop.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << loop << ": " << std::strerror(errno);
  void* buf = nullptr;
  ASSERT_EQ(posix_memalign(&buf, 4096, 4096), 0);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(::pread(fd, buf, 4096, static_cast<off_t>(i) * 4096), 4096);
  std::free(buf);
  ::close(fd);
  ::usleep(20000);  // the sample needs some time to have passed
  // The second sample is taken after the 20 ms pause, so both samples exist for Disk_Activity.
  ASSERT_TRUE(drive.GetPerformance());
  std::int32_t r = 0, w = 0;
  ASSERT_TRUE(drive.Disk_Activity(r, w));
  EXPECT_GT(r, 0);
  // The device is opened read-only, so no writes should show.
  EXPECT_EQ(w, 0);
  EXPECT_GE(drive.DiskCounter().PerfCurrent.ReadCount - drive.DiskCounter().PerfPrevious.ReadCount, 1u);
}

}  // namespace
}  // namespace df
