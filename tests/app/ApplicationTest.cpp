/*
 * Tests how Application builds its drive catalogue from a platform's disk and volume enumerator. A
 * FakeEnumerator hands over fixed DiskEntry and VolumeEntry lists. The Fixture wires it into a
 * Platform with acquisition off, and it records message boxes and event-pump calls. Each test then
 * checks the catalogue's keys, order and per-drive records after Main. Further tests cover the
 * start-up version check, the log decoders Main creates, and clsDiskFacts caption and RAID setup
 * on their own. When run as root with losetup, the real SysfsEnumerator is also checked against a
 * loop device.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/Application.h"
#include "drives/DebugLog.h"
#include "platform/linux/SysfsEnumerator.h"

namespace df {
namespace {

// Returns copies of its public lists on every call, so a test sets disks and volumes before Start
// and Application sees exactly those entries in that order.
class FakeEnumerator final : public platform::IDiskEnumerator {
 public:
  std::vector<platform::DiskEntry> disks;
  std::vector<platform::VolumeEntry> volumes;
  std::vector<platform::DiskEntry> EnumerateDisks() override { return disks; }
  std::vector<platform::VolumeEntry> EnumerateVolumes() override { return volumes; }
};

// Builds the instance id and device node from the name; for example Disk(1, "sdb") gives
// "/sys/devices/x/block/sdb" and "/dev/sdb", which the first GetList test reads back through the
// drive object.
platform::DiskEntry Disk(int n, const std::string& name) {
  platform::DiskEntry d;
  d.number = n;
  d.instanceId = "/sys/devices/x/block/" + name;
  d.devNode = "/dev/" + name;
  d.name = name;
  d.busType = 11;
  return d;
}

// A volume whose first extent lies on disk number `disk`; a number with no listed disk, such as 7
// below, gives no drive this mount point.
platform::VolumeEntry Mount(const std::string& mp, int disk) {
  platform::VolumeEntry v;
  v.mountPoint = mp;
  v.firstExtentDisk = disk;
  v.busType = 11;
  return v;
}

// A volume with no disk number but a RAID vendor and product; volumes sharing a product end up as
// one RAID drive that collects each of their mount points.
platform::VolumeEntry Raid(const std::string& mp, const std::string& vendor, const std::string& product) {
  platform::VolumeEntry v;
  v.mountPoint = mp;
  v.busType = 8;
  v.raidVendor = vendor;
  v.raidProduct = product;
  return v;
}

// Settings are filled before Start so that Main reads them, and app is held here so the drive
// objects outlive Start.
struct Fixture {
  std::shared_ptr<FakeEnumerator> fake = std::make_shared<FakeEnumerator>();
  MemorySettings settings;
  std::unique_ptr<Application> app;
  std::vector<std::string> messages;
  int events = 0;

  // With acquire false, Main only lists drives; processEvents counts event-pump calls and
  // messageBox records "title|text" strings for the assertions.
  Application& Start(int version = 10) {
    auto p = std::make_shared<platform::Platform>();
    p->disks = fake;
    StartupOptions so;
    so.acquire = false;
    so.processEvents = [this] { ++events; };
    so.messageBox = [this](const std::string& t, const std::string& title) { messages.push_back(title + "|" + t); };
    app = std::make_unique<Application>(p, settings, so);
    app->Main(version);
    return *app;
  }
};

TEST(GetList, PhysicalDisksInEnumerationOrderKeyedByNumber) {
  Fixture f;
  // Listed as sdc, sda, sdb: the catalogue keeps this order (position 1 holds disk 2), while keys
  // come from the number, so ByKey("1D") still finds sdb.
  f.fake->disks = {Disk(2, "sdc"), Disk(0, "sda"), Disk(1, "sdb")};
  auto& app = f.Start();
  const auto& cat = app.Catalogue();
  ASSERT_EQ(cat.Count(), 3);
  EXPECT_EQ(cat.Entries()[0].key, "2D");
  EXPECT_EQ(cat.ByPosition(1)->Drive_Number(), 2);
  EXPECT_EQ(cat.ByPosition(2)->Drive_Number(), 0);
  EXPECT_EQ(cat.ByKey("1D")->Drive_Type(), kDriveTypePhysical);
  EXPECT_EQ(cat.ByKey("1D")->Drive_InstanceID(), "/sys/devices/x/block/sdb");
  EXPECT_EQ(cat.ByKey("1D")->DevNode(), "/dev/sdb");
  // Three listed disks give three event-pump calls here.
  EXPECT_EQ(f.events, 3);
}

TEST(GetList, DuplicateNumberEndsTheEnumerationWithADebugLogText) {
  Fixture f;
  // Two entries numbered 0: the second cannot be added under "0D", the listing stops there, so sdc
  // is never reached and only sda is catalogued.
  f.fake->disks = {Disk(0, "sda"), Disk(0, "sdb"), Disk(1, "sdc")};
  // Cleared first because the debug log is global and earlier tests may have written to it.
  GlobalDebugLog().Clear();
  auto& app = f.Start();
  EXPECT_EQ(app.Catalogue().Count(), 1);
  auto log = GlobalDebugLog().Text();
  EXPECT_NE(log.find("in procedure GetDriveListEx of Klassenmodul frmMain"), std::string::npos) << log;
  EXPECT_NE(log.find("Error 457 ("), std::string::npos);
}

TEST(GetList, OutOfRangeNumbersAreSkipped) {
  Fixture f;
  // 256 and -1 fall outside the accepted numbers and are skipped without ending the listing, so
  // disk 3 becomes position 1.
  f.fake->disks = {Disk(256, "sdx"), Disk(-1, "sdy"), Disk(3, "sda")};
  auto& app = f.Start();
  ASSERT_EQ(app.Catalogue().Count(), 1);
  EXPECT_EQ(app.Catalogue().ByPosition(1)->Drive_Number(), 3);
}

TEST(GetList, VolumesGiveLettersOnlyWithDap) {
  // Only "0" and "False" turn partitions off; "1", "True" and an unparsed "garbage" all leave them
  // on, as `on` below mirrors.
  for (const char* dap : {"1", "0", "False", "True", "garbage"}) {
    Fixture f;
    f.settings.Save("DAP", dap);
    f.fake->disks = {Disk(0, "sda"), Disk(1, "sdb")};
    // "/" and "/boot" go to disk 0 in volume order, "/home" goes to disk 1, and "/nowhere" names
    // the unlisted disk 7, so it is dropped.
    f.fake->volumes = {Mount("/", 0), Mount("/home", 1), Mount("/boot", 0), Mount("/nowhere", 7)};
    auto& app = f.Start();
    bool on = std::string(dap) != "0" && std::string(dap) != "False";
    auto sda = app.Catalogue().ByKey("0D");
    auto sdb = app.Catalogue().ByKey("1D");
    EXPECT_EQ(app.ShowPartitions, on) << dap;
    if (on) {
      EXPECT_EQ(sda->Record().DriveLetters, (std::vector<std::string>{"/", "/boot"}));
      EXPECT_EQ(sda->Drives_PartitionCount(), 2);
      // Partition indices start at 1, so index 2 is the second mount point, /boot.
      EXPECT_EQ(sda->Drives_PartitionChar(2), "/boot");
      EXPECT_EQ(sdb->Record().DriveLetters, (std::vector<std::string>{"/home"}));
    } else {
      EXPECT_TRUE(sda->Record().DriveLetters.empty()) << dap;
      EXPECT_EQ(sdb->Drives_PartitionCount(), 0);
    }
  }
}

TEST(GetList, RaidVolumesFollowTheDisksAndCollectTheirLetters) {
  for (const char* dap : {"1", "0"}) {
    Fixture f;
    f.settings.Save("DAP", dap);
    f.fake->disks = {Disk(0, "sda"), Disk(1, "sdb")};
    // Two mounts of md0, an unmounted md1, and a plain mount on disk 0 that must not reach the
    // RAID drives.
    f.fake->volumes = {Raid("/srv", "Linux md", "md0 raid1"), Raid("/srv2", "Linux md", "md0 raid1"),
                       Raid("", "Linux md", "md1 raid0"), Mount("/", 0)};
    auto& app = f.Start();
    const auto& cat = app.Catalogue();
    // Two disks plus one drive per distinct RAID product gives 4 whether DAP is on or off; RAID
    // mount points are collected even with partitions hidden.
    ASSERT_EQ(cat.Count(), 4) << dap;
    auto md0 = cat.ByPosition(3);
    // Entries()[2] counts from 0 while ByPosition(3) counts from 1; both name the first RAID
    // drive, numbered from 5000.
    EXPECT_EQ(cat.Entries()[2].key, "5000D");
    EXPECT_EQ(md0->Drive_Type(), kDriveTypeRaid);
    EXPECT_EQ(md0->Drive_Bus(), 8);
    EXPECT_EQ(md0->Record().DriveLetters, (std::vector<std::string>{"/srv", "/srv2"}));
    // The caption is vendor and product joined by a space.
    EXPECT_EQ(md0->Drives_Caption(), "Linux md md0 raid1");
    auto md1 = cat.ByKey("5001D");
    ASSERT_NE(md1, nullptr);
    // md1's only volume had an empty mount point, which adds no entry.
    EXPECT_TRUE(md1->Record().DriveLetters.empty());
  }
}

TEST(GetList, NoDisksGivesAnEmptyCatalogue) {
  Fixture f;
  // With nothing enumerated, Main still finishes without showing a message box.
  auto& app = f.Start();
  EXPECT_EQ(app.Catalogue().Count(), 0);
  EXPECT_TRUE(f.messages.empty());
}

TEST(Startup, SystemOlderThanTheOldestSupportedEndsWithAMessage) {
  Fixture f;
  f.fake->disks = {Disk(0, "sda")};
  // Built by hand rather than through Fixture::Start so that Main's return value can be checked.
  auto p = std::make_shared<platform::Platform>();
  p->disks = f.fake;
  StartupOptions so;
  so.messageBox = [&](const std::string& t, const std::string& title) { f.messages.push_back(title + "|" + t); };
  Application app(p, f.settings, so);
  // A version below the oldest supported makes Main return false before it lists drives or creates
  // log decoders, after showing exactly one message.
  EXPECT_FALSE(app.Main(5));
  EXPECT_EQ(app.Catalogue().Count(), 0);
  EXPECT_EQ(app.LogSelfTest, nullptr);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0], "Orlo DiskFacts|DiskFacts runs on Win 2000 or higher!");
}

TEST(Startup, CreatesTheLogDecoders) {
  Fixture f;
  auto& app = f.Start();
  // Main creates all five log decoders even when no drive is listed.
  EXPECT_NE(app.LogSelectiveSelfTest, nullptr);
  EXPECT_NE(app.LogSelfTest, nullptr);
  EXPECT_NE(app.LogError, nullptr);
  EXPECT_NE(app.LogNCQ, nullptr);
  EXPECT_NE(app.LogStreamError, nullptr);
}

TEST(DriveObject, CaptionJoinsVendorAndProductUnlessContained) {
  struct Case {
    const char* vendor;
    const char* product;
    const char* caption;
  } cases[] = {
      {"", "  WDC WD10EZEX  ", "WDC WD10EZEX"},
      {"WDC", "WDC WD10EZEX", "WDC WD10EZEX"},
      {"ATA", "Samsung SSD", "ATA Samsung SSD"},
      {"wdc", "WDC X", "wdc WDC X"},  // case counts
      {" Linux", "md0 ", "Linux md0"},
  };
  // Both parts are trimmed; the vendor is left out only when the product already contains it with
  // the same case, so "wdc" is kept in front of "WDC X".
  for (const auto& c : cases) {
    // A fresh object for each case so one caption cannot carry into the next; AddRAID takes the
    // product first, then the vendor.
    clsDiskFacts d;
    d.AddRAID(c.product, c.vendor, 0);
    EXPECT_EQ(d.Drives_Caption(), c.caption) << c.vendor << "|" << c.product;
  }
}

TEST(DriveObject, AddRaidStripsNulsAndNumbersFrom5000) {
  clsDiskFacts d;
  // The explicit lengths 7 and 6 keep the embedded NUL bytes, which AddRAID must strip to give
  // "Volume" and "Intel".
  d.AddRAID(std::string("Vol\0ume", 7), std::string("\0Intel", 6), 2);
  EXPECT_EQ(d.Record().Drive_ProductID, "Volume");
  EXPECT_EQ(d.Record().Drive_VendorID, "Intel");
  // The RAID index is offset by 5000, so index 2 becomes number 5002.
  EXPECT_EQ(d.Drive_Number(), 5002);
  EXPECT_EQ(d.Drive_Type(), 102);
  EXPECT_EQ(d.Drive_Bus(), 8);
  // A new RAID drive starts with SMART marked unread and row 0.
  EXPECT_TRUE(d.SMART_NotRead);
  EXPECT_EQ(d.Row(), 0);
}

// Against the machine's real block layer (root only): a loop device with a backing file.
class RealLoopDevice {
 public:
  // An 8 MiB sparse backing file: seeking to the last byte and writing one NUL sets the size
  // without writing the rest.
  RealLoopDevice() {
    image_ = std::filesystem::temp_directory_path() / ("df-loop-" + std::to_string(::getpid()) + ".img");
    {
      std::ofstream out(image_, std::ios::binary);
      out.seekp(8 * 1024 * 1024 - 1);
      out.put('\0');
    }
    // losetup prints the node it attached; Run keeps that first line, or returns empty when
    // nothing could be attached.
    dev_ = Run("losetup --find --show " + image_.string() + " 2>/dev/null");
  }
  // Unmounts only if Mount got that far and detaches only an attached device before deleting the
  // image; the file system is unmounted before its loop device is detached.
  ~RealLoopDevice() {
    if (!mountDir_.empty()) {
      std::system(("umount " + mountDir_.string() + " 2>/dev/null").c_str());
      std::filesystem::remove(mountDir_);
    }
    if (!dev_.empty()) std::system(("losetup -d " + dev_).c_str());
    std::filesystem::remove(image_);
  }
  const std::string& Dev() const { return dev_; }
  // Makes a file system on the device and mounts it; the mount point, or empty when that failed.
  std::string Mount() {
    // Returns empty so the caller skips; mountDir_ stays empty until mkfs succeeds, so the
    // destructor only tries to unmount after this point.
    if (std::system(("mkfs.ext4 -q " + dev_ + " >/dev/null 2>&1").c_str()) != 0) return {};
    mountDir_ = std::filesystem::temp_directory_path() / ("df-mnt-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mountDir_);
    if (std::system(("mount " + dev_ + " " + mountDir_.string() + " 2>/dev/null").c_str()) != 0) return {};
    return mountDir_.string();
  }

 private:
  // Reads at most one line of up to 255 characters from the command's output and strips trailing
  // newlines.
  static std::string Run(const std::string& cmd) {
    char buf[256] = {};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    std::string out = got ? buf : "";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::filesystem::path image_, mountDir_;
  std::string dev_;
};

// Both real-machine tests skip, rather than fail, without root or losetup.
bool CanUseLoopDevices() {
  return ::geteuid() == 0 && std::system("command -v losetup >/dev/null 2>&1") == 0;
}

TEST(RealMachine, LoopDeviceWithBackingFileIsListed) {
  if (!CanUseLoopDevices()) GTEST_SKIP() << "needs root and losetup";
  RealLoopDevice loop;
  if (loop.Dev().empty()) GTEST_SKIP() << "losetup could not attach";
  platform::SysfsPaths paths;
  // Loop devices are left out of listings unless includeLoop is set.
  paths.includeLoop = true;
  platform::SysfsEnumerator e(paths);
  auto disks = e.EnumerateDisks();
  bool found = false;
  for (const auto& d : disks)
    if (d.devNode == loop.Dev()) {
      found = true;
      EXPECT_EQ(d.busType, 15);
      EXPECT_FALSE(d.instanceId.empty());
    }
  EXPECT_TRUE(found) << loop.Dev();
  // Real enumeration numbers disks 0, 1, 2 and so on in listing order, with no gaps.
  for (std::size_t i = 0; i < disks.size(); ++i) EXPECT_EQ(disks[i].number, static_cast<int>(i));
}

TEST(RealMachine, MountedLoopVolumeBecomesTheDrivesVolume) {
  if (!CanUseLoopDevices()) GTEST_SKIP() << "needs root and losetup";
  RealLoopDevice loop;
  if (loop.Dev().empty()) GTEST_SKIP() << "losetup could not attach";
  auto mountPoint = loop.Mount();
  if (mountPoint.empty()) GTEST_SKIP() << "could not make or mount a file system";
  auto p = std::make_shared<platform::Platform>();
  platform::SysfsPaths paths;
  paths.includeLoop = true;
  // The real enumerator with loops included, so the mounted loop device appears among the
  // catalogued drives.
  p->disks = std::make_shared<platform::SysfsEnumerator>(paths);
  MemorySettings settings;
  StartupOptions so;
  so.acquire = false;
  Application app(p, settings, so);
  ASSERT_TRUE(app.Main(10));
  std::shared_ptr<clsDiskFacts> drive;
  // Found by device node, since the loop device's number depends on the machine's other disks.
  for (const auto& e : app.Catalogue())
    if (e.drive->DevNode() == loop.Dev()) drive = e.drive;
  ASSERT_NE(drive, nullptr);
  // The mount point read from the real mount table must be the drive's only DriveLetters entry.
  EXPECT_EQ(drive->Record().DriveLetters, (std::vector<std::string>{mountPoint}));
}

}  // namespace
}  // namespace df
