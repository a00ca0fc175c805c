/*
 * Implements the device interface for an NVMe node, where only admin commands, sector reads and
 * the namespace query do real work. ATA and SCSI requests are refused at once with ENOTTY. An
 * admin request is copied into the kernel's nvme_admin_cmd and passed to the injected ioctl. A
 * negative answer becomes an errno failure, and a positive answer is read as an NVMe status. The
 * ioctl and pread function objects and the descriptor are fixed at construction, and the
 * descriptor is closed only when the device owns it.
 */
#include "platform/linux/NvmeDevice.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace df::platform {

static_assert(sizeof(nvme_admin_cmd) == 72, "the kernel's admin command structure has a fixed layout");

nvme_admin_cmd BuildNvmeAdminCommand(const NvmeAdminRequest& rq) {
  nvme_admin_cmd c{};
  c.opcode = rq.opcode;
  c.nsid = rq.nsid;
  c.cdw10 = rq.cdw10;
  c.cdw11 = rq.cdw11;
  c.cdw12 = rq.cdw12;
  c.cdw13 = rq.cdw13;
  c.cdw14 = rq.cdw14;
  c.cdw15 = rq.cdw15;
  // The data address is zero unless there is both a buffer and a nonzero length, and the length is
  // zero without a buffer. A buffer with dataLength 0 therefore sends addr 0 and data_len 0.
  c.addr = rq.data && rq.dataLength ? reinterpret_cast<std::uintptr_t>(rq.data) : 0;
  c.data_len = rq.data ? rq.dataLength : 0;
  c.timeout_ms = rq.timeoutMs;
  return c;
}

std::string NvmeStatusText(std::uint16_t status) {
  // Bits 10:8 are the status code type and bits 7:0 the code. For example, 0x109 gives sct 1 and
  // sc 0x09, which is "Invalid Log Page".
  const unsigned sct = (status >> 8) & 0x7, sc = status & 0xFF;
  const char* what = nullptr;
  if (sct == 0) {
    switch (sc) {
      case 0x00: what = "Successful Completion"; break;
      case 0x01: what = "Invalid Command Opcode"; break;
      case 0x02: what = "Invalid Field in Command"; break;
      case 0x04: what = "Data Transfer Error"; break;
      case 0x06: what = "Internal Error"; break;
      case 0x07: what = "Command Abort Requested"; break;
      case 0x0B: what = "Invalid Namespace or Format"; break;
      default: break;
    }
  } else if (sct == 1) {
    switch (sc) {
      case 0x09: what = "Invalid Log Page"; break;
      case 0x1D: what = "Device Self-test in Progress"; break;
      default: break;
    }
  }
  // Unknown codes read "Command failed". The number shown keeps only bits 10:0, for example
  // "(status 0x109)".
  return fmt::format("{} (status 0x{:03X})", what ? what : "Command failed", status & 0x7FF);
}

NvmeDevice::NvmeDevice(int fd, IoctlFn ioctlFn, PreadFn preadFn, bool ownsFd)
    : fd_(fd), ioctl_(std::move(ioctlFn)), pread_(std::move(preadFn)), ownsFd_(ownsFd) {}

NvmeDevice::~NvmeDevice() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool NvmeDevice::SendAta(const AtaRequest&, AtaReply* reply) {
  if (reply) {
    *reply = AtaReply{};
    reply->sysErrno = ENOTTY;
    reply->errorText = "an NVMe controller takes no ATA commands";
  }
  return false;
}

bool NvmeDevice::SendScsi(const ScsiRequest&, ScsiReply* reply) {
  if (reply) {
    *reply = ScsiReply{};
    reply->sysErrno = ENOTTY;
    reply->errorText = "an NVMe controller takes no SCSI commands";
  }
  return false;
}

long NvmeDevice::ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) {
  errno = 0;
  long n = pread_(fd_, buffer512, 512, static_cast<std::int64_t>(lba * 512));
  // errno is cleared before the read, so a failing read that leaves errno at zero still reports
  // EIO.
  if (n < 0 && err) *err = errno ? errno : EIO;
  return n;
}

bool NvmeDevice::SendNvmeAdmin(const NvmeAdminRequest& rq, NvmeAdminReply* out) {
  NvmeAdminReply local;
  // With no reply pointer the result lands in a local, so callers may pass null.
  NvmeAdminReply& rep = out ? *out : local;
  rep = NvmeAdminReply{};
  nvme_admin_cmd c = BuildNvmeAdminCommand(rq);
  errno = 0;
  // The kernel writes the command's result dword back into c, which is why the struct is read
  // after the call.
  const int rc = ioctl_(fd_, NVME_IOCTL_ADMIN_CMD, &c);
  if (rc < 0) {
    rep.sysErrno = errno ? errno : EIO;
    rep.errorText = std::strerror(rep.sysErrno);
    return false;
  }
  // requestOk means the ioctl itself succeeded. statusOk is set only when the NVMe status is also
  // zero.
  rep.requestOk = true;
  rep.result = c.result;
  rep.status = NvmeStatusOf(rc);
  if (rep.status != 0) {
    rep.sysErrno = EIO;
    rep.errorText = NvmeStatusText(rep.status);
    return false;
  }
  rep.statusOk = true;
  return true;
}

// Returns the namespace ID from a non-negative ioctl answer, 0 on ENOTTY, and -1 on any other
// failure.
long NvmeDevice::NvmeNamespaceId() {
  errno = 0;
  const int rc = ioctl_(fd_, NVME_IOCTL_ID, nullptr);
  if (rc < 0) return errno == ENOTTY ? 0 : -1;  // a controller node has no namespace of its own
  return rc;
}

}  // namespace df::platform
