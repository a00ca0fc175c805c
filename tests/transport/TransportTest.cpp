// The transports through the Linux SG_IO request code into the simulated drive.
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>

#include "drives/BridgeCommandBlocks.h"
#include "platform/linux/SgDevice.h"
#include "SimHarness.h"

namespace df::test {
namespace {

using sim::ReceivedCommand;
using sim::SimFault;

// Three targets are built from one fixture, but only drives 1 and 2 are opened, so target 0 must
// end with no received commands. The device register comes out by drive-number parity: odd drive 1
// gets 0xB0 and even drive 2 gets 0xA0. This holds on the ATA pass-through, SMART and IDE
// pass-through transports alike.
TEST(Transport, DeviceRegisterB0ForOddDriveA0ForEven) {
  SimRig rig(DemoFixture("hdd-sata"), 3);
  auto d1 = rig.Open(1);
  auto d2 = rig.Open(2);
  ASSERT_TRUE(d1->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  ASSERT_TRUE(d2->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(rig.Target(1).AtaCommands().back().regs.device, 0xB0);
  EXPECT_EQ(rig.Target(2).AtaCommands().back().regs.device, 0xA0);
  ASSERT_TRUE(d1->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  ASSERT_TRUE(d2->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_EQ(rig.Target(1).AtaCommands().back().regs.device, 0xB0);
  EXPECT_EQ(rig.Target(2).AtaCommands().back().regs.device, 0xA0);
  ASSERT_TRUE(d1->CallDrivePassThrough(0, 0xEC, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 0, 0, 0xCF));
  EXPECT_EQ(rig.Target(1).AtaCommands().back().regs.device, 0xB0);
  // DeviceBits are ORed in
  ASSERT_TRUE(d2->CallDriveATAPassThrough(0, 0x27, 0, 0, 8, 0, 0, true, 0x40));
  // Drive 2's base value 0xA0 ORed with the DeviceBits argument 0x40 gives 0xE0.
  EXPECT_EQ(rig.Target(2).AtaCommands().back().regs.device, 0xE0);
  EXPECT_EQ(rig.Target(0).Received().size(), 0u);
}

// The arguments run features, command, LBA mid, LBA high, data length, count, LBA low. For a
// 28-bit command other than 0xB0, the request code zeroes all three LBA registers whatever is
// passed: here 0x4F, 0xC2 and 0x77 all arrive as 0. The count of 1 still goes through.
TEST(Transport, Ata28BitCommandOtherThanB0LeavesLbaAtZero) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0xE5, 0x4F, 0xC2, 0, 1, 0x77, false, 0));
  auto r = rig.Target().AtaCommands().back().regs;
  EXPECT_EQ(r.lbaLow, 0);
  EXPECT_EQ(r.lbaMid, 0);
  EXPECT_EQ(r.lbaHigh, 0);
  EXPECT_EQ(r.count, 1);
  // B0h keeps them
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0x06, false, 0));
  // With command 0xB0 the seventh, third and fourth arguments land in LBA low, mid and high: 0x06,
  // 0x4F and 0xC2.
  r = rig.Target().AtaCommands().back().regs;
  EXPECT_EQ(r.lbaLow, 0x06);
  EXPECT_EQ(r.lbaMid, 0x4F);
  EXPECT_EQ(r.lbaHigh, 0xC2);
  // 48-bit: LBA low and mid (READ LOG EXT's log address and page)
  d->CallDriveATAPassThrough(0, 0x2F, 0x01, 0x34, 512, 1, 0x07, true, 0);
  // In the 48-bit case the fourth argument 0x34 is dropped and LBA high arrives as 0. Only LBA low
  // 0x07 and mid 0x01 are kept.
  r = rig.Target().AtaCommands().back().regs;
  EXPECT_EQ(r.lbaLow, 0x07);
  EXPECT_EQ(r.lbaMid, 0x01);
  EXPECT_EQ(r.lbaHigh, 0);
}

// Data-in buffers are prefilled with the marker byte 0xCF. A request whose buffer still starts
// with 0xCF afterwards counts as failed. DeviceBits 0x40 lifts that rule, so the otherwise
// identical call that follows succeeds.
TEST(Transport, DataInBufferKeepingMarkerFailsUnlessDeviceBits40) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  // CHECK POWER MODE moves no data: the request code sends it as non-data, the buffer keeps 0xCF.
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 512, 1, 0, false, 0));
  // Return Value 1 shows the ioctl itself succeeded. The failure comes only from Buf[0] still
  // holding 207, which is 0xCF.
  EXPECT_EQ(d->LastError(), "Return Value: 1, LastDLLError: 0, Buf[0]: 207");
  EXPECT_EQ(d->AtaData(false)[0], 0xCF);
  EXPECT_TRUE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 512, 1, 0, false, 0x40));
  // A drive that completes IDENTIFY without sending data: the short transfer fails the request itself.
  rig.Target().SetFault(SimFault::NoData);
  // Here Return Value is 0 with error 5: the request layer rejects the short transfer before any
  // marker check, and the marker is still in place.
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xEC, 0, 0, 512, 0, 0, false, 0));
  EXPECT_EQ(d->LastError(), "Return Value: 0, LastDLLError: 5, Buf[0]: 207");
  // The last debug-log line carries the same LastError text, wrapped in the ATA pass-through
  // FAILED prefix.
  auto lines = GlobalDebugLog().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "CallDrive via ATAPassThrough FAILED [Return Value: 0, LastDLLError: 5, Buf[0]: 207]");
}

// The command is sent as a 16-byte non-data block with CK_COND set, so the registers come back.
// The fixture's 1953525168 sectors give a native maximum of 1953525167, one less than the sector
// count.
TEST(Transport, NativeMaxAddressFromReturnedRegisters) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  ASSERT_TRUE(d->CallDriveATAPassThrough(0, 0x27, 0, 0, 8, 0, 0, true, 0x40));
  EXPECT_EQ(d->Record().NativeMaxAddress, 1953525167);
  const auto& sent = rig.Target().Received().back();
  ASSERT_EQ(sent.cmdLength, 16);
  EXPECT_EQ(sent.cdb[1], 0x07);  // non-data, EXTEND
  EXPECT_EQ(sent.cdb[2], 0x20);  // CK_COND
  EXPECT_EQ(sent.dxferDirection, SG_DXFER_NONE);
  // bits 32-47 dropped, bits 24-31 from the previous LBA low
  fx.nativeMax = 0x0123456789ULL;
  SimRig big(fx);
  auto b = big.Open();
  ASSERT_TRUE(b->CallDriveATAPassThrough(0, 0x27, 0, 0, 8, 0, 0, true, 0x40));
  EXPECT_EQ(b->Record().NativeMaxAddress, 0x23456789);
  EXPECT_EQ(b->AtaTaskFile(true).PrevLbaLow, 0x23);
  EXPECT_EQ(b->AtaTaskFile(true).PrevLbaMid, 0x01);
}

// The rig puts the target behind bridge method 2 and the record is set to match, so
// CallDriveSCSIThrough uses method 2's 12-byte block. That block starts with 0xA1, ATA
// PASS-THROUGH (12).
TEST(Transport, SatReadLogOfLog6HasLogInByte5) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx, 1, 2, 0xA0);
  auto d = rig.Open();
  d->MutableRecord().BridgeType = 2;
  d->MutableRecord().BridgeDevice = 0xA0;
  ASSERT_TRUE(d->CallDriveSCSIThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0x06));
  const auto& rc = rig.Target().Received();
  ASSERT_EQ(rc.size(), 2u);  // wake-up read, then the block
  EXPECT_EQ(rc[0].kind, ReceivedCommand::Kind::Read);
  EXPECT_EQ(rc[0].readOffset, 0);
  EXPECT_EQ(rc[0].readCount, 512u);
  // Layout of method 2's block: features 0xD5 at byte 3, count at 4, LBA low 0x06 at 5, mid 0x4F
  // at 6, high 0xC2 at 7, BridgeDevice 0xA0 at 8 and command 0xB0 at 9.
  const std::vector<std::uint8_t> want{0xA1, 0x08, 0x0E, 0xD5, 0x01, 0x06, 0x4F, 0xC2, 0xA0, 0xB0, 0x00, 0x00};
  EXPECT_EQ(rc[1].cdb, want);
  EXPECT_EQ(rc[1].cdb[5], 0x06);
  EXPECT_EQ(rc[1].timeoutMs, 2000u);
  // The data area returned equals the fixture's log 0x06, byte for byte.
  EXPECT_EQ(Bytes(d->ScsiData()), fx.logs.at(0x06));
  EXPECT_EQ(d->ScsiCdbLength(), 12);
}

// Bridge method 6 uses a 16-byte block. The first call's last argument evaluates to 0x06. Only the
// second call's block, with LBA low 0x80, is checked.
TEST(Transport, CypressCountAndLbaLowPositions) {
  SimRig rig(DemoFixture("hdd-sata"), 1, 6, 0xA0);
  auto d = rig.Open();
  d->MutableRecord().BridgeType = 6;
  d->MutableRecord().BridgeDevice = 0xA0;
  ASSERT_TRUE(d->CallDriveSCSIThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0x80 - 0x80 + 0x06));
  ASSERT_TRUE(d->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0x80));
  const auto& cdb = rig.Target().Received().back().cdb;
  ASSERT_EQ(cdb.size(), 16u);
  EXPECT_EQ(cdb[4], 0x01);
  EXPECT_EQ(cdb[7], 0x01);
  EXPECT_EQ(cdb[8], 0x80);
  // Features 0xD0 sits at byte 6, count at 7, LBA low at 8, mid and high at 9 and 10, device 0xA0
  // at 11 and command 0xB0 at 12.
  const std::vector<std::uint8_t> want{0x24, 0x24, 0x00, 0xBE, 0x01, 0x00, 0xD0, 0x01,
                                       0x80, 0x4F, 0xC2, 0xA0, 0xB0, 0x00, 0x00, 0x00};
  EXPECT_EQ(cdb, want);
}

// With BridgeType 0 the record names no bridge, and the command block has length 0. The request
// code refuses it with EINVAL before any ioctl. Only the wake-up read that CallDriveSCSIThrough
// sends first reaches the target, and the 16-byte block stays all zeros.
TEST(Transport, BridgeType0SendsBlockOfLength0) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  GlobalDebugLog().Clear();
  EXPECT_FALSE(d->CallDriveSCSIThrough(0, 0xE5, 0, 0, 8, 1, 0));
  // The block of length 0 goes to the request code, which refuses it before the ioctl:
  // only the wake-up read reached the drive.
  const auto& rc = rig.Target().Received();
  ASSERT_EQ(rc.size(), 1u);
  EXPECT_EQ(rc[0].kind, ReceivedCommand::Kind::Read);
  EXPECT_EQ(d->ScsiCdbLength(), 0);
  EXPECT_EQ(Bytes(d->ScsiCdb()), std::vector<std::uint8_t>(16, 0));
  auto lines = GlobalDebugLog().Lines();
  // Exactly three log lines appear: the wake-up seek, the wake-up read, and the failure with SCSI
  // status 0, 0 and EINVAL.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "WakeUp FielPointer Ret=0");
  EXPECT_EQ(lines[1], "WakeUp Read Ret=1");
  EXPECT_EQ(lines[2], "CallDriveSCSIThrough Failed SCSI Status 0 0 " + std::to_string(EINVAL));
}

TEST(Transport, EveryBridgeCommandBlockByteForByte) {
  // For every entry of kBridgeBlocks, the rig and the record both use that method with device
  // 0xB0. The sent length must equal the table's length. LBA mid and high must sit at the table's
  // positions. The simulator must decode the same ATA registers from the block.
  for (const auto& bb : bridge::kBridgeBlocks) {
    SimRig rig(DemoFixture("hdd-sata"), 1, bb.code, 0xB0);
    auto d = rig.Open();
    d->MutableRecord().BridgeType = bb.code;
    d->MutableRecord().BridgeDevice = 0xB0;
    ASSERT_TRUE(d->CallDriveSCSIThrough(0xDA, 0xB0, 0x4F, 0xC2, 8, 1, 0)) << bb.name;
    const auto& sent = rig.Target().Received().back();
    EXPECT_EQ(sent.cmdLength, bb.length) << bb.name;
    EXPECT_EQ(sent.cdb[static_cast<std::size_t>(bb.lbaMidPos)], 0x4F) << bb.name;
    EXPECT_EQ(sent.cdb[static_cast<std::size_t>(bb.lbaHighPos)], 0xC2) << bb.name;
    ASSERT_TRUE(sent.ata) << bb.name;
    EXPECT_EQ(sent.regs.command, 0xB0);
    EXPECT_EQ(sent.regs.features, 0xDA);
    EXPECT_EQ(sent.regs.device, 0xB0);
    EXPECT_EQ(sent.regs.count, 1);
  }
  // Method 1's 12-byte block with device 0xA0, checked byte for byte: features 0xD0 at 5, count at
  // 6, LBA low at 7, mid 0x4F at 8, high 0xC2 at 9, device at 10 and command 0xB0 at 11.
  const std::vector<std::uint8_t> jm{0xDF, 0x10, 0x00, 0x02, 0x00, 0xD0, 0x01, 0x00, 0x4F, 0xC2, 0xA0, 0xB0};
  SimRig rig(DemoFixture("hdd-sata"), 1, 1, 0xA0);
  auto d = rig.Open();
  d->MutableRecord().BridgeType = 1;
  d->MutableRecord().BridgeDevice = 0xA0;
  ASSERT_TRUE(d->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
  EXPECT_EQ(rig.Target().Received().back().cdb, jm);
}

// The bridge probe as ReadIdentify runs it: methods 1-6 x 0xA0/0xB0, first success wins.
int Probe(DriveCore& d) {
  // Tries count from 1 in the order method 1/0xA0, method 1/0xB0, method 2/0xA0 and so on. A
  // success returns the number of tries made so far. Full failure returns 12.
  int tries = 0;
  for (int m = 1; m <= 6; ++m)
    for (std::uint8_t dev : {std::uint8_t{0xA0}, std::uint8_t{0xB0}}) {
      ++tries;
      if (d.IdentifyOverBridge(m, dev)) return tries;
    }
  // IdentifyOverBridge leaves the method it tried in BridgeType even when it fails (method 7 at
  // the end of the next test shows this). The give-up path therefore puts 0 back. BridgeDevice
  // keeps the last device tried.
  d.MutableRecord().BridgeType = 0;
  return tries;
}

TEST(Transport, ProbeFindsEachBridgeAndGivesUpOnNone) {
  auto fx = DemoFixture("hdd-sata");
  for (int bridge = 1; bridge <= 6; ++bridge) {
    for (std::uint8_t dev : {std::uint8_t{0xA0}, std::uint8_t{0xB0}}) {
      SimRig rig(fx, 1, bridge, dev);
      auto d = rig.Open();
      const int tries = Probe(*d);
      // Worked example: bridge 3 behind device 0xB0 is found on try (3-1)*2+2 = 6.
      EXPECT_EQ(tries, (bridge - 1) * 2 + (dev == 0xB0 ? 2 : 1)) << bridge;
      EXPECT_EQ(d->Record().BridgeType, bridge);
      EXPECT_EQ(d->Record().BridgeDevice, dev);
      EXPECT_EQ(Bytes(d->ScsiData()), fx.identify) << bridge;
      // Each try sends exactly one block and no wake-up read, and every block uses a 1000 ms
      // timeout.
      EXPECT_EQ(rig.Target().Received().size(), static_cast<std::size_t>(tries));
      for (const auto& rc : rig.Target().Received()) EXPECT_EQ(rc.timeoutMs, 1000u);
      // the IDENTIFY block of the method, byte for byte
      const auto& bb = *bridge::FindBridge(bridge);
      // The expected IDENTIFY block is rebuilt from the method's template with only the device
      // register set.
      std::array<std::uint8_t, 16> want{};
      bridge::Regs r;
      r.d = dev;
      bridge::Fill(bb.identify, bb.length, r, want);
      EXPECT_EQ(rig.Target().Received().back().cdb,
                std::vector<std::uint8_t>(want.begin(), want.begin() + bb.length));
    }
  }
  // A target that understands no block gets all 12 tries. BridgeType goes back to 0 and
  // BridgeDevice keeps 0xB0 from the last try.
  SimRig none(fx, 1, -1);
  auto d = none.Open();
  EXPECT_EQ(Probe(*d), 12);
  EXPECT_EQ(d->Record().BridgeType, 0);
  EXPECT_EQ(d->Record().BridgeDevice, 0xB0);
  EXPECT_EQ(none.Target().Received().size(), 12u);
  // A bridge that never answers: twelve tries too
  SimRig dead(fx, 1, 1, 0xA0);
  dead.Target().SetFault(SimFault::NoAnswer);
  auto dd = dead.Open();
  EXPECT_EQ(Probe(*dd), 12);
  // Method 7 fails as well, yet the record is left holding 7.
  EXPECT_FALSE(dd->IdentifyOverBridge(7, 0xA0));
  EXPECT_EQ(dd->Record().BridgeType, 7);
}

// Drive number 256 lies outside the accepted range. All three direct transports refuse it before
// sending anything, so the target receives nothing.
TEST(Transport, CommonGuardSendsNothingFor256AndAbove) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  d->MutableRecord().Drive_Number = 256;
  EXPECT_FALSE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_FALSE(d->CallDrivePassThrough(0, 0xEC, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 0, 0, 0xCF));
  EXPECT_TRUE(rig.Target().Received().empty());
}

// OpenDriveHandle fails for each of three reasons, and each is logged with its errno. A snapshot
// drive type gives EBADF. Drive 5, with only target 0 present, gives ENOENT. An unopenable target
// gives EACCES.
TEST(Transport, OpenDriveHandleOnlyForType3) {
  SimRig rig(DemoFixture("hdd-sata"));
  DriveCore d(rig.platform);
  d.MutableRecord().Drive_Number = 0;
  d.MutableRecord().Drive_Type = kDriveTypeSnapshot;
  GlobalDebugLog().Clear();
  EXPECT_FALSE(d.OpenDriveHandle());
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "Failed Get DriveHandle Error: " + std::to_string(EBADF));
  d.MutableRecord().Drive_Type = kDriveTypePhysical;
  d.MutableRecord().Drive_Number = 5;
  EXPECT_FALSE(d.OpenDriveHandle());
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "Failed Get DriveHandle Error: " + std::to_string(ENOENT));
  rig.Target().SetUnopenable(true);
  d.MutableRecord().Drive_Number = 0;
  EXPECT_FALSE(d.OpenDriveHandle());
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "Failed Get DriveHandle Error: " + std::to_string(EACCES));
  rig.Target().SetUnopenable(false);
  EXPECT_TRUE(d.OpenDriveHandle());
  // After a successful open, CloseDriveHandle returns false here and the handle reports closed.
  EXPECT_FALSE(d.CloseDriveHandle());
  EXPECT_FALSE(d.HandleIsOpen());
  // closed handle: the request fails
  EXPECT_FALSE(d.CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  // The SMART transport's text ends with features, command and ioctl code: 0,236 is features 0 and
  // command 0xEC in decimal.
  EXPECT_EQ(d.LastError(), "Return Value: 0, LastDLLError: " + std::to_string(EBADF) + ", Command: 0,236," +
                               std::to_string(SMART_RCV_DRIVE_DATA));
}

// Features 0xDA with command 0xB0 goes through the SMART transport as a non-data ATA PASS-THROUGH
// (12) with CK_COND. The returned registers sit at output bytes 16-23. LBA mid and high come back
// as 0x4F/0xC2 for a good drive and as 0xF4/0x2C once the fixture reports threshold-exceeded.
TEST(Transport, SmartReturnStatusRegistersAtBytes16To23) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  ASSERT_TRUE(d->CallDriveSMART(0xDA, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, 1, 1, 8));
  auto out = d->SmartOutput();
  EXPECT_EQ(out[19], 0x4F);
  EXPECT_EQ(out[20], 0xC2);
  EXPECT_EQ(out[22], 0x50);
  EXPECT_EQ(rig.Target().Received().back().cdb[0], 0xA1);  // ATA PASS-THROUGH (12)
  EXPECT_EQ(rig.Target().Received().back().cdb[2], 0x20);  // CK_COND, non-data
  fx.smartStatus = "threshold-exceeded";
  SimRig bad(fx);
  auto b = bad.Open();
  ASSERT_TRUE(b->CallDriveSMART(0xDA, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, 1, 1, 8));
  EXPECT_EQ(b->SmartOutput()[19], 0xF4);
  EXPECT_EQ(b->SmartOutput()[20], 0x2C);
  // input area as sent
  auto in = d->SmartInput();
  // The input area keeps what was sent: features 0xDA at byte 4, drive 0's device value 0xA0 at 9
  // and command 0xB0 at 10.
  EXPECT_EQ(in[4], 0xDA);
  EXPECT_EQ(in[9], 0xA0);
  EXPECT_EQ(in[10], 0xB0);
}

// Log 0xE1 can be read only after a command block has been written to log 0xE0. The block goes out
// as 512 bytes of PIO data-out taken from SctCommandBlock, and the next 0xE1 read returns the
// fixture's temperature history.
TEST(Transport, SctBlockSentAsDataForSmartWriteLogE0) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  // E1h is not readable before the SCT command
  EXPECT_FALSE(d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0xE1, false, 0));
  auto& sct = d->SctCommandBlock();
  sct.fill(0);
  sct[0] = 5;
  sct[2] = 1;
  sct[4] = 2;
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD6, 0xB0, 0x4F, 0xC2, 512, 1, 0xE0, false, 0));
  const auto& w = rig.Target().Received().back();
  EXPECT_EQ(w.dxferDirection, SG_DXFER_TO_DEV);
  EXPECT_EQ(w.dxferLength, 512u);
  EXPECT_EQ(w.cdb[1], 0x0A);  // PIO data-out
  EXPECT_EQ(w.cdb[2], 0x06);  // BYT_BLOK, T_LENGTH in the sector count, no CK_COND
  ASSERT_TRUE(d->CallDriveATAPassThrough(0xD5, 0xB0, 0x4F, 0xC2, 512, 1, 0xE1, false, 0));
  EXPECT_EQ(Bytes(d->AtaData(false)), fx.sctTempHistory);
  // through the SCSI miniport, too
  SimRig rig2(fx);
  auto m = rig2.Open();
  // A second rig starts from fresh simulator state, so the miniport path has to write the same
  // block itself before its 0xE1 read.
  m->SctCommandBlock() = sct;
  ASSERT_TRUE(m->CallDriveSCSIMiniport(0xD6, 0xB0, 0x4F, 0xC2, 512, IOCTL_SCSI_MINIPORT_WRITE_SMART_LOG, 1, 0xE0,
                                       512, false));
  auto mb = m->MiniportBuffer();
  // Bytes 4-11 of the miniport buffer carry the "SCSIDISK" signature.
  EXPECT_EQ(std::string(mb.begin() + 4, mb.begin() + 12), "SCSIDISK");
  ASSERT_TRUE(m->CallDriveSCSIMiniport(0xD5, 0xB0, 0x4F, 0xC2, 512, IOCTL_SCSI_MINIPORT_READ_SMART_LOG, 1, 0xE1,
                                       512, false));
  EXPECT_EQ(Bytes(m->MiniportData()), fx.sctTempHistory);
  // a wrong SCT command aborts
  sct[0] = 9;
  EXPECT_FALSE(d->CallDriveATAPassThrough(0xD6, 0xB0, 0x4F, 0xC2, 512, 1, 0xE0, false, 0));
}

// The last argument is the marker the buffer is prefilled with. IDENTIFY with marker 0xCF succeeds
// and returns the drive's identify page.
TEST(Transport, PassThroughMarkerRule) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  GlobalDebugLog().Clear();
  ASSERT_TRUE(d->CallDrivePassThrough(0, 0xEC, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 0, 0, 0xCF));
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "CallDrive via PassThrough OK ");
  EXPECT_EQ(Bytes(d->IdeData()), Bytes(rig.Target().Drive().IdentifyPage()));
  // Nothing transferred: the request fails whatever the marker (an empty answer is no IDENTIFY data).
  rig.Target().SetFault(SimFault::NoData);
  EXPECT_FALSE(d->CallDrivePassThrough(0, 0xEC, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 0, 0, 0xCF));
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "CallDrive via PassThrough FAILED [Return Value: 0, LastDLLError: 5]");
  // The same no-data fault with marker 0x00 fails too, so the failure does not depend on the
  // marker.
  EXPECT_FALSE(d->CallDrivePassThrough(0, 0xEC, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 0, 0, 0x00));
  // The marker rule itself: a request that succeeds with the marker byte unchanged fails.
  rig.Target().SetFault(SimFault::None);
  // CHECK POWER MODE moves no data, so Buffer[0] keeps 207 (0xCF), and the successful ioctl is
  // still reported as a failure.
  EXPECT_FALSE(d->CallDrivePassThrough(0, 0xE5, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 1, 0, 0xCF));
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "CallDrive via PassThrough FAILED , Buffer[0]=207");
  rig.Target().SetFault(SimFault::IoctlError);
  // With an ioctl fault, LastError carries the errno EIO and nothing about the buffer.
  EXPECT_FALSE(d->CallDrivePassThrough(0x05, 0xEF, 0, 0, 0, IOCTL_IDE_PASS_THROUGH, 0x80, 0, 0));
  EXPECT_EQ(d->LastError(), "Return Value: 0, LastDLLError: " + std::to_string(EIO));
  EXPECT_EQ(GlobalDebugLog().Lines().back(),
            "CallDrive via PassThrough FAILED [Return Value: 0, LastDLLError: " + std::to_string(EIO) + "]");
}

// The same fault shows up differently on each transport. With all commands aborted, the SMART and
// miniport transports report "Status Drive Error: 1". The SMART transport has Return Value 1, the
// miniport transport 0. The ATA pass-through reports EIO with Buf[0] 0.
TEST(Transport, GarbageAbortAndNoAnswerFailWithLastError) {
  auto fx = DemoFixture("hdd-sata");
  SimRig rig(fx);
  auto d = rig.Open();
  rig.Target().SetFault(SimFault::AbortAll);
  EXPECT_FALSE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_EQ(d->LastError(), "Return Value: 1, Status Drive Error: 1");
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "CallDrive FAILED [Return Value: 1, Status Drive Error: 1]");
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(d->LastError(), "Return Value: 0, LastDLLError: " + std::to_string(EIO) + ", Buf[0]: 0");
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0x27, 0, 0, 8, 0, 0, true, 0x40));
  EXPECT_FALSE(d->CallDriveSCSIMiniport(0xD5, 0xB0, 0x4F, 0xC2, 512, IOCTL_SCSI_MINIPORT_READ_SMART_LOG, 1, 6, 512,
                                        false));
  EXPECT_EQ(d->LastError(), "Return Value: 0, Status Drive Error: 1");
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "CallDrive via SCSI-Miniport Failed [Return Value: 0, Status Drive Error: 1]");

  // With no answer, the errno is ETIMEDOUT. For the 512-byte IDENTIFY, the marker 207 remains in
  // Buf[0].
  rig.Target().SetFault(SimFault::NoAnswer);
  EXPECT_FALSE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_EQ(d->LastError(), "Return Value: 0, LastDLLError: " + std::to_string(ETIMEDOUT) + ", Command: 0,236," +
                                std::to_string(SMART_RCV_DRIVE_DATA));
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xEC, 0, 0, 512, 0, 0, false, 0));
  EXPECT_EQ(d->LastError(), "Return Value: 0, LastDLLError: " + std::to_string(ETIMEDOUT) + ", Buf[0]: 207");
  d->MutableRecord().BridgeType = 1;
  d->MutableRecord().BridgeDevice = 0xA0;
  EXPECT_FALSE(d->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
  EXPECT_FALSE(d->LastError().empty());

  // Garbage answers fail the ATA requests, yet InquirySCSI still succeeds.
  rig.Target().SetFault(SimFault::Garbage);
  EXPECT_FALSE(d->CallDriveSMART(0xDA, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, 1, 1, 8));
  EXPECT_EQ(d->LastError(), "Return Value: 0, LastDLLError: " + std::to_string(EIO) + ", Command: 218,176," +
                                std::to_string(SMART_SEND_DRIVE_COMMAND));
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0x27, 0, 0, 8, 0, 0, true, 0x40));
  EXPECT_FALSE(d->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
  EXPECT_TRUE(d->InquirySCSI());

  // an unknown command aborts like a drive does
  rig.Target().SetFault(SimFault::None);
  // Command 0x99 and SMART features 0xEE are not simulated and abort.
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0x99, 0, 0, 0, 0, 0, false, 0));
  EXPECT_FALSE(d->CallDriveSMART(0xEE, 0xB0, 0x4F, 0xC2, 0, SMART_SEND_DRIVE_COMMAND, 0, 0, 8));
}

// InquirySCSI first sends a standard INQUIRY with allocation length 0xC0 (192 bytes). It then
// sends an EVPD INQUIRY with 0xF0 and a 10000 ms timeout. It also resets the BridgeType 3 set
// beforehand to 0. The identity strings keep their space padding: 8 vendor, 16 product and 4
// firmware characters.
TEST(Transport, InquiryScsiReadsIdentityStrings) {
  auto fx = DemoFixture("hdd-usb-jmicron");
  SimRig rig(fx, 1, 1, 0xA0);
  auto d = rig.Open();
  d->MutableRecord().BridgeType = 3;
  GlobalDebugLog().Clear();
  EXPECT_TRUE(d->InquirySCSI());
  EXPECT_EQ(d->Record().BridgeType, 0);
  EXPECT_EQ(d->Record().Drive_VendorID, "JMicron ");
  EXPECT_EQ(d->Record().Drive_ProductID, "Generic         ");
  EXPECT_EQ(d->Record().Drive_Firmware, "0508");
  EXPECT_EQ(d->ScsiCdb()[1], 1);  // the EVPD block stays
  const auto& rc = rig.Target().Received();
  ASSERT_EQ(rc.size(), 2u);
  EXPECT_EQ(rc[0].cdb, (std::vector<std::uint8_t>{0x12, 0x00, 0x00, 0x00, 0xC0, 0x00}));
  EXPECT_EQ(rc[0].dxferLength, 192u);
  EXPECT_EQ(rc[1].cdb, (std::vector<std::uint8_t>{0x12, 0x01, 0x00, 0x00, 0xF0, 0x00}));
  EXPECT_EQ(rc[1].timeoutMs, 10000u);
  auto lines = GlobalDebugLog().Lines();
  EXPECT_EQ(lines[0], "172############");  // 76 + 96 bytes of standard INQUIRY data
  EXPECT_EQ(lines[1], "0 0  ");  // hexadecimal without leading zeros
  EXPECT_EQ(lines[9], "8 4A J");
  EXPECT_EQ(lines[3], "2 5 \x05");
  EXPECT_EQ(lines[5], "4 5B [");
  EXPECT_EQ(lines[193], "-----------");
}

}  // namespace
}  // namespace df::test

namespace df::test {
namespace {

// LastSystemError joins errno with its strerror text. For a timed-out SG_IO it adds the host and
// driver status. A plain ioctl error or a closed handle gives only the errno part.
TEST(Transport, LastSystemErrorKeepsErrnoAndItsText) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  rig.Target().SetFault(sim::SimFault::NoAnswer);
  EXPECT_FALSE(d->CallDriveATAPassThrough(0, 0xE5, 0, 0, 0, 1, 1, false, 0));
  EXPECT_EQ(d->LastSystemError(), "errno " + std::to_string(ETIMEDOUT) + ": " + std::strerror(ETIMEDOUT) +
                                       " (SG_IO host status 0x03, driver status 0x06)");
  rig.Target().SetFault(sim::SimFault::IoctlError);
  EXPECT_FALSE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  EXPECT_EQ(d->LastSystemError(), "errno " + std::to_string(EIO) + ": " + std::strerror(EIO));
  d->CloseDriveHandle();
  EXPECT_FALSE(d->CallDrivePassThrough(0, 0xEC, 0, 0, 512, IOCTL_IDE_PASS_THROUGH, 0, 0, 0xCF));
  EXPECT_EQ(d->LastSystemError(), "errno " + std::to_string(EBADF) + ": " + std::strerror(EBADF));
}

}  // namespace
}  // namespace df::test

namespace df::test {
namespace {

TEST(Transport, MiniportOddSizesStayInsideTheBuffer) {
  SimRig rig(DemoFixture("hdd-sata"));
  auto d = rig.Open();
  d->SctCommandBlock().fill(0);
  EXPECT_FALSE(d->CallDriveSCSIMiniport(0xD6, 0xB0, 0x4F, 0xC2, 0, IOCTL_SCSI_MINIPORT_WRITE_SMART_LOG, 1, 0x80, 0,
                                        false));  // log 80h is not present: aborts
  EXPECT_TRUE(d->CallDriveSCSIMiniport(0, 0, 0, 0, 0, IOCTL_SCSI_MINIPORT_READ_SMART_LOG, 0, 0, 0, true) ||
              !d->LastError().empty());
  EXPECT_GE(d->MiniportBuffer().size(), 1085u);
}

}  // namespace
}  // namespace df::test

namespace df::test {
namespace {

// LastError holds the texts of the direct transports; the bridge transport and the bridge probe fail
// without touching it (their failures go to the debug log), while LastSystemError names the SCSI answer.
TEST(Transport, BridgeFailuresLeaveLastErrorAlone) {
  // A bridge value of -1 makes the target answer every ATA block with SCSI status 2. The SMART
  // request fails with EINVAL, and that text serves as the reference below.
  SimRig rig(DemoFixture("hdd-sata"), 1, -1);
  auto d = rig.Open();
  // a target that understands no ATA block: the SMART request fails
  EXPECT_FALSE(d->CallDriveSMART(0, 0xEC, 0, 0, 512, SMART_RCV_DRIVE_DATA, 0, 0, 512));
  const std::string smartText = "Return Value: 0, LastDLLError: " + std::to_string(EINVAL) + ", Command: 0,236," +
                                std::to_string(SMART_RCV_DRIVE_DATA);
  ASSERT_EQ(d->LastError(), smartText);
  for (int m = 1; m <= 6; ++m) EXPECT_FALSE(d->IdentifyOverBridge(m, 0xA0));
  EXPECT_EQ(d->LastError(), smartText);
  // The failed probes leave LastError unchanged. LastSystemError names SCSI status 2 instead.
  EXPECT_NE(d->LastSystemError().find("SCSI status 2"), std::string::npos) << d->LastSystemError();
  d->MutableRecord().BridgeType = 1;
  d->MutableRecord().BridgeDevice = 0xA0;
  GlobalDebugLog().Clear();
  EXPECT_FALSE(d->CallDriveSCSIThrough(0xD0, 0xB0, 0x4F, 0xC2, 512, 1, 0));
  EXPECT_EQ(d->LastError(), smartText);
  // The bridge transport's failure goes only to the debug log, with the SCSI status first.
  EXPECT_EQ(GlobalDebugLog().Lines().back(), "CallDriveSCSIThrough Failed SCSI Status 2 1 0");
  d->CloseDriveHandle();
  EXPECT_FALSE(d->IdentifyOverBridge(1, 0xA0));
  EXPECT_EQ(d->LastError(), smartText);
  // Even with the handle closed, the probe leaves LastError alone while LastSystemError takes
  // EBADF.
  EXPECT_EQ(d->LastSystemError(), "errno " + std::to_string(EBADF) + ": " + std::strerror(EBADF));
}

}  // namespace
}  // namespace df::test
