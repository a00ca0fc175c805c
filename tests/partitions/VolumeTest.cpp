// Volume mapping against this machine's block layer (root only): partitions of an image file are
// attached as loop devices at their offsets and mounted; the drive object must find each mount point
// by the partition's byte offset, with label, serial and free space.
#include <gtest/gtest.h>
#include <unistd.h>

#include "Helpers.h"

namespace df::test {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

class LoopMount {
 public:
  // `mount` is the mounting command (the device and the folder follow it).
  LoopMount(const std::string& image, std::uint64_t offset, std::uint64_t size, const std::string& dir,
            const std::string& mount = "mount") {
    std::string out;
    if (Sh("losetup --find --show -o " + std::to_string(offset) + " --sizelimit " + std::to_string(size) + " " + image,
           &out) != 0)
      return;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    dev_ = out;
    std::filesystem::create_directories(dir);
    if (Sh(mount + " " + dev_ + " " + dir, &out) == 0)
      mountPoint_ = dir;
    else
      why_ = out;
  }
  ~LoopMount() {
    if (!mountPoint_.empty()) Sh("umount " + mountPoint_);
    if (!dev_.empty()) Sh("losetup -d " + dev_);
  }
  const std::string& Dev() const { return dev_; }
  const std::string& MountPoint() const { return mountPoint_; }
  const std::string& Why() const { return why_; }

 private:
  std::string dev_, mountPoint_, why_;
};

TEST(Volumes, MountedPartitionsAreMatchedByOffset) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for loop devices and mounts";
  for (const char* t : {"sfdisk", "losetup", "mke2fs", "mkfs.fat", "e2label"})
    if (!HaveTool(t)) GTEST_SKIP() << t << " is not installed";
  TempDir dir("vol");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 48 * MiB);
  std::string out;
  ASSERT_EQ(Sh("printf 'label: dos\\nstart=2048, size=32768, type=83\\nstart=36864, size=32768, type=c\\n' | sfdisk -q " +
                   img,
               &out),
            0)
      << out;
  const std::string ext = dir.File("ext.img"), fat = dir.File("fat.img");
  MakeSparse(ext, 16 * MiB);
  MakeSparse(fat, 16 * MiB);
  ASSERT_EQ(Sh("mke2fs -q -F -t ext4 -L voltest " + ext, &out), 0) << out;
  ASSERT_EQ(Sh("mkfs.fat -F 32 -n FATVOL -i 1A2B3C4D " + fat, &out), 0) << out;
  ASSERT_EQ(Sh("dd if=" + ext + " of=" + img + " bs=512 seek=2048 conv=notrunc status=none", &out), 0);
  ASSERT_EQ(Sh("dd if=" + fat + " of=" + img + " bs=512 seek=36864 conv=notrunc status=none", &out), 0);

  LoopMount a(img, 2048 * 512, 16 * MiB, dir.File("mnt-ext"));
  LoopMount b(img, 36864 * 512, 16 * MiB, dir.File("mnt-fat"));
  if (a.MountPoint().empty()) GTEST_SKIP() << "loop devices cannot be mounted here: " << a.Why();
  // Not every kernel has vfat; the FAT checks run where it does.
  const bool fatMounted = !b.MountPoint().empty();

  // The catalogue hands the drive its mount points (the second one first: order must not matter).
  std::vector<std::string> mounts{a.MountPoint()};
  if (fatMounted) mounts.insert(mounts.begin(), b.MountPoint());
  auto d = DriveOnImage(img, 0, mounts);
  ASSERT_EQ(d->Partition_Count(), 2);
  EXPECT_EQ(d->Partition_DriveChar(1), a.MountPoint());
  if (fatMounted) {
    EXPECT_EQ(d->Partition_DriveChar(2), b.MountPoint());
    EXPECT_EQ(d->Partition_Label(2), "FATVOL");
    EXPECT_GT(d->Partition_FreePercent(2), 50);
    EXPECT_NE(d->Partition_SetName(2, "BAD*NAME"), "");
  } else {
    EXPECT_EQ(d->Partition_DriveChar(2), "(no Char)");
  }
  // The same serial from the mounted volume or, without one, from the boot sector.
  EXPECT_EQ(d->Partition_Serial(2), "1A2B3C4D");
  EXPECT_EQ(d->Partition_MountPoint(1), a.Dev());
  EXPECT_EQ(d->Partition_Label(1), "voltest");
  ASSERT_EQ(Sh("blkid -s UUID -o value " + a.Dev(), &out), 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  EXPECT_EQ(d->Partition_Serial(1), out);
  EXPECT_EQ(d->Partition_FileSystemName(1), "ext4");
  EXPECT_FALSE(d->Partition_FreeBytes(1).empty());
  EXPECT_GT(d->PartitionAt(1)->FreeBytes, 10 * MiB);

  // A label the file system would refuse is not sent; a good one is set with the file system's tool.
  EXPECT_NE(d->Partition_SetName(1, "-f"), "");
  EXPECT_NE(d->Partition_SetName(1, "seventeen-chars-x"), "");
  EXPECT_EQ(d->Partition_SetName(1, "renamed"), "");
  ASSERT_EQ(Sh("e2label " + a.Dev(), &out), 0);
  EXPECT_EQ(out, "renamed\n");

  // Without the mount points in its list the drive shows no volume for its partitions.
  auto none = DriveOnImage(img);
  EXPECT_EQ(none->Partition_DriveChar(1), "(no Char)");
  EXPECT_EQ(none->Partition_Label(1), "no Label");
  EXPECT_EQ(none->Partition_FreeBytes(1), "");
  EXPECT_EQ(none->Partition_FreePercent(1), 0);
  EXPECT_NE(none->Partition_SetName(1, "x"), "");
}

TEST(Volumes, LabelRulesPerFileSystem) {
  EXPECT_EQ(CheckVolumeLabel("vfat", "GOOD"), "");
  EXPECT_NE(CheckVolumeLabel("vfat", "TWELVECHARSX"), "");
  EXPECT_NE(CheckVolumeLabel("exfat", "twelve chars"), "");
  EXPECT_EQ(CheckVolumeLabel("ntfs3", "a long NTFS label is fine"), "");
  EXPECT_NE(CheckVolumeLabel("btrfs", "x"), "");
  EXPECT_NE(CheckVolumeLabel("ext4", "tab\there"), "");
  EXPECT_NE(CheckVolumeLabel("ext4", "--help"), "");
}

// ntfslabel changes no mounted volume: the message says so and names the commands that work, and
// they do.
TEST(Volumes, NtfsLabelOfAMountedVolumeSaysWhatWorks) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "needs root, loop devices and /dev/fuse";
  for (const char* t : {"sfdisk", "losetup", "mkntfs", "ntfs-3g", "ntfslabel"})
    if (!HaveTool(t)) GTEST_SKIP() << t << " is not installed";
  TempDir dir("ntfslabel");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 12 * MiB);
  std::string out;
  ASSERT_EQ(Sh("printf 'label: dos\\nstart=2048, size=16384, type=7\\n' | sfdisk -q " + img, &out), 0) << out;
  const std::string fs = dir.File("ntfs.img");
  MakeSparse(fs, 8 * MiB);
  ASSERT_EQ(Sh("mkntfs -q -F -f -L OLDNAME -p 2048 " + fs, &out), 0) << out;
  ASSERT_EQ(Sh("dd if=" + fs + " of=" + img + " bs=512 seek=2048 conv=notrunc status=none", &out), 0);
  std::string message, dev;
  {
    LoopMount m(img, 2048 * 512, 8 * MiB, dir.File("mnt-ntfs"), "ntfs-3g");
    if (m.MountPoint().empty()) GTEST_SKIP() << "ntfs-3g cannot mount a loop device here: " << m.Why();
    dev = m.Dev();
    auto d = DriveOnImage(img, 0, {m.MountPoint()});
    ASSERT_EQ(d->Partition_DriveChar(1), m.MountPoint());
    EXPECT_EQ(d->Partition_Label(1), "OLDNAME");
    message = d->Partition_SetName(1, "new name");
    EXPECT_NE(message.find("ntfslabel does not change the label of a mounted volume"), std::string::npos) << message;
    const std::string umount = "umount " + m.MountPoint();
    EXPECT_NE(message.find("Unmount it (" + umount + ")"), std::string::npos) << message;
    const std::string run = "ntfslabel " + dev + " 'new name'";
    ASSERT_NE(message.find("and run: " + run), std::string::npos) << message;
    // What the message names works: unmounted, the volume takes the label. The loop device stays
    // attached until the end of this block.
    ASSERT_EQ(Sh(umount, &out), 0) << out;
    EXPECT_EQ(Sh(run, &out), 0) << out;
    ASSERT_EQ(Sh("ntfslabel " + dev, &out), 0) << out;
    EXPECT_NE(out.find("new name"), std::string::npos) << out;
  }
}

// Volume facts from a stand-in: one volume at 1 MiB (and one elsewhere that matches nothing).
class FakeVolumes final : public platform::IVolumeInfo {
 public:
  std::optional<platform::VolumeFacts> Volume(const std::string& mp) override {
    if (mp != "/media/usb" && mp != "/elsewhere") return std::nullopt;
    platform::VolumeFacts v;
    v.mountPoint = mp;
    v.devNode = mp == "/media/usb" ? "/dev/fake1" : "/dev/fake9";
    v.startByte = mp == "/media/usb" ? 2048 * 512 : 7 * 512;
    v.fsType = "vfat";
    v.label = "USBSTICK";
    v.uuid = "1A2B-3C4D";
    v.freeBytes = 1000000;
    return v;
  }
};

TEST(Volumes, LabelToolFailuresAreClearMessages) {
  if (!HaveTool("sfdisk")) GTEST_SKIP() << "sfdisk is not installed";
  TempDir dir("fakevol");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 8 * MiB);
  std::string out;
  ASSERT_EQ(Sh("printf 'label: dos\\nstart=2048, size=8192, type=c\\n' | sfdisk -q " + img, &out), 0) << out;
  auto p = std::make_shared<platform::Platform>();
  p->sectors = std::make_shared<ImageOpener>(img);
  p->volumes = std::make_shared<FakeVolumes>();
  clsDiskFacts d(p);
  d.AddPartition("/elsewhere");
  d.AddPartition("/media/usb");
  d.ReadPartitions();
  ASSERT_EQ(d.Partition_Count(), 1);
  EXPECT_EQ(d.Partition_DriveChar(1), "/media/usb");
  EXPECT_EQ(d.Partition_Serial(1), "1A2B3C4D");
  std::vector<std::string> seen;
  d.SetProgramRunner([&](const std::vector<std::string>& argv, std::string*) {
    seen = argv;
    return -1;
  });
  EXPECT_EQ(d.Partition_SetName(1, "NEW NAME"), "fatlabel is not installed or cannot be run");
  EXPECT_EQ(seen, (std::vector<std::string>{"fatlabel", "/dev/fake1", "NEW NAME"}));
  d.SetProgramRunner([](const std::vector<std::string>&, std::string* o) {
    *o = "fatlabel: device busy\n";
    return 1;
  });
  EXPECT_EQ(d.Partition_SetName(1, "NEW"), "fatlabel refused the label (exit status 1): fatlabel: device busy");
  // A tool that changes no mounted volume: the message says so and names what works.
  d.SetProgramRunner([](const std::vector<std::string>&, std::string* o) {
    *o = "Cannot make changes to a mounted device\nRefusing.\n";
    return 1;
  });
  EXPECT_EQ(d.Partition_SetName(1, "MY DISK"),
            "fatlabel does not change the label of a mounted volume (Cannot make changes to a mounted device; "
            "Refusing.). Unmount it (umount /media/usb) and run: fatlabel /dev/fake1 'MY DISK'");
}

}  // namespace
}  // namespace df::test
