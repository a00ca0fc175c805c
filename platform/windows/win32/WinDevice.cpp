/*
 * Carries each IDevice request to the drive handle: a WinRequests.h builder makes the request
 * buffer, one Ioctl uses that same buffer for input and output, and the matching Finish function
 * reads the answer back from it. Each method fills the caller's reply when one is given and a
 * local one otherwise, so a null reply pointer is accepted. Sectors are read with ReadFile at lba
 * * 512.
 */
#include "platform/windows/win32/WinDevice.h"

#include <cerrno>

#include "platform/windows/WinLayouts.h"
#include "platform/windows/WinRequests.h"

namespace df::platform::win {

bool WinDevice::SendAta(const AtaRequest& rq, AtaReply* out) {
  AtaReply local;
  AtaReply& rep = out ? *out : local;
  std::vector<std::uint8_t> b = BuildAtaPassThroughEx(rq);
  const IoctlResult r = Ioctl(h_.Get(), kIoctlAtaPassThrough, b.data(), b.size(), b.data(), b.size());
  rep = FinishAtaPassThroughEx(b, rq, r.ok, r.error);
  // Success needs both the request to reach the drive and the drive's returned status to show no
  // error.
  return rep.requestOk && rep.ataOk;
}

bool WinDevice::SendScsi(const ScsiRequest& rq, ScsiReply* out) {
  ScsiReply local;
  ScsiReply& rep = out ? *out : local;
  std::vector<std::uint8_t> b = BuildScsiPassThrough(rq);
  // An empty buffer means a command block outside 6 to 16 bytes; nothing is sent.
  if (b.empty()) {
    rep = ScsiReply{};
    rep.sysErrno = EINVAL;
    rep.errorText = "Invalid argument (command block of " + std::to_string(rq.cdbLength) + " bytes)";
    return false;
  }
  const IoctlResult r = Ioctl(h_.Get(), kIoctlScsiPassThrough, b.data(), b.size(), b.data(), b.size());
  rep = FinishScsiPassThrough(b, rq, r.ok, r.error);
  return rep.requestOk;
}

long WinDevice::ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) {
  OVERLAPPED ov{};
  // E.g. lba 3 reads from byte 1536.
  const std::uint64_t off = lba * 512;
  ov.Offset = static_cast<DWORD>(off & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(off >> 32);
  DWORD got = 0;
  if (!ReadFile(h_.Get(), buffer512, 512, &got, &ov)) {
    if (err) *err = ErrnoFromWinError(GetLastError());
    return -1;
  }
  return static_cast<long>(got);
}

bool WinDevice::SendNvmeAdmin(const NvmeAdminRequest& rq, NvmeAdminReply* out) {
  NvmeAdminReply local;
  NvmeAdminReply& rep = out ? *out : local;
  // Cleared first, so the early failures below carry no fields from an earlier reply.
  rep = NvmeAdminReply{};
  if (!nvme_) {
    rep.sysErrno = ENOTTY;
    rep.errorText = "not an NVMe device";
    return false;
  }
  std::string why;
  auto q = BuildNvmeProtocolQuery(rq, &why);
  if (!q) {
    rep.sysErrno = ENOTSUP;
    rep.errorText = why;
    return false;
  }
  const IoctlResult r = Ioctl(h_.Get(), kIoctlStorageQueryProperty, q->data(), q->size(), q->data(), q->size());
  rep = FinishNvmeProtocolQuery(*q, r.bytesReturned, rq, r.ok, r.error);
  return rep.statusOk;
}

}  // namespace df::platform::win
