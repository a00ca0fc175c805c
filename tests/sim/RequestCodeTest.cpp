// The Linux request code on its own: sg_io_hdr requests as built, and answers decoded.
#include <gtest/gtest.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/SgDevice.h"

namespace df::platform {
namespace {

// Holds what the recording ioctl saw in the last SG_IO header: the command block bytes, the
// transfer direction, the transfer length and the timeout. Each call overwrites the previous
// record, so a test reads it right after the request it cares about.
struct Captured {
  std::vector<std::uint8_t> cdb;
  int dir = 0;
  unsigned len = 0;
  unsigned timeout = 0;
};

// An ioctl that records the request and answers with the given status and sense bytes.
IoctlFn Answer(Captured* cap, std::uint8_t status, std::vector<std::uint8_t> sense, int resid = 0) {
  // The closure copies the sense vector and the pointer. The vector therefore lives as long as the
  // returned function, but the Captured object must outlive every call.
  return [=](int, unsigned long req, void* arg) -> int {
    EXPECT_EQ(req, static_cast<unsigned long>(SG_IO));
    auto* h = static_cast<sg_io_hdr_t*>(arg);
    EXPECT_EQ(h->interface_id, 'S');
    cap->cdb.assign(h->cmdp, h->cmdp + h->cmd_len);
    cap->dir = h->dxfer_direction;
    cap->len = h->dxfer_len;
    cap->timeout = h->timeout;
    h->status = status;
    // The written sense length is capped at mx_sb_len, so a sense vector longer than the buffer
    // SgDevice offers is cut off instead of overrunning sbp.
    h->sb_len_wr = static_cast<unsigned char>(std::min<std::size_t>(sense.size(), h->mx_sb_len));
    if (!sense.empty()) std::memcpy(h->sbp, sense.data(), h->sb_len_wr);
    // resid counts the bytes not transferred. A value larger than dxfer_len drives the
    // nothing-arrived case further down.
    h->resid = resid;
    return 0;
  };
}

// A pread function that fails every call with -1, for devices whose sector reads are not under
// test.
PreadFn NoRead() {
  return [](int, void*, std::size_t, std::int64_t) -> long { return -1; };
}

TEST(RequestCode, AtaPassThrough16Blocks) {
  AtaRequest rq;
  rq.regs.command = 0xEC;
  rq.regs.device = 0xA0;
  std::uint8_t buf[512];
  rq.dir = DataDir::In;
  rq.data = buf;
  rq.dataLength = 512;
  rq.wantRegisters = true;  // never honoured on PIO data-in
  auto c = BuildAtaPassThrough16(rq);
  // The 16-byte block has opcode 0x85 in byte 0. Byte 1 holds the protocol shifted left by one
  // with EXTEND in bit 0, so 0x08 is protocol 4 (PIO data-in). Byte 2 is 0x0E without CK_COND
  // (0x20), because wantRegisters is dropped for data-in. Device and command sit in bytes 13 and
  // 14.
  EXPECT_EQ(c, (std::array<std::uint8_t, 16>{0x85, 0x08, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0}));
  // non-data with registers back: protocol 3, CK_COND
  AtaRequest nd;
  // The expected blocks show the register order of the aggregate: features, count, lbaLow, lbaMid,
  // lbaHigh, device, command. Here count 1 lands in byte 6 and lbaLow 1 in byte 8.
  nd.regs = {0x00, 0x01, 0x01, 0, 0, 0xB0, 0xE5};
  nd.wantRegisters = true;
  // 0x06 is protocol 3 (non-data) shifted left. Byte 2 carries only CK_COND (0x20), since no
  // length or direction bits apply.
  EXPECT_EQ(BuildAtaPassThrough16(nd),
            (std::array<std::uint8_t, 16>{0x85, 0x06, 0x20, 0, 0, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0xB0, 0xE5, 0}));
  // 48-bit READ LOG EXT: EXTEND, previous registers in the high bytes
  AtaRequest ext;
  ext.is48Bit = true;
  ext.regs.command = 0x2F;
  ext.regs.count = 2;
  ext.regs.hobCount = 1;
  ext.regs.lbaLow = 0x07;
  ext.regs.hobLbaMid = 0x03;
  ext.regs.device = 0xA0;
  ext.dir = DataDir::In;
  ext.data = buf;
  ext.dataLength = 512;
  auto e = BuildAtaPassThrough16(ext);
  // 0x09 is protocol 4 shifted left plus EXTEND. Each 48-bit register takes two bytes, previous
  // (hob) value first: hobCount 1 goes to byte 5, count 2 to byte 6, lbaLow 7 to byte 8 and
  // hobLbaMid 3 to byte 9.
  EXPECT_EQ(e[1], 0x09);
  EXPECT_EQ(e[5], 0x01);
  EXPECT_EQ(e[6], 0x02);
  EXPECT_EQ(e[8], 0x07);
  EXPECT_EQ(e[9], 0x03);
  // a command that moves no data goes as non-data whatever the length asked
  AtaRequest nm;
  nm.is48Bit = true;
  nm.regs.command = 0x27;
  nm.regs.device = 0xE0;
  nm.dir = DataDir::In;
  nm.data = buf;
  nm.dataLength = 8;
  nm.wantRegisters = true;
  // Although dir is In with 8 bytes asked, EffectiveDirection reports None for command 0x27. Byte
  // 1 is therefore 0x07 (protocol 3 with EXTEND) and byte 2 just CK_COND, because wantRegisters is
  // honoured on non-data.
  EXPECT_EQ(EffectiveDirection(nm), DataDir::None);
  EXPECT_EQ(BuildAtaPassThrough16(nm)[1], 0x07);
  EXPECT_EQ(BuildAtaPassThrough16(nm)[2], 0x20);
  // ATA PASS-THROUGH (12)
  AtaRequest s;
  s.regs = {0xD0, 0x01, 0x00, 0x4F, 0xC2, 0xA0, 0xB0};
  s.dir = DataDir::In;
  s.data = buf;
  s.dataLength = 512;
  // The 12-byte form has no high bytes. After opcode 0xA1 and the same protocol and flag bytes,
  // bytes 3 to 9 carry features, count, lbaLow, lbaMid, lbaHigh, device and command.
  EXPECT_EQ(BuildAtaPassThrough12(s),
            (std::array<std::uint8_t, 12>{0xA1, 0x08, 0x0E, 0xD0, 0x01, 0x00, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0}));
}

TEST(RequestCode, DescriptorSenseDecoded) {
  // Byte 0 0x72 marks descriptor format, and the key (1) and ascq (0x1D) come from bytes 1 and 3.
  // The additional length 14 covers one descriptor of type 0x09 starting at byte 8. Its byte 10
  // bit 0 sets extend, and bytes 12..19 give high then low of count, lbaLow, lbaMid and lbaHigh.
  // Byte 20 becomes device and byte 21 regs.command.
  const std::vector<std::uint8_t> sb{0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14,   0x09, 0x0C, 0x01, 0x00,
                                     0x00, 0xFF, 0x12, 0x34, 0x00, 0x56, 0x00, 0x78, 0xE0, 0x50};
  auto s = DecodeAtaSense(sb.data(), sb.size());
  ASSERT_TRUE(s.parsed);
  EXPECT_TRUE(s.descriptor);
  EXPECT_EQ(s.key, 1);
  EXPECT_EQ(s.ascq, 0x1D);
  ASSERT_TRUE(s.regsValid);
  EXPECT_TRUE(s.extend);
  EXPECT_EQ(s.regs.count, 0xFF);
  EXPECT_EQ(s.regs.hobLbaLow, 0x12);
  EXPECT_EQ(s.regs.lbaLow, 0x34);
  EXPECT_EQ(s.regs.lbaMid, 0x56);
  EXPECT_EQ(s.regs.lbaHigh, 0x78);
  EXPECT_EQ(s.regs.device, 0xE0);
  EXPECT_EQ(s.regs.command, 0x50);

  Captured cap;
  // The ioctl answers SCSI status 0x02 together with this sense. The test expects SendAta to
  // succeed and the decoded registers to be copied into the reply.
  SgDevice dev(3, Answer(&cap, 0x02, sb), NoRead(), false);
  AtaRequest rq;
  rq.regs.command = 0x27;
  rq.is48Bit = true;
  rq.wantRegisters = true;
  AtaReply rep;
  EXPECT_TRUE(dev.SendAta(rq, &rep));
  EXPECT_TRUE(rep.regsValid);
  EXPECT_EQ(rep.regs.lbaLow, 0x34);
  // A request with no data goes out as SG_DXFER_NONE. The timeout left unset in the request
  // arrives as 10000, and sg_io_hdr counts it in milliseconds.
  EXPECT_EQ(cap.dir, SG_DXFER_NONE);
  EXPECT_EQ(cap.timeout, 10000u);
}

TEST(RequestCode, FixedSenseDecodedBothLayouts) {
  // Linux 6.1 libata: error, status, device, count at bytes 8..11
  std::vector<std::uint8_t> sb(20, 0);
  // Fixed format 0x70 with the VALID bit clear selects the layout named above. Error 0x04 goes to
  // features, status 0x51 to command, 0xA0 to device and 0x01 to count, and byte 18 gives lbaMid.
  // Byte 2 carries key 0x0B.
  sb[0] = 0x70;
  sb[2] = 0x0B;
  sb[7] = 12;
  sb[8] = 0x04;
  sb[9] = 0x51;
  sb[10] = 0xA0;
  sb[11] = 0x01;
  sb[18] = 0x4F;
  auto s = DecodeAtaSense(sb.data(), sb.size());
  ASSERT_TRUE(s.regsValid);
  EXPECT_EQ(s.key, 0x0B);
  EXPECT_EQ(s.regs.features, 0x04);
  EXPECT_EQ(s.regs.command, 0x51);
  EXPECT_EQ(s.regs.device, 0xA0);
  EXPECT_EQ(s.regs.count, 0x01);
  EXPECT_EQ(s.regs.lbaMid, 0x4F);
  // standard SAT layout (VALID bit): INFORMATION bytes 3..6, LBA at 9..11
  std::vector<std::uint8_t> st(18, 0);
  // 0xF0 is 0x70 with VALID set, which selects the INFORMATION layout. Byte 3 is error, byte 4 is
  // status (0x50 becomes command), byte 5 is device and byte 6 is count (0x80). lbaLow, lbaMid and
  // lbaHigh come from bytes 9..11, so 0xC2 becomes lbaHigh.
  st[0] = 0xF0;
  st[2] = 0x01;
  st[3] = 0x00;
  st[4] = 0x50;
  st[5] = 0x40;
  st[6] = 0x80;
  st[9] = 0x11;
  st[10] = 0x4F;
  st[11] = 0xC2;
  st[12] = 0x00;
  st[13] = 0x1D;
  auto t = DecodeAtaSense(st.data(), st.size());
  ASSERT_TRUE(t.regsValid);
  EXPECT_EQ(t.regs.command, 0x50);
  EXPECT_EQ(t.regs.count, 0x80);
  EXPECT_EQ(t.regs.lbaHigh, 0xC2);

  Captured cap;
  SgDevice dev(3, Answer(&cap, 0x02, sb), NoRead(), false);
  AtaRequest rq;
  rq.regs.command = 0xE5;
  AtaReply rep;
  // Status 0x51 has the ATA ERR bit (bit 0) set. The request itself succeeded, but the command
  // failed and is reported as EIO, with the error register still handed back in features. Status
  // 0x50 from st has no ERR bit, so the same request succeeds.
  EXPECT_FALSE(dev.SendAta(rq, &rep));
  EXPECT_TRUE(rep.requestOk);
  EXPECT_FALSE(rep.ataOk);
  EXPECT_EQ(rep.sysErrno, EIO);
  EXPECT_EQ(rep.regs.features, 0x04);
  SgDevice ok(3, Answer(&cap, 0x02, st), NoRead(), false);
  EXPECT_TRUE(ok.SendAta(rq, &rep));
  EXPECT_EQ(rep.regs.count, 0x80);
}

TEST(RequestCode, GarbageAndShortAnswersNeverCrash) {
  Captured cap;
  std::uint8_t buf[512];
  AtaRequest rq;
  rq.regs.command = 0xEC;
  rq.dir = DataDir::In;
  rq.data = buf;
  rq.dataLength = 512;
  AtaReply rep;
  // Response code 0x05 matches neither sense format, so the decoder finds nothing and the failed
  // request reports EIO.
  EXPECT_FALSE(SgDevice(3, Answer(&cap, 0x02, {0x05, 0xFF}), NoRead(), false).SendAta(rq, &rep));
  EXPECT_EQ(rep.sysErrno, EIO);
  // an oversized, lying descriptor length
  std::vector<std::uint8_t> lie{0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0xFF, 0x09, 0x40};
  // The additional length claims 0xFF bytes and the descriptor 0x40, yet only 10 bytes exist.
  // Decoding must stay inside the bytes written, and the request still fails.
  EXPECT_FALSE(SgDevice(3, Answer(&cap, 0x02, lie), NoRead(), false).SendAta(rq, &rep));
  // resid larger than the buffer: nothing arrived, and a data-in request that moved nothing fails
  EXPECT_FALSE(SgDevice(3, Answer(&cap, 0x00, {}, 100000), NoRead(), false).SendAta(rq, &rep));
  // resid 100000 exceeds the 512 bytes asked, so transferred is 0. A data-in request that received
  // nothing fails with EIO even though the status is 0.
  EXPECT_EQ(rep.transferred, 0u);
  EXPECT_EQ(rep.sysErrno, EIO);
  EXPECT_EQ(cap.dir, SG_DXFER_FROM_DEV);
  // ILLEGAL REQUEST: EINVAL
  std::vector<std::uint8_t> ill(18, 0);
  ill[0] = 0x70;
  ill[2] = 0x05;
  ill[12] = 0x20;
  EXPECT_FALSE(SgDevice(3, Answer(&cap, 0x02, ill), NoRead(), false).SendAta(rq, &rep));
  // Sense key 0x05 maps to EINVAL rather than EIO.
  EXPECT_EQ(rep.sysErrno, EINVAL);
  // a failing ioctl: errno and its text
  IoctlFn fail = [](int, unsigned long, void*) -> int {
    // errno is set before returning -1. Both SendAta and SendScsi hand back that errno, and
    // SendAta also its std::strerror text.
    errno = ENOTTY;
    return -1;
  };
  EXPECT_FALSE(SgDevice(3, fail, NoRead(), false).SendAta(rq, &rep));
  EXPECT_EQ(rep.sysErrno, ENOTTY);
  EXPECT_EQ(rep.errorText, std::strerror(ENOTTY));
  ScsiReply sr;
  std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  ScsiRequest sq;
  sq.cdb = cdb;
  sq.cdbLength = 6;
  sq.data = buf;
  sq.dataLength = 36;
  EXPECT_FALSE(SgDevice(3, fail, NoRead(), false).SendScsi(sq, &sr));
  EXPECT_EQ(sr.sysErrno, ENOTTY);
}

TEST(RequestCode, MultiPageLogReadHandsOverTheNamedPage) {
  std::uint8_t buf[512] = {};
  AtaRequest rq;
  rq.is48Bit = true;
  rq.regs.command = 0x2F;
  rq.regs.lbaLow = 0x03;
  rq.regs.count = 3;
  rq.dir = DataDir::In;
  rq.data = buf;
  rq.dataLength = 512;
  unsigned seen = 0;
  IoctlFn io = [&](int, unsigned long, void* arg) -> int {
    auto* h = static_cast<sg_io_hdr_t*>(arg);
    seen = h->dxfer_len;
    auto* d = static_cast<std::uint8_t*>(h->dxferp);
    // The fake fills page p of whatever length it was given with 0x10+p. Since dxfer_len is 3*512
    // while the caller's buffer holds 512, the header points at a larger buffer, and only the last
    // page (0x10+2 = 0x12) reaches the caller, with transferred 512.
    for (unsigned p = 0; p < h->dxfer_len / 512; ++p) std::memset(d + p * 512, 0x10 + static_cast<int>(p), 512);
    h->status = 0;
    h->resid = 0;
    return 0;
  };
  AtaReply rep;
  ASSERT_TRUE(SgDevice(3, io, NoRead(), false).SendAta(rq, &rep));
  EXPECT_EQ(seen, 3u * 512u);
  EXPECT_EQ(buf[0], 0x12);
  EXPECT_EQ(buf[511], 0x12);
  EXPECT_EQ(rep.transferred, 512u);
}

}  // namespace
}  // namespace df::platform

namespace df::platform {
namespace {

// An enumerator serving a fixed disk list and no volumes, so LinuxDeviceOpener can be tried
// against chosen device nodes.
class FakeDisks final : public IDiskEnumerator {
 public:
  explicit FakeDisks(std::vector<DiskEntry> d) : d_(std::move(d)) {}
  std::vector<DiskEntry> EnumerateDisks() override { return d_; }
  std::vector<VolumeEntry> EnumerateVolumes() override { return {}; }

 private:
  std::vector<DiskEntry> d_;
};

TEST(RequestCode, LinuxOpenerMapsNumbersToNodesAndRealIoctlFailsCleanly) {
  DiskEntry null;
  null.number = 0;
  null.devNode = "/dev/null";
  DiskEntry gone;
  gone.number = 1;
  gone.devNode = "/dev/df-no-such-disk";
  LinuxDeviceOpener opener(std::make_shared<FakeDisks>(std::vector<DiskEntry>{null, gone}));
  int err = -1;
  // Disk 1 maps to a node that does not exist and disk 7 to no entry at all. Both give nullptr and
  // ENOENT, while disk 0 opens /dev/null with err 0.
  EXPECT_EQ(opener.Open(1, &err), nullptr);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(opener.Open(7, &err), nullptr);
  EXPECT_EQ(err, ENOENT);
  auto dev = opener.Open(0, &err);
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(err, 0);
  // /dev/null knows neither SG_IO nor HDIO: errno and its text come back, nothing crashes
  std::uint8_t buf[512];
  AtaRequest rq;
  rq.regs.command = 0xEC;
  rq.dir = DataDir::In;
  rq.data = buf;
  rq.dataLength = 512;
  AtaReply rep;
  EXPECT_FALSE(dev->SendAta(rq, &rep));
  EXPECT_NE(rep.sysErrno, 0);
  EXPECT_FALSE(rep.errorText.empty());
  rq.block = AtaBlock::Pt12;
  // Once the 16-byte form is refused, the 12-byte form is tried on its own and also ends with a
  // nonzero errno.
  EXPECT_FALSE(dev->SendAta(rq, &rep));
  EXPECT_NE(rep.sysErrno, 0);
  int rerr = 0;
  // Reading /dev/null yields 0 bytes, which ReadSector passes back as end of file.
  EXPECT_EQ(dev->ReadSector(0, buf, &rerr), 0);  // end of file
}

}  // namespace
}  // namespace df::platform

namespace df::platform {
namespace {

TEST(RequestCode, CommandBlockShorterThanSixBytesNeverReachesTheIoctl) {
  int calls = 0;
  IoctlFn counting = [&calls](int, unsigned long, void*) -> int {
    ++calls;
    return 0;
  };
  SgDevice dev(3, counting, NoRead(), false);
  std::uint8_t cdb[16] = {0x12, 0, 0, 0, 36, 0};
  std::uint8_t buf[512] = {};
  ScsiRequest sq;
  sq.cdb = cdb;
  sq.data = buf;
  sq.dataLength = 36;
  ScsiReply sr;
  // Lengths 0, 1 and 5 each fail with EINVAL and requestOk false, and a null cdb with length 6
  // fails as well. calls stays 0 through all of them, so these checks run before the ioctl. A real
  // 6-byte block then reaches it exactly once.
  for (int len : {0, 1, 5}) {
    sq.cdbLength = len;
    EXPECT_FALSE(dev.SendScsi(sq, &sr)) << len;
    EXPECT_EQ(sr.sysErrno, EINVAL) << len;
    EXPECT_FALSE(sr.requestOk);
  }
  sq.cdbLength = 6;
  sq.cdb = nullptr;
  EXPECT_FALSE(dev.SendScsi(sq, &sr));
  EXPECT_EQ(calls, 0);
  sq.cdb = cdb;
  EXPECT_TRUE(dev.SendScsi(sq, &sr));
  EXPECT_EQ(calls, 1);
}

// No SG_IO: the non-data register set goes out as HDIO_DRIVE_TASK. When the drive fails the command and the
// kernel answers EIO without copying registers back, the arguments still hold what was sent; they are not
// the drive's registers even when the command byte has bit 0 set (SET FEATURES EFh).
TEST(RequestCode, HdioTaskErrorWithoutCopiedRegistersHasNoRegisters) {
  // Builds ioctls that refuse SG_IO with ENOTTY, which makes SgDevice fall back to
  // HDIO_DRIVE_TASK, and that always fails with EIO. copyBack decides whether the seven argument
  // bytes are overwritten with drive registers.
  auto noSgIo = [](bool copyBack) -> IoctlFn {
    return [copyBack](int, unsigned long req, void* arg) -> int {
      if (req == static_cast<unsigned long>(SG_IO)) {
        errno = ENOTTY;
        return -1;
      }
      EXPECT_EQ(req, static_cast<unsigned long>(HDIO_DRIVE_TASK));
      auto* a = static_cast<std::uint8_t*>(arg);
      if (copyBack) {
        // In HDIO_DRIVE_TASK order, status/command comes first, then error/features, count, the
        // three LBA bytes and device. So 0x51 becomes regs.command and 0x04 regs.features.
        const std::uint8_t regs[7] = {0x51, 0x04, 0x80, 0x00, 0x00, 0x00, 0xA0};
        std::memcpy(a, regs, 7);
      }
      errno = EIO;
      return -1;
    };
  };
  AtaRequest rq;
  rq.block = AtaBlock::Pt12;
  rq.regs.command = 0xEF;
  rq.regs.features = 0x05;
  rq.regs.count = 0x80;
  rq.regs.device = 0xA0;
  rq.wantRegisters = true;
  AtaReply rep;
  EXPECT_FALSE(SgDevice(3, noSgIo(false), NoRead(), false).SendAta(rq, &rep));
  // Without copy-back, the arguments still echo 0xEF, whose bit 0 looks like an ERR status. The
  // test expects them to be ignored and the outcome to be a failed request with no registers.
  EXPECT_FALSE(rep.regsValid);
  EXPECT_FALSE(rep.requestOk);
  EXPECT_EQ(rep.sysErrno, EIO);
  // registers copied back: an ATA error with its registers
  EXPECT_FALSE(SgDevice(3, noSgIo(true), NoRead(), false).SendAta(rq, &rep));
  EXPECT_TRUE(rep.regsValid);
  EXPECT_TRUE(rep.requestOk);
  EXPECT_FALSE(rep.ataOk);
  EXPECT_EQ(rep.regs.command, 0x51);
  EXPECT_EQ(rep.regs.features, 0x04);
}

}  // namespace
}  // namespace df::platform
