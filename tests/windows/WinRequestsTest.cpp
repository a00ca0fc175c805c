// The Windows request buffers byte for byte (64-bit layouts), and the answers read back from them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drives/BridgeCommandBlocks.h"
#include "platform/windows/WinLayouts.h"
#include "platform/windows/WinRequests.h"

namespace df::platform::win {
namespace {

using Buf = std::vector<std::uint8_t>;

// Reads four bytes as a little-endian value, the same order the request buffers use. The top byte
// is widened to 32 bits before the shift by 24, because a promoted uint8_t shifted into bit 31 of
// an int would overflow. Example: bytes 00 02 00 00 give 512.
std::uint32_t Le32(const Buf& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Joins two 32-bit reads, low word first. The DataBufferOffset bytes 48,0,0,0,0,0,0,0 read back as
// 48.
std::uint64_t Le64(const Buf& b, std::size_t at) {
  return Le32(b, at) | (static_cast<std::uint64_t>(Le32(b, at + 4)) << 32);
}
// Writes v low byte first, mirroring Le32, so a test can patch a field the driver would rewrite,
// such as a transfer length. Set32(b, at, 100) stores 100,0,0,0.
void Set32(Buf& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Splits v into its low and high 32-bit halves and stores the low half first, giving the
// little-endian 64-bit layout that Le64 reads back.
void Set64(Buf& b, std::size_t at, std::uint64_t v) {
  Set32(b, at, static_cast<std::uint32_t>(v));
  Set32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Pins every named control code to its numeric value, so a changed constant in the header fails
// here rather than at the device.
TEST(WinLayouts, ControlCodesAreThoseOfThePlatform) {
  EXPECT_EQ(kIoctlAtaPassThrough, 0x0004D02Cu);
  EXPECT_EQ(kIoctlScsiPassThrough, 0x0004D004u);
  EXPECT_EQ(kIoctlStorageQueryProperty, 0x002D1400u);
  EXPECT_EQ(kIoctlStorageGetDeviceNumber, 0x002D1080u);
  EXPECT_EQ(kIoctlDiskGetDriveGeometryEx, 0x000700A0u);
  EXPECT_EQ(kIoctlDiskGetDriveLayoutEx, 0x00070050u);
  EXPECT_EQ(kIoctlVolumeGetVolumeDiskExtents, 0x00560000u);
}

// IDENTIFY DEVICE as the 28-bit ATA pass-through sends it: 48-byte structure, data behind it.
TEST(AtaPassThroughEx, IdentifyDataInByteForByte) {
  std::uint8_t data[512];
  std::memset(data, 0, sizeof data);
  // The marker shows the builder copies the caller's buffer behind the header even for data-in,
  // checked after the build.
  data[0] = 0xCF;  // the caller's marker
  AtaRequest rq;
  rq.regs.command = 0xEC;
  rq.regs.device = 0xB0;
  rq.dir = DataDir::In;
  rq.data = data;
  rq.dataLength = 512;
  rq.timeoutSeconds = 10;
  // The result is the 48-byte header followed by a data area of dataLength bytes, all in one
  // vector.
  const Buf b = BuildAtaPassThroughEx(rq);
  ASSERT_EQ(b.size(), 48u + 512u);
  const Buf head(b.begin(), b.begin() + 48);
  // DataBufferOffset is an 8-byte field, so it starts at 24 and four padding bytes follow
  // ReservedAsUlong. In each task file the bytes run features, count, LBA low, mid, high, device,
  // command, reserved, which puts B0h at 45 and ECh at 46.
  const Buf want = {
      48, 0,        // Length
      0x02, 0,      // AtaFlags: data-in
      0, 0, 0, 0,   // PathId, TargetId, Lun, reserved
      0, 2, 0, 0,   // DataTransferLength 512
      10, 0, 0, 0,  // TimeOutValue
      0, 0, 0, 0,   // ReservedAsUlong
      0, 0, 0, 0,   // padding before the ULONG_PTR
      48, 0, 0, 0, 0, 0, 0, 0,                  // DataBufferOffset
      0, 0, 0, 0, 0, 0, 0, 0,                   // PreviousTaskFile
      0, 0, 0, 0, 0, 0xB0, 0xEC, 0,             // CurrentTaskFile
  };
  // Comparing the whole header, rather than single fields, makes any shifted or missing byte fail.
  EXPECT_EQ(head, want);
  EXPECT_EQ(b[48], 0xCF);  // the marker travels with the request
}

// READ LOG EXT and READ NATIVE MAX ADDRESS EXT: the 48-bit flag carries the previous task file, with
// data and without.
TEST(AtaPassThroughEx, FortyEightBitCommands) {
  // In every row flags carry 08h, since all rows are 48-bit. Data rows add 02h (data-in, as in the
  // IDENTIFY case), giving 0Ah.
  struct Case {
    const char* what;
    std::uint8_t command, count, lbaLow, lbaMid, hobCount, hobLbaLow;
    std::size_t length;
    std::uint16_t flags;
  } cases[] = {
      {"READ LOG EXT page 1 of log 6", 0x2F, 1, 0x06, 0x01, 0, 0, 512, 0x0A},
      {"READ NATIVE MAX ADDRESS EXT", 0x27, 0, 0, 0, 0, 0, 0, 0x08},
      {"48-bit count and LBA bits", 0x2F, 2, 0x04, 0x00, 0x01, 0x07, 512, 0x0A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t data[512] = {};
    AtaRequest rq;
    rq.is48Bit = true;
    rq.regs.command = c.command;
    rq.regs.count = c.count;
    rq.regs.lbaLow = c.lbaLow;
    rq.regs.lbaMid = c.lbaMid;
    // The device byte is 0x40 | 0xA0 = E0h and comes back as E0h in the current task file, so it
    // passes unchanged.
    rq.regs.device = 0x40 | 0xA0;
    rq.regs.hobCount = c.hobCount;
    rq.regs.hobLbaLow = c.hobLbaLow;
    // The row with length 0 uses no direction and a null buffer, and its request is the bare
    // 48-byte header.
    rq.dir = c.length ? DataDir::In : DataDir::None;
    rq.data = c.length ? data : nullptr;
    rq.dataLength = c.length;
    const Buf b = BuildAtaPassThroughEx(rq);
    ASSERT_EQ(b.size(), 48u + c.length);
    // AtaFlags is a 16-bit little-endian field, so both bytes are combined before comparing.
    EXPECT_EQ(b[apt::kAtaFlags] | (b[apt::kAtaFlags + 1] << 8), c.flags);
    EXPECT_EQ(Le32(b, apt::kDataTransferLength), c.length);
    EXPECT_EQ(Le64(b, apt::kDataBufferOffset), 48u);
    // The previous task file (32..39) holds the high-order registers in the same positions as the
    // current one. In the third row hobCount 1 and hobLbaLow 7 give 0,1,7,0,0,0,0,0.
    const Buf prev(b.begin() + 32, b.begin() + 40), cur(b.begin() + 40, b.begin() + 48);
    EXPECT_EQ(prev, (Buf{0, c.hobCount, c.hobLbaLow, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cur, (Buf{0, c.count, c.lbaLow, c.lbaMid, 0, 0xE0, c.command, 0}));
  }
}

// SMART WRITE LOG of the SCT command block: data-out, the block in the data area.
TEST(AtaPassThroughEx, SctCommandIsDataOut) {
  std::uint8_t block[512];
  // A pattern of i*7, wrapping at 256, makes an offset or partly copied data area show up in the
  // memcmp.
  for (int i = 0; i < 512; ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  AtaRequest rq;
  // The seven values fill features, count, LBA low, mid, high, device and command in that order,
  // and reappear in that order in the current task file.
  rq.regs = {0xD6, 0x01, 0xE0, 0x4F, 0xC2, 0xA0, 0xB0};
  rq.dir = DataDir::Out;
  rq.data = block;
  rq.dataLength = 512;
  const Buf b = BuildAtaPassThroughEx(rq);
  // Only the low byte of AtaFlags is compared, against the named data-out flag.
  EXPECT_EQ(b[apt::kAtaFlags], apt::kFlagDataOut);
  EXPECT_EQ(0, std::memcmp(b.data() + 48, block, 512));
  EXPECT_EQ(Buf(b.begin() + 40, b.begin() + 48), (Buf{0xD6, 0x01, 0xE0, 0x4F, 0xC2, 0xA0, 0xB0, 0}));
}

// A command that moves no data goes without data even when the caller offers a buffer.
TEST(AtaPassThroughEx, NonDataCommandSendsNoData) {
  // The command is the only field that differs from the IDENTIFY requests above. Even so, the
  // expected request has no data area, flags 0 and length 0, although dir and dataLength ask for
  // data-in.
  std::uint8_t buf[8] = {};
  AtaRequest rq;
  rq.regs.command = 0xE5;  // CHECK POWER MODE
  rq.dir = DataDir::In;
  rq.data = buf;
  rq.dataLength = 8;
  const Buf b = BuildAtaPassThroughEx(rq);
  EXPECT_EQ(b.size(), 48u);
  EXPECT_EQ(b[apt::kAtaFlags], 0);
  EXPECT_EQ(Le32(b, apt::kDataTransferLength), 0u);
}

// Round trip: build the request, write into it what a driver would return, then let Finish copy
// the answer back into the caller's buffer.
TEST(AtaPassThroughEx, AnswersAreRead) {
  std::uint8_t data[512] = {};
  data[0] = 0xCF;
  AtaRequest rq;
  rq.regs.command = 0xEC;
  rq.dir = DataDir::In;
  rq.data = data;
  rq.dataLength = 512;
  Buf b = BuildAtaPassThroughEx(rq);
  // Driver data goes into the data area at 48. Finish must overwrite the caller's 0xCF marker with
  // these bytes.
  b[48] = 0x40;
  b[48 + 511] = 0xA5;
  // The status register comes back in the command byte's place, 46. 50h has no error bit set.
  b[40 + 6] = 0x50;  // status DRDY
  // The third argument says whether the request itself succeeded; the fourth is the Windows error
  // code, 0 here.
  AtaReply r = FinishAtaPassThroughEx(b, rq, true, 0);
  EXPECT_TRUE(r.requestOk);
  EXPECT_TRUE(r.ataOk);
  EXPECT_EQ(data[0], 0x40);
  EXPECT_EQ(data[511], 0xA5);
  EXPECT_EQ(r.transferred, 512u);

  // An underrun: the driver says how much arrived; the command failed to deliver its page.
  Set32(b, apt::kDataTransferLength, 100);
  r = FinishAtaPassThroughEx(b, rq, true, 0);
  EXPECT_TRUE(r.requestOk);
  EXPECT_FALSE(r.ataOk);
  EXPECT_EQ(r.transferred, 100u);

  // An ATA error comes back in the status and error registers.
  Set32(b, apt::kDataTransferLength, 512);
  // Status 51h has its low (error) bit set, and the error register returns in byte 40, where
  // features went out. The reply therefore shows it as regs.features and names the status in hex
  // in errorText.
  b[40 + 6] = 0x51;
  b[40 + 0] = 0x04;
  r = FinishAtaPassThroughEx(b, rq, true, 0);
  EXPECT_TRUE(r.requestOk);
  EXPECT_FALSE(r.ataOk);
  EXPECT_TRUE(r.regsValid);
  EXPECT_EQ(r.regs.features, 0x04);
  EXPECT_NE(r.errorText.find("0x51"), std::string::npos);

  // A failed request: the Windows error becomes the nearest errno and is named.
  r = FinishAtaPassThroughEx(b, rq, false, 5);
  EXPECT_FALSE(r.requestOk);
  EXPECT_EQ(r.sysErrno, EACCES);
  EXPECT_EQ(r.errorText, "Windows error 5");
}

TEST(AtaPassThroughEx, FortyEightBitRegistersComeBackWhole) {
  AtaRequest rq;
  rq.is48Bit = true;
  rq.regs.command = 0x27;
  rq.regs.device = 0x40;
  // A 48-bit command with wantRegisters and no data, so the request is the bare header whose task
  // files get read back.
  rq.wantRegisters = true;
  Buf b = BuildAtaPassThroughEx(rq);
  // Simulated registers: bytes 2..4 of the previous task file become hobLbaLow/Mid/High, bytes
  // 2..4 of the current one become lbaLow/Mid/High, and byte 6 is status 50h.
  const std::uint8_t prev[5] = {0, 0, 0x01, 0x02, 0x03}, cur[7] = {0, 0, 0xAF, 0x6D, 0x1C, 0x40, 0x50};
  std::memcpy(b.data() + 32, prev, 5);
  std::memcpy(b.data() + 40, cur, 7);
  const AtaReply r = FinishAtaPassThroughEx(b, rq, true, 0);
  ASSERT_TRUE(r.ataOk);
  // regsUpperValid reports that the high-order registers were taken from the previous task file.
  EXPECT_TRUE(r.regsUpperValid);
  EXPECT_EQ(r.regs.hobLbaLow, 0x01);
  EXPECT_EQ(r.regs.hobLbaMid, 0x02);
  EXPECT_EQ(r.regs.hobLbaHigh, 0x03);
  EXPECT_EQ(r.regs.lbaLow, 0xAF);
  EXPECT_EQ(r.regs.lbaHigh, 0x1C);
}

// A USB bridge's IDENTIFY block (SAT ATA PASS-THROUGH (12), device B0h) in SCSI_PASS_THROUGH: the
// 56-byte structure, 32 bytes of sense, the data at 88.
TEST(ScsiPassThrough, SatIdentifyByteForByte) {
  const std::uint8_t cdb[12] = {0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xB0, 0xEC, 0x00, 0x00};
  std::uint8_t data[512] = {};
  ScsiRequest rq;
  rq.cdb = cdb;
  rq.cdbLength = 12;
  rq.dir = DataDir::In;
  rq.data = data;
  rq.dataLength = 512;
  rq.timeoutSeconds = 1;
  // SenseInfoLength records 27, yet the layout keeps a 32-byte sense area at 56, so data still
  // starts at 88.
  rq.senseLength = 27;
  const Buf b = BuildScsiPassThrough(rq);
  ASSERT_EQ(b.size(), 88u + 512u);
  const Buf head(b.begin(), b.begin() + 56);
  // Offsets: CdbLength 6, SenseInfoLength 7, DataIn 8, DataTransferLength 12, TimeOutValue 16,
  // DataBufferOffset 24, SenseInfoOffset 32. The 16-byte Cdb field at 36 has its unused tail
  // zeroed.
  const Buf want = {
      56, 0,              // Length
      0,                  // ScsiStatus
      0, 0, 0,            // PathId, TargetId, Lun
      12,                 // CdbLength
      27,                 // SenseInfoLength
      1,                  // DataIn: SCSI_IOCTL_DATA_IN
      0, 0, 0,            // padding
      0, 2, 0, 0,         // DataTransferLength 512
      1, 0, 0, 0,         // TimeOutValue
      0, 0, 0, 0,         // padding before the ULONG_PTR
      88, 0, 0, 0, 0, 0, 0, 0,  // DataBufferOffset
      56, 0, 0, 0,        // SenseInfoOffset
      0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xB0, 0xEC, 0x00, 0x00, 0, 0, 0, 0,  // Cdb
      0, 0, 0, 0,         // padding to 56
  };
  EXPECT_EQ(head, want);
}

TEST(ScsiPassThrough, EveryBridgeBlockLengthAndNoShortBlock) {
  // JMicron 12, Logitec 10, Cypress 16 bytes: the block and its length go as given.
  for (int len : {10, 12, 16}) {
    std::uint8_t cdb[16];
    // Every source byte (80h..8Fh) is nonzero, so the zeroed tail of the Cdb field can be told
    // apart from copied bytes.
    for (int i = 0; i < 16; ++i) cdb[i] = static_cast<std::uint8_t>(0x80 + i);
    ScsiRequest rq;
    rq.cdb = cdb;
    rq.cdbLength = len;
    rq.dir = DataDir::None;
    // With no data the request is still 88 bytes: header plus sense area, and DataIn holds the
    // "unspecified" value.
    const Buf b = BuildScsiPassThrough(rq);
    ASSERT_EQ(b.size(), 88u);
    EXPECT_EQ(b[spt::kCdbLength], len);
    EXPECT_EQ(b[spt::kDataIn], spt::kDataUnspecified);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[spt::kCdb + static_cast<std::size_t>(i)], i < len ? cdb[i] : 0) << i;
  }
  // A command block of length 0 (no bridge) is never sent.
  ScsiRequest none;
  std::uint8_t empty[16] = {};
  none.cdb = empty;
  none.cdbLength = 0;
  // An empty vector is how the builder refuses a request, so callers must check it before sending.
  EXPECT_TRUE(BuildScsiPassThrough(none).empty());
}

// Every bridge's IDENTIFY block and its block for S.M.A.R.T. READ LOG of log 6 (count 1) in the
// request: the length byte, the bytes at the block's place, nothing behind it.
TEST(ScsiPassThrough, BridgeBlocksTravelUnchanged) {
  for (const auto& br : bridge::kBridgeBlocks) {
    SCOPED_TRACE(br.name);
    std::array<std::uint8_t, 16> identify{}, readLog{};
    // Fill builds a block of the bridge's length from its template and the seven registers, given
    // in the same order as AtaRequest registers. The read-log registers put log address 06h in the
    // LBA-low slot.
    bridge::Fill(br.identify, br.length, bridge::Regs{0, 0, 0, 0, 0, 0xB0, 0}, identify);
    bridge::Fill(br.command, br.length, bridge::Regs{0xD5, 0x01, 0x06, 0x4F, 0xC2, 0xA0, 0xB0}, readLog);
    // Both filled blocks must appear byte for byte in the Cdb field up to the bridge's length,
    // with zeros behind.
    for (const auto& block : {identify, readLog}) {
      std::uint8_t data[512] = {};
      ScsiRequest rq;
      rq.cdb = block.data();
      rq.cdbLength = br.length;
      rq.dir = DataDir::In;
      rq.data = data;
      rq.dataLength = 512;
      const Buf b = BuildScsiPassThrough(rq);
      ASSERT_EQ(b.size(), 88u + 512u);
      EXPECT_EQ(b[spt::kCdbLength], br.length);
      EXPECT_EQ(b[spt::kDataIn], spt::kDataInDir);
      EXPECT_EQ(Le32(b, spt::kDataTransferLength), 512u);
      for (int i = 0; i < 16; ++i)
        EXPECT_EQ(b[spt::kCdb + static_cast<std::size_t>(i)], i < br.length ? block[static_cast<std::size_t>(i)] : 0)
            << "byte " << i;
    }
    // Only the entry with code 2 is checked for where the log address lands.
    if (br.code == 2) {
      EXPECT_EQ(readLog[5], 0x06);  // SAT: the log address in LBA low
    }
  }
  // Cypress: count 1 and LBA low 80h give bytes 4 = 01, 7 = 01, 8 = 80 of the block as sent.
  std::array<std::uint8_t, 16> cy{};
  // Here count is 01h and LBA low is 80h. The three checks read those positions in the Cdb field
  // of the built request, so the filled block travels as is.
  bridge::Fill(bridge::FindBridge(6)->command, 16, bridge::Regs{0, 0x01, 0x80, 0, 0, 0xA0, 0xB0}, cy);
  ScsiRequest rq;
  rq.cdb = cy.data();
  rq.cdbLength = 16;
  rq.dir = DataDir::None;
  const Buf b = BuildScsiPassThrough(rq);
  EXPECT_EQ(b[spt::kCdb + 4], 0x01);
  EXPECT_EQ(b[spt::kCdb + 7], 0x01);
  EXPECT_EQ(b[spt::kCdb + 8], 0x80);
}

TEST(ScsiPassThrough, AnswerWithSenseAndRegisters) {
  const std::uint8_t cdb[12] = {0xA1, 0x06, 0x20, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0, 0};
  ScsiRequest rq;
  rq.cdb = cdb;
  rq.cdbLength = 12;
  rq.dir = DataDir::None;
  Buf b = BuildScsiPassThrough(rq);
  // The driver would set the SCSI status byte; the test writes it directly.
  b[spt::kScsiStatus] = 0x02;  // CHECK CONDITION
  // Descriptor sense with the ATA Status Return descriptor: count FFh (active), status 50h.
  const std::uint8_t sense[22] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 12, 0, 0x00, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xA0, 0x50};
  std::memcpy(b.data() + 56, sense, sizeof sense);
  // Finish sizes the reply's sense from this byte, the length the driver reports, so 22 bytes are
  // returned.
  b[spt::kSenseInfoLength] = sizeof sense;
  const ScsiReply r = FinishScsiPassThrough(b, rq, true, 0);
  EXPECT_TRUE(r.requestOk);
  EXPECT_EQ(r.status, 0x02);
  EXPECT_EQ(r.sense.size(), sizeof sense);
  ASSERT_TRUE(r.ataRegsValid);
  EXPECT_EQ(r.ataRegs.count, 0xFF);
  EXPECT_EQ(r.ataRegs.command, 0x50);
}

TEST(ScsiPassThrough, DataArrivesAsLongAsTheDriverSays) {
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0xC0, 0};
  std::uint8_t data[192];
  // The buffer is prefilled with EEh so bytes the reply never wrote can be recognised.
  std::memset(data, 0xEE, sizeof data);
  ScsiRequest rq;
  rq.cdb = cdb;
  rq.cdbLength = 6;
  rq.dir = DataDir::In;
  rq.data = data;
  rq.dataLength = sizeof data;
  Buf b = BuildScsiPassThrough(rq);
  for (std::size_t i = 0; i < 96; ++i) b[88 + i] = static_cast<std::uint8_t>(i);
  // The driver reports 96 of 192 bytes; only those are copied, and transferred says 96.
  Set32(b, spt::kDataTransferLength, 96);
  const ScsiReply r = FinishScsiPassThrough(b, rq, true, 0);
  EXPECT_EQ(r.transferred, 96u);
  EXPECT_EQ(data[95], 95);
  EXPECT_EQ(data[96], 0xEE);  // beyond what arrived: untouched
  EXPECT_TRUE(r.sense.empty());
}

TEST(StorageQuery, PropertyQueriesAreTwelveBytes) {
  // The query is 12 bytes: the property id as a little-endian 32-bit value first, then zeros.
  // Property 0 gives all zeros, and the adapter property is 1.
  EXPECT_EQ(BuildStoragePropertyQuery(0), (std::array<std::uint8_t, 12>{}));
  const auto q = BuildStoragePropertyQuery(spq::kStorageAdapterProperty);
  EXPECT_EQ(q, (std::array<std::uint8_t, 12>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(StorageQuery, DeviceDescriptorTexts) {
  // Size at 4 covers the whole descriptor. Each text field is an offset into this same buffer
  // pointing at a NUL-terminated string.
  Buf a(120, 0);
  Set32(a, 4, 120);
  a[sdd::kRemovableMedia] = 0;
  auto put = [&](std::size_t at, const char* s) { std::memcpy(a.data() + at, s, std::strlen(s) + 1); };
  // The spaces around the vendor and serial texts are trimmed in the decoded result.
  put(40, "  ATA    ");
  put(50, "Samsung SSD 860 EVO 500GB");
  put(80, "RVT02B6Q");
  put(90, "  S3Z1NB0K123456A ");
  Set32(a, sdd::kVendorIdOffset, 40);
  Set32(a, sdd::kProductIdOffset, 50);
  Set32(a, sdd::kProductRevisionOffset, 80);
  Set32(a, sdd::kSerialNumberOffset, 90);
  Set32(a, sdd::kBusType, 11);
  auto d = DecodeStorageDeviceDescriptor(a);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->vendor, "ATA");
  EXPECT_EQ(d->product, "Samsung SSD 860 EVO 500GB");
  EXPECT_EQ(d->revision, "RVT02B6Q");
  EXPECT_EQ(d->serial, "S3Z1NB0K123456A");
  EXPECT_EQ(d->busType, 11);
  // Offset 0 and an offset outside the answer give the empty text; a cut answer ends the text.
  Set32(a, sdd::kVendorIdOffset, 0);
  Set32(a, sdd::kSerialNumberOffset, 5000);
  a.resize(60);
  d = DecodeStorageDeviceDescriptor(a);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->vendor, "");
  EXPECT_EQ(d->serial, "");
  EXPECT_EQ(d->product, "Samsung SS");
  // A 20-byte answer is too short and yields no descriptor at all.
  EXPECT_FALSE(DecodeStorageDeviceDescriptor(Buf(20, 0)));
}

TEST(StorageQuery, AdapterDescriptor) {
  Buf a(32, 0);
  // MaximumTransferLength is read from 8 and the bus type from the byte at 24.
  Set32(a, 8, 0x20000);
  a[24] = 7;
  const auto d = DecodeStorageAdapterDescriptor(a);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->maximumTransferLength, 0x20000u);
  EXPECT_EQ(d->busType, 7);
}

// Each NVMe command becomes a property query: property id at 0 and query type at 4, then a 40-byte
// protocol structure at 8, then the data area.
TEST(NvmeQuery, IdentifyAndLogPagesAsProtocolQueries) {
  std::uint8_t page[4096];
  struct Case {
    const char* what;
    NvmeAdminRequest rq;
    std::uint32_t property, dataType, value, sub, sub2, sub3, length;
  };
  auto cmd = [&](std::uint8_t op, std::uint32_t nsid, std::uint32_t c10, std::uint32_t c11, std::uint32_t c12,
                 std::uint32_t len) {
    NvmeAdminRequest r;
    r.opcode = op;
    r.nsid = nsid;
    r.cdw10 = c10;
    r.cdw11 = c11;
    r.cdw12 = c12;
    r.data = page;
    r.dataLength = len;
    return r;
  };
  // Columns: property, data type, value, sub, sub2, sub3, and the data length in the query.
  // Identify (06h) has data type 1, with the CNS as value and the namespace as sub. A log page
  // (02h) has data type 2, with the log id as value and cdw12, the offset, as sub. In these rows
  // nsid 0 gives property 49, any other nsid 50.
  const Case cases[] = {
      {"Identify Controller", cmd(0x06, 0, 1, 0, 0, 4096), 49, 1, 1, 0, 0, 0, 4096},
      {"Identify Namespace 1", cmd(0x06, 1, 0, 0, 0, 4096), 50, 1, 0, 1, 0, 0, 4096},
      {"SMART / Health log", cmd(0x02, 0xFFFFFFFF, 0x02 | (127u << 16), 0, 0, 512), 50, 2, 2, 0, 0, 0, 512},
      {"Error log, 64 bytes at offset 128", cmd(0x02, 0, 0x01 | (15u << 16), 0, 128, 64), 49, 2, 1, 128, 0, 0, 512},
      {"Self-test log", cmd(0x02, 0, 0x06 | (140u << 16), 0, 0, 564), 49, 2, 6, 0, 0, 0, 564},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const auto q = BuildNvmeProtocolQuery(c.rq, &why);
    ASSERT_TRUE(q) << why;
    ASSERT_EQ(q->size(), 8u + 40u + c.length);
    EXPECT_EQ(Le32(*q, 0), c.property);
    EXPECT_EQ(Le32(*q, 4), 0u);  // standard query
    EXPECT_EQ(Le32(*q, 8 + 0), 3u);  // ProtocolTypeNvme
    EXPECT_EQ(Le32(*q, 8 + 4), c.dataType);
    EXPECT_EQ(Le32(*q, 8 + 8), c.value);
    EXPECT_EQ(Le32(*q, 8 + 12), c.sub);
    EXPECT_EQ(Le32(*q, 8 + 16), 40u);  // data right behind the protocol structure
    EXPECT_EQ(Le32(*q, 8 + 20), c.length);
    EXPECT_EQ(Le32(*q, 8 + 24), 0u);
    EXPECT_EQ(Le32(*q, 8 + 28), c.sub2);
    EXPECT_EQ(Le32(*q, 8 + 32), c.sub3);
    EXPECT_EQ(Le32(*q, 8 + 36), 0u);
  }
  // What the storage stack cannot carry is refused before anything is sent.
  std::string why;
  // A command the query cannot carry is refused with a reason naming its opcode in hex. CNS 2 is
  // refused too.
  EXPECT_FALSE(BuildNvmeProtocolQuery(cmd(0x14, 0xFFFFFFFF, 1, 0, 0, 0), &why));  // device self-test
  EXPECT_NE(why.find("0x14"), std::string::npos);
  EXPECT_FALSE(BuildNvmeProtocolQuery(cmd(0x06, 0, 2, 0, 0, 4096), &why));  // active namespace list
  // cdw10 asks for (127+1)*4 = 512 bytes while the buffer holds 256, so the request is refused.
  EXPECT_FALSE(BuildNvmeProtocolQuery(cmd(0x02, 0, 0x02 | (127u << 16), 0, 0, 256), &why));  // length mismatch
}

TEST(NvmeQuery, AnswerDescriptorGivesTheData) {
  std::uint8_t page[512] = {};
  NvmeAdminRequest rq;
  rq.opcode = 0x02;
  rq.nsid = 0xFFFFFFFF;
  rq.cdw10 = 0x02 | (127u << 16);
  rq.data = page;
  rq.dataLength = 512;
  // The answer mirrors the query: DataOffset 40 is relative to the protocol structure at 8,
  // putting the page at 48. The 32-bit value at 8+24 becomes r.result.
  Buf a(8 + 40 + 512, 0);
  Set32(a, 0, 0x30);  // Version
  Set32(a, 4, 0x30);  // Size
  Set32(a, 8 + 16, 40);
  Set32(a, 8 + 20, 512);
  Set32(a, 8 + 24, 0x1234);
  a[48] = 0x02;        // critical warning
  a[48 + 511] = 0x77;
  NvmeAdminReply r = FinishNvmeProtocolQuery(a, a.size(), rq, true, 0);
  EXPECT_TRUE(r.statusOk);
  EXPECT_EQ(r.result, 0x1234u);
  EXPECT_EQ(page[0], 0x02);
  EXPECT_EQ(page[511], 0x77);
  // Fewer bytes than the page: no data, a failure.
  std::memset(page, 0, sizeof page);
  // The second argument is the byte count the driver returned. 300 is less than 48+512, so nothing
  // is copied and the status is not OK.
  r = FinishNvmeProtocolQuery(a, 300, rq, true, 0);
  EXPECT_FALSE(r.statusOk);
  EXPECT_EQ(page[0], 0);
  // Windows error 1 maps to ENOTTY.
  r = FinishNvmeProtocolQuery(a, a.size(), rq, false, 1);
  EXPECT_FALSE(r.requestOk);
  EXPECT_EQ(r.sysErrno, ENOTTY);
}

TEST(DiskAnswers, DeviceNumberGeometryExtents) {
  // DeviceType at 0 and DeviceNumber at 4 of a 12-byte answer; 11 bytes are rejected.
  Buf n = {7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  const auto dn = DecodeStorageDeviceNumber(n);
  ASSERT_TRUE(dn);
  EXPECT_EQ(dn->deviceType, 7u);  // FILE_DEVICE_DISK
  EXPECT_EQ(dn->deviceNumber, 2u);
  EXPECT_FALSE(DecodeStorageDeviceNumber(Buf(11, 0)));

  Buf g(256, 0);
  // BytesPerSector sits at 20 inside the geometry and DiskSize at 24; a 31-byte answer is
  // rejected.
  Set32(g, 20, 4096);
  Set64(g, 24, 500107862016ULL);
  const auto geo = DecodeDiskGeometryEx(g);
  ASSERT_TRUE(geo);
  EXPECT_EQ(geo->bytesPerSector, 4096u);
  EXPECT_EQ(geo->diskSize, 500107862016ULL);
  EXPECT_FALSE(DecodeDiskGeometryEx(Buf(31, 0)));

  // Two extents; the first 64-byte answer holds only the first and says how much the whole takes.
  Buf e(64, 0);
  Set32(e, 0, 2);
  Set32(e, 8, 1);
  Set64(e, 16, 1048576);
  Set64(e, 24, 104857600);
  Set32(e, 32, 3);
  Set64(e, 40, 2048ull * 512);
  std::size_t needed = 0;
  auto ex = DecodeVolumeDiskExtents(e, &needed);
  EXPECT_EQ(needed, 8u + 2 * 24u);
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_EQ(ex[0].diskNumber, 1u);
  EXPECT_EQ(ex[0].startingOffset, 1048576u);
  EXPECT_EQ(ex[0].length, 104857600u);
  EXPECT_EQ(ex[1].diskNumber, 3u);
  // With count 3, needed becomes 80. Only two entries end inside the 64 bytes, so only two are
  // returned.
  Set32(e, 0, 3);  // a third extent that did not fit
  ex = DecodeVolumeDiskExtents(e, &needed);
  EXPECT_EQ(ex.size(), 2u);
  EXPECT_EQ(needed, 80u);
}

TEST(DiskAnswers, DriveLayoutMbrAndGpt) {
  // 48-byte header (style at 0, count at 4, MBR signature or 16-byte GPT disk id at 8) followed by
  // 144-byte entries. Each entry has offset at +8, length at +16 and number at +24; MBR type is at
  // +32 and boot at +33.
  Buf m(48 + 4 * 144, 0);
  Set32(m, 0, 0);
  Set32(m, 4, 4);
  Set32(m, 8, 0xA1B2C3D4);
  const std::size_t e0 = 48;
  Set64(m, e0 + 8, 2048ull * 512);
  Set64(m, e0 + 16, 204800ull * 512);
  Set32(m, e0 + 24, 1);
  m[e0 + 32] = 0x07;
  m[e0 + 33] = 1;
  // entries 1..3: empty slots (type 0)
  auto d = DecodeDriveLayoutEx(m);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->style, 0u);
  EXPECT_EQ(d->mbrSignature, 0xA1B2C3D4u);
  ASSERT_EQ(d->partitions.size(), 1u);
  EXPECT_EQ(d->partitions[0].startingOffset, 1048576u);
  EXPECT_EQ(d->partitions[0].length, 104857600u);
  EXPECT_EQ(d->partitions[0].mbrType, 0x07);
  EXPECT_TRUE(d->partitions[0].bootIndicator);

  Buf g(48 + 144, 0);
  Set32(g, 0, 1);
  Set32(g, 4, 1);
  for (int i = 0; i < 16; ++i) g[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x10 + i);
  // The entry's own style is GPT. Its type GUID starts at +32, attributes are at +64 and the
  // UTF-16 name is at +72.
  Set32(g, 48 + 0, 1);
  Set64(g, 48 + 8, 1048576);
  Set32(g, 48 + 24, 1);
  g[48 + 32] = 0xA2;  // type GUID, first byte
  Set64(g, 48 + 64, 0x8000000000000000ULL);
  const char16_t name[] = u"Basic data partition";
  // The name is stored as UTF-16 little-endian and expected back as a narrow string.
  for (std::size_t i = 0; name[i]; ++i) {
    g[48 + 72 + 2 * i] = static_cast<std::uint8_t>(name[i]);
    g[48 + 72 + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
  d = DecodeDriveLayoutEx(g);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->style, 1u);
  EXPECT_EQ(d->gptDiskId[15], 0x1F);
  ASSERT_EQ(d->partitions.size(), 1u);
  EXPECT_EQ(d->partitions[0].gptType[0], 0xA2);
  EXPECT_EQ(d->partitions[0].gptAttributes, 0x8000000000000000ULL);
  EXPECT_EQ(d->partitions[0].gptName, "Basic data partition");
  // A count larger than the answer: only the entries that are there.
  Set32(g, 4, 100);
  EXPECT_EQ(DecodeDriveLayoutEx(g)->partitions.size(), 1u);
}

TEST(DeviceTree, InstanceIdFromInterfacePath) {
  // The "\\?\" prefix and the trailing "#{...}" part are dropped, and each remaining '#' becomes
  // '\'. A two-character path gives the empty string.
  EXPECT_EQ(InstanceIdFromInterfacePath("\\\\?\\scsi#disk&ven_ata&prod_st1000dm003#4&2d3c5a4&0&000000#"
                                        "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"),
            "scsi\\disk&ven_ata&prod_st1000dm003\\4&2d3c5a4&0&000000");
  EXPECT_EQ(InstanceIdFromInterfacePath("\\\\?\\usbstor#disk&ven_jmicron&prod_generic#0123456789&0#"
                                        "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"),
            "usbstor\\disk&ven_jmicron&prod_generic\\0123456789&0");
  EXPECT_EQ(InstanceIdFromInterfacePath("ab"), "");
}

TEST(DeviceTree, ParentChainNamesControllerChannelAndUsb) {
  struct Case {
    const char* what;
    // ids run from the disk upward; classes gives each parent's device class, empty where none
    // applies.
    std::vector<std::string> ids, classes;
    std::string controller, channel, usbDevice, hubPath;
  } cases[] = {
      {"SATA disk on an AHCI controller",
       {"SCSI\\DISK&VEN_ATA\\4&1", "PCI\\VEN_8086&DEV_3A22&SUBSYS_1&REV_00\\3&2", "ACPI\\PNP0A08\\0", "ROOT\\ACPI_HAL\\0000"},
       {"", "SCSIAdapter", "", ""},
       "PCI\\VEN_8086&DEV_3A22&SUBSYS_1&REV_00\\3&2", "", "", ""},
      {"IDE channel below the controller",
       {"PCIIDE\\IDECHANNEL\\4&1&0", "PCI\\VEN_8086&DEV_2920&SUBSYS_1&REV_02\\3&3"},
       {"", "hdc"},
       "PCI\\VEN_8086&DEV_2920&SUBSYS_1&REV_02\\3&3", "PCIIDE\\IDECHANNEL\\4&1&0", "", ""},
      {"USB enclosure: the host controller is the controller, a PCI bridge is not",
       {"USB\\VID_152D&PID_2329\\ABC", "USB\\ROOT_HUB20\\4&5", "PCI\\VEN_8086&DEV_3A3A\\3&7", "PCI\\VEN_8086&DEV_244E\\3&8"},
       {"", "", "USB", "System"},
       "PCI\\VEN_8086&DEV_3A3A\\3&7", "", "USB\\VID_152D&PID_2329\\ABC",
       "\\\\.\\USB#ROOT_HUB20#4&5#{f18a0e88-c30c-11d0-8815-00a0c906bed8}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AdapterChain a = ClassifyParentsWith(c.ids, c.classes);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.controllerId, c.controller);
    EXPECT_EQ(a.channelId, c.channel);
    EXPECT_EQ(a.usbDeviceId, c.usbDevice);
    EXPECT_EQ(a.usbHubPath, c.hubPath);
  }
  // An empty chain gives ok false.
  EXPECT_FALSE(ClassifyParentsWith({}, {}).ok);
  // The class is asked only of PCI parents.
  int asked = 0;
  // ClassifyParents gets each class through the callback. With one USB and one PCI id, only the
  // PCI id is looked up.
  ClassifyParents(std::vector<std::string>{"USB\\VID_1", "PCI\\VEN_1"}, [&](const std::string&) {
    ++asked;
    return std::string("System");
  });
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace df::platform::win
