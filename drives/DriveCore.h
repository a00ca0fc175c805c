// The state every member family of the drive object shares: the record, the open device and the
// device command layer (transports). Subject modules derive from it virtually; clsDiskFacts joins them.
#pragma once
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drives/DriveRecord.h"
#include "platform/Platform.h"

namespace df {

// The register set of one ATA command.
struct AtaCommand {
  std::uint8_t Features = 0;
  std::uint8_t Command = 0;
  std::uint8_t SectorCountReg = 0;
  std::uint8_t LbaLow = 0;
  std::uint8_t LbaMid = 0;
  std::uint8_t LbaHigh = 0;
  std::uint8_t DeviceBits = 0;
  bool Is48Bit = false;
  std::int32_t DataLength = 0;
};

// Registers as a drive returns them (current and, for 48-bit commands, previous/HOB).
struct AtaRegisters {
  std::uint8_t Error = 0;
  std::uint8_t SectorCount = 0;
  std::uint8_t LbaLow = 0;
  std::uint8_t LbaMid = 0;
  std::uint8_t LbaHigh = 0;
  std::uint8_t Device = 0;
  std::uint8_t Status = 0;
  std::uint8_t PrevSectorCount = 0;
  std::uint8_t PrevLbaLow = 0;
  std::uint8_t PrevLbaMid = 0;
  std::uint8_t PrevLbaHigh = 0;
  bool valid = false;  // the transport really brought registers back
  bool upperValid = false;  // 48-bit commands: the previous (HOB) bytes came back as well
};

// Request codes the callers pass, kept with their familiar values.
inline constexpr std::uint32_t SMART_SEND_DRIVE_COMMAND = 0x7C084;
inline constexpr std::uint32_t SMART_RCV_DRIVE_DATA = 0x7C088;
inline constexpr std::uint32_t IOCTL_IDE_PASS_THROUGH = 0x4D028;
inline constexpr std::uint32_t IOCTL_SCSI_MINIPORT_READ_SMART_LOG = 0x1B050B;
inline constexpr std::uint32_t IOCTL_SCSI_MINIPORT_WRITE_SMART_LOG = 0x1B050C;

class DriveCore {
 public:
  explicit DriveCore(std::shared_ptr<platform::Platform> platform = nullptr);
  virtual ~DriveCore();
  DriveCore(const DriveCore&) = delete;
  DriveCore& operator=(const DriveCore&) = delete;

  const DriveRecord& Record() const { return rec_; }
  DriveRecord& MutableRecord() { return rec_; }
  const std::shared_ptr<platform::Platform>& PlatformPtr() const { return platform_; }

  // A drive found in standby or sleep is sent nothing but CHECK POWER MODE unless the user asked for
  // it (selected it, or --wake): SetMayWake(true) lets the acquisition wake it.
  void SetMayWake(bool on) { mayWake_ = on; }
  bool MayWake() const { return mayWake_; }
  // The last acquisition (or the hidden-area read) found the drive asleep and left it so.
  bool Drive_Sleeping() const { return sleeping_; }

  const std::string& LastError() const { return lastError_; }
  // The system side of the last failure: errno and its text (and what the SG_IO answer said), e.g.
  // "errno 110: Connection timed out (SG_IO host status 0x03, driver status 0x06)". LastError keeps the
  // documented texts with the bare number.
  const std::string& LastSystemError() const { return lastSystemError_; }

  // --- device handle ---
  // The disk as the enumeration listed it: the handle is opened on its node, and only while the node
  // is still that disk.
  void KeepDisk(const platform::DiskEntry& disk) { disk_ = disk; }
  const platform::DiskEntry& KeptDisk() const { return disk_; }
  bool OpenDriveHandle();
  bool CloseDriveHandle();  // always false
  bool HandleIsOpen() const;
  platform::IDevice* Device() const { return device_.get(); }

  // --- transports; each has its own buffer, read through the accessors below ---
  bool CallDriveSMART(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid, std::uint8_t LbaHigh,
                      int BufferSize, std::uint32_t Request, std::uint8_t SectorCountReg, std::uint8_t LbaLow,
                      int OutSize);
  bool CallDriveATAPassThrough(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid,
                               std::uint8_t LbaHigh, int DataLength, std::uint8_t SectorCountReg,
                               std::uint8_t LbaLow, bool Is48Bit, std::uint8_t DeviceBits);
  bool CallDrivePassThrough(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid, std::uint8_t LbaHigh,
                            int DataLength, std::uint32_t Request, std::uint8_t SectorCountReg, std::uint8_t LbaLow,
                            std::uint8_t Marker);
  bool CallDriveSCSIMiniport(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid,
                             std::uint8_t LbaHigh, int DataLength, std::uint32_t ControlCode,
                             std::uint8_t SectorCountReg, std::uint8_t LbaLow, int OutSize, bool Is48Bit);
  bool CallDriveSCSIThrough(std::uint8_t Features, std::uint8_t Command, std::uint8_t LbaMid, std::uint8_t LbaHigh,
                            int DataLength, std::uint8_t SectorCountReg, std::uint8_t LbaLow);
  bool IdentifyOverBridge(int Method, std::uint8_t DeviceValue);
  bool InquirySCSI();

  // SMART request area: 531-byte output; data from byte 16, returned registers at 16..23.
  std::span<const std::uint8_t> SmartOutput() const { return smartOut_; }
  std::span<const std::uint8_t> SmartData() const { return std::span(smartOut_).subspan(16, 512); }
  // ATA pass-through areas: data buffer and the task files the driver returned.
  std::span<const std::uint8_t> AtaData(bool is48Bit) const { return is48Bit ? ata48Data_ : ata28Data_; }
  const AtaRegisters& AtaTaskFile(bool is48Bit) const { return is48Bit ? ata48Regs_ : ata28Regs_; }
  // IDE pass-through area: data from byte 12.
  std::span<const std::uint8_t> IdeData() const { return std::span(ideArea_).subspan(12, 512); }
  // SCSI miniport reply: data from byte 44.
  std::span<const std::uint8_t> MiniportData() const { return miniportData_; }
  // SCSI pass-through area: data buffer, command block as it stood after the call, sense bytes.
  std::span<const std::uint8_t> ScsiData() const { return scsiData_; }
  std::span<const std::uint8_t> ScsiCdb() const { return scsiCdb_; }
  int ScsiCdbLength() const { return scsiCdbLength_; }
  std::span<const std::uint8_t> ScsiSense() const { return scsiSense_; }
  // Registers the bridge returned for the last CallDriveSCSIThrough (only a SAT bridge can, and only for
  // the non-data commands sent with CK_COND); valid false when none came back.
  const AtaRegisters& ScsiTaskFile() const { return scsiRegs_; }
  // The last CallDriveSMART of a non-data command brought the drive's registers back (bytes 16-23 of
  // the output area hold them); false when the request came back without them.
  bool SmartRegistersValid() const { return smartRegsValid_; }
  // errno of the last failed request of any transport (EINVAL: the command block was refused).
  int LastRequestErrno() const { return lastRequestErrno_; }
  // The last failed request found no path to the drive any more (a helper that ended, a device that
  // was removed): an answer from nobody, never one from the drive.
  bool LastRequestFoundNoPath() const { return NoPathErrno(lastRequestErrno_); }
  static bool NoPathErrno(int e) {
#ifdef ESHUTDOWN
    if (e == ESHUTDOWN) return true;
#endif
    return e == ENOTCONN || e == ENODEV || e == ENXIO;
  }
  // SCT command block, sent as data with SMART WRITE LOG E0h.
  std::array<std::uint8_t, 512>& SctCommandBlock() { return sctBlock_; }

 protected:
  std::uint8_t DeviceRegister() const;

  DriveRecord rec_;
  std::shared_ptr<platform::Platform> platform_;
  std::unique_ptr<platform::IDevice> device_;
  platform::DiskEntry disk_;  // number -1 until kept
  std::string lastError_;
  std::string lastSystemError_;

  bool mayWake_ = false;
  bool sleeping_ = false;

  // Manufacturer detection results, read by the S.M.A.R.T. profile code.
  int Manufactor = 0;
  int MakerCode = 0;

  // transport buffers
  std::array<std::uint8_t, 32> smartIn_{};  // SENDCMDINPARAMS as sent
  std::array<std::uint8_t, 531> smartOut_{};
  std::array<std::uint8_t, 512> ata28Data_{};
  std::array<std::uint8_t, 512> ata48Data_{};
  AtaRegisters ata28Regs_{};
  AtaRegisters ata48Regs_{};
  std::array<std::uint8_t, 525> ideArea_{};
  std::array<std::uint8_t, 512> miniportData_{};
  std::array<std::uint8_t, 512> scsiData_{};
  std::array<std::uint8_t, 16> scsiCdb_{};
  int scsiCdbLength_ = 0;
  std::array<std::uint8_t, 32> scsiSense_{};
  std::array<std::uint8_t, 512> sctBlock_{};
  std::vector<std::uint8_t> miniportBuffer_;  // the whole SCSI miniport buffer of the last call
  AtaRegisters scsiRegs_{};
  bool smartRegsValid_ = false;
  int lastRequestErrno_ = 0;

 public:
  // The SENDCMDINPARAMS of the last CallDriveSMART and the miniport buffer of the last CallDriveSCSIMiniport.
  std::span<const std::uint8_t> SmartInput() const { return smartIn_; }
  std::span<const std::uint8_t> MiniportBuffer() const { return miniportBuffer_; }
};

}  // namespace df
