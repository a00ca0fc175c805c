#include <gtest/gtest.h>

#include "FakeSysfs.h"
#include "platform/linux/SysfsEnumerator.h"

namespace df::platform {
namespace {

using df::testing::FakeSysfs;

TEST(BlockNameOrder, LettersByLengthDigitsByValue) {
  EXPECT_TRUE(BlockNameLess("sda", "sdb"));
  EXPECT_TRUE(BlockNameLess("sdz", "sdaa"));
  EXPECT_TRUE(BlockNameLess("nvme0n2", "nvme0n10"));
  EXPECT_TRUE(BlockNameLess("loop2", "loop10"));
  EXPECT_FALSE(BlockNameLess("sda", "sda"));
  EXPECT_FALSE(BlockNameLess("sdb", "sda"));
}

TEST(BusTypeFromPath, Table) {
  struct Case {
    const char* path;
    const char* hostDriver;
    int bus;
  } cases[] = {
      {"/sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "ahci", 11},
      {"/sys/devices/pci0000:00/0000:00:01.1/ata2/host1/target1:0:0/1:0:0:0/block/sdb", "pata_via", 3},
      {"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0/block/sdc", "", 7},
      {"/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", "", 17},
      {"/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "", 14},
      {"/sys/devices/platform/soc/mmc0/mmc0:aaaa/block/mmcblk0", "", 13},
      {"/sys/devices/virtual/block/loop0", "", 15},
      {"/sys/devices/pci0000:00/0000:00:10.0/host2/port-2:0/end_device-2:0/target2:0:0/2:0:0:0/block/sdd", "", 10},
      {"/sys/devices/pci0000:00/0000:00:10.0/host3/target3:0:0/3:0:0:0/block/sde", "", 1},
      {"/sys/devices/virtual/block/nbd0", "", 14},
      {"/sys/devices/platform/whatever/block/xyz", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(BusTypeFromSysfsPath(c.path, c.hostDriver), c.bus) << c.path;
}

TEST(MountInfoParsing, FieldsEscapesAndGarbage) {
  auto lines = ParseMountInfo(
      "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "garbage line\n"
      "30 28 8:17 / /mnt/my\\040disk rw - vfat /dev/sdb1 rw\n"
      "31 28 x:y / /bad rw - ext4 /dev/sdq rw\n"
      "32 28 0:22 / /sys rw - sysfs sysfs rw");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].major, 8u);
  EXPECT_EQ(lines[0].minor, 1u);
  EXPECT_EQ(lines[0].mountPoint, "/");
  EXPECT_EQ(lines[0].fsType, "ext4");
  EXPECT_EQ(lines[1].mountPoint, "/mnt/my disk");
  EXPECT_EQ(lines[1].source, "/dev/sdb1");
}

TEST(SysfsEnumerator, ListsWholeDisksInNameOrderAndLeavesOutRamAndIdleLoops) {
  FakeSysfs fs;
  fs.AddDisk("pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0", "sdb", "8:16");
  fs.AddDisk("pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "sda", "8:0");
  fs.AddDisk("virtual", "zram0", "253:0");
  fs.AddDisk("virtual", "ram0", "1:0");
  fs.AddDisk("virtual", "loop0", "7:0");
  fs.AddDisk("virtual", "loop1", "7:1");
  fs.WriteSys("devices/virtual/block/loop1/loop/backing_file", "/tmp/image");
  fs.AddDisk("virtual", "md0", "9:0");
  fs.WriteSys("devices/virtual/block/md0/md/level", "raid1");
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto disks = e.EnumerateDisks();
  ASSERT_EQ(disks.size(), 3u);
  EXPECT_EQ(disks[0].name, "sda");
  EXPECT_EQ(disks[0].number, 0);
  EXPECT_EQ(disks[0].devNode, "/dev/sda");
  EXPECT_EQ(disks[0].busType, 11);
  EXPECT_NE(disks[0].instanceId.find("/ata1/"), std::string::npos);
  EXPECT_EQ(disks[1].name, "sdb");
  EXPECT_EQ(disks[2].name, "loop1");
  EXPECT_EQ(disks[2].number, 2);
  EXPECT_EQ(disks[2].busType, 15);
}

TEST(SysfsEnumerator, VanishedDiskIsSkipped) {
  FakeSysfs fs;
  fs.AddDisk("pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "sda", "8:0");
  fs.LinkSys("block/sdb", "devices/gone/block/sdb");  // dangling link
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto disks = e.EnumerateDisks();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].name, "sda");
}

TEST(SysfsEnumerator, VolumesGoToTheDiskOfTheirFirstExtent) {
  FakeSysfs fs;
  const std::string a = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
  const std::string b = "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0";
  fs.AddDisk(a, "sda", "8:0");
  fs.AddPartition(a, "sda", "sda1", "8:1", 2048, 1000);
  fs.AddPartition(a, "sda", "sda2", "8:2", 4096, 1000);
  fs.AddDisk(b, "sdb", "8:16");
  // A mapped volume over sdb1 and sda2 is given to one disk only: the first of its devices in name order.
  fs.AddPartition(b, "sdb", "sdb1", "8:17", 2048, 1000);
  fs.AddDisk("virtual", "dm-0", "254:0");
  fs.WriteSys("devices/virtual/block/dm-0/dm/name", "vg-data");
  fs.LinkSys("block/dm-0/slaves/sdb1", "devices/" + b + "/block/sdb/sdb1");
  fs.LinkSys("block/dm-0/slaves/sda2", "devices/" + a + "/block/sda/sda2");
  fs.SetMounts(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:1 / /again rw - ext4 /dev/sda1 rw\n"
      "3 1 254:0 / /data rw - ext4 /dev/mapper/vg-data rw\n"
      "4 1 0:22 / /sys rw - sysfs sysfs rw\n");
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto vols = e.EnumerateVolumes();
  ASSERT_EQ(vols.size(), 2u);
  EXPECT_EQ(vols[0].mountPoint, "/");
  EXPECT_EQ(vols[0].firstExtentDisk, 0);
  EXPECT_EQ(vols[0].sizeBytes, 1000 * 512);
  EXPECT_EQ(vols[1].mountPoint, "/data");
  EXPECT_EQ(vols[1].firstExtentDisk, 0);
}

TEST(SysfsEnumerator, MdArraysAreRaidVolumesMountedOrNot) {
  FakeSysfs fs;
  const std::string a = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
  fs.AddDisk(a, "sda", "8:0");
  fs.AddDisk("virtual", "md0", "9:0");
  fs.WriteSys("devices/virtual/block/md0/md/level", "raid1");
  fs.AddPartition("virtual", "md0", "md0p1", "259:0", 2048, 100);
  fs.AddDisk("virtual", "md1", "9:1");
  fs.WriteSys("devices/virtual/block/md1/md/level", "raid0");
  fs.SetMounts("1 0 259:0 / /srv rw - ext4 /dev/md0p1 rw\n");
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto vols = e.EnumerateVolumes();
  ASSERT_EQ(vols.size(), 2u);
  EXPECT_EQ(vols[0].busType, 8);
  EXPECT_EQ(vols[0].mountPoint, "/srv");
  EXPECT_EQ(vols[0].raidVendor, "Linux md");
  EXPECT_EQ(vols[0].raidProduct, "md0 raid1");
  EXPECT_EQ(vols[1].busType, 8);
  EXPECT_EQ(vols[1].mountPoint, "");
  EXPECT_EQ(vols[1].raidProduct, "md1 raid0");
}

TEST(SysfsEnumerator, UnreadableTreeGivesNothing) {
  SysfsEnumerator e({"/nonexistent-sysfs", "/nonexistent-mountinfo", "/dev"});
  EXPECT_TRUE(e.EnumerateDisks().empty());
  EXPECT_TRUE(e.EnumerateVolumes().empty());
}

}  // namespace
}  // namespace df::platform
