/*
 * Checks how device activity is turned into message texts and rebuilds. Udev events and
 * differences between two parsed mount tables become texts, and only logical-drive texts ask for a
 * rebuild. RebuildCoalescer merges a burst of requests into one rebuild after a quiet delay, with
 * a cap for endless storms. MountTableWatcher rereads a mountinfo file and reports only what
 * changed since its last read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "monitoring/DeviceEvents.h"
#include "monitoring/DeviceWatch.h"

namespace df::monitoring {
namespace fs = std::filesystem;

TEST(DeviceEvents, UdevEventsBecomeTexts) {
  const std::string sys = "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
  // Each event is paired with its expected text. Whole-disk add and remove give the sysfs path,
  // and a remove without one falls back to the device node. A change gives a media text only when
  // its flag is set. Partitions, non-block devices and other actions give nothing.
  struct Case {
    UdevEvent e;
    std::optional<std::string> text;
  } cases[] = {
      {{"add", "block", "disk", "/dev/sdb", sys, false}, sys},
      {{"remove", "block", "disk", "/dev/sdb", sys, false}, sys},
      {{"remove", "block", "disk", "/dev/sdb", "", false}, "/dev/sdb"},
      {{"change", "block", "disk", "/dev/sdc", sys, true}, "New media in Drive /dev/sdc inserted."},
      {{"change", "block", "disk", "/dev/sdc", sys, false}, std::nullopt},
      {{"add", "block", "partition", "/dev/sdb1", sys + "/sdb1", false}, std::nullopt},
      {{"add", "usb", "usb_device", "/dev/bus/usb/002/003", "/sys/x", false}, std::nullopt},
      {{"bind", "block", "disk", "/dev/sdb", sys, false}, std::nullopt},
  };
  // The action and device node name the failing case.
  for (const auto& c : cases) EXPECT_EQ(TextForUdevEvent(c.e), c.text) << c.e.action << " " << c.e.devnode;
}

namespace {
// Four mountinfo lines in which only the ext4 root is a volume, as the assertion below requires.
const char* kBase =
    "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "26 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "27 26 0:5 / /dev rw shared:2 - devtmpfs udev rw\n"
    "40 26 7:0 / /snap/core/1 ro shared:20 - squashfs /dev/loop0 ro\n";
}

TEST(DeviceEvents, MountTableChangesBecomeTexts) {
  const auto before = ParseMountInfo(kBase);
  ASSERT_EQ(before.size(), 1u);  // pseudo file systems and snap images are no volumes
  // Mountinfo writes a space in a mount point as \040, and the expected text shows it decoded.
  const std::string plugged = std::string(kBase) +
                              "90 26 8:17 / /media/user/MY\\040STICK rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
                              "91 26 0:60 / /mnt/share rw shared:51 - cifs //server/share rw\n";
  const auto after = ParseMountInfo(plugged);
  EXPECT_EQ(MountChangeTexts(before, after),
            (std::vector<std::string>{"New logical drive /media/user/MY STICK detected.", "New network volume /mnt/share detected."}));
  // Swapping the arguments turns each addition into a removal text.
  EXPECT_EQ(MountChangeTexts(after, before),
            (std::vector<std::string>{"Logical drive /media/user/MY STICK removed.", "Network volume /mnt/share removed."}));
  EXPECT_TRUE(MountChangeTexts(after, after).empty());
  // Garbage lines are skipped, not misread.
  EXPECT_TRUE(ParseMountInfo("garbage\n- - -\n1 2 3\n\n").empty());
}

TEST(DeviceEvents, OnlyLogicalDriveTextsRebuild) {
  EXPECT_TRUE(AsksForRebuild("New logical drive /media/stick detected."));
  EXPECT_TRUE(AsksForRebuild("Logical drive /media/stick removed."));
  EXPECT_FALSE(AsksForRebuild("New media in Drive /dev/sdc inserted."));
  EXPECT_FALSE(AsksForRebuild("New network volume /mnt/share detected."));
  EXPECT_FALSE(AsksForRebuild("/sys/devices/pci0000:00/block/sdb"));
}

TEST(DeviceEvents, ABurstOfEventsGivesOneRebuild) {
  // After the last request at 400, the rebuild falls due at 900, which is 400 + 500. The storm
  // below, one request every 100 from 10000, never goes quiet for 500. So it rebuilds only at the
  // 3000 cap: at 13000, 16000 and 19000, three times.
  RebuildCoalescer c(500, 3000);
  EXPECT_FALSE(c.TakeDue(0));
  for (std::int64_t t = 0; t <= 400; t += 20) c.Request(t);  // 21 events in 0.4 s
  EXPECT_FALSE(c.TakeDue(899));
  EXPECT_TRUE(c.TakeDue(900));
  // TakeDue consumes the due rebuild, so it is reported only once.
  EXPECT_FALSE(c.TakeDue(901));
  EXPECT_FALSE(c.Pending());
  // An endless storm still rebuilds, at most every maxDelay.
  int rebuilds = 0;
  for (std::int64_t t = 10'000; t < 20'000; t += 100) {
    c.Request(t);
    rebuilds += c.TakeDue(t);
  }
  EXPECT_EQ(rebuilds, 3);
}

TEST(DeviceEvents, MountTableWatcherReadsAFileAgain) {
  // The process id in the name keeps parallel test runs from sharing a file.
  const fs::path p = fs::temp_directory_path() / ("df-mountinfo-" + std::to_string(::getpid()));
  { std::ofstream(p) << kBase; }
  MountTableWatcher w(p.string());
  ASSERT_TRUE(w.Open());
  EXPECT_GE(w.Fd(), 0);
  // The table read by Open is the baseline, so an unchanged file reports nothing.
  EXPECT_TRUE(w.ReadChanges().empty());
  { std::ofstream(p) << kBase << "90 26 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"; }
  EXPECT_EQ(w.ReadChanges(), std::vector<std::string>{"New logical drive /media/stick detected."});
  fs::remove(p);
  // A file that does not exist fails Open, and ReadChanges then returns no texts instead of
  // failing.
  MountTableWatcher missing((p.string() + "-none"));
  EXPECT_FALSE(missing.Open());
  EXPECT_TRUE(missing.ReadChanges().empty());
}

}  // namespace df::monitoring
