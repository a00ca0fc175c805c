// Which disks of the drive list a fresh listing finds changed, and the relisting that keeps the drive
// objects of the disks that did not change.
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/ListChanges.h"

namespace df {
namespace {

// Same as the application tests' fake, plus listings, which counts EnumerateDisks calls.
class FakeEnumerator final : public platform::IDiskEnumerator {
 public:
  std::vector<platform::DiskEntry> disks;
  std::vector<platform::VolumeEntry> volumes;
  int listings = 0;
  std::vector<platform::DiskEntry> EnumerateDisks() override {
    ++listings;
    return disks;
  }
  std::vector<platform::VolumeEntry> EnumerateVolumes() override { return volumes; }
};

// Gives each disk a full identity: major 8, minor 16 × n, serial "S" + n and a fixed size; for
// example Disk(2, ...) is 8:32 with serial "S2", so a change to any of these is noticed.
platform::DiskEntry Disk(int n, const std::string& name) {
  platform::DiskEntry d;
  d.number = n;
  d.instanceId = "/sys/devices/x/block/" + name;
  d.devNode = "/dev/" + name;
  d.name = name;
  d.busType = 11;
  d.devKnown = true;
  d.devMajor = 8;
  d.devMinor = static_cast<unsigned>(16 * n);
  d.serial = "S" + std::to_string(n);
  d.sizeBytes = 1000000000000;
  return d;
}

platform::VolumeEntry Mount(const std::string& mp, int disk, int bus = 11) {
  platform::VolumeEntry v;
  v.mountPoint = mp;
  v.firstExtentDisk = disk;
  v.busType = bus;
  return v;
}

// Every md volume has the same vendor and size; the product decides which array it belongs to.
platform::VolumeEntry Raid(const std::string& mp, const std::string& product) {
  platform::VolumeEntry v;
  v.mountPoint = mp;
  v.busType = 8;
  v.raidVendor = "Linux md";
  v.raidProduct = product;
  v.raidSizeBytes = 2000;
  return v;
}

// Both states are built with partitions shown, so mount points take part in the comparison.
std::vector<std::string> Changed(const std::vector<platform::DiskEntry>& disksBefore,
                                 const std::vector<platform::VolumeEntry>& volumesBefore,
                                 const std::vector<platform::DiskEntry>& disksNow,
                                 const std::vector<platform::VolumeEntry>& volumesNow) {
  return ChangedKeys(StatesOf(disksBefore, volumesBefore, true), StatesOf(disksNow, volumesNow, true));
}

TEST(ListChanges, OnlyADiskOfTheListArrivingLeavingOrChangingCounts) {
  const std::vector<platform::DiskEntry> disks = {Disk(0, "sda"), Disk(1, "sdb"), Disk(2, "sdc")};
  const std::vector<platform::VolumeEntry> volumes = {Mount("/", 0), Mount("/home", 1), Raid("/srv", "md0")};
  // Both helpers return changed copies, so every case starts from the same base lists.
  auto with = [](auto list, auto item) {
    list.push_back(item);
    return list;
  };
  auto without = [](auto list, std::size_t i) {
    list.erase(list.begin() + static_cast<long>(i));
    return list;
  };
  auto serial = disks;
  serial[0].serial = "OTHER";
  auto node = disks;
  node[2].devMinor = 99;
  auto size = disks;
  size[1].sizeBytes = 5;
  struct Case {
    const char* what;
    std::vector<platform::DiskEntry> disks;
    std::vector<platform::VolumeEntry> volumes;
    std::vector<std::string> changed;
  } cases[] = {
      {"nothing", disks, volumes, {}},
      {"a mount on a disk that is not listed", disks, with(volumes, Mount("/mnt/img", 9)), {}},
      {"a mount of no disk (network, tmpfs)", disks, with(volumes, Mount("/mnt/share", -1)), {}},
      {"a mount on a listed disk", disks, with(volumes, Mount("/media/stick", 2)), {"2D"}},
      {"an unmount of a listed disk", disks, without(volumes, 1), {"1D"}},
      {"a mount on an array", disks, with(volumes, Raid("/srv2", "md0")), {"5000D"}},
      {"a new array", disks, with(volumes, Raid("/data", "md1")), {"5001D"}},
      {"a new disk", with(disks, Disk(3, "sdd")), volumes, {"3D"}},
      {"a disk that left", without(disks, 1), without(volumes, 1), {"1D"}},
      {"another serial number on a node", serial, volumes, {"0D"}},
      {"another device number", node, volumes, {"2D"}},
      {"another size", size, volumes, {"1D"}},
      {"a disk numbered out of range", with(disks, Disk(300, "sdz")), volumes, {}},
  };
  // Only listed drives are keyed. Mounts of an unlisted disk or of no disk change nothing, and
  // neither does a disk numbered out of range. A new array is keyed 5001D after md0's 5000D.
  for (const auto& c : cases) EXPECT_EQ(Changed(disks, volumes, c.disks, c.volumes), c.changed) << c.what;
}

TEST(ListChanges, MountPointsCountOnlyWhileThePartitionsAreShown) {
  const std::vector<platform::DiskEntry> disks = {Disk(0, "sda")};
  // With partitions hidden, a new mount point is not a change; with them shown, the same mount is.
  const auto before = StatesOf(disks, {}, false);
  EXPECT_TRUE(ChangedKeys(before, StatesOf(disks, {Mount("/media/x", 0)}, false)).empty());
  EXPECT_FALSE(ChangedKeys(StatesOf(disks, {}, true), StatesOf(disks, {Mount("/media/x", 0)}, true)).empty());
}

struct Relist {
  std::shared_ptr<FakeEnumerator> fake = std::make_shared<FakeEnumerator>();
  MemorySettings settings;
  std::unique_ptr<Application> app;

  // Same as the application fixture without the event and message hooks.
  Application& Start() {
    auto p = std::make_shared<platform::Platform>();
    p->disks = fake;
    StartupOptions so;
    so.acquire = false;
    app = std::make_unique<Application>(p, settings, so);
    app->Main(10);
    return *app;
  }
};

TEST(ListChanges, TheCatalogueAsListedIsTheStateItWasBuiltFrom) {
  Relist r;
  r.fake->disks = {Disk(0, "sda"), Disk(1, "sdb")};
  r.fake->volumes = {Mount("/", 0), Mount("/boot", 0), Raid("/srv", "md0")};
  auto& app = r.Start();
  // The catalogue read back gives the same states as the lists it was built from, so a later
  // comparison does not report changes that did not happen.
  EXPECT_EQ(StatesOf(app.Catalogue()), StatesOf(r.fake->disks, r.fake->volumes, true));
}

TEST(ListChanges, RelistingKeepsTheObjectsOfUnchangedDisksAndTheSnapshots) {
  Relist r;
  r.fake->disks = {Disk(0, "sda"), Disk(1, "sdb"), Disk(2, "sdc")};
  r.fake->volumes = {Mount("/", 0)};
  auto& app = r.Start();
  auto sda = app.Catalogue().ByKey("0D");
  auto sdb = app.Catalogue().ByKey("1D");
  auto snapshot = std::make_shared<clsDiskFacts>();
  // A snapshot drive added by hand; it has no disk in the listing and must survive relisting.
  snapshot->MutableRecord().Drive_Type = kDriveTypeSnapshot;
  snapshot->MutableRecord().Drive_Number = 1000;
  app.Catalogue().Add(snapshot, "1000D");
  app.CurrentDrive = sda;

  // A mount elsewhere: nothing happens.
  r.fake->volumes.push_back(Mount("/mnt/share", -1));
  // Seeded with a stale entry to show that the output is replaced even when nothing changed.
  std::vector<std::string> changed = {"stale"};
  EXPECT_FALSE(app.RelistIfChanged(&changed));
  EXPECT_TRUE(changed.empty());
  // Three disks plus the snapshot.
  EXPECT_EQ(app.Catalogue().Count(), 4);
  EXPECT_EQ(app.Catalogue().ByKey("0D"), sda);

  // A stick mounted on sdb and sdc gone: sdb gets a new object, sda keeps its own (and its mount
  // point only once), sdc leaves, the snapshot stays, the shown drive stays the current one.
  r.fake->volumes.push_back(Mount("/media/stick", 1));
  r.fake->disks.pop_back();
  EXPECT_TRUE(app.RelistIfChanged(&changed));
  // Both sdb, which gained a mount, and sdc, which left, are reported.
  EXPECT_EQ(changed, (std::vector<std::string>{"1D", "2D"}));
  const auto& cat = app.Catalogue();
  ASSERT_EQ(cat.Count(), 3);
  EXPECT_EQ(cat.ByKey("0D"), sda);
  // The kept sda object holds "/" once, not a second time after the relisting.
  EXPECT_EQ(sda->Record().DriveLetters, std::vector<std::string>{"/"});
  ASSERT_TRUE(cat.ByKey("1D"));
  EXPECT_NE(cat.ByKey("1D"), sdb);
  EXPECT_EQ(cat.ByKey("1D")->Record().DriveLetters, std::vector<std::string>{"/media/stick"});
  EXPECT_FALSE(cat.Contains("2D"));
  EXPECT_EQ(cat.ByKey("1000D"), snapshot);
  EXPECT_EQ(app.CurrentDrive, sda);
  // Looked at again, nothing has changed since.
  EXPECT_FALSE(app.RelistIfChanged(&changed));
}

}  // namespace
}  // namespace df
