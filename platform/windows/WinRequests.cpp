/*
 * Turns the program's drive requests into the byte buffers that Windows storage control requests
 * carry, and reads the answers back, using only the little-endian offsets of WinLayouts.h. Each
 * Build function lays out a request buffer (ATA or SCSI pass-through, property query, NVMe
 * protocol query); the caller sends that buffer, and the matching Finish function takes the
 * returned bytes, the original request and the outcome of the call, then fills a reply with an
 * errno, text, registers and data. Decode functions read fixed answers (descriptors, device
 * number, geometry, layout, extents) with size checks first. Windows error codes become errno
 * values through ErrnoFromWinError, and the last two functions pick instance ids out of device
 * paths and parent chains.
 */
#include "platform/windows/WinRequests.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drives/Bytes.h"
#include "platform/linux/SgDevice.h"
#include "platform/windows/WinLayouts.h"

namespace df::platform::win {

namespace {

// Little-endian writers into request buffers; they do not check bounds, so `at` plus the field
// width must lie inside the buffer.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { Put32(b.data() + at, v); }
void Put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The NUL-terminated text at `offset` of the answer, blanks at both ends removed.
std::string TextAt(std::span<const std::uint8_t> a, std::uint32_t offset) {
  // An offset of 0 is how a descriptor marks a missing string, so it gives empty text, as does an
  // offset past the answer; without a NUL, reading stops at the answer's end.
  if (offset == 0 || offset >= a.size()) return {};
  std::string s;
  for (std::size_t i = offset; i < a.size() && a[i] != 0; ++i) s += static_cast<char>(a[i]);
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  // For example, "  ST1000  " becomes "ST1000"; text made only of blanks becomes empty.
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Reads up to `chars` UTF-16LE units from `at` and stops at the first NUL unit, so a full 36-unit
// GPT name has no terminator.
std::string Utf16ToUtf8(std::span<const std::uint8_t> a, std::size_t at, std::size_t chars) {
  std::string out;
  for (std::size_t i = 0; i < chars; ++i) {
    std::uint32_t c = le16(a, at + 2 * i);
    if (c == 0) break;
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars) {
      const std::uint32_t lo = le16(a, at + 2 * (i + 1));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate
    // Encodes the code point in one to four bytes, e.g. 0xE9 becomes C3 A9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Copies the 16 bytes exactly as stored, with no reordering of the GUID's fields.
std::array<std::uint8_t, 16> Guid(std::span<const std::uint8_t> a, std::size_t at) {
  std::array<std::uint8_t, 16> g{};
  for (std::size_t i = 0; i < 16; ++i) g[i] = u8(a, at + i);
  return g;
}

}  // namespace

// Error 0 maps to 0, so each caller that knows the call failed turns a 0 into EIO; any code not
// listed becomes EIO.
int ErrnoFromWinError(std::uint32_t e) {
  switch (e) {
    case 0: return 0;
    case 2: case 3: case 15: case 21: return ENOENT;       // file, path, drive not found; not ready
    case 5: case 32: case 33: return EACCES;               // access denied, sharing and lock violations
    case 6: return EBADF;                                  // invalid handle
    case 1: case 50: case 1117: return ENOTTY;             // invalid function, not supported
    case 87: case 1784: return EINVAL;                     // bad parameter, bad user buffer
    case 122: case 234: return EOVERFLOW;                  // insufficient buffer, more data
    case 121: case 1460: return ETIMEDOUT;                 // semaphore time-out, time-out
    case 31: case 23: case 1167: return EIO;               // device error, CRC, device gone
    default: return EIO;
  }
}

std::string WinErrorText(std::uint32_t e) { return fmt::format("Windows error {}", e); }

// The buffer is the 48-byte header followed by the data, and DataBufferOffset points at byte 48 of
// this same buffer. With direction None no data area is made, whatever dataLength says.
std::vector<std::uint8_t> BuildAtaPassThroughEx(const AtaRequest& rq) {
  const DataDir dir = EffectiveDirection(rq);
  const std::size_t dataLen = dir == DataDir::None ? 0 : rq.dataLength;
  std::vector<std::uint8_t> b(apt::kSize + dataLen, 0);
  Put16(b, apt::kLength, static_cast<std::uint16_t>(apt::kSize));
  std::uint16_t flags = 0;
  if (dir == DataDir::In) flags |= apt::kFlagDataIn;
  if (dir == DataDir::Out) flags |= apt::kFlagDataOut;
  // The previous task file is sent, and comes back, only with the 48-bit flag.
  if (rq.is48Bit) flags |= apt::kFlag48Bit;
  Put16(b, apt::kAtaFlags, flags);
  Put32(b, apt::kDataTransferLength, static_cast<std::uint32_t>(dataLen));
  // A timeout of zero or less is sent as 1 second.
  Put32(b, apt::kTimeOutValue, static_cast<std::uint32_t>(std::max(rq.timeoutSeconds, 1)));
  Put64(b, apt::kDataBufferOffset, apt::kDataOffset);
  const AtaRegs& r = rq.regs;
  if (rq.is48Bit) {
    // The high-order (HOB) registers go in the previous task file; its last three bytes stay zero.
    const std::uint8_t prev[8] = {r.hobFeatures, r.hobCount, r.hobLbaLow, r.hobLbaMid, r.hobLbaHigh, 0, 0, 0};
    std::copy(prev, prev + 8, b.begin() + apt::kPreviousTaskFile);
  }
  // Current task file order: features, count, LBA low, mid, high, device, command, and one zero
  // byte.
  const std::uint8_t cur[8] = {r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command, 0};
  std::copy(cur, cur + 8, b.begin() + apt::kCurrentTaskFile);
  // The caller's bytes are copied into the data area whenever a buffer is given, whatever the
  // direction.
  if (dataLen > 0 && rq.data != nullptr) std::copy(rq.data, rq.data + dataLen, b.begin() + apt::kDataOffset);
  return b;
}

// Reads the answer of a buffer made by BuildAtaPassThroughEx for the same request.
AtaReply FinishAtaPassThroughEx(std::span<const std::uint8_t> b, const AtaRequest& rq, bool ioctlOk,
                                std::uint32_t winError) {
  AtaReply rep;
  // A failed call, or an answer shorter than the header, leaves requestOk false and reports only
  // the error.
  if (!ioctlOk || b.size() < apt::kSize) {
    rep.sysErrno = ioctlOk ? EIO : ErrnoFromWinError(winError);
    if (rep.sysErrno == 0) rep.sysErrno = EIO;
    rep.errorText = ioctlOk ? "short answer" : WinErrorText(winError);
    return rep;
  }
  const DataDir dir = EffectiveDirection(rq);
  const std::size_t sent = dir == DataDir::None ? 0 : rq.dataLength;
  rep.requestOk = true;
  rep.regsValid = true;
  rep.regsUpperValid = true;  // 28-bit commands have no upper bytes; 48-bit ones return the previous file
  const std::size_t c = apt::kCurrentTaskFile, p = apt::kPreviousTaskFile;
  // On return the features and command slots hold the error and status registers.
  rep.regs.features = b[c + 0];  // error
  rep.regs.count = b[c + 1];
  rep.regs.lbaLow = b[c + 2];
  rep.regs.lbaMid = b[c + 3];
  rep.regs.lbaHigh = b[c + 4];
  rep.regs.device = b[c + 5];
  rep.regs.command = b[c + 6];  // status
  if (rq.is48Bit) {
    rep.regs.hobFeatures = b[p + 0];
    rep.regs.hobCount = b[p + 1];
    rep.regs.hobLbaLow = b[p + 2];
    rep.regs.hobLbaMid = b[p + 3];
    rep.regs.hobLbaHigh = b[p + 4];
  }
  // The driver puts the bytes moved into DataTransferLength when fewer arrived.
  rep.transferred = std::min<std::size_t>(le32(b, apt::kDataTransferLength), sent);
  if (dir == DataDir::In && rq.data != nullptr) {
    // Copies no more than was asked and no more than follows the header; e.g. 48 + 512 bytes with
    // 512 asked copies 512.
    const std::size_t n = std::min(sent, b.size() - std::min(b.size(), apt::kDataOffset));
    std::copy(b.begin() + apt::kDataOffset, b.begin() + static_cast<std::ptrdiff_t>(apt::kDataOffset + n), rq.data);
  }
  const std::uint8_t status = rep.regs.command;
  // Status bit 0 is ERR and bit 5 device fault; status 0x51 has ERR set, so it reports EIO while
  // requestOk and the registers stay set for the caller.
  if ((status & 0x01) != 0 || (status & 0x20) != 0) {  // ERR or device fault
    rep.sysErrno = EIO;
    rep.errorText = fmt::format("ATA error (status 0x{:02X}, error 0x{:02X})", status, rep.regs.features);
    return rep;
  }
  // Only reads are checked for short transfers; ataOk is set only when both checks pass.
  if (dir == DataDir::In && rep.transferred < sent) {
    rep.sysErrno = EIO;
    rep.errorText = fmt::format("short transfer: {} of {} bytes arrived", rep.transferred, sent);
    return rep;
  }
  rep.ataOk = true;
  return rep;
}

// A missing CDB or one outside 6 to 16 bytes gives an empty buffer as refusal. The layout is the
// 56-byte header, 32 bytes of sense, then data from byte 88.
std::vector<std::uint8_t> BuildScsiPassThrough(const ScsiRequest& rq) {
  if (rq.cdb == nullptr || rq.cdbLength < 6 || rq.cdbLength > 16) return {};
  // Without a direction or a buffer no data area is made, and the direction byte says unspecified.
  const std::size_t dataLen = rq.dir == DataDir::None || rq.data == nullptr ? 0 : rq.dataLength;
  std::vector<std::uint8_t> b(spt::kDataOffset + dataLen, 0);
  Put16(b, spt::kLength, static_cast<std::uint16_t>(spt::kSize));
  b[spt::kCdbLength] = static_cast<std::uint8_t>(rq.cdbLength);
  // At most 32 sense bytes are asked for, the size of the sense area.
  b[spt::kSenseInfoLength] = static_cast<std::uint8_t>(std::min(rq.senseLength, spt::kSenseBytes));
  b[spt::kDataIn] = dataLen == 0 ? spt::kDataUnspecified : rq.dir == DataDir::Out ? spt::kDataOut : spt::kDataInDir;
  Put32(b, spt::kDataTransferLength, static_cast<std::uint32_t>(dataLen));
  Put32(b, spt::kTimeOutValue, static_cast<std::uint32_t>(std::max(rq.timeoutSeconds, 1)));
  Put64(b, spt::kDataBufferOffset, spt::kDataOffset);
  Put32(b, spt::kSenseInfoOffset, static_cast<std::uint32_t>(spt::kSenseOffset));
  std::copy(rq.cdb, rq.cdb + rq.cdbLength, b.begin() + spt::kCdb);
  // Only writes copy the caller's data in; a read's data area starts zeroed.
  if (dataLen > 0 && rq.dir == DataDir::Out) std::copy(rq.data, rq.data + dataLen, b.begin() + spt::kDataOffset);
  return b;
}

// Needs the whole header and sense area (88 bytes). A non-zero SCSI status sets no errno here; the
// caller judges rep.status.
ScsiReply FinishScsiPassThrough(std::span<const std::uint8_t> b, const ScsiRequest& rq, bool ioctlOk,
                                std::uint32_t winError) {
  ScsiReply rep;
  if (!ioctlOk || b.size() < spt::kDataOffset) {
    rep.sysErrno = ioctlOk ? EIO : ErrnoFromWinError(winError);
    if (rep.sysErrno == 0) rep.sysErrno = EIO;
    rep.errorText = ioctlOk ? "short answer" : WinErrorText(winError);
    return rep;
  }
  const std::size_t sent = rq.dir == DataDir::None || rq.data == nullptr ? 0 : rq.dataLength;
  rep.requestOk = true;
  rep.status = b[spt::kScsiStatus];
  rep.transferred = std::min<std::size_t>(le32(b, spt::kDataTransferLength), sent);
  const std::size_t senseLen = std::min<std::size_t>(b[spt::kSenseInfoLength], spt::kSenseBytes);
  // The driver sets SenseInfoLength to the bytes it returned; only a check condition brings any.
  if (rep.status != 0 && senseLen > 0)
    rep.sense.assign(b.begin() + spt::kSenseOffset, b.begin() + static_cast<std::ptrdiff_t>(spt::kSenseOffset + senseLen));
  // ATA registers are taken from sense only when it is descriptor-format or carries ASC/ASCQ
  // 00h/1Dh, and the decoder found registers in it.
  if (!rep.sense.empty()) {
    const AtaSense s = DecodeAtaSense(rep.sense.data(), rep.sense.size());
    const bool marked = s.descriptor || (s.asc == 0x00 && s.ascq == 0x1D);
    if (s.parsed && s.regsValid && marked) {
      rep.ataRegsValid = true;
      rep.ataRegs = s.regs;
    }
  }
  // Copies rep.transferred bytes, which never exceeds the length asked for.
  if (rq.dir == DataDir::In && rq.data != nullptr && rep.transferred > 0)
    std::copy(b.begin() + spt::kDataOffset, b.begin() + static_cast<std::ptrdiff_t>(spt::kDataOffset + rep.transferred),
              rq.data);
  return rep;
}

// A standard query for one property; AdditionalParameters stays zero.
std::array<std::uint8_t, 12> BuildStoragePropertyQuery(std::uint32_t propertyId) {
  std::array<std::uint8_t, 12> q{};
  Put32(q.data() + spq::kPropertyId, propertyId);
  Put32(q.data() + spq::kQueryType, spq::kPropertyStandardQuery);
  return q;
}

// Needs the fixed part up to RawDeviceProperties (36 bytes); the strings are read through their
// offsets.
std::optional<DeviceDescriptor> DecodeStorageDeviceDescriptor(std::span<const std::uint8_t> a) {
  if (a.size() < sdd::kRawDeviceProperties) return std::nullopt;
  DeviceDescriptor d;
  d.vendor = TextAt(a, le32(a, sdd::kVendorIdOffset));
  d.product = TextAt(a, le32(a, sdd::kProductIdOffset));
  d.revision = TextAt(a, le32(a, sdd::kProductRevisionOffset));
  d.serial = TextAt(a, le32(a, sdd::kSerialNumberOffset));
  d.busType = static_cast<int>(le32(a, sdd::kBusType));
  d.removable = a[sdd::kRemovableMedia] != 0;
  return d;
}

// Needs bytes up to and including the one-byte bus type at 24.
std::optional<AdapterDescriptor> DecodeStorageAdapterDescriptor(std::span<const std::uint8_t> a) {
  if (a.size() < sad::kBusType + 1) return std::nullopt;
  AdapterDescriptor d;
  d.maximumTransferLength = le32(a, sad::kMaximumTransferLength);
  d.busType = a[sad::kBusType];
  return d;
}

// Only Identify with CNS 0 or 1 and Get Log Page can be expressed as a protocol property query;
// anything else returns nullopt with the reason in `why` when given.
std::optional<std::vector<std::uint8_t>> BuildNvmeProtocolQuery(const NvmeAdminRequest& rq, std::string* why) {
  auto refuse = [&](std::string text) -> std::optional<std::vector<std::uint8_t>> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  constexpr std::uint8_t kIdentify = 0x06, kGetLogPage = 0x02;
  std::uint32_t property = 0, dataType = 0, value = 0, sub = 0, sub2 = 0, sub3 = 0;
  if (rq.opcode == kIdentify) {
    const std::uint32_t cns = rq.cdw10 & 0xFF;
    // The upper bits of CDW10 and all of CDW11 must be zero, since the query has no field for
    // them.
    if ((rq.cdw10 >> 8) != 0 || rq.cdw11 != 0) return refuse("Identify with a controller or set identifier");
    // CNS 1 (controller) goes to the adapter property; CNS 0 (namespace) to the device property,
    // with the namespace id as sub-value.
    if (cns == 1) {
      property = spq::kStorageAdapterProtocolSpecificProperty;
    } else if (cns == 0) {
      property = spq::kStorageDeviceProtocolSpecificProperty;
      sub = rq.nsid;
    } else {
      return refuse(fmt::format("Identify CNS {}", cns));
    }
    dataType = pspd::kNvmeDataTypeIdentify;
    value = cns;
  } else if (rq.opcode == kGetLogPage) {
    // Bits 8 to 15 of CDW10 must be zero.
    if (((rq.cdw10 >> 8) & 0xFF) != 0) return refuse("Get Log Page with a log specific field or RAE");
    // The dword count is zero-based, its lower 16 bits in CDW10 bits 16 to 31 and upper bits in
    // CDW11: CDW10 0x007F0002 asks 0x7F + 1 = 128 dwords (512 bytes) of log 2.
    const std::uint64_t dwords =
        ((static_cast<std::uint64_t>(rq.cdw11 & 0xFFFF) << 16) | (rq.cdw10 >> 16)) + 1;
    if (dwords * 4 != rq.dataLength) return refuse("Get Log Page whose length is not the data buffer's");
    // Controller-wide logs go to the adapter, logs of a namespace (or of all: FFFFFFFFh) to the device.
    property = rq.nsid == 0 ? spq::kStorageAdapterProtocolSpecificProperty : spq::kStorageDeviceProtocolSpecificProperty;
    dataType = pspd::kNvmeDataTypeLogPage;
    value = rq.cdw10 & 0xFF;
    sub = rq.cdw12;   // offset, lower 32 bits
    sub2 = rq.cdw13;  // offset, upper 32 bits
    sub3 = rq.cdw11 >> 16;  // log specific identifier
  } else {
    return refuse(fmt::format("admin command 0x{:02X} is not available through the storage property query",
                              rq.opcode));
  }
  if (rq.data == nullptr || rq.dataLength == 0) return refuse("no data buffer");
  // The room asked for is at least 512 bytes even when less data is wanted.
  const std::uint32_t length = std::max(rq.dataLength, pspd::kMinProtocolDataLength);
  // Query header (8 bytes), protocol data (40), then the data area; 512 data bytes give 560 bytes.
  std::vector<std::uint8_t> b(pspd::kInQuery + pspd::kSize + length, 0);
  Put32(b, spq::kPropertyId, property);
  Put32(b, spq::kQueryType, spq::kPropertyStandardQuery);
  const std::size_t at = pspd::kInQuery;
  Put32(b, at + pspd::kProtocolType, pspd::kProtocolTypeNvme);
  Put32(b, at + pspd::kDataType, dataType);
  Put32(b, at + pspd::kProtocolDataRequestValue, value);
  Put32(b, at + pspd::kProtocolDataRequestSubValue, sub);
  // The data offset counts from the protocol structure, so 40 puts the data right after it.
  Put32(b, at + pspd::kProtocolDataOffset, static_cast<std::uint32_t>(pspd::kSize));
  Put32(b, at + pspd::kProtocolDataLength, length);
  Put32(b, at + pspd::kProtocolDataRequestSubValue2, sub2);
  Put32(b, at + pspd::kProtocolDataRequestSubValue3, sub3);
  return b;
}

// The answer is Version, Size, then the protocol structure at byte 8, whose data offset counts
// from byte 8.
NvmeAdminReply FinishNvmeProtocolQuery(std::span<const std::uint8_t> a, std::size_t bytesReturned,
                                       const NvmeAdminRequest& rq, bool ioctlOk, std::uint32_t winError) {
  NvmeAdminReply rep;
  if (!ioctlOk) {
    rep.sysErrno = ErrnoFromWinError(winError);
    if (rep.sysErrno == 0) rep.sysErrno = EIO;
    rep.errorText = WinErrorText(winError);
    return rep;
  }
  const std::size_t n = std::min(bytesReturned, a.size());
  const auto answer = a.first(n);
  const std::size_t at = pspd::kInDescriptor;
  const std::uint64_t offset = at + static_cast<std::uint64_t>(le32(answer, at + pspd::kProtocolDataOffset));
  const std::uint64_t length = le32(answer, at + pspd::kProtocolDataLength);
  // requestOk is set even when the checks below fail; only statusOk marks usable data.
  rep.requestOk = true;
  // The protocol structure must be whole, the data must start after it, lie within the bytes
  // returned and be at least as long as asked: offset 40 (absolute 48) with 512 bytes needs 560
  // bytes returned.
  if (n < at + pspd::kSize || offset < at + pspd::kSize || offset + std::min<std::uint64_t>(length, rq.dataLength) > n ||
      length < rq.dataLength) {
    rep.sysErrno = EIO;
    rep.errorText = fmt::format("the answer holds {} of the {} data bytes asked for", length, rq.dataLength);
    return rep;
  }
  std::copy(answer.begin() + static_cast<std::ptrdiff_t>(offset),
            answer.begin() + static_cast<std::ptrdiff_t>(offset + rq.dataLength), rq.data);
  rep.statusOk = true;
  // The result is the FixedProtocolReturnData field.
  rep.result = le32(answer, at + pspd::kFixedProtocolReturnData);
  return rep;
}

std::optional<DeviceNumber> DecodeStorageDeviceNumber(std::span<const std::uint8_t> a) {
  if (a.size() < sdn::kSize) return std::nullopt;
  return DeviceNumber{le32(a, sdn::kDeviceType), le32(a, sdn::kDeviceNumber), le32(a, sdn::kPartitionNumber)};
}

// Needs 32 bytes; only bytes per sector and the disk size are taken.
std::optional<DiskGeometry> DecodeDiskGeometryEx(std::span<const std::uint8_t> a) {
  if (a.size() < dgx::kData) return std::nullopt;
  return DiskGeometry{le32(a, dgx::kBytesPerSector), le64(a, dgx::kDiskSize)};
}

std::optional<DriveLayout> DecodeDriveLayoutEx(std::span<const std::uint8_t> a) {
  if (a.size() < dlx::kPartitionEntry) return std::nullopt;
  DriveLayout d;
  d.style = le32(a, dlx::kPartitionStyle);
  const std::uint32_t count = le32(a, dlx::kPartitionCount);
  if (d.style == dlx::kStyleMbr) d.mbrSignature = le32(a, dlx::kMbrSignature);
  if (d.style == dlx::kStyleGpt) d.gptDiskId = Guid(a, dlx::kGptDiskId);
  // Entries beyond the answer are not there, whatever the count says.
  const std::size_t fit = (a.size() - dlx::kPartitionEntry) / pix::kSize;
  for (std::size_t i = 0; i < std::min<std::size_t>(count, fit); ++i) {
    const std::size_t e = dlx::kPartitionEntry + i * pix::kSize;
    LayoutPartition p;
    p.number = le32(a, e + pix::kPartitionNumber);
    p.startingOffset = le64(a, e + pix::kStartingOffset);
    p.length = le64(a, e + pix::kPartitionLength);
    // Each entry's own style chooses which half of the union is read; other styles keep only
    // number, offset and length.
    const std::uint32_t style = le32(a, e + pix::kPartitionStyle);
    if (style == dlx::kStyleMbr) {
      p.mbrType = a[e + pix::kMbrPartitionType];
      p.bootIndicator = a[e + pix::kMbrBootIndicator] != 0;
      // Because type-0 MBR slots are dropped, the partition list can be shorter than the count.
      if (p.mbrType == 0) continue;  // an empty slot
    } else if (style == dlx::kStyleGpt) {
      p.gptType = Guid(a, e + pix::kGptPartitionType);
      p.gptId = Guid(a, e + pix::kGptPartitionId);
      p.gptAttributes = le64(a, e + pix::kGptAttributes);
      p.gptName = Utf16ToUtf8(a, e + pix::kGptName, pix::kGptNameChars);
    }
    d.partitions.push_back(std::move(p));
  }
  return d;
}

// `needed` reports the size the whole answer takes, so a caller can retry with a larger buffer: a
// count of 2 needs 8 + 48 = 56 bytes.
std::vector<DiskExtent> DecodeVolumeDiskExtents(std::span<const std::uint8_t> a, std::size_t* needed) {
  std::vector<DiskExtent> out;
  if (needed) *needed = 0;
  // Without a whole count field, no extents are returned and `needed` stays 0.
  if (a.size() < vde::kNumberOfDiskExtents + 4) return out;
  const std::uint32_t count = le32(a, vde::kNumberOfDiskExtents);
  if (needed) *needed = vde::kExtents + static_cast<std::size_t>(count) * vde::kExtentSize;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = vde::kExtents + i * vde::kExtentSize;
    // Stops at the first entry that is not wholly in the answer.
    if (e + vde::kExtentSize > a.size()) break;
    out.push_back({le32(a, e + vde::kExtentDiskNumber), le64(a, e + vde::kExtentStartingOffset),
                   le64(a, e + vde::kExtentLength)});
  }
  return out;
}

std::string InstanceIdFromInterfacePath(const std::string& path) {
  std::string s = path;
  std::replace(s.begin(), s.end(), '#', '\\');
  s = s.size() > 4 ? s.substr(4) : std::string();
  const auto brace = s.find('{');
  if (brace != std::string::npos) {
    const auto slash = s.rfind('\\', brace);
    if (slash != std::string::npos) s.resize(slash);
  }
  return s;
}

// Walks the parent ids with their class names at the same index; a later match overwrites an
// earlier one, so the last matching id wins.
AdapterChain ClassifyParentsWith(const std::vector<std::string>& ids, const std::vector<std::string>& classes) {
  AdapterChain c;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::string id = ids[i];
    // Embedded NUL characters are removed before matching.
    id.erase(std::remove(id.begin(), id.end(), '\0'), id.end());
    if (id.find("VID_") != std::string::npos) c.usbDeviceId = id;
    if (id.find("ROOT_HUB") != std::string::npos) {
      c.rootHubId = id;
      std::string path = id;
      std::replace(path.begin(), path.end(), '\\', '#');
      // The root hub's id becomes an interface path by swapping '\' for '#' and adding the fixed
      // interface-class suffix.
      c.usbHubPath = "\\\\.\\" + path + "#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
    }
    if (id.rfind("PCIIDE\\", 0) == 0) c.channelId = id;
    // PCI ids count as the controller unless their class is "System"; an id without a class entry
    // counts as not System.
    if (id.rfind("PCI\\", 0) == 0 && (i >= classes.size() || classes[i] != "System")) c.controllerId = id;
    // ok is set once any id is seen, so an empty list leaves it false.
    c.ok = true;
  }
  return c;
}

}  // namespace df::platform::win
