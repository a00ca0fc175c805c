// What SG_IO hands back for an ATA PASS-THROUGH or SCSI command: SCSI/host/driver status, residual
// count, sense data and the data buffer, as decoded by the Linux request code; the HDIO fall-back's
// returned registers; and the sense decoder on its own.
#include <linux/hdreg.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "platform/linux/SgDevice.h"

using namespace df;
using namespace df::platform;

namespace {

AtaRequest RequestOfKind(int kind, std::uint8_t* buf) {
  AtaRequest rq;
  switch (kind % 6) {
    case 0:  // IDENTIFY DEVICE
      rq.regs.command = 0xEC;
      rq.dir = DataDir::In;
      rq.data = buf;
      rq.dataLength = 512;
      break;
    case 1:  // S.M.A.R.T. RETURN STATUS, registers wanted
      rq.regs.command = 0xB0;
      rq.regs.features = 0xDA;
      rq.regs.lbaMid = 0x4F;
      rq.regs.lbaHigh = 0xC2;
      rq.wantRegisters = true;
      break;
    case 2:  // READ NATIVE MAX ADDRESS EXT
      rq.regs.command = 0x27;
      rq.is48Bit = true;
      rq.wantRegisters = true;
      break;
    case 3:  // READ LOG EXT, several pages into one page's buffer
      rq.regs.command = 0x2F;
      rq.regs.count = 4;
      rq.regs.lbaLow = 0x07;
      rq.is48Bit = true;
      rq.dir = DataDir::In;
      rq.data = buf;
      rq.dataLength = 512;
      break;
    case 4:  // S.M.A.R.T. WRITE LOG
      rq.regs.command = 0xB0;
      rq.regs.features = 0xD6;
      rq.regs.count = 1;
      rq.dir = DataDir::Out;
      rq.data = buf;
      rq.dataLength = 512;
      break;
    default:  // CHECK POWER MODE through the 12-byte block
      rq.regs.command = 0xE5;
      rq.wantRegisters = true;
      break;
  }
  if (kind & 8) rq.block = AtaBlock::Pt12;
  return rq;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    const AtaSense s = DecodeAtaSense(data, size);
    volatile int sink = s.regs.command + s.key;
    (void)sink;
  }
  fuzz::Input in(data, size);
  const int kind = in.Byte();
  const std::uint8_t ioctlFails = in.Byte();
  const std::uint8_t status = in.Byte();
  const std::uint8_t host = in.Byte() & 0x0F;
  const std::uint8_t driver = in.Byte() & 0x0F;
  const int resid = static_cast<std::int8_t>(in.Byte()) * 8;
  const std::uint8_t sbLen = in.Byte();
  const auto sense = in.Take(255);
  const auto payload = in.Rest();

  IoctlFn fake = [&](int, unsigned long request, void* arg) -> int {
    if (request == SG_IO) {
      if (ioctlFails & 1) {
        errno = (ioctlFails & 2) ? ENOTTY : EIO;
        return -1;
      }
      auto* h = static_cast<sg_io_hdr_t*>(arg);
      h->status = status;
      h->host_status = host;
      h->driver_status = driver;
      h->resid = resid;
      h->sb_len_wr = sbLen;  // may claim more than the buffer holds
      std::memcpy(h->sbp, sense.data(), std::min<std::size_t>(h->mx_sb_len, sense.size()));
      if (h->dxferp && h->dxfer_direction == SG_DXFER_FROM_DEV && !payload.empty())
        std::memcpy(h->dxferp, payload.data(), std::min<std::size_t>(h->dxfer_len, payload.size()));
      return 0;
    }
    if (request == HDIO_DRIVE_TASK) {
      std::memcpy(arg, sense.data(), 7);
      if (ioctlFails & 4) {
        errno = EIO;
        return -1;
      }
      return 0;
    }
    if (request == HDIO_DRIVE_CMD) {
      auto* args = static_cast<std::uint8_t*>(arg);
      const std::size_t n = HDIO_DRIVE_CMD_HDR_SIZE + static_cast<std::size_t>(args[3]) * 512;
      if (!payload.empty()) std::memcpy(args, payload.data(), std::min(n, payload.size()));
      if (ioctlFails & 4) {
        errno = EIO;
        return -1;
      }
      return 0;
    }
    errno = ENOTTY;
    return -1;
  };
  PreadFn noRead = [](int, void*, std::size_t, std::int64_t) -> long {
    errno = EIO;
    return -1;
  };
  SgDevice dev(-1, fake, noRead, false);

  std::uint8_t buf[512];
  std::memset(buf, 0xA5, sizeof buf);
  AtaRequest rq = RequestOfKind(kind, buf);
  AtaReply rep;
  dev.SendAta(rq, &rep);

  std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
  std::uint8_t reply[96];
  ScsiRequest srq;
  srq.cdb = inquiry;
  srq.cdbLength = 6;
  srq.data = reply;
  srq.dataLength = sizeof reply;
  srq.senseLength = sbLen;
  ScsiReply srep;
  dev.SendScsi(srq, &srep);
  return 0;
}
