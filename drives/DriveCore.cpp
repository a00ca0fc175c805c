/*
 * Sends ATA and SCSI commands to one physical drive through a platform Device and leaves requests
 * and answers in member buffers at fixed byte offsets, which callers read afterwards.
 * OpenDriveHandle has to succeed first: each Call* method and IdentifyOverBridge fails with EBADF
 * text while device_ is null. Each transport clears its own buffers, fills an AtaRequest or
 * ScsiRequest, and on failure records lastError_ and/or lastSystemError_ and writes to DebugLog.
 * The bridge methods share scsiData_, scsiCdb_ and scsiSense_, so each bridge call overwrites what
 * the previous one left there.
 */
#include "drives/DriveCore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drives/BridgeCommandBlocks.h"
#include "drives/DebugLog.h"
#include "platform/Device.h"

namespace df {

namespace {

using platform::AtaBlock;
using platform::AtaReply;
using platform::AtaRequest;
using platform::DataDir;
using platform::ScsiReply;
using platform::ScsiRequest;

std::string N(long long v) { return std::to_string(v); }

// Upper-case hexadecimal without leading zeros ("0", "7", "4A").
std::string Hex(std::uint8_t v) {
  static const char* d = "0123456789ABCDEF";
  return v >= 16 ? std::string{d[v >> 4], d[v & 15]} : std::string(1, d[v]);
}

// Stores v least significant byte first; the caller provides four bytes of room at p.
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Bytes start..start+len of a buffer, cut at the first NUL.
std::string CutAtNul(const std::uint8_t* p, std::size_t len) {
  std::string s;
  for (std::size_t i = 0; i < len && p[i] != 0; ++i) s += static_cast<char>(p[i]);
  return s;
}

// The task-file registers of one command as the request code takes them.
platform::AtaRegs TaskFile(std::uint8_t features, std::uint8_t count, std::uint8_t lbaLow, std::uint8_t lbaMid,
                           std::uint8_t lbaHigh, std::uint8_t device, std::uint8_t command) {
  platform::AtaRegs r;
  r.features = features;
  r.count = count;
  r.lbaLow = lbaLow;
  r.lbaMid = lbaMid;
  r.lbaHigh = lbaHigh;
  r.device = device;
  r.command = command;
  return r;
}

// Renames the reply registers as they read after a command: features becomes Error, command
// becomes Status, and the hob registers become the Prev* halves of a 48-bit address. upperValid
// needs both validity flags.
AtaRegisters ToRegisters(const AtaReply& r) {
  AtaRegisters t;
  t.Error = r.regs.features;
  t.SectorCount = r.regs.count;
  t.LbaLow = r.regs.lbaLow;
  t.LbaMid = r.regs.lbaMid;
  t.LbaHigh = r.regs.lbaHigh;
  t.Device = r.regs.device;
  t.Status = r.regs.command;
  t.PrevSectorCount = r.regs.hobCount;
  t.PrevLbaLow = r.regs.hobLbaLow;
  t.PrevLbaMid = r.regs.hobLbaMid;
  t.PrevLbaHigh = r.regs.hobLbaHigh;
  t.valid = r.regsValid;
  t.upperValid = r.regsValid && r.regsUpperValid;
  return t;
}

// With err 0, the detail or a fixed text is kept. Otherwise "errno N: " comes first, followed by
// the detail or strerror; (5, "") gives "errno 5: " plus strerror(5).
std::string SysText(int err, const std::string& detail) {
  if (err == 0) return detail.empty() ? "no system error: the drive answered without the expected data" : detail;
  std::string t = "errno " + std::to_string(err) + ": ";
  t += detail.empty() ? std::string(std::strerror(err)) : detail;
  return t;
}

}  // namespace

DriveCore::DriveCore(std::shared_ptr<platform::Platform> platform) : platform_(std::move(platform)) {}
DriveCore::~DriveCore() { CloseDriveHandle(); }

bool DriveCore::HandleIsOpen() const { return device_ != nullptr; }

// 0xA0, with 0x10 for an odd drive number (addressed as the secondary device).
std::uint8_t DriveCore::DeviceRegister() const {
  // For example, Drive_Number 3 gives 0xB0 and Drive_Number 2 gives 0xA0.
  return static_cast<std::uint8_t>(0xA0 | ((rec_.Drive_Number & 1) ? 0x10 : 0));
}

bool DriveCore::OpenDriveHandle() {
  // Any open device is dropped first, so a failed reopen leaves no handle. Only physical drives on
  // a platform with a device service are tried; other cases keep EBADF.
  device_.reset();
  int err = EBADF;
  std::string why;
  if (rec_.Drive_Type == kDriveTypePhysical && platform_ && platform_->devices) {
    // A drive object made without its enumeration entry takes the entry listed under its number
    // (numbers stay with their disk while it is present), once; from then on it is held to that disk.
    if (disk_.number < 0 && platform_->disks)
      for (const auto& d : platform_->disks->EnumerateDisks())
        if (d.number == rec_.Drive_Number) disk_ = d;
    if (disk_.number < 0) {
      err = ENOENT;
      why = "no disk is listed under this drive's number";
    } else {
      err = 0;
      device_ = platform_->devices->Open(disk_, &err, &why);
      // A platform that returns no device yet leaves err at 0 is reported as ENODEV.
      if (!device_ && err == 0) err = ENODEV;
    }
  }
  if (!device_) {
    if (!why.empty()) DebugLog("OpenDriveHandle: " + why);
    DebugLog("Failed Get DriveHandle Error: " + N(err));
    // err is nonzero on every path to here (ENOENT, ENODEV, EBADF or the platform's own code), so
    // the text always starts with "errno N: ".
    lastSystemError_ = SysText(err, why.empty() ? std::string("cannot open the device: ") + std::strerror(err)
                                                 : "cannot open the device: " + why);
    return false;
  }
  return true;
}

bool DriveCore::CloseDriveHandle() {
  // After this, every call fails with EBADF until OpenDriveHandle succeeds again.
  device_.reset();
  return false;
}

// ---------------------------------------------------------------------------------------------------
bool DriveCore::CallDriveSMART(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid,
                               std::uint8_t LbaHigh, int BufferSize, std::uint32_t Request,
                               std::uint8_t SectorCountReg, std::uint8_t LbaLow, int OutSize) {
  // Numbers at or above kMaxPhysicalDrives return false before any buffer or error text is
  // touched.
  if (rec_.Drive_Number >= kMaxPhysicalDrives) return false;
  smartIn_.fill(0);
  smartOut_.fill(0);
  smartRegsValid_ = false;
  const std::uint8_t device = DeviceRegister();
  // smartIn_ holds the size at 0, the registers at 4..10 and the drive number at 12. smartOut_
  // holds the size at 0, the status at 4..5, and the data or returned registers from 16.
  PutLe32(smartIn_.data(), static_cast<std::uint32_t>(BufferSize));
  smartIn_[4] = Features;
  smartIn_[5] = SectorCountReg;
  smartIn_[6] = LbaLow;
  smartIn_[7] = LbaMid;
  smartIn_[8] = LbaHigh;
  smartIn_[9] = device;
  smartIn_[10] = Command;
  smartIn_[12] = static_cast<std::uint8_t>(rec_.Drive_Number);
  PutLe32(smartOut_.data(), static_cast<std::uint32_t>(OutSize));

  AtaRequest rq;
  rq.regs = TaskFile(Features, SectorCountReg, LbaLow, LbaMid, LbaHigh, device, Command);
  rq.block = AtaBlock::Pt12;
  rq.timeoutSeconds = 10;
  // Only SMART_RCV_DRIVE_DATA with a positive size reads data, at most 512 bytes from offset 16;
  // every other request moves no data and asks for the registers instead.
  const int dataLen = std::clamp(OutSize, 0, 512);
  if (Request == SMART_RCV_DRIVE_DATA && dataLen > 0) {
    rq.dir = DataDir::In;
    rq.data = smartOut_.data() + 16;
    rq.dataLength = static_cast<std::size_t>(dataLen);
  } else {
    rq.wantRegisters = true;
  }

  AtaReply rep;
  bool requestOk = false;
  int lastErr = EBADF;
  if (device_) {
    // Success is taken from rep.requestOk, not from the return value of SendAta.
    device_->SendAta(rq, &rep);
    requestOk = rep.requestOk;
    lastErr = rep.sysErrno;
  }
  if (requestOk) {
    // A request that reached the drive but failed in ATA puts 1 at byte 4 and the Error register
    // at byte 5; byte 4 alone decides the result.
    if (!rep.ataOk) {
      smartOut_[4] = 1;  // SMART_IDE_ERROR
      smartOut_[5] = rep.regsValid ? rep.regs.features : 0;
    }
    // Returned registers land at 16..22 in task-file order, where a data read would have put its
    // data.
    if (rq.dir == DataDir::None && rep.regsValid) {
      smartRegsValid_ = true;
      smartOut_[16] = rep.regs.features;
      smartOut_[17] = rep.regs.count;
      smartOut_[18] = rep.regs.lbaLow;
      smartOut_[19] = rep.regs.lbaMid;
      smartOut_[20] = rep.regs.lbaHigh;
      smartOut_[21] = rep.regs.device;
      smartOut_[22] = rep.regs.command;
    }
    if (smartOut_[4] == 0) return true;
    lastRequestErrno_ = lastErr;
    lastError_ = "Return Value: 1, Status Drive Error: " + N(smartOut_[4]);
    lastSystemError_ = SysText(lastErr, rep.errorText);
  } else {
    lastRequestErrno_ = lastErr;
    // For example, Features 0xD0 and Command 0xB0 give "Command: 208,176," followed by the request
    // code.
    lastError_ = "Return Value: 0, LastDLLError: " + N(lastErr) + ", Command: " + N(Features) + "," + N(Command) +
                 "," + N(Request);
    lastSystemError_ = SysText(lastErr, rep.errorText);
  }
  DebugLog("CallDrive FAILED [" + lastError_ + "]");
  return false;
}

// ---------------------------------------------------------------------------------------------------
bool DriveCore::CallDriveATAPassThrough(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid,
                                        std::uint8_t LbaHigh, int DataLength, std::uint8_t SectorCountReg,
                                        std::uint8_t LbaLow, bool Is48Bit, std::uint8_t DeviceBits) {
  if (rec_.Drive_Number >= kMaxPhysicalDrives) return false;
  // 28-bit and 48-bit calls keep separate data and register buffers, so one does not overwrite the
  // other's results.
  auto& data = Is48Bit ? ata48Data_ : ata28Data_;
  auto& regs = Is48Bit ? ata48Regs_ : ata28Regs_;
  data.fill(0);
  regs = AtaRegisters{};

  AtaRequest rq;
  rq.is48Bit = Is48Bit;
  rq.timeoutSeconds = 10;
  rq.block = AtaBlock::Pt16;
  rq.regs.features = Features;
  rq.regs.count = SectorCountReg;
  rq.regs.device = static_cast<std::uint8_t>(DeviceRegister() | DeviceBits);
  rq.regs.command = Command;
  // Other 28-bit commands send zero LBA registers whatever is passed. 48-bit commands carry LbaLow
  // and LbaMid but not LbaHigh.
  if (Is48Bit) {
    // READ LOG EXT names the log in LBA 7:0 and the page in LBA 15:8.
    rq.regs.lbaLow = LbaLow;
    rq.regs.lbaMid = LbaMid;
  } else if (Command == 0xB0) {
    rq.regs.lbaLow = LbaLow;
    rq.regs.lbaMid = LbaMid;
    rq.regs.lbaHigh = LbaHigh;
  }
  // 0xCF is put in data[0] before the read. If it is still there after a successful request,
  // nothing was read and the register checks below decide.
  const bool markerSet = DataLength >= 1;
  if (markerSet) {
    rq.dir = DataDir::In;
    rq.data = data.data();
    rq.dataLength = static_cast<std::size_t>(std::min(DataLength, 512));
    data[0] = 0xCF;
  }
  // Features 0xD6 with LbaLow 0xE0 on a 28-bit call sends sctBlock_ to the drive instead of
  // reading. It keeps a length already set from DataLength, or 512 otherwise.
  if (!Is48Bit && Features == 0xD6 && LbaLow == 0xE0) {
    std::copy(sctBlock_.begin(), sctBlock_.end(), data.begin());
    rq.dir = DataDir::Out;
    rq.data = data.data();
    if (rq.dataLength == 0) rq.dataLength = 512;
  }
  // Registers must come back for non-data commands (CHECK POWER MODE, READ NATIVE MAX ADDRESS EXT).
  // (The request code never sets CK_COND on PIO data-in; commands that move no data are sent as non-data.)
  rq.wantRegisters = rq.dir != DataDir::Out;

  AtaReply rep;
  bool requestOk = false;
  int lastErr = EBADF;
  if (device_) {
    requestOk = device_->SendAta(rq, &rep);
    lastErr = rep.sysErrno;
    regs = ToRegisters(rep);
  }
  if (requestOk && data[0] != 0xCF) {
    DebugLog("CallDrive via ATAPassThrough OK ");
    return true;
  }
  // A native maximum needs all of its bits: registers from fixed-format sense lack the upper 24 of a
  // 48-bit address, and an address built from them would be a different number.
  if (requestOk && DeviceBits == 0x40 && regs.valid && (regs.upperValid || !Is48Bit)) {
    // The address takes PrevLbaLow as bits 31..24. For example, PrevLbaLow 0x01, LbaHigh 0x2A,
    // LbaMid 0x3B and LbaLow 0x4C give 0x012A3B4C.
    const std::uint32_t addr = (static_cast<std::uint32_t>(regs.PrevLbaLow) << 24) |
                               (static_cast<std::uint32_t>(regs.LbaHigh) << 16) |
                               (static_cast<std::uint32_t>(regs.LbaMid) << 8) | regs.LbaLow;
    rec_.NativeMaxAddress = static_cast<std::int32_t>(addr);
    return true;
  }
  if (requestOk && DeviceBits == 0x40) lastErr = EIO;  // no registers (or not all of them) came back
  lastRequestErrno_ = lastErr;
  // Buf[0] of 207 (0xCF) shows that the marker survived and no data arrived.
  lastError_ = "Return Value: " + N(requestOk ? 1 : 0) + ", LastDLLError: " + N(lastErr) + ", Buf[0]: " + N(data[0]);
  lastSystemError_ = SysText(lastErr, rep.errorText);
  DebugLog("CallDrive via ATAPassThrough FAILED [" + lastError_ + "]");
  return false;
}

// ---------------------------------------------------------------------------------------------------
bool DriveCore::CallDrivePassThrough(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid,
                                     std::uint8_t LbaHigh, int DataLength, std::uint32_t /*Request*/,
                                     std::uint8_t SectorCountReg, std::uint8_t LbaLow, std::uint8_t Marker) {
  if (rec_.Drive_Number >= kMaxPhysicalDrives) return false;
  // ideArea_ holds the registers at 0..6, the length at 8, and the marker at 12; a data read lands
  // from 12 on and overwrites the marker.
  ideArea_.fill(0);
  const std::uint8_t device = DeviceRegister();
  ideArea_[0] = Features;
  ideArea_[1] = SectorCountReg;
  ideArea_[2] = LbaLow;
  ideArea_[3] = LbaMid;
  ideArea_[4] = LbaHigh;
  ideArea_[5] = device;
  ideArea_[6] = Command;
  PutLe32(ideArea_.data() + 8, static_cast<std::uint32_t>(DataLength));
  // With Marker 0xCF, success also needs byte 12 changed by the read; with any other marker, a
  // successful request is enough.
  ideArea_[12] = Marker;

  AtaRequest rq;
  rq.regs = TaskFile(Features, SectorCountReg, LbaLow, LbaMid, LbaHigh, device, Command);
  rq.block = AtaBlock::Pt12;
  rq.timeoutSeconds = 10;
  if (DataLength > 0) {
    rq.dir = DataDir::In;
    rq.data = ideArea_.data() + 12;
    rq.dataLength = static_cast<std::size_t>(std::min(DataLength, 512));
  } else {
    rq.wantRegisters = true;
  }

  AtaReply rep;
  bool requestOk = false;
  int lastErr = EBADF;
  if (device_) {
    requestOk = device_->SendAta(rq, &rep);
    lastErr = rep.sysErrno;
  }
  if (requestOk) {
    // Returned registers replace the sent ones in place, so callers read the answer from the same
    // bytes.
    if (rep.regsValid) {
      ideArea_[0] = rep.regs.features;
      ideArea_[1] = rep.regs.count;
      ideArea_[2] = rep.regs.lbaLow;
      ideArea_[3] = rep.regs.lbaMid;
      ideArea_[4] = rep.regs.lbaHigh;
      ideArea_[5] = rep.regs.device;
      ideArea_[6] = rep.regs.command;
    }
    if (Marker != 0xCF || ideArea_[12] != 0xCF) {
      DebugLog("CallDrive via PassThrough OK ");
      return true;
    }
    // A surviving marker is logged here, but lastError_ and lastSystemError_ keep their earlier
    // texts.
    DebugLog("CallDrive via PassThrough FAILED , Buffer[0]=" + N(ideArea_[12]));
    return false;
  }
  // This path sets no lastRequestErrno_.
  lastError_ = "Return Value: 0, LastDLLError: " + N(lastErr);
  lastSystemError_ = SysText(lastErr, rep.errorText);
  DebugLog("CallDrive via PassThrough FAILED [" + lastError_ + "]");
  return false;
}

// ---------------------------------------------------------------------------------------------------
bool DriveCore::CallDriveSCSIMiniport(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid,
                                      std::uint8_t LbaHigh, int DataLength, std::uint32_t ControlCode,
                                      std::uint8_t SectorCountReg, std::uint8_t LbaLow, int OutSize,
                                      bool Is48Bit) {
  const int dataLen = std::clamp(DataLength, 0, 512);
  const std::size_t inLen = Is48Bit ? 60 : static_cast<std::size_t>(2 * dataLen + 60);
  // The buffer takes the largest of three lengths, so it also fits 2 x DataLength + 60 bytes of
  // request and OutSize + 559 bytes of reply.
  const std::size_t outLen = static_cast<std::size_t>(std::max(OutSize, 0)) + 559;
  // At least 2 x 512 + 61 bytes, so that the SCT block at byte 60 and a reply page at byte 44 always fit.
  miniportBuffer_.assign(std::max<std::size_t>({static_cast<std::size_t>(2 * 512 + 61), inLen, outLen}), 0);
  std::uint8_t* b = miniportBuffer_.data();
  // The header takes 0..27: the value 28, "SCSIDISK", 60, the control code, 0 and OutSize + 531.
  // The 28-bit registers follow at 28..40 and the SCT block at 60.
  PutLe32(b + 0, 28);
  std::memcpy(b + 4, "SCSIDISK", 8);
  PutLe32(b + 12, 60);
  PutLe32(b + 16, ControlCode);
  PutLe32(b + 20, 0);
  PutLe32(b + 24, static_cast<std::uint32_t>(std::max(OutSize, 0) + 531));
  const std::uint8_t device = DeviceRegister();
  const bool sct = Features == 0xD6 && LbaLow == 0xE0;
  // A 48-bit call fills none of 28..40, so the count and LBA low sent below are 0 and the device
  // register comes from DeviceRegister().
  if (!Is48Bit) {
    PutLe32(b + 28, static_cast<std::uint32_t>(dataLen));
    b[32] = Features;
    b[33] = SectorCountReg;
    b[34] = LbaLow;
    b[35] = LbaMid;
    b[36] = LbaHigh;
    b[37] = device;
    b[38] = Command;
    b[40] = static_cast<std::uint8_t>(rec_.Drive_Number);
    if (sct) std::copy(sctBlock_.begin(), sctBlock_.end(), b + 60);
  }

  // The miniport turns its control code into SMART READ LOG / SMART WRITE LOG with the registers of the
  // SENDCMDINPARAMS; on Linux that is one ATA PASS-THROUGH (16).
  const bool write = ControlCode == IOCTL_SCSI_MINIPORT_WRITE_SMART_LOG;
  std::array<std::uint8_t, 512> xfer{};
  AtaRequest rq;
  // Whatever bytes 32..38 hold, the drive gets command 0xB0 with LBA mid/high 0x4F/0xC2 and
  // features 0xD5 or 0xD6; only the count, LBA low and device come from the buffer.
  rq.regs.features = write ? 0xD6 : 0xD5;
  rq.regs.command = 0xB0;
  rq.regs.count = b[33];
  rq.regs.lbaLow = b[34];
  rq.regs.lbaMid = 0x4F;
  rq.regs.lbaHigh = 0xC2;
  rq.regs.device = Is48Bit ? device : b[37];
  rq.block = AtaBlock::Pt16;
  rq.timeoutSeconds = 60;
  rq.data = xfer.data();
  // A write without DataLength still sends a full 512-byte block, while a read without DataLength
  // moves nothing.
  rq.dataLength = static_cast<std::size_t>(dataLen > 0 ? dataLen : (write ? 512 : 0));
  if (write) {
    std::copy(b + 60, b + 60 + 512, xfer.begin());
    rq.dir = DataDir::Out;
  } else {
    rq.dir = DataDir::In;
  }

  AtaReply rep;
  bool requestOk = false;
  int lastErr = EBADF;
  if (device_) {
    device_->SendAta(rq, &rep);
    requestOk = rep.requestOk;
    lastErr = rep.sysErrno;
  }
  miniportData_.fill(0);
  if (requestOk) {
    // On success the buffer is rewritten as the reply: size at 28, status at 32..33 (1 and the
    // Error register on an ATA failure), and read data at 44. miniportData_ takes the 512 bytes
    // from 44.
    PutLe32(b + 28, static_cast<std::uint32_t>(std::max(OutSize, 0)));
    std::fill(b + 32, b + 44, 0);
    if (!rep.ataOk) {
      b[32] = 1;  // SMART_IDE_ERROR
      b[33] = rep.regsValid ? rep.regs.features : 0;
    }
    if (!write) {
      std::copy(xfer.begin(), xfer.begin() + dataLen, b + 44);
      std::copy(b + 44, b + 44 + 512, miniportData_.begin());
    }
    if (b[32] == 0) {
      DebugLog("CallDrive via SCSI-Miniport OK");
      return true;
    }
    lastError_ = "Return Value: 0, Status Drive Error: " + N(b[32]);
    lastSystemError_ = SysText(lastErr, rep.errorText);
  } else {
    lastError_ = "Return Value: 0, LastDLLError: " + N(lastErr);
    lastSystemError_ = SysText(lastErr, rep.errorText);
  }
  DebugLog("CallDrive via SCSI-Miniport Failed [" + lastError_ + "]");
  return false;
}

// ---------------------------------------------------------------------------------------------------
bool DriveCore::CallDriveSCSIThrough(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid,
                                     std::uint8_t LbaHigh, int DataLength, std::uint8_t SectorCountReg,
                                     std::uint8_t LbaLow) {
  // 1. wake the drive: file pointer to 0, read 512 bytes; neither result is tested
  {
    long long pos = -1;
    int readOk = 0;
    if (device_) {
      // With no device, the log shows -1 and 0; otherwise the position is logged as 0 whatever
      // happened.
      pos = 0;
      std::uint8_t sector[512];
      int err = 0;
      readOk = device_->ReadSector(0, sector, &err) == 512 ? 1 : 0;
    }
    DebugLog("WakeUp FielPointer Ret=" + N(pos));
    DebugLog("WakeUp Read Ret=" + N(readOk));
  }
  // 2./3. the command block of BridgeType
  scsiData_.fill(0);
  scsiCdb_.fill(0);
  scsiSense_.fill(0);
  scsiRegs_ = AtaRegisters{};
  scsiCdbLength_ = 0;
  // The commands whose answer is in the registers (CHECK POWER MODE, S.M.A.R.T. RETURN STATUS) go to a
  // SAT bridge as non-data ATA PASS-THROUGH (12) with CK_COND, so that the bridge returns the registers
  // in the sense data; the data-in block would bring back nothing but its own command block.
  const bool registerCommand = Command == 0xE5 || (Command == 0xB0 && Features == 0xDA);
  // Only SAT bridges (type 2) take this path; other bridge types send register commands with their
  // data-in block.
  const bool satRegisters = rec_.BridgeType == 2 && registerCommand;
  if (satRegisters) {
    // The block is built here, not from kBridgeBlocks, because bytes 1 and 2 differ from the SAT
    // template and bytes 10..11 are zero.
    const std::uint8_t block[12] = {0xA1, 0x06, 0x20, Features, SectorCountReg, LbaLow,
                                    LbaMid, LbaHigh, rec_.BridgeDevice, Command, 0x00, 0x00};
    std::copy(std::begin(block), std::end(block), scsiCdb_.begin());
    scsiCdbLength_ = 12;
  } else if (const auto* bb = bridge::FindBridge(rec_.BridgeType)) {
    bridge::Regs r{Features, SectorCountReg, LbaLow, LbaMid, LbaHigh, rec_.BridgeDevice, Command};
    scsiCdbLength_ = bridge::Fill(bb->command, bb->length, r, scsiCdb_);
  }
  // 4. send
  ScsiRequest rq;
  rq.cdb = scsiCdb_.data();
  rq.cdbLength = scsiCdbLength_;
  rq.dir = satRegisters ? DataDir::None : DataDir::In;
  rq.data = satRegisters ? nullptr : scsiData_.data();
  rq.dataLength = satRegisters ? 0 : static_cast<std::size_t>(std::clamp(DataLength, 0, 512));
  rq.timeoutSeconds = 2;
  rq.senseLength = 27;
  ScsiReply rep;
  bool requestOk = false;
  int lastErr = EBADF;
  if (device_) {
    requestOk = device_->SendScsi(rq, &rep);
    lastErr = rep.sysErrno;
    // Sense bytes are copied even when the request failed, as many as both buffers hold.
    std::copy_n(rep.sense.begin(), std::min(rep.sense.size(), scsiSense_.size()), scsiSense_.begin());
  }
  // 5. result
  if (requestOk && rep.ataRegsValid) {
    AtaReply asAta;
    asAta.regsValid = true;
    asAta.regs = rep.ataRegs;
    scsiRegs_ = ToRegisters(asAta);
  }
  // CHECK CONDITION that carries the registers of a command without an ATA error is the CK_COND answer.
  const bool ckCondAnswer = requestOk && rep.status == 0x02 && scsiRegs_.valid && (scsiRegs_.Status & 0x21) == 0;
  // A page read (a full sector asked for) that delivered less has not read the page.
  const bool shortPage = requestOk && rep.status == 0 && rq.dataLength >= 512 && rep.transferred < rq.dataLength;
  // For example, asking 512 bytes and getting 300 fails with EIO and "short transfer: 300 of 512
  // bytes arrived"; requests below 512 bytes accept any transfer.
  if (shortPage) {
    lastErr = EIO;
    rep.errorText = "short transfer: " + N(static_cast<long long>(rep.transferred)) + " of " +
                    N(static_cast<long long>(rq.dataLength)) + " bytes arrived";
  }
  // Success needs GOOD status, or the CK_COND answer, with no short page either way.
  if (requestOk && (rep.status == 0 || ckCondAnswer) && !shortPage) {
    DebugLog("CallDriveSCSIThrough OK SCSI Status " + N(rep.status));
    return true;
  }
  lastRequestErrno_ = lastErr;
  // The bridge transport reports through the debug log only; LastError keeps the last direct transport's text.
  lastSystemError_ = SysText(lastErr, rep.errorText) + ", SCSI status " + N(rep.status);
  DebugLog("CallDriveSCSIThrough Failed SCSI Status " + N(rep.status) + " " + N(requestOk ? 1 : 0) + " " +
           N(lastErr));
  return false;
}

// ---------------------------------------------------------------------------------------------------
bool DriveCore::IdentifyOverBridge(int Method, std::uint8_t DeviceValue) {
  scsiData_.fill(0);
  scsiCdb_.fill(0);
  scsiSense_.fill(0);
  scsiCdbLength_ = 0;
  // Method and DeviceValue stay in rec_ even when the probe fails. An unknown Method fails before
  // any I/O and sets no error text.
  rec_.BridgeType = Method;
  rec_.BridgeDevice = DeviceValue;
  const auto* bb = bridge::FindBridge(Method);
  if (!bb) return false;
  bridge::Regs r;
  r.d = DeviceValue;
  // Only the device register is filled in; the identify template holds every other byte as a
  // constant.
  scsiCdbLength_ = bridge::Fill(bb->identify, bb->length, r, scsiCdb_);

  ScsiRequest rq;
  rq.cdb = scsiCdb_.data();
  rq.cdbLength = scsiCdbLength_;
  rq.dir = DataDir::In;
  rq.data = scsiData_.data();
  rq.dataLength = 512;
  rq.timeoutSeconds = 1;
  rq.senseLength = 27;
  ScsiReply rep;
  if (!device_) {
    lastSystemError_ = SysText(EBADF, rep.errorText);
    return false;
  }
  const bool ok = device_->SendScsi(rq, &rep);
  std::copy_n(rep.sense.begin(), std::min(rep.sense.size(), scsiSense_.size()), scsiSense_.begin());
  // Returned bytes: the 80-byte header and the data; success needs more than 512.
  if (ok && rep.status == 0 && 80 + rep.transferred > 512) return true;
  lastSystemError_ = SysText(rep.sysErrno, rep.errorText) + ", SCSI status " + N(rep.status);
  return false;
}

// ---------------------------------------------------------------------------------------------------
bool DriveCore::InquirySCSI() {
  // Runs a standard INQUIRY for the identity strings, then an EVPD page 0 INQUIRY that only goes
  // to the log. It answers true whatever happened.
  scsiData_.fill(0);
  scsiCdb_.fill(0);
  scsiSense_.fill(0);
  rec_.BridgeType = 0;
  rec_.BridgeDevice = 0;
  static constexpr std::uint8_t kInquiry[6] = {0x12, 0x00, 0x00, 0x00, 0xC0, 0x00};
  std::copy(std::begin(kInquiry), std::end(kInquiry), scsiCdb_.begin());
  scsiCdbLength_ = 6;

  ScsiRequest rq;
  rq.cdb = scsiCdb_.data();
  rq.cdbLength = 6;
  rq.dir = DataDir::In;
  rq.data = scsiData_.data();
  rq.dataLength = 192;
  rq.timeoutSeconds = 2;
  rq.senseLength = 24;
  ScsiReply rep;
  bool ok = device_ ? device_->SendScsi(rq, &rep) : false;
  const std::size_t got = ok ? rep.transferred : 0;
  // The count is 76 plus the bytes moved (36 bytes give 112), or 0 when nothing moved; only a
  // nonzero count updates rec_.
  const std::size_t returned = got ? 76 + got : 0;
  std::copy_n(rep.sense.begin(), std::min(rep.sense.size(), scsiSense_.size()), scsiSense_.begin());
  DebugLog(N(static_cast<long long>(returned)) + "############");
  for (std::size_t i = 0; i < 192; ++i) {
    const std::uint8_t c = scsiData_[i];
    // NUL bytes print as a space; other bytes go into the log as they are.
    DebugLog(N(static_cast<long long>(i)) + " " + Hex(c) + " " + std::string(1, c == 0 ? ' ' : static_cast<char>(c)));
  }
  DebugLog("-----------");
  if (returned > 0) {
    // Fields come from 8..15, 16..31, 32..35 and 36..53, each cut at its first NUL, so trailing
    // space padding stays.
    rec_.Drive_VendorID = CutAtNul(scsiData_.data() + 8, 8);
    rec_.Drive_ProductID = CutAtNul(scsiData_.data() + 16, 16);
    rec_.Drive_Firmware = CutAtNul(scsiData_.data() + 32, 4);
    rec_.SerialNumber = CutAtNul(scsiData_.data() + 36, 18);
  }

  // INQUIRY with EVPD, page 0: to the debug log only.
  scsiData_.fill(0);
  scsiCdb_.fill(0);
  scsiSense_.fill(0);
  static constexpr std::uint8_t kEvpd[6] = {0x12, 0x01, 0x00, 0x00, 0xF0, 0x00};
  std::copy(std::begin(kEvpd), std::end(kEvpd), scsiCdb_.begin());
  // rq still points at scsiData_ and scsiCdb_ with a CDB length of 6, so only the length and
  // timeout change.
  rq.dataLength = 240;
  rq.timeoutSeconds = 10;
  rep = ScsiReply{};
  // The result of this request is not checked; the sense copy and both dumps run regardless.
  if (device_) device_->SendScsi(rq, &rep);
  std::copy_n(rep.sense.begin(), std::min(rep.sense.size(), scsiSense_.size()), scsiSense_.begin());
  for (std::size_t i = 0; i < 240; ++i) DebugLog(N(static_cast<long long>(i)) + " " + Hex(scsiData_[i]));
  for (std::size_t i = 0; i < 32; ++i) DebugLog(N(static_cast<long long>(i)) + " " + Hex(scsiSense_[i]));
  return true;
}

}  // namespace df
