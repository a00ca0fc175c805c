// The speed test: its texts, its refusals (no folder, read-only, too little room) and, where the
// machine allows it, a run on a small loop-mounted ext4 file system. Figures are checked for being
// plausible, never for a speed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/LinuxFileBench.h"
#include "platform/sim/SimFileBench.h"
#include "system/Benchmark.h"
#include "Util.h"

namespace df {
namespace {

// SpeedText puts the caption before a whole-number figure. The five options are sizes in MB, and
// an index outside them falls back to the first, 10.
TEST(Benchmark, TextsAndSizes) {
  EXPECT_EQ(bench::SpeedText(bench::kWriteCaption, 123.4), "Write: 123 MByte/s");
  EXPECT_EQ(bench::SpeedText(bench::kReadCaption, 0), "Read: 0 MByte/s");
  const int sizes[] = {10, 50, 100, 500, 1024};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bench::SizeOfOption(i), sizes[i]);
  EXPECT_EQ(bench::SizeOfOption(9), 10);
  EXPECT_STREQ(bench::kSizeCaptions[4], "1 GB");
}

// The simulated clock fixes the speeds, so exact texts can be expected. A 20 MB run has 20 blocks
// and calls progress once per block in each pass, and the test file is gone afterwards.
TEST(Benchmark, SimulatedRunWritesReadsAndRemoves) {
  auto clock = std::make_shared<sim::SimClock>();
  sim::SimFileBench io(clock);
  io.AddFolder("/mnt/data", 100ull << 20);
  std::vector<bench::Progress> seen;
  const auto r = bench::Run(io, "/mnt/data/", 20, [&seen](const bench::Progress& p) {
    seen.push_back(p);
    return true;
  });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.writeText, "Write: 150 MByte/s");
  EXPECT_EQ(r.readText, "Read: 200 MByte/s");
  EXPECT_FALSE(io.HasFile("/mnt/data/ORDFBM.dat"));
  // Forty calls: indexes 0 to 19 belong to the write pass, the last with all 20 blocks done, and
  // the read pass starts at index 20.
  ASSERT_EQ(seen.size(), 40u);
  EXPECT_EQ(seen[19].phase, bench::Progress::Phase::Write);
  EXPECT_EQ(seen[19].blocksDone, 20u);
  EXPECT_EQ(seen[20].phase, bench::Progress::Phase::Read);
  EXPECT_EQ(seen.back().blocks, 20u);
}

// Every refusal names its reason, and both speed texts stay as bare captions.
TEST(Benchmark, RefusalsNameTheProblemAndLeaveNoFile) {
  auto clock = std::make_shared<sim::SimClock>();
  sim::SimFileBench io(clock);
  io.AddFolder("/ro", 1ull << 30, true);
  io.AddFolder("/small", 5ull << 20);
  io.AddFolder("/liar", 50ull << 20);  // says it has room, then runs full
  const struct {
    const char* root;
    int size;
    const char* reason;
  } cases[] = {
      {"", 10, "no volume chosen"},
      {"/nowhere", 10, "not a folder that exists"},
      {"/ro", 10, "read-only"},
      {"/small", 10, "has 5 MB free, the test needs 10 MB"},
      {"/small", 0, "too small"},
  };
  for (const auto& c : cases) {
    const auto r = bench::Run(io, c.root, c.size);
    EXPECT_FALSE(r.ok) << c.root;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.root << ": " << r.error;
    EXPECT_EQ(r.writeText, "Write:");
    EXPECT_EQ(r.readText, "Read:");
  }
  // Stopping the test also removes the file.
  const auto stopped = bench::Run(io, "/liar", 10, [](const bench::Progress& p) { return p.blocksDone < 3; });
  EXPECT_FALSE(stopped.ok);
  EXPECT_NE(stopped.error.find("stopped"), std::string::npos);
  EXPECT_FALSE(io.HasFile("/liar/ORDFBM.dat"));
}

// A small ext4 file system on a loop device, mounted under a temporary folder while the test runs.
class LoopFs {
 public:
  // Each failing step records why and leaves mounted_ false, so the test is skipped rather than
  // failed. Root, mkfs.ext4 and loop mounts are all needed. -m 0 reserves no blocks for root, and
  // every path is single-quoted for the shell.
  explicit LoopFs(int megabytes) : tmp_("loopfs") {
    image_ = tmp_.File("fs.img");
    mount_ = tmp_.File("mnt");
    std::filesystem::create_directories(mount_);
    if (::geteuid() != 0) {
      why_ = "needs root to mount";
      return;
    }
    const std::string mk = "truncate -s " + std::to_string(megabytes) + "M '" + image_ +
                           "' && mkfs.ext4 -q -F -m 0 '" + image_ + "' >/dev/null 2>&1";
    if (std::system(mk.c_str()) != 0) {
      why_ = "mkfs.ext4 is not available";
      return;
    }
    if (std::system(("mount -o loop '" + image_ + "' '" + mount_ + "' >/dev/null 2>&1").c_str()) != 0) {
      why_ = "loop mounts are not allowed here";
      return;
    }
    mounted_ = true;
  }
  // Unmounts only what this object mounted. This runs before tmp_ is destroyed, so the mount is
  // gone before its folder.
  ~LoopFs() {
    if (mounted_) std::system(("umount '" + mount_ + "' >/dev/null 2>&1").c_str());
  }
  // Adds an option such as "ro" to the existing mount; the result is true when mount exits with 0.
  bool Remount(const char* how) {
    return std::system(("mount -o remount," + std::string(how) + " '" + mount_ + "' >/dev/null 2>&1").c_str()) == 0;
  }
  bool Ok() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::string& Root() const { return mount_; }

 private:
  test::Tmp tmp_;
  std::string image_, mount_, why_;
  bool mounted_ = false;
};

// Only plausibility is checked: both speeds are above zero, O_DIRECT is the method, and the texts
// have the usual form. The file is removed after each run.
TEST(Benchmark, LoopMountedExt4) {
  LoopFs fs(48);
  if (!fs.Ok()) GTEST_SKIP() << fs.Why();
  platform::LinuxFileBench io;
  const auto r = bench::Run(io, fs.Root(), 8);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GT(r.writeMBs, 0);
  EXPECT_GT(r.readMBs, 0);
  EXPECT_EQ(r.method, "O_DIRECT");
  EXPECT_TRUE(r.writeText.starts_with("Write: ") && r.writeText.ends_with(" MByte/s")) << r.writeText;
  EXPECT_FALSE(std::filesystem::exists(fs.Root() + "/ORDFBM.dat"));

  // More than the volume holds: refused before anything is written.
  const auto full = bench::Run(io, fs.Root(), 200);
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.error.find("MB free"), std::string::npos) << full.error;
  EXPECT_FALSE(std::filesystem::exists(fs.Root() + "/ORDFBM.dat"));

  // A link planted under the test file's name is replaced, not followed.
  const std::string target = fs.Root() + "/precious";
  test::WriteAll(target, {1, 2, 3});
  // The run must replace the link, not write through it, so the target keeps its three bytes.
  std::filesystem::create_symlink(target, fs.Root() + "/ORDFBM.dat");
  ASSERT_TRUE(bench::Run(io, fs.Root(), 2).ok);
  EXPECT_EQ(test::ReadAll(target), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(fs.Root() + "/ORDFBM.dat"));

  // After a read-only remount, the run is refused with "read-only" and leaves no file.
  ASSERT_TRUE(fs.Remount("ro"));
  const auto ro = bench::Run(io, fs.Root(), 2);
  EXPECT_FALSE(ro.ok);
  EXPECT_NE(ro.error.find("read-only"), std::string::npos) << ro.error;
  EXPECT_FALSE(std::filesystem::exists(fs.Root() + "/ORDFBM.dat"));
}

// Calls Write directly with an empty callback on a 16 MB volume. The failure carries the system's
// "No space left" text, and Remove still deletes the partial file.
TEST(Benchmark, FileSystemThatRunsFullMidWay) {
  LoopFs fs(16);
  if (!fs.Ok()) GTEST_SKIP() << fs.Why();
  platform::LinuxFileBench io;
  // The write itself fails (the pass writes more than the room left); the partial file goes.
  const auto w = io.Write(fs.Root() + "/ORDFBM.dat", 64, {});
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.error.find("No space left"), std::string::npos) << w.error;
  EXPECT_TRUE(io.Remove(fs.Root() + "/ORDFBM.dat"));
  EXPECT_FALSE(std::filesystem::exists(fs.Root() + "/ORDFBM.dat"));
}

// Exit code 1 and the reason go to stderr. stdout still shows both captions without figures, one
// per line.
TEST(BenchCli, RefusesAFolderThatDoesNotExist) {
  auto r = test::Cli({"bench", "/nonexistent-df-folder", "--size", "1"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("not a folder that exists"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "Write:\nRead:\n");
}

}  // namespace
}  // namespace df
