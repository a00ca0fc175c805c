// A drive's commands reach the disk it was listed as, or nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "FakeSysfs.h"
#include "app/Application.h"
#include "platform/linux/SysfsEnumerator.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimulatedPlatform.h"

namespace df {
namespace {

// Loads a demo fixture from the folder given at build time; on failure the test is marked failed
// with the error text, and an empty fixture is returned so the caller can go on.
sim::DriveFixture Demo(const std::string& name) {
  std::string err;
  auto fx = sim::LoadFixture(std::string(DISKFACTS_DEMO_DRIVES) + "/" + name, &err);
  EXPECT_TRUE(fx.has_value()) << err;
  return fx ? *fx : sim::DriveFixture{};
}

// Two simulated disks listed by the catalogue, and a third drive that can be put in their place.
struct SwapRig {
  // One clock shared by every simulated target, the stranger included.
  std::shared_ptr<sim::SimClock> clock = std::make_shared<sim::SimClock>();
  std::vector<std::shared_ptr<sim::SimTarget>> targets;
  std::shared_ptr<sim::SimTarget> stranger;
  std::shared_ptr<platform::Platform> platform;
  MemorySettings settings;
  std::unique_ptr<Application> app;

  SwapRig() {
    targets = sim::MakeTargets({Demo("hdd-sata"), Demo("ssd-sata")}, clock);
    // Built from its own fixture but not part of the platform, so it can only be reached by being
    // swapped in behind a node.
    stranger = sim::MakeTargets({Demo("hdd-seagate")}, clock)[0];
    // Only the two listed targets back the platform; the hdd-sata disk becomes key 0D, as the
    // first test checks.
    platform = sim::MakePlatformFromTargets(targets);
    StartupOptions so;
    so.acquire = false;
    app = std::make_unique<Application>(platform, settings, so);
    app->Main(10);
  }
  // The platform's simulator, used to pull disks or swap them behind a node.
  sim::SimDeviceOpener& Sim() { return *sim::SimulatorOf(*platform); }
  std::shared_ptr<clsDiskFacts> Drive(const std::string& key) { return app->Catalogue().ByKey(key); }
};

TEST(KeptDisk, TheListedDiskIsOpenedWhileItIsThere) {
  SwapRig rig;
  auto d = rig.Drive("0D");
  ASSERT_NE(d, nullptr);
  // The catalogue keeps the listed identity, node and serial, against which later opens are
  // checked.
  EXPECT_EQ(d->KeptDisk().devNode, "/dev/sim/hdd-sata");
  EXPECT_FALSE(d->KeptDisk().serial.empty());
  ASSERT_TRUE(d->OpenDriveHandle());
  d->CloseDriveHandle();
  // Cleared after the open and close check so that only GetDiskFacts' commands are counted below.
  for (auto& t : rig.targets) t->ClearReceived();
  EXPECT_TRUE(d->GetDiskFacts());
  EXPECT_TRUE(d->IDENTIFY_IS_OK());
  EXPECT_FALSE(rig.targets[0]->Received().empty());
  EXPECT_TRUE(rig.targets[1]->Received().empty());  // drive 0's commands went to drive 0 only
}

// A disk pulled and another one given its node (and device number): nothing is sent to the newcomer,
// and the failure says why.
TEST(KeptDisk, AnotherDiskBehindTheNodeIsRefused) {
  struct Case {
    const char* what;
    int minor;               // -1: the same device number
    bool remove;
    const char* reasonPart;
  } cases[] = {
      {"same device number, other serial", -1, false, "now holds another disk"},
      {"other device number", 48, false, "is now another device (240:48, listed as 240:0)"},
      {"node gone", -1, true, "No such file or directory"},
  };
  // Each case builds a fresh rig, so a swap or removal in one case does not carry into the next.
  for (const auto& c : cases) {
    SwapRig rig;
    auto d = rig.Drive("0D");
    ASSERT_NE(d, nullptr);
    // Read while the original disk is still present, so its serial is known before the swap.
    ASSERT_TRUE(d->GetDiskFacts());
    const auto serial = d->Drive_Serial();
    // With minor -1 the node keeps its device number and only the serial tells the disks apart;
    // minor 48 gives 240:48 against the listed 240:0.
    if (c.remove)
      rig.Sim().RemoveDisk("/dev/sim/hdd-sata");
    else
      ASSERT_TRUE(rig.Sim().SwapDisk("/dev/sim/hdd-sata", rig.stranger, c.minor));
    // Cleared just before the attempts, so any command that reached the newcomer would show up.
    rig.stranger->ClearReceived();
    EXPECT_FALSE(d->OpenDriveHandle()) << c.what;
    EXPECT_NE(d->LastSystemError().find(c.reasonPart), std::string::npos) << c.what << ": " << d->LastSystemError();
    EXPECT_FALSE(d->GetDiskFacts()) << c.what;
    EXPECT_TRUE(rig.stranger->Received().empty()) << c.what;
    // Even after the failed read, the drive must not have taken on the newcomer's serial.
    EXPECT_NE(d->Drive_Serial(), sim::SimDiskSerial(*rig.stranger)) << c.what;
  }
}

// The same drive put back behind its node is that disk again.
TEST(KeptDisk, TheSameDiskBackIsAccepted) {
  SwapRig rig;
  auto d = rig.Drive("1D");
  ASSERT_NE(d, nullptr);
  // Built from the same fixture as the listed 1D drive, so it is accepted as that disk.
  auto again = sim::MakeTargets({Demo("ssd-sata")}, rig.clock)[0];
  ASSERT_TRUE(rig.Sim().SwapDisk("/dev/sim/ssd-sata", again));
  EXPECT_TRUE(d->OpenDriveHandle()) << d->LastSystemError();
}

TEST(KeptDisk, IdentityMismatchTexts) {
  platform::DiskEntry kept;
  kept.devNode = "/dev/sdb";
  kept.devKnown = true;
  kept.devMajor = 8;
  kept.devMinor = 16;
  kept.serial = "WD-1";
  struct Case {
    bool isBlock;
    unsigned major, minor;
    const char* serialNow;
    const char* expected;  // empty: the same disk
  } cases[] = {
      {true, 8, 16, "WD-1", ""},
      {true, 8, 0, "WD-1", "/dev/sdb is now another device (8:0, listed as 8:16); list the drives again"},
      {true, 8, 16, "WD-2",
       "/dev/sdb now holds another disk (serial number \"WD-2\", listed with \"WD-1\"); list the drives again"},
      {true, 8, 16, "", "/dev/sdb now holds another disk (serial number \"\", listed with \"WD-1\"); list the drives again"},
      {false, 0, 0, "", "/dev/sdb is no longer a block device; list the drives again"},
  };
  // Each text names the node and the found and listed values, then asks to list the drives again;
  // an empty serial read now still counts as another disk.
  for (const auto& c : cases)
    EXPECT_EQ(platform::DiskIdentityMismatch(kept, c.isBlock, c.major, c.minor, c.serialNow), c.expected);
  kept.serial.clear();  // no serial known: the device number alone decides
  EXPECT_EQ(platform::DiskIdentityMismatch(kept, true, 8, 16, "anything"), "");
  // With the listed device number unknown, even a matching 8:16 and an empty serial is reported as
  // a mismatch.
  kept.devKnown = false;
  EXPECT_NE(platform::DiskIdentityMismatch(kept, true, 8, 16, ""), "");
}

// Within a process, a refresh after a disk is removed keeps the keys of the other disks.
TEST(KeptDisk, CatalogueKeysSurviveARemovalAcrossRefreshes) {
  testing::FakeSysfs fs;
  // Three disk paths whose listing order numbers sda, sdb and sdc 0, 1 and 2.
  const std::string a = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
  const std::string b = "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0";
  const std::string c = "pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0";
  fs.AddDisk(a, "sda", "8:0");
  fs.AddDisk(b, "sdb", "8:16");
  fs.AddDisk(c, "sdc", "8:32");
  auto p = std::make_shared<platform::Platform>();
  // Sysfs root, mount table (never written here, so there are no mounts) and a dev folder that
  // need not exist, from which node names are formed.
  p->disks = std::make_shared<platform::SysfsEnumerator>(platform::SysfsPaths{fs.Sys(), fs.MountInfo(), "/nonexistent-dev"});
  MemorySettings settings;
  StartupOptions so;
  so.acquire = false;
  Application app(p, settings, so);
  ASSERT_TRUE(app.Main(10));
  ASSERT_NE(app.Catalogue().ByKey("2D"), nullptr);
  EXPECT_EQ(app.Catalogue().ByKey("2D")->DevNode(), "/nonexistent-dev/sdc");
  // Removing only the block/ link hides sda from the next listing.
  std::filesystem::remove(fs.Sys() + "/block/sda");
  // A relisting in the same process; sdb and sdc keep keys 1D and 2D instead of moving up to 0D
  // and 1D.
  app.GetList();
  EXPECT_EQ(app.Catalogue().Count(), 2);
  EXPECT_EQ(app.Catalogue().ByKey("0D"), nullptr);
  ASSERT_NE(app.Catalogue().ByKey("1D"), nullptr);
  EXPECT_EQ(app.Catalogue().ByKey("1D")->DevNode(), "/nonexistent-dev/sdb");
  ASSERT_NE(app.Catalogue().ByKey("2D"), nullptr);
  EXPECT_EQ(app.Catalogue().ByKey("2D")->DevNode(), "/nonexistent-dev/sdc");
}

TEST(KeptDisk, RaidVolumesShowTheirSize) {
  testing::FakeSysfs fs;
  // A virtual device gets no device link; with the md/level file it is listed under the RAID key
  // 5000D.
  fs.AddDisk("virtual", "md0", "9:0", 2000000);
  fs.WriteSys("devices/virtual/block/md0/md/level", "raid1");
  auto p = std::make_shared<platform::Platform>();
  p->disks = std::make_shared<platform::SysfsEnumerator>(platform::SysfsPaths{fs.Sys(), fs.MountInfo(), "/nonexistent-dev"});
  MemorySettings settings;
  StartupOptions so;
  // acquire true, so Main reads the drives, and the size taken from sysfs must survive that read.
  so.acquire = true;
  Application app(p, settings, so);
  ASSERT_TRUE(app.Main(10));
  auto raid = app.Catalogue().ByKey("5000D");
  ASSERT_NE(raid, nullptr);
  // 2000000 sectors of 512 bytes each.
  EXPECT_EQ(raid->Record().Drive_LengthBytes, 2000000LL * 512);
  raid->GetDiskFacts();  // filling the drive again keeps it
  EXPECT_EQ(raid->Record().Drive_LengthBytes, 2000000LL * 512);
  EXPECT_NE(raid->Drive_Size(false), "0 Bytes");
  EXPECT_FALSE(raid->Drive_Size(false).empty());
}

// The vendor bridge command blocks go to USB (or SCSI) disks only: a SATA disk that refuses IDENTIFY
// is not probed with them.
TEST(KeptDisk, NoBridgeProbesOffUsb) {
  auto fx = Demo("hdd-sata");
  // Bus values set on the fixture; only bus 7 expects vendor blocks, as its failure message says.
  for (int bus : {11, 17, 14, 7}) {
    fx.bus = bus;
    auto targets = sim::MakeTargets({fx}, std::make_shared<sim::SimClock>());
    // AbortAll makes the disk refuse every command, IDENTIFY included.
    targets[0]->SetFault(sim::SimFault::AbortAll);
    auto platform = sim::MakePlatformFromTargets(targets);
    MemorySettings settings;
    StartupOptions so;
    so.acquire = true;
    Application app(platform, settings, so);
    ASSERT_TRUE(app.Main(10));
    int vendorBlocks = 0;
    // Counts received CDBs whose opcode is one of the listed vendor values, or 0x24 followed by
    // 0x24; the size check guards the read of the second byte.
    for (const auto& r : targets[0]->Received())
      if (!r.cdb.empty() && (r.cdb[0] == 0xDF || r.cdb[0] == 0xF8 || r.cdb[0] == 0xE3 || r.cdb[0] == 0xE0 ||
                             (r.cdb[0] == 0x24 && r.cdb.size() > 1 && r.cdb[1] == 0x24)))
        ++vendorBlocks;
    if (bus == 7)
      EXPECT_GT(vendorBlocks, 0) << "a USB disk is still probed";
    else
      EXPECT_EQ(vendorBlocks, 0) << "bus " << bus;
  }
}

// Against the machine's real block layer (root only): the Linux opener holds a loop device to its
// identity, and loop devices are disks only when asked for.
std::string Shell(const std::string& cmd) {
  // Collects every output line, then trims trailing newlines and spaces.
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(KeptDiskRealMachine, LinuxOpenerChecksTheNode) {
  if (::geteuid() != 0 || std::system("command -v losetup >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and losetup";
  // A 4 MiB sparse image, made by writing a single byte at the last offset.
  const auto image = std::filesystem::temp_directory_path() / ("df-kept-" + std::to_string(::getpid()) + ".img");
  {
    std::ofstream out(image, std::ios::binary);
    out.seekp(4 * 1024 * 1024 - 1);
    out.put('\0');
  }
  const std::string dev = Shell("losetup --find --show " + image.string() + " 2>/dev/null");
  // The image is removed before skipping, since nothing else cleans it up on this path.
  if (dev.empty()) {
    std::filesystem::remove(image);
    GTEST_SKIP() << "losetup could not attach";
  }
  // true includes loop devices in the listing, false leaves them out, as inPlain checks.
  auto withLoops = platform::MakeLinuxPlatform(true);
  auto plain = platform::MakeLinuxPlatform(false);
  platform::DiskEntry kept;
  for (const auto& d : withLoops->disks->EnumerateDisks())
    if (d.devNode == dev) kept = d;
  bool inPlain = false;
  for (const auto& d : plain->disks->EnumerateDisks()) inPlain = inPlain || d.devNode == dev;
  EXPECT_FALSE(inPlain);
  EXPECT_EQ(kept.devNode, dev);
  EXPECT_TRUE(kept.devKnown);

  // Open reports a refusal through err and why and returns null instead of a device.
  int err = 0;
  std::string why;
  EXPECT_NE(withLoops->devices->Open(kept, &err, &why), nullptr) << why;
  // One minor off, so the node's real device number no longer matches, and Open fails with ENODEV.
  auto other = kept;
  other.devMinor += 1;
  EXPECT_EQ(withLoops->devices->Open(other, &err, &why), nullptr);
  EXPECT_EQ(err, ENODEV);
  EXPECT_NE(why.find("is now another device"), std::string::npos) << why;
  other = kept;
  // A serial the loop device does not report, so the node is taken to hold another disk.
  other.serial = "listed-serial";
  EXPECT_EQ(withLoops->devices->Open(other, &err, &why), nullptr);
  EXPECT_NE(why.find("now holds another disk"), std::string::npos) << why;

  // Reached even when an EXPECT above failed, because EXPECT failures do not end the test.
  std::system(("losetup -d " + dev).c_str());
  std::filesystem::remove(image);
}

}  // namespace
}  // namespace df
