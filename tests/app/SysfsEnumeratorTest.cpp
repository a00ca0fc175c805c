/*
 * Tests the Linux sysfs side of disk discovery: how block names are ordered, how a bus number is
 * derived from a device path and host driver, how mountinfo lines are parsed, and what
 * SysfsEnumerator lists as disks and volumes. Each enumerator test builds a throwaway tree with
 * FakeSysfs, then constructs SysfsEnumerator from that tree's sysfs root, mountinfo path,
 * device-node folder and an optional loop flag, and checks EnumerateDisks or EnumerateVolumes.
 * Disk numbers persist across calls on one enumerator instance, and the renumbering test depends
 * on reusing the same instance. One test also checks that SysfsDeviceInfo reports the same bus
 * number as the enumerator.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "FakeSysfs.h"
#include "platform/linux/SysfsDeviceInfo.h"
#include "platform/linux/SysfsEnumerator.h"

namespace df::platform {
namespace {

using df::testing::FakeSysfs;

// A letter run sorts shorter first, so "sdz" precedes "sdaa" (3 letters against 4). A digit run
// compares by value, so "nvme0n2" precedes "nvme0n10" even though the character '1' sorts before
// '2'.
TEST(BlockNameOrder, LettersByLengthDigitsByValue) {
  EXPECT_TRUE(BlockNameLess("sda", "sdb"));
  EXPECT_TRUE(BlockNameLess("sdz", "sdaa"));
  EXPECT_TRUE(BlockNameLess("nvme0n2", "nvme0n10"));
  EXPECT_TRUE(BlockNameLess("loop2", "loop10"));
  // Equal names must compare false, as a strict ordering used for sorting requires.
  EXPECT_FALSE(BlockNameLess("sda", "sda"));
  EXPECT_FALSE(BlockNameLess("sdb", "sda"));
}

// Each case pairs a sysfs device path with the SCSI host driver's name. The two ata paths differ
// mainly in driver ("ahci" gives 11, "pata_via" gives 3), so the driver takes part in the
// decision. nbd0 under devices/virtual gives 14, as virtio does, while loop0 gives 15; a path with
// nothing recognised gives 0.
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
  // Streaming the path names the failing case, since every case shares this one assertion.
  for (const auto& c : cases) EXPECT_EQ(BusTypeFromSysfsPath(c.path, c.hostDriver), c.bus) << c.path;
}

// Line one carries an optional "shared:1" field and line three has none, so fields after the " - "
// separator must be found by that separator, not by position.
TEST(MountInfoParsing, FieldsEscapesAndGarbage) {
  auto lines = ParseMountInfo(
      "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "garbage line\n"
      "30 28 8:17 / /mnt/my\\040disk rw - vfat /dev/sdb1 rw\n"
      "31 28 x:y / /bad rw - ext4 /dev/sdq rw\n"
      "32 28 0:22 / /sys rw - sysfs sysfs rw");
  // Five input lines give three entries. The first and third input lines come out as entries 0 and
  // 1, so input order is kept and the free-text line between them is skipped.
  ASSERT_EQ(lines.size(), 3u);
  // Major and minor come from the "8:1" field.
  EXPECT_EQ(lines[0].major, 8u);
  EXPECT_EQ(lines[0].minor, 1u);
  EXPECT_EQ(lines[0].mountPoint, "/");
  EXPECT_EQ(lines[0].fsType, "ext4");
  // mountinfo writes a space in a path as the octal escape "\040"; the parser must turn it back
  // into a space.
  EXPECT_EQ(lines[1].mountPoint, "/mnt/my disk");
  EXPECT_EQ(lines[1].source, "/dev/sdb1");
}

// sdb is added before sda so the result must come from sorting, not creation order. ram0, zram0,
// the idle loop0 (no backing_file) and the md0 array are left out. loop1 has a backing file and
// includeLoop is set, so it is listed after the two sd disks. Numbers follow list position: sda 0,
// sdb 1, loop1 2.
TEST(SysfsEnumerator, ListsWholeDisksInNameOrderAndLeavesOutRamAndIdleLoopsWhenLoopsAreAsked) {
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
  // The options are the sysfs root, the mountinfo file, the folder that device nodes are named in,
  // and whether attached loop devices count as disks.
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev", /*includeLoop=*/true});
  auto disks = e.EnumerateDisks();
  ASSERT_EQ(disks.size(), 3u);
  EXPECT_EQ(disks[0].name, "sda");
  EXPECT_EQ(disks[0].number, 0);
  EXPECT_EQ(disks[0].devNode, "/dev/sda");
  EXPECT_EQ(disks[0].busType, 11);
  // The instance id carries the sysfs device path, shown by the "/ata1/" element it contains.
  EXPECT_NE(disks[0].instanceId.find("/ata1/"), std::string::npos);
  EXPECT_EQ(disks[1].name, "sdb");
  EXPECT_EQ(disks[2].name, "loop1");
  EXPECT_EQ(disks[2].number, 2);
  EXPECT_EQ(disks[2].busType, 15);
}

TEST(SysfsEnumerator, VanishedDiskIsSkipped) {
  FakeSysfs fs;
  fs.AddDisk("pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "sda", "8:0");
  // block/sdb points at a device folder that was never created. Enumeration must skip it and still
  // list sda, not fail as a whole.
  fs.LinkSys("block/sdb", "devices/gone/block/sdb");  // dangling link
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto disks = e.EnumerateDisks();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].name, "sda");
}

// Partitions are given as start sector and size in sectors. The dm-0 slave links are made sdb1
// first, then sda2, so the expected owner shows that link order does not decide.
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
  // Three mountinfo lines carry no volume of their own. The second mount of 8:1 at /again adds
  // nothing to the volume already found for "/". The sysfs mount at /sys gives no volume.
  ASSERT_EQ(vols.size(), 2u);
  EXPECT_EQ(vols[0].mountPoint, "/");
  EXPECT_EQ(vols[0].firstExtentDisk, 0);
  // sda1 has 1000 sectors, and 1000 × 512 = 512000 bytes.
  EXPECT_EQ(vols[0].sizeBytes, 1000 * 512);
  EXPECT_EQ(vols[1].mountPoint, "/data");
  // dm-0's slaves are sdb1 and sda2. The volume goes to disk 0 (sda), the disk of sda2, because
  // sda sorts before sdb.
  EXPECT_EQ(vols[1].firstExtentDisk, 0);
}

// md0's partition md0p1 is mounted, so md0 appears through that partition's volume and not again
// on its own. md1 has no mount and is still listed, with an empty mount point. The RAID product
// text is the array name followed by the contents of md/level.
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

// Paths that do not exist give empty lists, not an error or an exception.
TEST(SysfsEnumerator, UnreadableTreeGivesNothing) {
  SysfsEnumerator e({"/nonexistent-sysfs", "/nonexistent-mountinfo", "/dev"});
  EXPECT_TRUE(e.EnumerateDisks().empty());
  EXPECT_TRUE(e.EnumerateVolumes().empty());
}

// Collects names in list order so a whole enumeration can be compared at once.
std::vector<std::string> Names(const std::vector<DiskEntry>& disks) {
  std::vector<std::string> out;
  for (const auto& d : disks) out.push_back(d.name);
  return out;
}

// -100 is returned when the name is absent, a value no test expects, so a missing disk fails the
// comparison instead of matching.
int NumberOf(const std::vector<DiskEntry>& disks, const std::string& name) {
  for (const auto& d : disks)
    if (d.name == name) return d.number;
  return -100;
}

// Network, ZFS, RAM and loop block devices and the eMMC boot areas are no disks; an attached loop
// device is one only when loop devices are asked for.
TEST(SysfsEnumerator, OnlyPhysicalDisksAreListed) {
  // Kept: sda, virtio vda, and the mmcblk0 user area. Dropped: the mmcblk0 boot0, boot1 and rpmb
  // areas, and rbd0, nbd0, zd0, zd16, ram0, zram0 and someblk0. loop3 has a backing_file; loop4
  // has none, so only loop3 can appear.
  FakeSysfs fs;
  fs.AddDisk("pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "sda", "8:0");
  fs.AddDisk("pci0000:00/0000:00:02.0/virtio1", "vda", "252:0");
  fs.AddDisk("platform/soc/mmc0/mmc0:0001", "mmcblk0", "179:0");
  fs.AddDisk("platform/soc/mmc0/mmc0:0001", "mmcblk0boot0", "179:8");
  fs.AddDisk("platform/soc/mmc0/mmc0:0001", "mmcblk0boot1", "179:16");
  fs.AddDisk("platform/soc/mmc0/mmc0:0001", "mmcblk0rpmb", "179:24");
  fs.AddDisk("rbd/0", "rbd0", "251:0");
  fs.AddDisk("virtual", "nbd0", "43:0");
  fs.AddDisk("virtual", "zd0", "230:0");
  fs.AddDisk("virtual", "zd16", "230:16");
  fs.AddDisk("virtual", "ram0", "1:0");
  fs.AddDisk("virtual", "zram0", "253:0");
  fs.AddDisk("virtual", "loop3", "7:3");
  fs.WriteSys("devices/virtual/block/loop3/loop/backing_file", "/var/lib/snapd/snaps/core_1.snap");
  fs.AddDisk("virtual", "loop4", "7:4");  // not attached
  fs.AddDisk("virtual", "someblk0", "240:0");  // any other device the kernel keeps as virtual
  // A disk without a device behind it outside devices/virtual.
  fs.WriteSys("devices/platform/x/block/nodev0/dev", "241:0");
  // nodev0 gets only its dev file and the block link under devices/platform, and it must stay off
  // both lists.
  fs.LinkSys("block/nodev0", "devices/platform/x/block/nodev0");

  SysfsEnumerator plain({fs.Sys(), fs.MountInfo(), "/dev"});
  // The expected order is what the enumerator yields: sda, then vda, then mmcblk0. This is not
  // plain alphabetical order across device kinds.
  EXPECT_EQ(Names(plain.EnumerateDisks()), (std::vector<std::string>{"sda", "vda", "mmcblk0"}));
  SysfsEnumerator withLoops({fs.Sys(), fs.MountInfo(), "/dev", /*includeLoop=*/true});
  // With loops allowed, the attached loop3 is placed between vda and mmcblk0, and the unattached
  // loop4 still stays out.
  EXPECT_EQ(Names(withLoops.EnumerateDisks()), (std::vector<std::string>{"sda", "vda", "loop3", "mmcblk0"}));
}

// The enumeration keeps what tells the disk apart later: its device number and serial number.
TEST(SysfsEnumerator, DiskEntriesCarryDeviceNumberAndSerial) {
  FakeSysfs fs;
  const std::string a = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
  const std::string n = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
  fs.AddDisk(a, "sda", "8:0");
  // unit serial number VPD page: header of four bytes, the length at byte 3
  fs.WriteSys("devices/" + a + "/vpd_pg80", std::string("\0\x80\0\x0b  WD-WCC3F1\0", 16));
  fs.AddDisk(n, "nvme0n1", "259:0");
  // The trailing spaces in the NVMe serial file must be trimmed too.
  fs.WriteSys("devices/" + n + "/serial", "S4EWNX0R123456  ");
  fs.AddDisk("pci0000:00/0000:00:02.0/virtio1", "vda", "252:16");
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto disks = e.EnumerateDisks();
  // The expected order is sda, vda, nvme0n1. Each device number comes from its "major:minor" dev
  // file.
  ASSERT_EQ(disks.size(), 3u);
  EXPECT_TRUE(disks[0].devKnown);
  EXPECT_EQ(disks[0].devMajor, 8u);
  EXPECT_EQ(disks[0].devMinor, 0u);
  EXPECT_EQ(disks[0].serial, "WD-WCC3F1");
  EXPECT_EQ(disks[1].name, "vda");
  EXPECT_EQ(disks[1].devMinor, 16u);
  // vda has no serial source, so its serial is empty rather than absent.
  EXPECT_EQ(disks[1].serial, "");
  EXPECT_EQ(disks[2].devMajor, 259u);
  EXPECT_EQ(disks[2].serial, "S4EWNX0R123456");
}

// A disk keeps its number while it is present: removing or adding disks renumbers no other disk
// within the process; a new process numbers the present disks in name order.
TEST(SysfsEnumerator, NumbersStayWithTheirDiskAcrossRefreshes) {
  FakeSysfs fs;
  // Port p lives under ata<p+1> and host<p>, so each disk gets its own sysfs path that the
  // numbering can recognise.
  auto path = [](int port) {
    return "pci0000:00/0000:00:1f.2/ata" + std::to_string(port + 1) + "/host" + std::to_string(port) + "/target" +
           std::to_string(port) + ":0:0/" + std::to_string(port) + ":0:0:0";
  };
  auto remove = [&](const std::string& name, const std::string& majMin) {
    // Only the three links are deleted. The device folder and its serial file stay behind, which
    // lets the disk be linked back in later.
    std::filesystem::remove(fs.Sys() + "/block/" + name);
    std::filesystem::remove(fs.Sys() + "/class/block/" + name);
    std::filesystem::remove(fs.Sys() + "/dev/block/" + majMin);
  };
  fs.AddDisk(path(0), "sda", "8:0");
  fs.AddDisk(path(1), "sdb", "8:16");
  fs.AddDisk(path(2), "sdc", "8:32");
  fs.WriteSys("devices/" + path(1) + "/serial", "B-1");
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto first = e.EnumerateDisks();
  EXPECT_EQ(NumberOf(first, "sda"), 0);
  EXPECT_EQ(NumberOf(first, "sdb"), 1);
  EXPECT_EQ(NumberOf(first, "sdc"), 2);

  remove("sdb", "8:16");
  auto second = e.EnumerateDisks();
  ASSERT_EQ(second.size(), 2u);
  // sdc keeps 2 after sdb leaves; nothing shifts down to fill the gap.
  EXPECT_EQ(NumberOf(second, "sda"), 0);
  EXPECT_EQ(NumberOf(second, "sdc"), 2);

  // A new disk takes a number never given out before, not the one of the disk just removed.
  fs.AddDisk(path(3), "sdd", "8:48");
  auto third = e.EnumerateDisks();
  EXPECT_EQ(NumberOf(third, "sda"), 0);
  EXPECT_EQ(NumberOf(third, "sdc"), 2);
  // Numbers 0 to 2 have been handed out, so sdd takes 3 rather than sdb's freed 1.
  EXPECT_EQ(NumberOf(third, "sdd"), 3);

  // The same disk back in its port gets its number back; another disk in that port is a new disk.
  fs.LinkSys("block/sdb", "devices/" + path(1) + "/block/sdb");
  // The same path and the same serial "B-1" count as the same disk, so it gets 1 back.
  EXPECT_EQ(NumberOf(e.EnumerateDisks(), "sdb"), 1);
  fs.WriteSys("devices/" + path(1) + "/serial", "B-2");
  // The same port now reports serial "B-2", so this is a different disk and takes the next unused
  // number, 4.
  EXPECT_EQ(NumberOf(e.EnumerateDisks(), "sdb"), 4);

  // A new instance remembers nothing, so the four present disks are numbered 0 to 3 in name order,
  // with no gap.
  SysfsEnumerator fresh({fs.Sys(), fs.MountInfo(), "/dev"});
  auto again = fresh.EnumerateDisks();
  EXPECT_EQ(Names(again), (std::vector<std::string>{"sda", "sdb", "sdc", "sdd"}));
  for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].number, static_cast<int>(i));
}

// btrfs (and other file systems with an anonymous device number) belong to the disk of the mount source.
TEST(SysfsEnumerator, AnonymousDeviceMountsGoToTheirSourceDisk) {
  // Several mounts use anonymous 0:NN device numbers, so a volume must be found from the mount
  // source path instead. "/home" repeats sda2's source and adds no volume. tmpfs and the zfs
  // dataset name are skipped. The "/odd" source contains "..", and it gives no volume either.
  FakeSysfs fs;
  const std::string a = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
  const std::string b = "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0";
  fs.AddDisk(a, "sda", "8:0");
  fs.AddPartition(a, "sda", "sda2", "8:2", 4096, 1000);
  fs.AddDisk(b, "sdb", "8:16");
  fs.AddPartition(b, "sdb", "sdb1", "8:17", 2048, 3000);
  // /dev/mapper/crypt is a link to ../dm-0, a mapped device over sdb1.
  fs.AddDisk("virtual", "dm-0", "254:0");
  fs.WriteSys("devices/virtual/block/dm-0/dm/name", "crypt");
  fs.LinkSys("block/dm-0/slaves/sdb1", "devices/" + b + "/block/sdb/sdb1");
  // The device folder sits next to the fake sysfs root. The check on devNode shows that "/dev/"
  // mount sources are looked up under this folder.
  const std::string dev = fs.Sys() + "/../dev";
  std::filesystem::create_directories(dev + "/mapper");
  // One byte is written so the mapper link's target exists and the link resolves.
  std::ofstream(dev + "/dm-0").put('\0');  // the node the link names
  std::filesystem::create_symlink("../dm-0", dev + "/mapper/crypt");
  fs.SetMounts(
      "1 0 0:31 / / rw - btrfs /dev/sda2 rw\n"
      "2 1 0:32 /@home /home rw - btrfs /dev/sda2 rw\n"
      "3 1 0:40 / /srv rw - btrfs /dev/mapper/crypt rw\n"
      "4 1 0:22 / /tmp rw - tmpfs tmpfs rw\n"
      "5 1 0:50 / /tank rw - zfs tank/data rw\n"
      "6 1 0:51 / /odd rw - btrfs /dev/../sys/sda2 rw\n");
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), dev});
  auto vols = e.EnumerateVolumes();
  ASSERT_EQ(vols.size(), 2u);
  EXPECT_EQ(vols[0].mountPoint, "/");
  EXPECT_EQ(vols[0].firstExtentDisk, 0);
  EXPECT_EQ(vols[0].devNode, dev + "/sda2");
  // The size comes from sda2's 1000 sectors: 1000 × 512 = 512000 bytes.
  EXPECT_EQ(vols[0].sizeBytes, 1000 * 512);
  EXPECT_EQ(vols[1].mountPoint, "/srv");
  // /dev/mapper/crypt resolves to dm-0, whose slave sdb1 lies on sdb, which is disk 1.
  EXPECT_EQ(vols[1].firstExtentDisk, 1);
}

// A libata port whose link is parallel is P-ATA (3) whatever its driver is called; a serial link is SATA.
TEST(SysfsEnumerator, ParallelAtaLinksAreParallelAta) {
  FakeSysfs fs;
  // Each port gets its own ata<n>, host<i> and minor 16·i. Its driver goes into proc_name, with an
  // optional sata_spd file and an optional cached IDENTIFY id file. A "1.5 Gbps" speed gives
  // ata_piix 11. A "<unknown>" speed with no id file leaves ata_piix at 3. Where no speed file
  // exists, word 76 of 0 gives 3. With nothing read, "pata_via" gives 3 and "ahci" gives 11.
  struct Port {
    const char* name;
    const char* driver;
    const char* sataSpd;   // nullptr: no ata_link facts
    int word76;            // -1: no cached IDENTIFY words
    int bus;
  } ports[] = {
      {"sda", "ata_piix", "<unknown>", -1, 3},   // QEMU's PIIX IDE
      {"sdb", "ata_piix", "1.5 Gbps", -1, 11},   // ICH SATA in compatible mode
      {"sdc", "ata_piix", nullptr, 0x0000, 3},   // no speed file; IDENTIFY says parallel
      {"sdd", "ahci", "<unknown>", 0x070E, 11},  // IDENTIFY names SATA capabilities
      {"sde", "pata_via", nullptr, -1, 3},       // nothing read: the driver name decides
      {"sdf", "ahci", nullptr, -1, 11},
  };
  int i = 0;
  for (const auto& p : ports) {
    const std::string n = std::to_string(i + 1), h = std::to_string(i);
    const std::string port = "pci0000:00/0000:00:01.1/ata" + n;
    const std::string path = port + "/host" + h + "/target" + h + ":0:0/" + h + ":0:0:0";
    fs.AddDisk(path, p.name, "8:" + std::to_string(16 * i));
    fs.WriteSys("devices/" + port + "/host" + h + "/scsi_host/host" + h + "/proc_name", p.driver);
    if (p.sataSpd) fs.WriteSys("devices/" + port + "/link" + n + "/ata_link/link" + n + "/sata_spd", p.sataSpd);
    if (p.word76 >= 0) {
      std::string id;
      for (int w = 0; w < 256; ++w)
        id += fmt::format("{:04x}{}", w == 76 ? p.word76 : 0x0040, w % 8 == 7 ? '\n' : ' ');
      fs.WriteSys("devices/" + port + "/link" + n + "/dev" + n + ".0/ata_device/dev" + n + ".0/id", id);
    }
    ++i;
  }
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  // Built over the same sysfs root with a kernel version string. Its Storage lookup by instance id
  // must give the same bus number as the enumerator.
  SysfsDeviceInfo info({fs.Sys(), "6.1.0"});
  auto disks = e.EnumerateDisks();
  ASSERT_EQ(disks.size(), std::size(ports));
  for (std::size_t k = 0; k < disks.size(); ++k) {
    EXPECT_EQ(disks[k].name, ports[k].name);
    EXPECT_EQ(disks[k].busType, ports[k].bus) << ports[k].name;
    auto storage = info.Storage(disks[k].instanceId);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->busType, ports[k].bus) << ports[k].name;
  }
}

// The fourth AddDisk argument is the array size in sectors. md0's array holds 4000 × 512 = 2048000
// bytes, while its mounted partition md0p1 holds 1000 × 512 = 512000. The unmounted md1 still
// reports 6000 × 512 = 3072000.
TEST(SysfsEnumerator, RaidVolumesCarryTheArraySize) {
  FakeSysfs fs;
  fs.AddDisk("virtual", "md0", "9:0", 4000);
  fs.WriteSys("devices/virtual/block/md0/md/level", "raid1");
  fs.AddPartition("virtual", "md0", "md0p1", "259:0", 2048, 1000);
  fs.AddDisk("virtual", "md1", "9:1", 6000);
  fs.WriteSys("devices/virtual/block/md1/md/level", "raid0");
  fs.SetMounts("1 0 259:0 / /srv rw - ext4 /dev/md0p1 rw\n");
  SysfsEnumerator e({fs.Sys(), fs.MountInfo(), "/dev"});
  auto vols = e.EnumerateVolumes();
  ASSERT_EQ(vols.size(), 2u);
  EXPECT_EQ(vols[0].raidSizeBytes, 4000 * 512);
  EXPECT_EQ(vols[0].sizeBytes, 1000 * 512);
  EXPECT_EQ(vols[1].raidSizeBytes, 6000 * 512);
}

}  // namespace
}  // namespace df::platform
