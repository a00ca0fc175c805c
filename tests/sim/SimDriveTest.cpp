// The simulated drive behaves like a real one, seen through the transports.
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cerrno>

#include "platform/Device.h"
#include "transport/SimHarness.h"

namespace df::test {
namespace {

// Word w of a 512-byte page is little-endian, with byte 2w low and byte 2w+1 high. Word 85, for
// example, reads bytes 170 and 171.
std::uint16_t Word(std::span<const std::uint8_t> id, int w) {
  return static_cast<std::uint16_t>(id[static_cast<std::size_t>(2 * w)] | (id[static_cast<std::size_t>(2 * w + 1)] << 8));
}

// The byte sum modulo 256 must be zero and byte 510 must hold 0xA5. Any change the simulated drive
// makes to IDENTIFY must recompute the last byte to keep this.
bool IdentifySumsToZero(std::span<const std::uint8_t> id) {
  std::uint8_t s = 0;
  for (auto b : id) s = static_cast<std::uint8_t>(s + b);
  return s == 0 && id[510] == 0xA5;
}

// Reads the S.M.A.R.T. data page: features 0xD0, command 0xB0, lbaMid/lbaHigh 0x4F/0xC2, count 1,
// lbaLow 1, 512 bytes in.
bool ReadData(DriveCore& d) { return d.CallDriveSMART(0xD0, 0xB0, 0x4F, 0xC2, 512, SMART_RCV_DRIVE_DATA, 1, 1, 512); }
// Sends a non-data S.M.A.R.T. subcommand f with the given count and lbaLow and no data length; the
// final 8 is the output size passed through.
bool Send(DriveCore& d, std::uint8_t f, std::uint8_t count, std::uint8_t low = 0) {
  return d.CallDriveSMART(f, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, count, low, 8);
}

TEST(SimDrive, IdentifyAndNothingElseSent) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  ASSERT_TRUE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_EQ(Bytes(d->SmartData()), fx.identify);
  EXPECT_TRUE(IdentifySumsToZero(d->SmartData()));
  // Exactly one command reaches the target: a 12-byte ATA PASS-THROUGH (0xA1, PIO data-in 0x08,
  // flags 0x0E) with device 0xA0 and command 0xEC, read into 512 bytes.
  ASSERT_EQ(rig.Target().Received().size(), 1u);
  const auto& rc = rig.Target().Received()[0];
  EXPECT_EQ(rc.cdb, (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(rc.dxferDirection, SG_DXFER_FROM_DEV);
  EXPECT_EQ(rc.dxferLength, 512u);
}

TEST(SimDrive, CheckPowerModeAnswersTheFixtureValue) {
  auto fx = DemoFixture("hdd-sata");
  fx.powerMode = 0x00;
  SimRig rig(fx);
  auto d = rig.Open();
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_TRUE(d->AtaTaskFile(false).valid);
  // The power mode comes back in the sector count register. Changing the simulated drive between
  // calls changes the next answer from 0x00 to 0xFF.
  EXPECT_EQ(d->AtaTaskFile(false).SectorCount, 0x00);
  rig.Target().Drive().SetPowerMode(0xFF);
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(d->AtaTaskFile(false).SectorCount, 0xFF);
}

TEST(SimDrive, SmartDisableAbortsReadsEnableRestores) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  ASSERT_TRUE(ReadData(*d));
  EXPECT_EQ(d->SmartData()[2], 1);  // first attribute id
  ASSERT_TRUE(d->CallDriveSMART(0xD1, 0xB0, 0x4F, 0xC2, 512, SMART_RCV_DRIVE_DATA, 1, 1, 512));
  EXPECT_EQ(Bytes(d->SmartData()), fx.smartThresholds);
  // Subcommand 0xD9 disables S.M.A.R.T. After that the data read and subcommand 0xDA (count 1,
  // lbaLow 1) both fail, and IDENTIFY word 85 bit 0 clears. 0xD8 turns both back on.
  ASSERT_TRUE(Send(*d, 0xD9, 0));
  EXPECT_FALSE(rig.Target().Drive().SmartEnabled());
  EXPECT_FALSE(ReadData(*d));
  EXPECT_FALSE(Send(*d, 0xDA, 1, 1));
  EXPECT_EQ(Word(rig.Target().Drive().IdentifyPage(), 85) & 1, 0);
  ASSERT_TRUE(Send(*d, 0xD8, 0));
  EXPECT_TRUE(ReadData(*d));
  EXPECT_EQ(Word(rig.Target().Drive().IdentifyPage(), 85) & 1, 1);
  // without smart-data.bin every S.M.A.R.T. command aborts
  fx.smartData.clear();
  // With smartData cleared, this rig's drive fails even the enable subcommand.
  SimRig none(fx);
  auto n = none.Open();
  EXPECT_FALSE(ReadData(*n));
  EXPECT_FALSE(Send(*n, 0xD8, 0));
  EXPECT_FALSE(Send(*n, 0xDA, 1, 1));
}

TEST(SimDrive, AutoOfflineAndAutosaveReflected) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  ASSERT_TRUE(ReadData(*d));
  // Bit 7 of byte 362 in the data page follows subcommand 0xDB: count 0x00 clears it and 0xF8 sets
  // it. The page's byte sum stays zero after each change.
  EXPECT_EQ(d->SmartData()[362] & 0x80, 0x80);
  ASSERT_TRUE(Send(*d, 0xDB, 0x00));
  ASSERT_TRUE(ReadData(*d));
  EXPECT_EQ(d->SmartData()[362] & 0x80, 0);
  ASSERT_TRUE(Send(*d, 0xDB, 0xF8));
  ASSERT_TRUE(ReadData(*d));
  EXPECT_EQ(d->SmartData()[362] & 0x80, 0x80);
  std::uint8_t sum = 0;
  for (auto b : d->SmartData()) sum = static_cast<std::uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);
  // Subcommand 0xD2 with count 0x00 turns autosave off and 0xF1 turns it on; any other count, 0x33
  // here, fails.
  ASSERT_TRUE(Send(*d, 0xD2, 0x00));
  EXPECT_FALSE(rig.Target().Drive().AutosaveEnabled());
  ASSERT_TRUE(Send(*d, 0xD2, 0xF1));
  EXPECT_TRUE(rig.Target().Drive().AutosaveEnabled());
  EXPECT_FALSE(Send(*d, 0xD2, 0x33));
}

TEST(SimDrive, SelfTestProgressesOnTheClockAndLandsInTheLogs) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD4, 0xB0, 0x4F, 0xC2, 0, 0, 0x01, false, 0));  // short, 2 minutes
  ASSERT_TRUE(ReadData(*d));
  // Byte 363 tracks the two-minute test on the simulated clock. It reads 0xF9 right after the
  // start, 0xF5 after 60 seconds and 0x00 once 121 seconds have passed, so the low nibble falls
  // with the time left. A second start while one runs fails.
  EXPECT_EQ(d->SmartData()[363], 0xF9);
  EXPECT_FALSE(d->CallDriveATAPassThrough(0xD4, 0xB0, 0x4F, 0xC2, 0, 0, 0x02, false, 0));  // busy
  rig.clock->Advance(60);
  ASSERT_TRUE(ReadData(*d));
  EXPECT_EQ(d->SmartData()[363], 0xF5);
  rig.clock->Advance(61);
  ASSERT_TRUE(ReadData(*d));
  EXPECT_EQ(d->SmartData()[363], 0x00);
  // S.M.A.R.T. self-test log: a fourth descriptor
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0x06, false, 0));
  // In self-test log 0x06, byte 508 indexes the newest descriptor, now 4. The fourth 24-byte
  // descriptor at 2+3*24 holds test number 0x01 and then status 0x00, and the log's byte sum is
  // zero.
  auto log = d->AtaData(false);
  EXPECT_EQ(log[508], 4);
  EXPECT_EQ(log[2 + 3 * 24], 0x01);
  EXPECT_EQ(log[2 + 3 * 24 + 1], 0x00);
  std::uint8_t sum = 0;
  for (auto b : log) sum = static_cast<std::uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);
  // extended self-test log through READ LOG EXT
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 1, 0x07, true, 0));
  // Extended log 0x07 read through command 0x2F keeps its index (4) at byte 2, with 26-byte
  // descriptors starting at byte 4.
  auto ext = d->AtaData(true);
  EXPECT_EQ(ext[2], 4);
  EXPECT_EQ(ext[4 + 3 * 26], 0x01);
  // abort
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD4, 0xB0, 0x4F, 0xC2, 0, 0, 0x02, false, 0));
  // An extended test (0x02) is still running after 600 seconds. Subcommand 0x7F stops it, byte 363
  // then reads 0x10, and the log gains a fifth descriptor with test 0x02 and status 0x10.
  rig.clock->Advance(600);
  EXPECT_TRUE(rig.Target().Drive().SelfTestRunning());
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD4, 0xB0, 0x4F, 0xC2, 0, 0, 0x7F, false, 0));
  ASSERT_TRUE(ReadData(*d));
  EXPECT_EQ(d->SmartData()[363], 0x10);
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0x06, false, 0));
  EXPECT_EQ(d->AtaData(false)[508], 5);
  EXPECT_EQ(d->AtaData(false)[2 + 4 * 24], 0x02);
  EXPECT_EQ(d->AtaData(false)[2 + 4 * 24 + 1], 0x10);
  // through a bridge, too
  SimRig usb(fx, 1, 1, 0xA0);
  // Each bridge rig gets a record set to the same bridge type and device it was built with. The
  // type 2 path sends the non-data start with SG_DXFER_NONE.
  auto u = usb.Open();
  u->MutableRecord().BridgeType = 1;
  u->MutableRecord().BridgeDevice = 0xA0;
  ASSERT_TRUE(u->CallDriveSCSIThrough(0xD4, 0xB0, 0x4F, 0xC2, 0, 0, 0x01));
  EXPECT_TRUE(usb.Target().Drive().SelfTestRunning());
  SimRig satb(fx, 1, 2, 0xA0);
  auto sb = satb.Open();
  sb->MutableRecord().BridgeType = 2;
  sb->MutableRecord().BridgeDevice = 0xA0;
  ASSERT_TRUE(sb->CallDriveSCSIThrough(0xD4, 0xB0, 0x4F, 0xC2, 0, 0, 0x02));
  EXPECT_TRUE(satb.Target().Drive().SelfTestRunning());
  EXPECT_EQ(satb.Target().Received().back().dxferDirection, SG_DXFER_NONE);
}

TEST(SimDrive, LogDirectoriesAndPages) {
  auto fx = DemoFixture("hdd-sata");
  // make the pages of log 03 distinct
  for (std::size_t p = 0; p < fx.logs.at(0x03).size() / 512; ++p) fx.logs.at(0x03)[p * 512 + 100] = static_cast<std::uint8_t>(0x40 + p);
  SimRig rig(fx);
  auto d = rig.Open();
  // GPL directory
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 1, 0x00, true, 0));
  // Each directory keeps the page count of log a at byte 2a. The GPL directory shows version 1 at
  // byte 0, six pages for log 0x03, one each for 0x07 and 0xE1, and none for 0x06. The S.M.A.R.T.
  // directory lists 0x06 with 1 page and 0x02 with 5, but neither 0x07 nor 0x03.
  auto g = Bytes(d->AtaData(true));
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[2 * 0x03], 6);
  EXPECT_EQ(g[2 * 0x07], 1);
  EXPECT_EQ(g[2 * 0x06], 0);
  EXPECT_EQ(g[2 * 0xE1], 1);
  // SMART directory
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0x00, false, 0));
  auto s = Bytes(d->AtaData(false));
  EXPECT_EQ(s[2 * 0x06], 1);
  EXPECT_EQ(s[2 * 0x02], 5);
  EXPECT_EQ(s[2 * 0x07], 0);
  EXPECT_EQ(s[2 * 0x03], 0);
  // not listed: aborts
  EXPECT_FALSE(d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0x07, false, 0));
  // A log missing from the directory of the command that reads it makes that command fail.
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 1, 0x06, true, 0));
  // READ LOG EXT of page 3 of log 03: the page in LBA mid, or three pages from the first (the last arrives)
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0x2F, 2, 0, 512, 1, 0x03, true, 0));
  // lbaMid 2 selects page 2, whose byte 100 is 0x40+2. Asking three pages from page 0 also leaves
  // 0x42, the last page, in the caller's data. Page 6 or a count of 7 runs past the six pages and
  // fails, while page 0 alone gives 0x40.
  EXPECT_EQ(d->AtaData(true)[100], 0x42);
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 3, 0x03, true, 0));
  EXPECT_EQ(d->AtaData(true)[100], 0x42);
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0x2F, 6, 0, 512, 1, 0x03, true, 0));  // beyond the log
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 1, 0x03, true, 0));
  EXPECT_EQ(d->AtaData(true)[100], 0x40);
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 7, 0x03, true, 0));  // beyond the log
  // READ LOG EXT without GPL aborts
  auto nogpl = fx;
  // Clearing bit 5 of IDENTIFY word 84 (its low byte sits at 2*84) withdraws GPL, and the log read
  // through 0x2F then fails.
  nogpl.identify[2 * 84] &= static_cast<std::uint8_t>(~0x20);
  SimRig r2(nogpl);
  auto n = r2.Open();
  EXPECT_FALSE(n->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 1, 0x00, true, 0));
  // SMART READ LOG through the SCSI miniport
  ASSERT_TRUE(d->CallDriveSCSIMiniport(0xD5, 0xB0, 0x4F, 0xC2, 512, IOCTL_SCSI_MINIPORT_READ_SMART_LOG, 1, 0x06, 512,
                                       false));
  // Log 0x06 read through the miniport path gives 1 in its first byte.
  EXPECT_EQ(d->MiniportData()[0], 1);
}

TEST(SimDrive, SetFeaturesApmAamFollowInIdentify) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  // Subcommand 0x05 with count 0xC0 sets the APM level and 0x42 with count 0xFE the AAM value.
  // IDENTIFY then shows bits 3 and 9 (0x0208) in words 83 and 86, 0xC0 in word 91's low byte and
  // 0xFE in word 94's, with the checksum intact.
  ASSERT_TRUE(d->CallDrivePassThrough(0x05, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0xC0, 0, 0));
  ASSERT_TRUE(d->CallDrivePassThrough(0x42, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0xFE, 0, 0));
  ASSERT_TRUE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  auto id = d->SmartData();
  EXPECT_EQ(Word(id, 83) & 0x0208, 0x0208);
  EXPECT_EQ(Word(id, 86) & 0x0208, 0x0208);
  EXPECT_EQ(Word(id, 91) & 0xFF, 0xC0);
  EXPECT_EQ(Word(id, 94) & 0xFF, 0xFE);
  EXPECT_TRUE(IdentifySumsToZero(id));
  // Subcommands 0x85 and 0xC2 turn both off again, clearing the word 86 bits while keeping the
  // checksum.
  ASSERT_TRUE(d->CallDrivePassThrough(0x85, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0, 0, 0));
  ASSERT_TRUE(d->CallDrivePassThrough(0xC2, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0, 0, 0));
  ASSERT_TRUE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_EQ(Word(d->SmartData(), 86) & 0x0208, 0);
  EXPECT_TRUE(IdentifySumsToZero(d->SmartData()));
  // the SSD has neither: SET FEATURES aborts
  SimRig ssd(DemoFixture("ssd-sata"));
  // On the ssd-sata fixture both enables fail, and the unknown subcommand 0x77 fails too.
  auto s = ssd.Open();
  EXPECT_FALSE(s->CallDrivePassThrough(0x42, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0x80, 0, 0));
  EXPECT_FALSE(s->CallDrivePassThrough(0x05, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0x80, 0, 0));
  EXPECT_FALSE(s->CallDrivePassThrough(0x77, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0, 0, 0));
}

TEST(SimDrive, DeviceConfigurationIdentify) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xC2, 0xB1, 0, 0, 512, 0, 0, false, 0));
  // Command 0xB1 with features 0xC2 returns the fixture's dco bytes unchanged. The same request
  // fails on the hdd-usb-jmicron fixture.
  EXPECT_EQ(Bytes(d->AtaData(false)), fx.dco);
  SimRig ssd(DemoFixture("hdd-usb-jmicron"));
  auto s = ssd.Open();
  EXPECT_FALSE(s->CallDriveATAPassThrough(0xC2, 0xB1, 0, 0, 512, 0, 0, false, 0));
}

TEST(SimDrive, SectorReadsFromTheImage) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  std::uint8_t s[512];
  int err = 0;
  // Sector 0 comes from the fixture image: 0x55 0xAA at bytes 510 and 511, and 0x07 at byte 4 of
  // the first partition entry at offset 446.
  ASSERT_EQ(d->Device()->ReadSector(0, s, &err), 512);
  EXPECT_EQ(s[510], 0x55);
  EXPECT_EQ(s[511], 0xAA);
  EXPECT_EQ(s[446 + 4], 0x07);
  // beyond the image but inside the disk: zeros
  ASSERT_EQ(d->Device()->ReadSector(1000000, s, &err), 512);
  EXPECT_EQ(s[510], 0);
  // beyond the disk: end of file
  EXPECT_EQ(d->Device()->ReadSector(1953525168ULL, s, &err), 0);
}

TEST(SimDrive, BridgeAnswersOneDeviceValueOnly) {
  // The rig is built with device 0xB0 for its bridge. With BridgeDevice 0xA0 the pass-through
  // fails, while with 0xB0 it returns the S.M.A.R.T. page, whose byte 2 is 1.
  SimRig rig(DemoFixture("hdd-sata"), 1, 3, 0xB0);
  auto d = rig.Open();
  d->MutableRecord().BridgeType = 3;
  d->MutableRecord().BridgeDevice = 0xA0;
  EXPECT_FALSE(d->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
  d->MutableRecord().BridgeDevice = 0xB0;
  EXPECT_TRUE(d->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
  EXPECT_EQ(d->ScsiData()[2], 1);
  // the bridge does not understand ATA PASS-THROUGH
  EXPECT_FALSE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
}

TEST(SimDrive, SimulatedPlatformFromDemoDrives) {
  std::string err;
  auto p = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &err);
  ASSERT_TRUE(p) << err;
  auto disks = p->disks->EnumerateDisks();
  ASSERT_GE(disks.size(), 3u);
  int sata = -1, usb = -1, ssd = -1;
  for (std::size_t i = 0; i < disks.size(); ++i) {
    // Disk numbers follow the order of the folder names. The bus type differs per fixture (11 for
    // hdd-sata, 7 for the USB drive), and no volumes are listed.
    EXPECT_EQ(disks[i].number, static_cast<int>(i));
    if (i) {
      EXPECT_LT(disks[i - 1].name, disks[i].name);  // folder-name order
    }
    if (disks[i].name == "hdd-sata") sata = static_cast<int>(i);
    if (disks[i].name == "hdd-usb-jmicron") usb = static_cast<int>(i);
    if (disks[i].name == "ssd-sata") ssd = static_cast<int>(i);
  }
  ASSERT_GE(sata, 0);
  ASSERT_GE(usb, 0);
  ASSERT_GE(ssd, 0);
  EXPECT_EQ(disks[static_cast<std::size_t>(sata)].busType, 11);
  EXPECT_EQ(disks[static_cast<std::size_t>(usb)].busType, 7);
  EXPECT_TRUE(p->disks->EnumerateVolumes().empty());
  auto* simr = sim::SimulatorOf(*p);
  ASSERT_NE(simr, nullptr);
  EXPECT_EQ(simr->Target(usb)->BridgeType(), 1);
  // the USB drive: the direct IDENTIFY fails, the probe finds JMicron with 0xA0
  DriveCore d(p);
  // On the USB drive the direct IDENTIFY fails. The type 1 bridge probe answers only when device
  // 0xA0 is used.
  d.MutableRecord().Drive_Number = usb;
  d.MutableRecord().Drive_Type = kDriveTypePhysical;
  ASSERT_TRUE(d.OpenDriveHandle());
  EXPECT_FALSE(d.CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_FALSE(d.IdentifyOverBridge(1, 0xB0));
  EXPECT_TRUE(d.IdentifyOverBridge(1, 0xA0));
  // one drive folder alone
  auto one = platform::MakeSimulatedPlatform(std::string(DISKFACTS_DEMO_DRIVES) + "/ssd-sata", &err);
  // A path to a single drive folder yields a platform with exactly one disk.
  ASSERT_TRUE(one) << err;
  EXPECT_EQ(one->disks->EnumerateDisks().size(), 1u);
}

}  // namespace
}  // namespace df::test

namespace df::test {
namespace {

TEST(SimDrive, NoCkCondOnPioDataInAndWhyNot) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  // a session of every kind of command
  d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512);
  // The results of this session are ignored; only the command blocks the target received are
  // checked afterwards.
  d->CallDriveSMART(0xD0, 0xB0, 0x4F, 0xC2, 512, SMART_RCV_DRIVE_DATA, 1, 1, 512);
  d->CallDriveSMART(0xDA, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, 1, 1, 8);
  d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0);
  d->CallDriveATAPassThrough(0xC2, 0xB1, 0, 0, 512, 0, 0, false, 0);
  d->CallDriveATAPassThrough(0, 0x27, 0, 0, 8, 0, 0, true, 0x40);
  d->CallDriveATAPassThrough(0, 0x2F, 0, 0, 512, 1, 0, true, 0);
  d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0, false, 0);
  d->CallDrivePassThrough(0, 0xEC, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 0, 0, 0xCF);
  d->CallDrivePassThrough(0x05, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0x80, 0, 0);
  d->CallDriveSCSIMiniport(0xD5, 0xB0, 0x4F, 0xC2, 512, IOCTL_SCSI_MINIPORT_READ_SMART_LOG, 1, 6, 512, false);
  int pioIn = 0, nonData = 0;
  for (const auto& rc : rig.Target().Received()) {
    ASSERT_TRUE(rc.ata);
    // The protocol sits in bits 1..4 of byte 1 and CK_COND is 0x20 in byte 2. Seven calls go as
    // PIO data-in, all without CK_COND: both IDENTIFYs, the data read, device configuration, the
    // two S.M.A.R.T. log reads and the log read through 0x2F. Four go as non-data with CK_COND:
    // 0xDA, 0xE5, 0x27 (despite its 8 bytes) and SET FEATURES.
    const int protocol = (rc.cdb[1] >> 1) & 0x0F;
    const bool ck = (rc.cdb[2] & 0x20) != 0;
    if (protocol == 4) {
      ++pioIn;
      EXPECT_FALSE(ck);
      EXPECT_EQ(rc.cdb[2], 0x0E);
    } else if (protocol == 3) {
      ++nonData;
      EXPECT_TRUE(ck);
      EXPECT_EQ(rc.dxferDirection, SG_DXFER_NONE);
    }
  }
  EXPECT_EQ(pioIn, 7);
  EXPECT_EQ(nonData, 4);
  // IDENTIFY with CK_COND, sent by hand: CHECK CONDITION although the 512 bytes arrived
  std::uint8_t cdb[16] = {0x85, 0x08, 0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0};
  // 0x2E is 0x0E plus CK_COND. The target answers status 0x02 with resid 0 and the whole IDENTIFY
  // page in buf, so reading the status as failure would throw good data away.
  std::uint8_t buf[512] = {}, sense[32] = {};
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.dxfer_direction = SG_DXFER_FROM_DEV;
  h.cmd_len = 16;
  h.cmdp = cdb;
  h.dxferp = buf;
  h.dxfer_len = 512;
  h.sbp = sense;
  h.mx_sb_len = sizeof(sense);
  ASSERT_EQ(rig.Target().Ioctl(SG_IO, &h), 0);
  EXPECT_EQ(h.status, 0x02);
  EXPECT_EQ(h.resid, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 512), fx.identify);
}

}  // namespace
}  // namespace df::test

namespace df::test {
namespace {

TEST(SimDrive, HdioWhenTheDeviceHasNoSgIo) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  // With SG_IO refused, every call below first tries SG_IO and then the HDIO ioctl.
  rig.Target().SetFault(sim::SimFault::NoSgIo);
  auto d = rig.Open();
  // IDENTIFY and READ DATA over HDIO_DRIVE_CMD
  ASSERT_TRUE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  // HDIO_DRIVE_CMD arguments run command, sector number, feature, sector count. IDENTIFY goes as
  // {0xEC,0,0,1}, and the data read as {0xB0, lbaLow 1, feature 0xD0, count 1}.
  EXPECT_EQ(Bytes(d->SmartData()), fx.identify);
  ASSERT_TRUE(d->CallDriveSMART(0xD0, 0xB0, 0x4F, 0xC2, 512, SMART_RCV_DRIVE_DATA, 1, 1, 512));
  EXPECT_EQ(d->SmartData()[2], 1);
  // RETURN STATUS over HDIO_DRIVE_TASK: the registers 50 00 .. 4F C2
  ASSERT_TRUE(d->CallDriveSMART(0xDA, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, 1, 1, 8));
  // RETURN STATUS sends its seven registers as command, feature, count, lbaLow, lbaMid, lbaHigh,
  // device. The drive's registers come back at bytes 19, 20 and 22 of the output.
  EXPECT_EQ(d->SmartOutput()[19], 0x4F);
  EXPECT_EQ(d->SmartOutput()[20], 0xC2);
  EXPECT_EQ(d->SmartOutput()[22], 0x50);
  // SET FEATURES through the IDE pass-through, too
  ASSERT_TRUE(d->CallDrivePassThrough(0x05, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0x90, 0, 0));
  const auto& rc = rig.Target().Received();
  // Four commands, each a refused SG_IO followed by an HDIO call, leave eight entries, with the
  // HDIO ones at odd indices.
  ASSERT_EQ(rc.size(), 8u);  // each SG_IO refused, then HDIO
  EXPECT_EQ(rc[1].kind, sim::ReceivedCommand::Kind::HdioCmd);
  EXPECT_EQ(rc[1].hdioArgs, (std::vector<std::uint8_t>{0xEC, 0x00, 0x00, 0x01}));
  EXPECT_EQ(rc[3].hdioArgs, (std::vector<std::uint8_t>{0xB0, 0x01, 0xD0, 0x01}));
  EXPECT_EQ(rc[5].kind, sim::ReceivedCommand::Kind::HdioTask);
  EXPECT_EQ(rc[5].hdioArgs, (std::vector<std::uint8_t>{0xB0, 0xDA, 0x01, 0x01, 0x4F, 0xC2, 0xA0}));
  // an abort comes back as a failure with LastError
  rig.Target().SetFault(sim::SimFault::None);
  // With SG_IO working again, lbaHigh 0x00 in place of 0xC2 makes the drive refuse the read.
  // LastError reports the failed return value and the drive error flag.
  EXPECT_FALSE(d->CallDriveSMART(0xD0, 0xB0, 0x4F, 0x00, 512, SMART_RCV_DRIVE_DATA, 1, 1, 512));
  EXPECT_EQ(d->LastError(), "Return Value: 1, Status Drive Error: 1");
  // the ATA pass-through (16) transport does not fall back
  rig.Target().SetFault(sim::SimFault::NoSgIo);
  // CallDriveATAPassThrough does not fall back to HDIO, so LastError carries the ENOTTY of the
  // refused SG_IO.
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(d->LastError(), "Return Value: 0, LastDLLError: " + std::to_string(ENOTTY) + ", Buf[0]: 0");
}

// A drive that dies after it was acquired: drive.json "fault" with "fault_after" N answers the first N
// requests and fails every later one, in each mode.
TEST(SimDrive, FaultAfterAnswersTheFirstRequestsThenFailsEveryLaterOne) {
  // Each mode gets a fresh fixture and clock with faultAfter 3. The first three data reads
  // succeed, while the next three and an IDENTIFY fail. A failing sector read is checked only in
  // the no-answer and ioctl-error modes.
  for (const char* mode : {"abort", "no-answer", "ioctl-error", "no-data"}) {
    auto fx = DemoFixture("hdd-sata");
    fx.fault = mode;
    fx.faultAfter = 3;
    auto targets = sim::MakeTargets({fx}, std::make_shared<sim::SimClock>());
    auto platform = sim::MakePlatformFromTargets(targets);
    DriveCore d(platform);
    d.MutableRecord().Drive_Number = 0;
    d.MutableRecord().Drive_Type = kDriveTypePhysical;
    ASSERT_TRUE(d.OpenDriveHandle());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadData(d)) << mode << " request " << i + 1;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ReadData(d)) << mode << " request " << i + 4;
    // CHECK POWER MODE, IDENTIFY and reads fail alike.
    EXPECT_FALSE(d.CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512)) << mode;
    std::uint8_t sector[512];
    int err = 0;
    if (std::string(mode) != "abort" && std::string(mode) != "no-data") {
      EXPECT_LT(d.Device()->ReadSector(0, sector, &err), 0) << mode;
    }
  }
}

}  // namespace
}  // namespace df::test
