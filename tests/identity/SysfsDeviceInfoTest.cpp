/*
 * Builds a small fake sysfs tree in a temporary directory for each test, points a SysfsDeviceInfo
 * at it through SysfsInfoPaths, and checks what Storage, Usb and Controller report. The three
 * disks cover an AHCI disk under a PCI bridge, a USB disk under an xHCI controller, and a disk
 * with only a bridge above it. SetUp must finish building the tree before the reader is made, and
 * TearDown deletes the tree. The last test checks the speed and version parsers on plain strings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drives/ControllerText.h"
#include "platform/linux/SysfsDeviceInfo.h"

namespace df::platform {
namespace {

namespace fs = std::filesystem;

// A small sysfs tree made by the test: an AHCI disk behind a PCI bridge, a USB disk behind an
// xHCI controller, and a disk whose only PCI parent is a bridge.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and separate tests from sharing a tree.
    root_ = fs::temp_directory_path() / ("df-sysfs-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that stopped before TearDown.
    fs::remove_all(root_);
    const fs::path pci = root_ / "devices/pci0000:00";
    // Class 0x060400 marks a bridge, and the AHCI controller sits below it, so the controller
    // lookup has to stop at the nearer device (checked with vendor 1B4B).
    Pci(pci / "0000:00:1c.0", "0x060400", "0x8086", "0xa338");  // bridge
    const fs::path ahci = pci / "0000:00:1c.0/0000:02:00.0";
    Pci(ahci, "0x010601", "0x1b4b", "0x9123");
    Driver(ahci, "ahci", "ahci");
    Write(root_ / "module/ahci/version", "3.0\n");
    const fs::path sdev = ahci / "ata3/host2/target2:0:0/2:0:0:0";
    Write(ahci / "ata3/host2/scsi_host/host2/proc_name", "ahci\n");
    Write(sdev / "vendor", "ATA     \n");
    Write(sdev / "model", "WDC WD20EFRX-68E\n");
    Write(sdev / "rev", "0A82\n");
    // The length argument is needed because the literal holds NULs: 4 header bytes plus 10 serial
    // bytes make 14. The test expects the leading spaces trimmed, giving "WD-12345".
    Write(sdev / "vpd_pg80", std::string("\0\x80\0\x0A  WD-12345", 14));
    // The value is in KiB, and the test expects 32767 * 1024 bytes.
    Write(sdev / "block/sda/queue/max_hw_sectors_kb", "32767\n");
    // The link from block/sda/device back to the SCSI device is how the reader reaches the vendor,
    // model and rev files.
    fs::create_directory_symlink(sdev, sdev / "block/sda/device");  // as the kernel links it
    sata_ = (sdev / "block/sda").string();

    const fs::path xhci = pci / "0000:00:14.0";
    Pci(xhci, "0x0c0330", "0x8086", "0xa36d");
    // With no module link there is no module version, so driverVersion falls back to the kernel
    // release "6.1.0-test".
    Driver(xhci, "xhci_hcd", "");
    // maxchild 4 becomes hubPorts, and version " 3.00" keeps the leading space sysfs writes.
    Usb(xhci / "usb2", "1d6b", "0003", " 3.00", "5000");
    Write(xhci / "usb2/maxchild", "4\n");
    const fs::path dev = xhci / "usb2/2-3";
    // The device reports version 3.00 but runs at 480, so the test expects speed code 2.
    Usb(dev, "152d", "0578", " 3.00", "480");
    Write(dev / "manufacturer", "JMicron\n");
    Write(dev / "product", "USB to ATA/ATAPI Bridge\n");
    Write(dev / "serial", "0123456789AB\n");
    const fs::path udev = dev / "2-3:1.0/host6/target6:0:0/6:0:0:0";
    Write(udev / "model", "Generic\n");
    Write(udev / "rev", "0508\n");
    Write(udev / "block/sdb/queue/max_hw_sectors_kb", "240\n");
    fs::create_directory_symlink(udev, udev / "block/sdb/device");
    usb_ = (udev / "block/sdb").string();

    // This disk has no device link and only the bridge above it.
    Write(pci / "0000:00:1c.0/virtual-disk/block/vdz/size", "0\n");
    bridgeOnly_ = (pci / "0000:00:1c.0/virtual-disk/block/vdz").string();

    SysfsInfoPaths p;
    p.sysRoot = root_.string();
    p.kernelRelease = "6.1.0-test";
    info_ = std::make_unique<SysfsDeviceInfo>(p);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  void Pci(const fs::path& dir, const char* cls, const char* vendor, const char* device) {
    Write(dir / "class", std::string(cls) + "\n");
    Write(dir / "vendor", std::string(vendor) + "\n");
    Write(dir / "device", std::string(device) + "\n");
    Write(dir / "subsystem_vendor", "0x1043\n");
    Write(dir / "subsystem_device", "0x8694\n");
    Write(dir / "revision", "0x11\n");
  }
  void Driver(const fs::path& dir, const std::string& name, const std::string& module) {
    const fs::path drv = root_ / "bus/pci/drivers" / name;
    fs::create_directories(drv);
    // The driver name comes from the name of the directory this symlink points to.
    fs::create_directory_symlink(drv, dir / "driver");
    if (!module.empty()) {
      fs::create_directories(root_ / "module" / module);
      // The module link leads to module/ahci/version, whose "3.0" becomes driverVersion.
      fs::create_directory_symlink(root_ / "module" / module, drv / "module");
    }
  }
  void Usb(const fs::path& dir, const char* vid, const char* pid, const char* version, const char* speed) {
    Write(dir / "idVendor", std::string(vid) + "\n");
    Write(dir / "idProduct", std::string(pid) + "\n");
    Write(dir / "version", std::string(version) + "\n");
    Write(dir / "speed", std::string(speed) + "\n");
  }

  fs::path root_;
  std::string sata_, usb_, bridgeOnly_;
  std::unique_ptr<SysfsDeviceInfo> info_;
};

TEST_F(FakeSysfs, AhciDiskDescriptorControllerAndChannel) {
  auto d = info_->Storage(sata_);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->vendor, "ATA");
  EXPECT_EQ(d->product, "WDC WD20EFRX-68E");
  EXPECT_EQ(d->revision, "0A82");
  EXPECT_EQ(d->serial, "WD-12345");
  EXPECT_EQ(d->busType, 11);
  // 32767 KiB times 1024 is 33,553,408 bytes.
  EXPECT_EQ(d->maxTransferLength, 32767u * 1024u);
  EXPECT_FALSE(info_->Usb(sata_));

  auto c = info_->Controller(sata_);
  ASSERT_TRUE(c);
  EXPECT_EQ(*controller::VendorPart(c->controllerId), "1B4B");  // the controller, not the bridge above it
  EXPECT_EQ(*controller::DevicePart(c->controllerId), "9123");
  // rfind at position 0 tests for a prefix. SUBSYS puts the subsystem device before the subsystem
  // vendor (8694 then 1043), and REV_11 comes from revision 0x11.
  EXPECT_EQ(c->controllerId.rfind("PCI\\VEN_1B4B&DEV_9123&SUBSYS_86941043&REV_11", 0), 0u);
  EXPECT_EQ(c->driver, "ahci");
  EXPECT_EQ(c->driverVersion, "3.0");
  EXPECT_EQ(c->channelLocation, "ATA Port 3");
  EXPECT_FALSE(c->channelId.empty());
  // Bus, target and LUN come from the SCSI address 2:0:0:0.
  EXPECT_EQ(c->diskLocation, "Bus Number 0, Target Id 0, LUN 0");
}

TEST_F(FakeSysfs, UsbDiskDeviceHubAndHostController) {
  auto u = info_->Usb(usb_);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->idVendor, 0x152D);
  EXPECT_EQ(u->idProduct, 0x0578);
  EXPECT_EQ(u->bcdUSB, 0x0300);
  EXPECT_EQ(u->speed, 2);  // a USB 3 device running at 480 Mbit/s
  EXPECT_EQ(u->manufacturer, "JMicron");
  EXPECT_EQ(u->product, "USB to ATA/ATAPI Bridge");
  EXPECT_EQ(u->serial, "0123456789AB");
  EXPECT_EQ(u->port, 3);
  EXPECT_EQ(u->hubPorts, 4);
  // The last part of the id is the contents of the device's serial file.
  EXPECT_EQ(u->deviceId, "USB\\VID_152D&PID_0578\\0123456789AB");
  EXPECT_EQ(u->rootHubId, "USB\\ROOT_HUB30\\usb2");

  auto d = info_->Storage(usb_);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->busType, 7);
  EXPECT_EQ(d->product, "Generic");
  EXPECT_EQ(d->maxTransferLength, 240u * 1024u);

  auto c = info_->Controller(usb_);
  ASSERT_TRUE(c);
  EXPECT_EQ(*controller::VendorPart(c->controllerId), "8086");
  EXPECT_EQ(c->driver, "xhci_hcd");
  EXPECT_EQ(c->driverVersion, "6.1.0-test");  // no module version: the kernel release
  // The USB path has no ATA port, so it gives no channel.
  EXPECT_TRUE(c->channelId.empty());
}

TEST_F(FakeSysfs, BridgeIsNeverTheController) {
  auto c = info_->Controller(bridgeOnly_);
  ASSERT_TRUE(c);
  // With only a bridge above the disk, the result is still present but every field is empty.
  EXPECT_EQ(c->controllerId, "");
  EXPECT_EQ(c->driver, "");
}

TEST_F(FakeSysfs, MissingDiskGivesNothing) {
  EXPECT_FALSE(info_->Storage((root_ / "devices/none").string()));
  EXPECT_FALSE(info_->Usb(""));
  EXPECT_FALSE(info_->Controller("/nonexistent/block/sdq"));
}

TEST(SysfsUsbValues, SpeedAndVersionFiles) {
  // Every speed of 5000 or more maps to code 3, and empty or non-numeric text maps to 0.
  const std::pair<const char*, int> speeds[] = {{"1.5", 0}, {"12", 1}, {"480", 2}, {"5000", 3}, {"10000", 3},
                                                {"20000", 3}, {"", 0},   {"x", 0}};
  for (const auto& [text, code] : speeds) EXPECT_EQ(UsbSpeedCode(text), code) << text;
  // The version text becomes BCD, so " 2.10" gives 0x0210. A leading space is accepted, and text
  // that cannot be read gives 0.
  const std::pair<const char*, unsigned> versions[] = {{" 2.00", 0x0200}, {" 2.10", 0x0210}, {" 3.20", 0x0320},
                                                       {"1.1", 0x0110},   {"", 0},           {"abc", 0}};
  for (const auto& [text, bcd] : versions) EXPECT_EQ(UsbVersionBcd(text), bcd) << text;
}

}  // namespace
}  // namespace df::platform
