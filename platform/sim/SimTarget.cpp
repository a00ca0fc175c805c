/*
 * Presents a simulated drive to the Linux device layer as the kernel would: OpenDevice wires ioctl
 * and pread functions into an SgDevice or NvmeDevice, and Ioctl and Pread log each request in
 * received_ for tests to inspect. SG_IO blocks are decoded as INQUIRY, TEST UNIT READY, MODE SENSE
 * or MODE SELECT of the control page, SAT ATA PASS-THROUGH (12 or 16 bytes) or a vendor bridge's
 * command block. ATA registers go to SimAtaDrive::Execute, and results return as SCSI status,
 * sense and data. HDIO requests and NVMe admin ioctls take separate paths. Configured faults
 * replace or alter answers at fixed points, and every request is serialized on requestMutex_.
 */
#include "platform/sim/SimTarget.h"

#include <linux/hdreg.h>
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "drives/BridgeCommandBlocks.h"
#include "platform/linux/NvmeDevice.h"
#include "platform/linux/SgDevice.h"

namespace df::sim {

using platform::AtaRegs;
using platform::DataDir;

namespace {

// SCSI status bytes GOOD and CHECK CONDITION.
constexpr std::uint8_t kGood = 0x00;
constexpr std::uint8_t kCheckCondition = 0x02;

// Builds 18-byte fixed-format sense: response code 0x70 (current error), sense key at byte 2,
// additional length 10 so bytes 8..17 follow, and ASC/ASCQ at 12 and 13.
void FixedSense(std::vector<std::uint8_t>& s, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  s.assign(18, 0);
  s[0] = 0x70;
  s[2] = key;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
}

// Truncates or space-pads to exactly n characters.
std::string Pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// Trailing spaces and NULs are stripped, but only spaces are stripped at the front.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// IDENTIFY strings hold two characters per word with the first in the high byte, so each word is
// swapped before trimming; words 27..46 give the model, 10..19 the serial and 23..26 the firmware.
std::string IdString(const std::array<std::uint8_t, 512>& id, int word, int words) {
  std::string s;
  for (int w = word; w < word + words; ++w) {
    s += static_cast<char>(id[2 * w + 1]);
    s += static_cast<char>(id[2 * w]);
  }
  return Trim(s);
}

}  // namespace

SimTarget::SimTarget(std::shared_ptr<SimAtaDrive> drive, int bridgeType, std::uint8_t bridgeDevice)
    : drive_(std::move(drive)), bridgeType_(bridgeType), bridgeDevice_(bridgeDevice) {}

// Counts logged commands that found the drive in standby.
int SimTarget::SpinUpsRecorded() const {
  return static_cast<int>(std::count_if(received_.begin(), received_.end(), [](const ReceivedCommand& r) { return r.spunUp; }));
}

// Only commands that reached the drive as ATA registers, from HDIO or SG_IO.
std::vector<ReceivedCommand> SimTarget::AtaCommands() const {
  std::vector<ReceivedCommand> out;
  for (const auto& r : received_)
    if (r.ata) out.push_back(r);
  return out;
}

std::vector<ReceivedCommand> SimTarget::NvmeCommands() const {
  std::vector<ReceivedCommand> out;
  for (const auto& r : received_)
    if (r.kind == ReceivedCommand::Kind::NvmeAdmin) out.push_back(r);
  return out;
}

// The NVMe driver's ioctls: NVME_IOCTL_ID answers the node's namespace (ENOTTY on a controller node),
// NVME_IOCTL_ADMIN_CMD runs the command and answers 0 or the status field; anything else is ENOTTY.
int SimTarget::NvmeIoctl(unsigned long request, void* arg) {
  ReceivedCommand rc;
  // The namespace query is logged but not counted by Ioctl; a controller node (namespace 0)
  // answers ENOTTY.
  if (request == NVME_IOCTL_ID) {
    rc.kind = ReceivedCommand::Kind::NvmeId;
    received_.push_back(rc);
    if (nvme_->NamespaceId() == 0) {
      errno = ENOTTY;
      return -1;
    }
    return static_cast<int>(nvme_->NamespaceId());
  }
  if (request != NVME_IOCTL_ADMIN_CMD || arg == nullptr) {
    errno = ENOTTY;
    return -1;
  }
  // The command is logged before any check, so rejected ones appear in received_ too.
  auto* c = static_cast<nvme_admin_cmd*>(arg);
  rc.kind = ReceivedCommand::Kind::NvmeAdmin;
  rc.nvme = *c;
  received_.push_back(rc);
  ReceivedCommand& rec = received_.back();
  // Faults: NoAnswer gives EINTR, Gone gives ENODEV and IoctlError gives EIO, without reaching the
  // controller.
  if (fault_ == SimFault::IoctlError || fault_ == SimFault::NoAnswer || fault_ == SimFault::Gone) {
    errno = fault_ == SimFault::NoAnswer ? EINTR : fault_ == SimFault::Gone ? ENODEV : EIO;
    return -1;
  }
  // The kernel refuses a command whose data buffer and length disagree before the controller sees it.
  if ((c->addr == 0) != (c->data_len == 0) || c->metadata_len != 0 || c->flags != 0) {
    errno = EINVAL;
    return -1;
  }
  NvmeAdminIn in;
  in.opcode = c->opcode;
  in.nsid = c->nsid;
  in.cdw10 = c->cdw10;
  in.cdw11 = c->cdw11;
  in.cdw12 = c->cdw12;
  in.cdw13 = c->cdw13;
  in.dataLength = c->data_len;
  std::uint16_t status = kNvmeInvalidField;
  std::vector<std::uint8_t> data;
  // Reserved dwords must be zero; AbortAll answers Abort Requested without running the command.
  if (c->cdw2 != 0 || c->cdw3 != 0 || c->cdw14 != 0 || c->cdw15 != 0)
    status = kNvmeInvalidField;
  else if (fault_ == SimFault::AbortAll)
    status = kNvmeAbortRequested;
  else
    status = nvme_->Execute(in, &data);
  rec.nvmeStatus = status;
  // Data is copied only on success; NoData keeps the success status but leaves the buffer
  // untouched.
  if (status == kNvmeOk && c->addr != 0 && fault_ != SimFault::NoData)
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(c->addr)), data.data(),
                std::min<std::size_t>(data.size(), c->data_len));
  c->result = 0;
  // A non-zero status field becomes the ioctl's positive return value, not an errno.
  return status;
}

long SimTarget::Pread(void* buf, std::size_t n, std::int64_t offset) {
  std::lock_guard lock(requestMutex_);
  CountRequest();
  ReceivedCommand rc;
  rc.kind = ReceivedCommand::Kind::Read;
  rc.readOffset = offset;
  rc.readCount = n;
  // The read is logged even when a fault makes it fail; NoAnswer fails here with EIO, unlike the
  // NVMe path.
  if (fault_ == SimFault::IoctlError || fault_ == SimFault::NoAnswer || fault_ == SimFault::Gone) {
    received_.push_back(rc);
    errno = fault_ == SimFault::Gone ? ENODEV : EIO;
    return -1;
  }
  // Records whether the drive was in standby before the read reached it.
  rc.spunUp = drive_->InStandby();
  received_.push_back(rc);
  return drive_->Read(static_cast<std::uint8_t*>(buf), n, offset);
}

std::unique_ptr<platform::IDevice> SimTarget::OpenDevice(int fd) {
  // Requires the target to be owned by a shared_ptr. The callbacks hold only a weak reference, so
  // a device that outlives its target fails with ENODEV instead of keeping it alive.
  std::weak_ptr<SimTarget> weak = shared_from_this();
  if (nvme_) {
    auto nvmeIoctl = [weak](int, unsigned long request, void* arg) -> int {
      auto t = weak.lock();
      if (!t) {
        errno = ENODEV;
        return -1;
      }
      return t->Ioctl(request, arg);
    };
    auto nvmeRead = [weak](int, void* buf, std::size_t n, std::int64_t off) -> long {
      auto t = weak.lock();
      if (!t) {
        errno = ENODEV;
        return -1;
      }
      return t->Pread(buf, n, off);
    };
    return std::make_unique<platform::NvmeDevice>(fd, nvmeIoctl, nvmeRead, false);
  }
  auto ioctlFn = [weak](int, unsigned long request, void* arg) -> int {
    auto t = weak.lock();
    if (!t) {
      errno = ENODEV;
      return -1;
    }
    return t->Ioctl(request, arg);
  };
  auto preadFn = [weak](int, void* buf, std::size_t n, std::int64_t off) -> long {
    auto t = weak.lock();
    if (!t) {
      errno = ENODEV;
      return -1;
    }
    return t->Pread(buf, n, off);
  };
  auto dev = std::make_unique<platform::SgDevice>(fd, ioctlFn, preadFn, false);
  // The kernel keeps the IDENTIFY words it read at attach time for a disk on its own ATA port; a disk
  // behind a USB bridge has none. Reading them sends the drive nothing.
  dev->SetKernelIdentitySource([weak](std::array<std::uint8_t, 512>* out) {
    auto t = weak.lock();
    // Only a directly attached disk (bridgeType_ 0) has kernel IDENTIFY words.
    if (!t || t->bridgeType_ != 0 || out == nullptr) return false;
    *out = t->drive_->AttachIdentify();
    return true;
  });
  return dev;
}

// The HDIO requests as libata answers them on a SATA disk (translated into ATA PASS-THROUGH inside the kernel).
int SimTarget::Hdio(unsigned long request, std::uint8_t* args) {
  ReceivedCommand rc;
  rc.kind = request == HDIO_DRIVE_CMD ? ReceivedCommand::Kind::HdioCmd : ReceivedCommand::Kind::HdioTask;
  // HDIO_DRIVE_CMD carries 4 register bytes (data follows them); HDIO_DRIVE_TASK carries 7.
  rc.hdioArgs.assign(args, args + (request == HDIO_DRIVE_CMD ? 4 : 7));
  // HDIO works only on a disk's own ATA port: Gone wins with ENODEV, then a bridge gives ENOTTY,
  // then the other faults give EIO.
  if (bridgeType_ != 0 || fault_ == SimFault::IoctlError || fault_ == SimFault::NoAnswer || fault_ == SimFault::Gone) {
    received_.push_back(rc);
    errno = fault_ == SimFault::Gone ? ENODEV : bridgeType_ != 0 ? ENOTTY : EIO;
    return -1;
  }
  AtaIn in;
  if (request == HDIO_DRIVE_CMD) {
    in.regs.command = args[0];
    in.regs.features = args[2];
    // SMART (B0h) uses args[1] as LBA low and args[3] as count, and needs the 4Fh/C2h signature in
    // LBA mid/high, which is filled in here.
    if (args[0] == 0xB0) {
      in.regs.count = args[3];
      in.regs.lbaLow = args[1];
      in.regs.lbaMid = 0x4F;
      in.regs.lbaHigh = 0xC2;
    } else {
      in.regs.count = args[1];
    }
    in.regs.device = 0xA0;
    // args[3] is also the number of 512-byte sectors returned: 1 means 512 bytes after the 4-byte
    // header.
    in.dir = args[3] ? DataDir::In : DataDir::None;
    in.xferLength = static_cast<std::size_t>(args[3]) * 512;
  } else {
    // The device byte is masked with 0x4F before it reaches the drive.
    in.regs = {args[1], args[2], args[3], args[4], args[5], static_cast<std::uint8_t>(args[6] & 0x4F), args[0]};
  }
  rc.ata = true;
  rc.regs = in.regs;
  AtaOut out = drive_->Execute(in);
  rc.spunUp = out.spunUp;
  received_.push_back(rc);
  // Unlike SG_IO, AbortAll lets the drive run the command, with any state change and spin-up, then
  // replaces the answer with ERR/ABRT (error 04h, status 51h).
  if (fault_ == SimFault::AbortAll) {
    out = AtaOut{};
    out.error = true;
    out.regs = in.regs;
    out.regs.features = 0x04;
    out.regs.command = 0x51;
  }
  if (request == HDIO_DRIVE_CMD) {
    // On error only status, error and count come back, in args[0..2].
    if (out.error) {
      args[0] = out.regs.command;
      args[1] = out.regs.features;
      args[2] = out.regs.count;
      errno = EIO;
      return -1;
    }
    if (in.dir == DataDir::In && fault_ != SimFault::NoData)
      std::copy_n(out.data.begin(), std::min(out.data.size(), in.xferLength), args + 4);
    return 0;
  }
  // The task form always writes all registers back, on error too.
  args[0] = out.regs.command;
  args[1] = out.regs.features;
  args[2] = out.regs.count;
  args[3] = out.regs.lbaLow;
  args[4] = out.regs.lbaMid;
  args[5] = out.regs.lbaHigh;
  args[6] = out.regs.device;
  if (out.error) {
    errno = EIO;
    return -1;
  }
  return 0;
}

// Unknown names give no fault; NoSgIo and Garbage have no name here.
SimFault SimFaultFromName(const std::string& name) {
  if (name == "abort") return SimFault::AbortAll;
  if (name == "no-answer") return SimFault::NoAnswer;
  if (name == "ioctl-error") return SimFault::IoctlError;
  if (name == "gone") return SimFault::Gone;
  if (name == "no-data") return SimFault::NoData;
  return SimFault::None;
}

int SimTarget::Ioctl(unsigned long request, void* arg) {
  std::lock_guard lock(requestMutex_);
  // The delay runs while the lock is held, so every other request waits behind it.
  if (const int ms = answerDelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  // Asking a node for its namespace sends the controller nothing.
  if (!(nvme_ && request == NVME_IOCTL_ID)) CountRequest();
  // An NVMe target handles all its ioctls itself; HDIO and SG_IO are not offered there.
  if (nvme_) return NvmeIoctl(request, arg);
  if ((request == HDIO_DRIVE_CMD || request == HDIO_DRIVE_TASK) && arg != nullptr)
    return Hdio(request, static_cast<std::uint8_t*>(arg));
  if (request != SG_IO || arg == nullptr) {
    errno = ENOTTY;
    return -1;
  }
  auto* h = static_cast<sg_io_hdr_t*>(arg);
  ReceivedCommand rc;
  rc.cmdLength = h->cmd_len;
  if (h->cmdp && h->cmd_len) rc.cdb.assign(h->cmdp, h->cmdp + h->cmd_len);
  rc.dxferDirection = h->dxfer_direction;
  rc.dxferLength = h->dxfer_len;
  rc.timeoutMs = h->timeout;
  rc.senseMax = h->mx_sb_len;
  // Header fields are logged before validation, so malformed blocks are recorded too.
  received_.push_back(rc);
  ReceivedCommand& rec = received_.back();

  if (h->interface_id != 'S' || h->cmd_len < 6 || h->cmd_len > 16 || h->cmdp == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (fault_ == SimFault::IoctlError || fault_ == SimFault::Gone) {
    errno = fault_ == SimFault::Gone ? ENODEV : EIO;
    return -1;
  }
  // NoSgIo fails only SG_IO; HDIO has already been routed above.
  if (fault_ == SimFault::NoSgIo) {
    errno = ENOTTY;
    return -1;
  }
  h->status = kGood;
  h->masked_status = 0;
  h->host_status = 0;
  h->driver_status = 0;
  h->sb_len_wr = 0;
  // resid starts at the full length and falls only when copyIn delivers data.
  h->resid = static_cast<int>(h->dxfer_len);
  h->info = 0;
  h->duration = 1;
  auto* data = static_cast<std::uint8_t*>(h->dxferp);
  const std::uint8_t* cdb = h->cmdp;
  const int len = h->cmd_len;
  std::vector<std::uint8_t> sense;

  // Sense is cut to mx_sb_len, and masked_status is the status shifted right once: CHECK CONDITION
  // 02h becomes 01h. SG_INFO_CHECK is set whenever any status is non-zero.
  auto finish = [&]() -> int {
    if (!sense.empty()) {
      const std::size_t n = std::min<std::size_t>(sense.size(), h->mx_sb_len);
      if (h->sbp && n) std::memcpy(h->sbp, sense.data(), n);
      h->sb_len_wr = static_cast<unsigned char>(n);
      h->driver_status = 0x08;  // DRIVER_SENSE
    }
    h->masked_status = static_cast<unsigned char>((h->status >> 1) & 0x7F);
    if (h->status != kGood || h->host_status || h->driver_status) h->info |= SG_INFO_CHECK;
    return 0;
  };
  auto copyIn = [&](const std::vector<std::uint8_t>& bytes) {
    if (h->dxfer_direction != SG_DXFER_FROM_DEV && h->dxfer_direction != SG_DXFER_TO_FROM_DEV) return;
    if (fault_ == SimFault::NoData) return;
    const std::size_t n = std::min<std::size_t>(bytes.size(), h->dxfer_len);
    if (data && n) std::memcpy(data, bytes.data(), n);
    // A 512-byte buffer given a 96-byte INQUIRY answer leaves resid 416.
    h->resid = static_cast<int>(h->dxfer_len - n);
  };

  // A timeout shows only in host and driver status; the ioctl itself returns 0.
  if (fault_ == SimFault::NoAnswer) {
    h->host_status = 0x03;    // DID_TIME_OUT
    h->driver_status = 0x06;  // DRIVER_TIMEOUT
    h->info |= SG_INFO_CHECK;
    return 0;
  }
  if (fault_ == SimFault::Garbage) {
    h->status = kCheckCondition;
    sense.resize(24);
    // Sense bytes that follow neither the fixed nor the descriptor format, for testing parsers.
    for (std::size_t i = 0; i < sense.size(); ++i) sense[i] = static_cast<std::uint8_t>(0x3B * (i + 7) + 0x11);
    sense[0] = 0x05;
    return finish();
  }

  // INQUIRY: every target answers it.
  if (cdb[0] == 0x12 && len == 6) {
    const std::size_t alloc = (static_cast<std::size_t>(cdb[3]) << 8) | cdb[4];
    std::vector<std::uint8_t> out;
    // With EVPD set, only page 00h (supported pages 00h, 80h, 83h) is served; any other page is
    // INVALID FIELD IN CDB.
    if (cdb[1] & 1) {
      if (cdb[2] != 0) {
        h->status = kCheckCondition;
        FixedSense(sense, 0x05, 0x24, 0x00);
        return finish();
      }
      out = {0x00, 0x00, 0x00, 0x03, 0x00, 0x80, 0x83};
    } else {
      const auto& fx = drive_->Fixture();
      const auto id = drive_->IdentifyPage();
      // Fixture strings override IDENTIFY. The vendor defaults to "ATA" on a direct disk and "USB"
      // behind a bridge.
      std::string vendor = fx.vendor.empty() ? (bridgeType_ == 0 ? "ATA" : "USB") : fx.vendor;
      std::string model = IdString(id, 27, 20);
      std::string product = fx.product.empty() ? model : fx.product;
      std::string rev = fx.revision.empty() ? IdString(id, 23, 4) : fx.revision;
      // Only the last four firmware characters fit: "ABCD1234" becomes "1234".
      if (fx.revision.empty() && rev.size() > 4) rev = rev.substr(rev.size() - 4);
      std::string serial = fx.serial.empty() ? IdString(id, 10, 10) : fx.serial;
      out.assign(96, 0);
      out[0] = 0x00;
      // The removable bit is set for bridged disks.
      out[1] = bridgeType_ == 0 ? 0x00 : 0x80;
      out[2] = 0x05;
      out[3] = 0x02;
      // Additional length counts bytes after byte 4: 96 - 5 = 91.
      out[4] = static_cast<std::uint8_t>(out.size() - 5);
      auto put = [&](std::size_t at, const std::string& s, std::size_t n) {
        std::string p = Pad(s.substr(0, n), n);
        std::copy(p.begin(), p.end(), out.begin() + static_cast<long>(at));
      };
      put(8, vendor, 8);
      put(16, product, 16);
      put(32, rev, 4);
      put(36, serial, 20);
    }
    // The answer is cut to the allocation length; 0 sends nothing.
    if (out.size() > alloc) out.resize(alloc);
    copyIn(out);
    return finish();
  }
  // After the fault checks, TEST UNIT READY is always GOOD.
  if (cdb[0] == 0x00) return finish();  // TEST UNIT READY
  // Offered only when controlPage_ is set: an 8-byte header whose mode data length is 18 (20 bytes
  // minus the length field), then the 0Ah page, whose byte 2 bit 2 reports D_SENSE.
  if (controlPage_ && cdb[0] == 0x5A && len == 10 && (cdb[2] & 0x3F) == 0x0A) {  // MODE SENSE (10)
    std::vector<std::uint8_t> out(20, 0);
    out[1] = 18;
    const std::uint8_t pageBytes[12] = {0x0A, 0x0A, static_cast<std::uint8_t>(dSense_ ? 0x04 : 0x00), 0, 0, 0,
                                        0, 0, 0xFF, 0xFF, 0, 0x1E};
    std::copy(std::begin(pageBytes), std::end(pageBytes), out.begin() + 8);
    copyIn(out);
    return finish();
  }
  if (controlPage_ && cdb[0] == 0x55 && len == 10) {  // MODE SELECT (10)
    const std::size_t n = h->dxfer_direction == SG_DXFER_TO_DEV ? h->dxfer_len : 0;
    // The page follows the 8-byte header and the block descriptors, whose length is in bytes 6..7.
    // With 0 descriptors it starts at 8, so at least 11 bytes are needed.
    const std::size_t at = n >= 8 ? 8 + ((static_cast<std::size_t>(data[6]) << 8) | data[7]) : n;
    if (n < at + 3 || (data[at] & 0x3F) != 0x0A) {
      h->status = kCheckCondition;
      FixedSense(sense, 0x05, 0x26, 0x00);  // INVALID FIELD IN PARAMETER LIST
      return finish();
    }
    // Only D_SENSE is taken from the page; it chooses fixed or descriptor sense for CK_COND
    // answers below.
    dSense_ = (data[at + 2] & 0x04) != 0;
    h->resid = 0;
    return finish();
  }

  // Which ATA command does this block carry?
  AtaIn in;
  bool understood = false;
  bool ckCond = false;
  bool sat = false;
  int protocol = 0;
  // A direct disk and bridge type 2 speak SAT; other bridges use their own blocks.
  const bool satCapable = bridgeType_ == 0 || bridgeType_ == 2;
  // When set, the 12-byte form is refused so the caller must use the 16-byte one.
  if (refusePt12_ && cdb[0] == 0xA1) {
    h->status = kCheckCondition;
    FixedSense(sense, 0x05, 0x20, 0x00);  // INVALID COMMAND OPERATION CODE
    return finish();
  }
  if (satCapable && ((cdb[0] == 0x85 && len == 16) || (cdb[0] == 0xA1 && len == 12))) {
    understood = true;
    sat = true;
    // SAT fields: protocol in byte 1 bits 4..1, CK_COND in byte 2 bit 5, T_DIR in byte 2 bit 3,
    // and EXTEND in bit 0 of byte 1 of the 16-byte form.
    protocol = (cdb[1] >> 1) & 0x0F;
    ckCond = (cdb[2] & 0x20) != 0;
    auto& r = in.regs;
    if (cdb[0] == 0x85) {
      in.ext48 = (cdb[1] & 1) != 0;
      r.features = cdb[4];
      r.count = cdb[6];
      r.lbaLow = cdb[8];
      r.lbaMid = cdb[10];
      r.lbaHigh = cdb[12];
      if (in.ext48) {
        r.hobFeatures = cdb[3];
        r.hobCount = cdb[5];
        r.hobLbaLow = cdb[7];
        r.hobLbaMid = cdb[9];
        r.hobLbaHigh = cdb[11];
      }
      r.device = cdb[13];
      r.command = cdb[14];
    } else {
      r.features = cdb[3];
      r.count = cdb[4];
      r.lbaLow = cdb[5];
      r.lbaMid = cdb[6];
      r.lbaHigh = cdb[7];
      r.device = cdb[8];
      r.command = cdb[9];
    }
    // protocol against the data direction, as the SAT layer checks it
    const bool tDir = (cdb[2] & 0x08) != 0;
    const bool hostIn = h->dxfer_direction == SG_DXFER_FROM_DEV && h->dxfer_len > 0;
    const bool hostOut = h->dxfer_direction == SG_DXFER_TO_DEV && h->dxfer_len > 0;
    bool bad = false;
    // Protocol 3 is non-data, 4 is PIO data-in and 5 is PIO data-out. For example, PIO-in with
    // T_DIR clear gives INVALID FIELD IN CDB.
    if (protocol == 4) bad = !tDir || (!hostIn && bridgeType_ == 0);  // a USB SAT bridge lets a data-less one pass
    else if (protocol == 5) bad = !hostOut || tDir;
    else if (protocol != 3) bad = true;  // DMA and the rest are not modelled
    if (bad) {
      h->status = kCheckCondition;
      FixedSense(sense, 0x05, 0x24, 0x00);  // INVALID FIELD IN CDB
      return finish();
    }
    in.dir = protocol == 4 ? DataDir::In : protocol == 5 ? DataDir::Out : DataDir::None;
  } else if (const auto* bb = bridge::FindBridge(bridgeType_); bb && bridgeType_ != 2 && len == bb->length) {
    bridge::Regs rg;
    bool match = true;
    for (int i = 0; i < len && match; ++i) {
      const std::uint16_t t = bb->command[static_cast<std::size_t>(i)];
      switch (t) {
        case bridge::F: rg.f = cdb[i]; break;
        case bridge::C: rg.c = cdb[i]; break;
        case bridge::L: rg.l = cdb[i]; break;
        case bridge::M: rg.m = cdb[i]; break;
        case bridge::H: rg.h = cdb[i]; break;
        case bridge::D: rg.d = cdb[i]; break;
        case bridge::K: rg.k = cdb[i]; break;
        default: match = cdb[i] == t; break;
      }
    }
    if (match) {
      understood = true;
      in.regs.features = rg.f;
      in.regs.count = rg.c;
      in.regs.lbaLow = rg.l;
      in.regs.lbaMid = rg.m;
      in.regs.lbaHigh = rg.h;
      in.regs.device = rg.d;
      in.regs.command = rg.k;
      // Bridge blocks carry no protocol, so the direction comes from the host's transfer.
      in.dir = h->dxfer_direction == SG_DXFER_TO_DEV ? DataDir::Out
               : (h->dxfer_direction == SG_DXFER_FROM_DEV && h->dxfer_len) ? DataDir::In
                                                                             : DataDir::None;
    }
  }
  if (!understood) {
    h->status = kCheckCondition;
    FixedSense(sense, 0x05, 0x20, 0x00);  // INVALID COMMAND OPERATION CODE
    return finish();
  }
  // A bridge talks to one device value; any other reaches no drive.
  if (bridgeType_ != 0 && static_cast<std::uint8_t>(in.regs.device | 0x40) !=
                              static_cast<std::uint8_t>(bridgeDevice_ | 0x40)) {
    // Bit 6 (LBA) is ignored: bridge device A0h accepts A0h and E0h but not B0h, which gets
    // ABORTED COMMAND.
    h->status = kCheckCondition;
    FixedSense(sense, 0x0B, 0x00, 0x00);
    return finish();
  }

  in.xferLength = h->dxfer_len;
  in.outData = in.dir == DataDir::Out ? data : nullptr;
  rec.ata = true;
  rec.regs = in.regs;
  rec.ext48 = in.ext48;
  // Here AbortAll keeps the command from the drive entirely, unlike the HDIO path.
  AtaOut out = fault_ == SimFault::AbortAll ? AtaOut{} : drive_->Execute(in);
  rec.spunUp = out.spunUp;
  if (fault_ == SimFault::AbortAll) {
    out.error = true;
    out.regs = in.regs;
    out.regs.features = 0x04;
    out.regs.command = 0x51;
  }
  // Data reaches the host only when the command succeeded.
  if (!out.error && in.dir == DataDir::In) copyIn(out.data);
  if (!out.error && sat && ckCond && protocol == 4 && bridgeType_ == 0) {
    // As measured over AHCI: a PIO data-in command with CK_COND ends in CHECK CONDITION although the data arrived.
    h->status = kCheckCondition;
    FixedSense(sense, 0x0B, 0x00, 0x00);
    return finish();
  }
  // Behind a non-SAT bridge an ATA error is a bare ABORTED COMMAND and the registers are lost.
  if (out.error) {
    h->status = kCheckCondition;
    if (sat) {
      // As the Linux 6.1 libata stack answers an ATA error: fixed sense, ABORTED COMMAND, registers at 8..11.
      sense.assign(20, 0);
      sense[0] = 0x70;
      sense[2] = 0x0B;
      sense[7] = 12;
      sense[8] = out.regs.features;
      sense[9] = out.regs.command;
      sense[10] = out.regs.device;
      sense[11] = out.regs.count;
      if (in.ext48) sense[16] = 0x80;
      sense[17] = out.regs.lbaLow;
      sense[18] = out.regs.lbaMid;
      sense[19] = out.regs.lbaHigh;
    } else {
      FixedSense(sense, 0x0B, 0x00, 0x00);
    }
    return finish();
  }
  // With no register answer configured, CK_COND is ignored and the reply is a plain GOOD.
  if (sat && ckCond && registerAnswer_ == SimRegisterAnswer::None) return finish();  // GOOD, no sense
  // Fixed format is used only when configured and D_SENSE is clear. Key 01h with ASCQ 1Dh marks
  // returned ATA registers; byte 8 bit 6 flags a non-zero upper count, bit 5 a non-zero upper LBA.
  if (sat && ckCond && registerAnswer_ == SimRegisterAnswer::Fixed && !dSense_) {
    // Fixed format, standard SAT layout: VALID, INFORMATION = error, status, device, count; byte 8 EXTEND
    // (upper bytes not delivered), LBA bits 0-23 at 9..11.
    h->status = kCheckCondition;
    FixedSense(sense, 0x01, 0x00, 0x1D);
    sense[0] |= 0x80;
    sense[3] = out.regs.features;
    sense[4] = out.regs.command;
    sense[5] = out.regs.device;
    sense[6] = out.regs.count;
    if (in.ext48) {
      sense[8] = 0x80;
      if (out.regs.hobCount) sense[8] |= 0x40;
      if (out.regs.hobLbaLow || out.regs.hobLbaMid || out.regs.hobLbaHigh) sense[8] |= 0x20;
    }
    sense[9] = out.regs.lbaLow;
    sense[10] = out.regs.lbaMid;
    sense[11] = out.regs.lbaHigh;
    return finish();
  }
  // Descriptor sense covers the other register-answer settings and also Fixed once MODE SELECT has
  // set D_SENSE.
  if (sat && ckCond) {
    // Descriptor sense: RECOVERED ERROR, ATA PASS-THROUGH INFORMATION AVAILABLE, ATA Status Return descriptor.
    h->status = kCheckCondition;
    sense.assign(22, 0);
    sense[0] = 0x72;
    sense[1] = 0x01;
    sense[2] = 0x00;
    sense[3] = 0x1D;
    sense[7] = 14;
    std::uint8_t* d = sense.data() + 8;
    // Descriptor type 09h with 12 bytes of registers; bit 0 of byte 2 is EXTEND.
    d[0] = 0x09;
    d[1] = 0x0C;
    d[2] = in.ext48 ? 1 : 0;
    d[3] = out.regs.features;
    d[4] = out.regs.hobCount;
    d[5] = out.regs.count;
    d[6] = out.regs.hobLbaLow;
    d[7] = out.regs.lbaLow;
    d[8] = out.regs.hobLbaMid;
    d[9] = out.regs.lbaMid;
    d[10] = out.regs.hobLbaHigh;
    d[11] = out.regs.lbaHigh;
    d[12] = out.regs.device;
    d[13] = out.regs.command;
  }
  // Without CK_COND a success ends GOOD and no registers are returned.
  return finish();
}

}  // namespace df::sim
