#include "platform/linux/SgDevice.h"

#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/LibataIdentity.h"
#include "platform/linux/NvmeDevice.h"

namespace df::platform {

namespace {

constexpr std::uint8_t kGood = 0x00;
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::uint16_t kDidTimeOut = 0x03;
constexpr std::uint16_t kDriverTimeout = 0x06;

std::string Hex2(unsigned v) {
  static const char* d = "0123456789ABCDEF";
  std::string s = "0x";
  s += d[(v >> 4) & 0xF];
  s += d[v & 0xF];
  return s;
}

bool IsLogRead(const AtaRegs& r) {
  return (r.command == 0xB0 && r.features == 0xD5) || r.command == 0x2F;
}

std::uint8_t Protocol(DataDir dir) {
  switch (dir) {
    case DataDir::In: return 4;   // PIO data-in
    case DataDir::Out: return 5;  // PIO data-out
    default: return 3;            // non-data
  }
}

std::uint8_t Flags(const AtaRequest& rq, DataDir dir) {
  std::uint8_t f = 0;
  if (dir == DataDir::In) f = 0x08 | 0x04 | 0x02;        // T_DIR, BYT_BLOK, T_LENGTH = sector count
  else if (dir == DataDir::Out) f = 0x04 | 0x02;         // BYT_BLOK, T_LENGTH = sector count
  if (rq.wantRegisters && dir != DataDir::In) f |= 0x20;  // CK_COND, never on PIO data-in
  return f;
}

}  // namespace

bool AtaCommandIsNonData(const AtaRegs& r) {
  switch (r.command) {
    case 0x00: case 0x27: case 0x37:  // NOP, READ NATIVE MAX EXT, SET MAX ADDRESS EXT
    case 0x40: case 0x42:                                  // READ VERIFY (EXT)
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE5: case 0xE6: case 0xE7: case 0xEA:
    case 0xEF: case 0xF5: case 0xF8: case 0xF9:
      return true;
    case 0xB0:
      return r.features == 0xD2 || r.features == 0xD3 || r.features == 0xD4 || r.features == 0xD8 ||
             r.features == 0xD9 || r.features == 0xDA || r.features == 0xDB;
    case 0xB1:
      return r.features == 0xC0 || r.features == 0xC1;
    default:
      return false;
  }
}

DataDir EffectiveDirection(const AtaRequest& rq) {
  if (rq.dataLength == 0 || rq.data == nullptr) return DataDir::None;
  if (AtaCommandIsNonData(rq.regs)) return DataDir::None;
  return rq.dir;
}

std::array<std::uint8_t, 16> BuildAtaPassThrough16(const AtaRequest& rq) {
  const DataDir dir = EffectiveDirection(rq);
  const AtaRegs& r = rq.regs;
  std::array<std::uint8_t, 16> c{};
  c[0] = 0x85;
  c[1] = static_cast<std::uint8_t>((Protocol(dir) << 1) | (rq.is48Bit ? 1 : 0));
  c[2] = Flags(rq, dir);
  c[4] = r.features;
  c[6] = r.count;
  c[8] = r.lbaLow;
  c[10] = r.lbaMid;
  c[12] = r.lbaHigh;
  if (rq.is48Bit) {
    c[3] = r.hobFeatures;
    c[5] = r.hobCount;
    c[7] = r.hobLbaLow;
    c[9] = r.hobLbaMid;
    c[11] = r.hobLbaHigh;
  }
  c[13] = r.device;
  c[14] = r.command;
  return c;
}

std::array<std::uint8_t, 12> BuildAtaPassThrough12(const AtaRequest& rq) {
  const DataDir dir = EffectiveDirection(rq);
  const AtaRegs& r = rq.regs;
  std::array<std::uint8_t, 12> c{};
  c[0] = 0xA1;
  c[1] = static_cast<std::uint8_t>(Protocol(dir) << 1);
  c[2] = Flags(rq, dir);
  c[3] = r.features;
  c[4] = r.count;
  c[5] = r.lbaLow;
  c[6] = r.lbaMid;
  c[7] = r.lbaHigh;
  c[8] = r.device;
  c[9] = r.command;
  return c;
}

AtaSense DecodeAtaSense(const std::uint8_t* sb, std::size_t n) {
  AtaSense s;
  if (sb == nullptr || n < 8) return s;
  const std::uint8_t rc = sb[0] & 0x7F;
  if (rc == 0x72 || rc == 0x73) {
    s.parsed = true;
    s.descriptor = true;
    s.key = sb[1] & 0x0F;
    s.asc = sb[2];
    s.ascq = sb[3];
    std::size_t end = std::min<std::size_t>(n, 8 + static_cast<std::size_t>(sb[7]));
    std::size_t i = 8;
    while (i + 2 <= end) {
      const std::uint8_t type = sb[i], len = sb[i + 1];
      if (type == 0x09 && len >= 12 && i + 14 <= end) {
        const std::uint8_t* d = sb + i;
        s.regsValid = true;
        s.extend = (d[2] & 1) != 0;
        s.regs.features = d[3];
        s.regs.hobCount = d[4];
        s.regs.count = d[5];
        s.regs.hobLbaLow = d[6];
        s.regs.lbaLow = d[7];
        s.regs.hobLbaMid = d[8];
        s.regs.lbaMid = d[9];
        s.regs.hobLbaHigh = d[10];
        s.regs.lbaHigh = d[11];
        s.regs.device = d[12];
        s.regs.command = d[13];
        break;
      }
      i += 2 + static_cast<std::size_t>(len);
    }
    return s;
  }
  if (rc == 0x70 || rc == 0x71) {
    if (n < 14) return s;
    s.parsed = true;
    s.key = sb[2] & 0x0F;
    s.asc = sb[12];
    s.ascq = sb[13];
    if (sb[0] & 0x80) {
      // standard SAT fixed layout: INFORMATION = error, status, device, count; LBA at 9..11
      s.regsValid = true;
      s.regs.features = sb[3];
      s.regs.command = sb[4];
      s.regs.device = sb[5];
      s.regs.count = sb[6];
      s.extend = (sb[8] & 0x80) != 0;
      s.regs.lbaLow = sb[9];
      s.regs.lbaMid = sb[10];
      s.regs.lbaHigh = sb[11];
    } else {
      // Linux 6.1 libata: error, status, device, count at 8..11; LBA at 17..19 when present
      s.regsValid = true;
      s.regs.features = sb[8];
      s.regs.command = sb[9];
      s.regs.device = sb[10];
      s.regs.count = sb[11];
      if (n >= 20 && sb[7] >= 12) {
        s.extend = (sb[16] & 0x80) != 0;
        s.regs.lbaLow = sb[17];
        s.regs.lbaMid = sb[18];
        s.regs.lbaHigh = sb[19];
      }
    }
  }
  return s;
}

SgDevice::SgDevice(int fd, IoctlFn ioctlFn, PreadFn preadFn, bool ownsFd)
    : fd_(fd), ioctl_(std::move(ioctlFn)), pread_(std::move(preadFn)), ownsFd_(ownsFd) {}

SgDevice::~SgDevice() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool SgDevice::SendAta(const AtaRequest& rq, AtaReply* out) {
  AtaReply local;
  AtaReply& rep = out ? *out : local;
  bool ok = SendAtaOnce(rq, &rep);
  // A 48-bit answer in fixed-format sense lost its upper bytes. Ask again with descriptor-format sense
  // (the D_SENSE bit of the control mode page, set for this one request and put back after it).
  if (rq.is48Bit && rq.wantRegisters && rep.regsValid && !rep.regsUpperValid) {
    AtaReply again;
    bool againOk = false;
    if (WithDescriptorSense([&] { againOk = SendAtaOnce(rq, &again); }) && again.regsValid && again.regsUpperValid) {
      rep = again;
      ok = againOk;
    }
  }
  return ok;
}

bool SgDevice::WithDescriptorSense(const std::function<void()>& request) {
  // MODE SENSE (10), control mode page 0Ah, no block descriptors.
  std::uint8_t page[64] = {};
  const std::uint8_t sense10[10] = {0x5A, 0x08, 0x0A, 0, 0, 0, 0, 0, sizeof(page), 0};
  ScsiRequest rq;
  rq.cdb = sense10;
  rq.cdbLength = 10;
  rq.dir = DataDir::In;
  rq.data = page;
  rq.dataLength = sizeof(page);
  ScsiReply rep;
  if (!SendScsi(rq, &rep) || rep.status != kGood || rep.transferred < 8) return false;
  const std::size_t bdl = (static_cast<std::size_t>(page[6]) << 8) | page[7];
  const std::size_t at = 8 + bdl;
  if (at + 12 > rep.transferred || (page[at] & 0x3F) != 0x0A || page[at + 1] < 10) return false;
  if (page[at + 2] & 0x04) return false;  // already descriptor format: asking again changes nothing
  // MODE SELECT (10), PF: the page as read, D_SENSE set; then the page as read again.
  auto select = [&](bool dSense) {
    std::uint8_t data[20] = {};
    std::copy(page + at, page + at + 12, data + 8);
    data[8] &= 0x3F;  // PS is reserved in MODE SELECT
    if (dSense) data[10] |= 0x04;
    const std::uint8_t select10[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, sizeof(data), 0};
    ScsiRequest s;
    s.cdb = select10;
    s.cdbLength = 10;
    s.dir = DataDir::Out;
    s.data = data;
    s.dataLength = sizeof(data);
    ScsiReply r;
    return SendScsi(s, &r) && r.status == kGood;
  };
  if (!select(true)) return false;
  request();
  select(false);
  return true;
}

bool SgDevice::SendAtaOnce(const AtaRequest& rq, AtaReply* out) {
  AtaReply local;
  AtaReply& rep = out ? *out : local;
  rep = AtaReply{};
  const DataDir dir = EffectiveDirection(rq);

  std::uint8_t cdb[16];
  unsigned char cdbLen;
  if (rq.block == AtaBlock::Pt12) {
    auto c = BuildAtaPassThrough12(rq);
    std::copy(c.begin(), c.end(), cdb);
    cdbLen = 12;
  } else {
    auto c = BuildAtaPassThrough16(rq);
    std::copy(c.begin(), c.end(), cdb);
    cdbLen = 16;
  }

  // A log read whose sector count asks for more pages than the caller's buffer holds reads all of them
  // and hands over the last one (the page the sector count names).
  std::vector<std::uint8_t> bounce;
  std::uint8_t* xfer = rq.data;
  std::size_t xferLen = dir == DataDir::None ? 0 : rq.dataLength;
  if (dir == DataDir::In && IsLogRead(rq.regs)) {
    std::size_t count = rq.regs.count;
    if (rq.is48Bit) count |= static_cast<std::size_t>(rq.regs.hobCount) << 8;
    if (count * 512 > rq.dataLength && rq.dataLength == 512 && count <= 1024) {
      bounce.assign(count * 512, 0);
      std::copy(rq.data, rq.data + 512, bounce.begin() + static_cast<long>((count - 1) * 512));
      xfer = bounce.data();
      xferLen = bounce.size();
    }
  }

  std::uint8_t sense[64] = {};
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.dxfer_direction = dir == DataDir::In ? SG_DXFER_FROM_DEV : dir == DataDir::Out ? SG_DXFER_TO_DEV : SG_DXFER_NONE;
  h.cmd_len = cdbLen;
  h.mx_sb_len = sizeof(sense);
  h.dxfer_len = static_cast<unsigned>(xferLen);
  h.dxferp = xferLen ? xfer : nullptr;
  h.cmdp = cdb;
  h.sbp = sense;
  h.timeout = static_cast<unsigned>(rq.timeoutSeconds) * 1000u;

  errno = 0;
  if (ioctl_(fd_, SG_IO, &h) != 0) {
    rep.sysErrno = errno ? errno : EIO;
    rep.errorText = std::strerror(rep.sysErrno);
    // No SG_IO on this device: the SMART-miniport and IDE pass-through transports try HDIO.
    const int e = rep.sysErrno;
    if (rq.block == AtaBlock::Pt12 && (e == ENOTTY || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP))
      return SendAtaHdio(rq, dir, &rep);
    return false;
  }
  std::size_t resid = h.resid < 0 ? 0 : static_cast<std::size_t>(h.resid);
  rep.transferred = xferLen - std::min(resid, xferLen);
  if (!bounce.empty()) {
    std::size_t last = bounce.size() - 512;
    if (rep.transferred > last) {
      std::copy(bounce.begin() + static_cast<long>(last), bounce.end(), rq.data);
      rep.transferred -= last;
    } else {
      rep.transferred = 0;
    }
  }
  rep.scsiStatus = h.status;
  std::size_t sbLen = std::min<std::size_t>(h.sb_len_wr, sizeof(sense));
  rep.sense.assign(sense, sense + sbLen);

  if (h.host_status != 0 || (h.driver_status & 0x07) != 0) {
    const bool timeout = h.host_status == kDidTimeOut || (h.driver_status & 0x07) == kDriverTimeout;
    rep.sysErrno = timeout ? ETIMEDOUT : EIO;
    rep.errorText = std::string(std::strerror(rep.sysErrno)) + " (SG_IO host status " + Hex2(h.host_status) +
                    ", driver status " + Hex2(h.driver_status) + ")";
    return false;
  }
  if (h.status == kGood) {
    // A data-in command that delivered less than was asked for has not read its page: a zero-filled
    // buffer is no answer.
    if (dir == DataDir::In && rep.transferred < std::min<std::size_t>(rq.dataLength, xferLen)) {
      rep.sysErrno = EIO;
      rep.errorText = "short transfer: " + std::to_string(rep.transferred) + " of " +
                      std::to_string(std::min<std::size_t>(rq.dataLength, xferLen)) + " bytes arrived";
      return false;
    }
    rep.requestOk = true;
    rep.ataOk = true;
    AtaSense s = DecodeAtaSense(sense, sbLen);
    if (s.regsValid) {
      rep.regsValid = true;
      rep.regsUpperValid = s.descriptor || !rq.is48Bit;
      rep.regs = s.regs;
    }
    return true;
  }
  if (h.status != kCheckCondition) {
    rep.sysErrno = EIO;
    rep.errorText = "SCSI status " + Hex2(h.status);
    return false;
  }
  AtaSense s = DecodeAtaSense(sense, sbLen);
  if (!s.parsed) {
    rep.sysErrno = EIO;
    rep.errorText = "undecodable sense data";
    return false;
  }
  if (s.key == 0x05) {  // ILLEGAL REQUEST: the block is not understood
    rep.sysErrno = EINVAL;
    rep.errorText = std::string(std::strerror(EINVAL)) + " (ILLEGAL REQUEST " + Hex2(s.asc) + "/" + Hex2(s.ascq) + ")";
    return false;
  }
  if (!s.regsValid) {
    rep.sysErrno = EIO;
    rep.errorText = "sense key " + Hex2(s.key) + " without ATA registers";
    return false;
  }
  rep.requestOk = true;
  rep.regsValid = true;
  // Fixed-format sense has room for the lower 24 LBA bits only (its EXTEND flag marks a 48-bit command
  // whose upper bytes were not delivered).
  rep.regsUpperValid = s.descriptor || !rq.is48Bit;
  rep.regs = s.regs;
  const bool ataError = (s.regs.command & 0x01) != 0 || (s.regs.command & 0x20) != 0 || s.key == 0x0B ||
                        (s.key != 0x01 && s.key != 0x00);
  if (ataError) {
    rep.sysErrno = EIO;
    rep.errorText = "ATA error (status " + Hex2(s.regs.command) + ", error " + Hex2(s.regs.features) + ")";
    return false;
  }
  rep.ataOk = true;
  return true;
}

bool SgDevice::SendAtaHdio(const AtaRequest& rq, DataDir dir, AtaReply* rep) {
  const AtaRegs& r = rq.regs;
  const int sgErrno = rep->sysErrno;
  if (dir == DataDir::In) {
    // HDIO_DRIVE_CMD: {command, sector number (SMART) or count, features, sectors to transfer}, data behind.
    // It fits IDENTIFY and the S.M.A.R.T. reads; no status comes back for data-in commands.
    if (!(r.command == 0xEC || r.command == 0xB0)) return false;
    const std::size_t sectors = (rq.dataLength + 511) / 512;
    std::vector<std::uint8_t> args(HDIO_DRIVE_CMD_HDR_SIZE + sectors * 512, 0);
    args[0] = r.command;
    args[1] = r.command == 0xB0 ? r.lbaLow : r.count;
    args[2] = r.features;
    args[3] = static_cast<std::uint8_t>(sectors);
    errno = 0;
    if (ioctl_(fd_, HDIO_DRIVE_CMD, args.data()) != 0) {
      rep->sysErrno = errno ? errno : EIO;
      rep->errorText = std::string(std::strerror(rep->sysErrno)) + " (HDIO_DRIVE_CMD)";
      return false;
    }
    std::copy_n(args.begin() + HDIO_DRIVE_CMD_HDR_SIZE, rq.dataLength, rq.data);
    rep->sysErrno = 0;
    rep->errorText.clear();
    rep->requestOk = rep->ataOk = true;
    rep->transferred = rq.dataLength;
    return true;
  }
  if (dir == DataDir::None) {
    // HDIO_DRIVE_TASK: {command, features, count, LBA low, mid, high, device}; the registers come back in place
    // as {status, error, count, LBA low, mid, high, device}.
    std::uint8_t args[7] = {r.command, r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device};
    errno = 0;
    if (ioctl_(fd_, HDIO_DRIVE_TASK, args) != 0) {
      rep->sysErrno = errno ? errno : EIO;
      rep->errorText = std::string(std::strerror(rep->sysErrno)) + " (HDIO_DRIVE_TASK)";
      // An ATA error hands the registers back only when the kernel copied them over the arguments (descriptor
      // sense); with fixed sense the arguments come back as sent and are no registers.
      const std::uint8_t sent[7] = {r.command, r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device};
      if (rep->sysErrno == EIO && (args[0] & 0x01) && !std::equal(args, args + 7, sent)) {
        rep->requestOk = true;
        rep->regsValid = true;
        rep->regs = {args[1], args[2], args[3], args[4], args[5], args[6], args[0]};
      }
      return false;
    }
    rep->sysErrno = 0;
    rep->errorText.clear();
    rep->requestOk = rep->ataOk = true;
    rep->regsValid = true;
    rep->regsUpperValid = true;  // 28-bit only
    rep->regs = {args[1], args[2], args[3], args[4], args[5], args[6], args[0]};
    return true;
  }
  rep->sysErrno = sgErrno;
  return false;
}

bool SgDevice::SendScsi(const ScsiRequest& rq, ScsiReply* out) {
  ScsiReply local;
  ScsiReply& rep = out ? *out : local;
  rep = ScsiReply{};
  std::uint8_t cdb[16] = {};
  const int len = std::clamp(rq.cdbLength, 0, 16);
  // No SCSI command block is shorter than 6 bytes. Newer kernels refuse such a request; older ones send
  // whatever the block's first bytes happen to be, so it never reaches the ioctl.
  if (rq.cdb == nullptr || len < 6) {
    rep.sysErrno = EINVAL;
    rep.errorText = std::string(std::strerror(EINVAL)) + " (command block of " + std::to_string(len) + " bytes)";
    return false;
  }
  std::copy(rq.cdb, rq.cdb + len, cdb);
  std::vector<std::uint8_t> sense(std::max<std::size_t>(rq.senseLength, 1), 0);
  const std::size_t xferLen = rq.dir == DataDir::None || !rq.data ? 0 : rq.dataLength;

  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.dxfer_direction = xferLen == 0 ? SG_DXFER_NONE : rq.dir == DataDir::Out ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
  h.cmd_len = static_cast<unsigned char>(len);
  h.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(sense.size(), 255));
  h.dxfer_len = static_cast<unsigned>(xferLen);
  h.dxferp = xferLen ? rq.data : nullptr;
  h.cmdp = cdb;
  h.sbp = sense.data();
  h.timeout = static_cast<unsigned>(rq.timeoutSeconds) * 1000u;

  errno = 0;
  if (ioctl_(fd_, SG_IO, &h) != 0) {
    rep.sysErrno = errno ? errno : EIO;
    rep.errorText = std::strerror(rep.sysErrno);
    return false;
  }
  std::size_t resid = h.resid < 0 ? 0 : static_cast<std::size_t>(h.resid);
  rep.transferred = xferLen - std::min(resid, xferLen);
  rep.status = h.status;
  rep.hostStatus = h.host_status;
  rep.driverStatus = h.driver_status;
  rep.sense.assign(sense.begin(), sense.begin() + std::min<std::size_t>(h.sb_len_wr, sense.size()));
  if (!rep.sense.empty()) {
    // ATA registers a SAT layer hands back: the ATA Status Return descriptor, or fixed sense with
    // ATA PASS-THROUGH INFORMATION AVAILABLE (00h/1Dh). Any other sense carries no registers.
    const AtaSense s = DecodeAtaSense(rep.sense.data(), rep.sense.size());
    const bool marked = s.descriptor || (s.asc == 0x00 && s.ascq == 0x1D);
    if (s.parsed && s.regsValid && marked) {
      rep.ataRegsValid = true;
      rep.ataRegs = s.regs;
    }
  }
  if (h.host_status != 0 || (h.driver_status & 0x07) != 0) {
    const bool timeout = h.host_status == kDidTimeOut || (h.driver_status & 0x07) == kDriverTimeout;
    rep.sysErrno = timeout ? ETIMEDOUT : EIO;
    rep.errorText = std::string(std::strerror(rep.sysErrno)) + " (SG_IO host status " + Hex2(h.host_status) +
                    ", driver status " + Hex2(h.driver_status) + ")";
    rep.transferred = 0;
    return false;
  }
  rep.requestOk = true;
  return true;
}

bool SgDevice::KernelIdentify(std::array<std::uint8_t, 512>* out) {
  if (out == nullptr) return false;
  if (kernelId_) return kernelId_(out);
  if (!ownsFd_ || fd_ < 0) return false;
  return ReadLibataIdentifyForFd(fd_, "/sys", out);
}

long SgDevice::ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) {
  errno = 0;
  long n = pread_(fd_, buffer512, 512, static_cast<std::int64_t>(lba * 512));
  if (n < 0 && err) *err = errno ? errno : EIO;
  return n;
}

IoctlFn SystemIoctl() {
  return [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); };
}

PreadFn SystemPread() {
  return [](int fd, void* buf, std::size_t count, std::int64_t offset) -> long {
    return static_cast<long>(::pread(fd, buf, count, static_cast<off_t>(offset)));
  };
}

std::unique_ptr<IDevice> LinuxDeviceOpener::Open(int driveNumber, int* err) {
  if (err) *err = 0;
  std::string node;
  bool nvme = false;
  if (disks_) {
    for (const auto& d : disks_->EnumerateDisks())
      if (d.number == driveNumber) {
        node = d.devNode;
        nvme = d.busType == kNvmeBusType;
      }
  }
  if (node.empty()) {
    if (err) *err = ENOENT;
    return nullptr;
  }
  // Real devices: read-write so that SG_IO passes ATA commands; sectors are never written. NVMe
  // namespaces read-only (admin commands need no write access).
  int fd = ::open(node.c_str(), (nvme ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  if (nvme) return std::make_unique<NvmeDevice>(fd, SystemIoctl(), SystemPread(), true);
  return std::make_unique<SgDevice>(fd, SystemIoctl(), SystemPread(), true);
}

}  // namespace df::platform
