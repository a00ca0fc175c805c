// An open drive: the one interface through which ATA register sets, SCSI command blocks and sector reads go.
// The Linux implementation (platform/linux/SgDevice.h) turns these into SG_IO requests; the simulated drives
// use the same Linux request code with its ioctl routed into the simulator.
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/NvmeCommand.h"

namespace df::platform {

enum class DataDir { None, In, Out };

// Which SCSI block carries an ATA register set: ATA PASS-THROUGH (16) (85h) or (12) (A1h).
enum class AtaBlock { Pt16, Pt12 };

// ATA registers: the current set and, for 48-bit commands, the previous ("HOB") set.
struct AtaRegs {
  std::uint8_t features = 0;  // on return: error
  std::uint8_t count = 0;
  std::uint8_t lbaLow = 0;
  std::uint8_t lbaMid = 0;
  std::uint8_t lbaHigh = 0;
  std::uint8_t device = 0;
  std::uint8_t command = 0;  // on return: status
  std::uint8_t hobFeatures = 0;
  std::uint8_t hobCount = 0;
  std::uint8_t hobLbaLow = 0;
  std::uint8_t hobLbaMid = 0;
  std::uint8_t hobLbaHigh = 0;
};

struct AtaRequest {
  AtaRegs regs;
  bool is48Bit = false;            // EXTEND
  DataDir dir = DataDir::None;     // direction the caller expects
  std::uint8_t* data = nullptr;    // data-in target or data-out source
  std::size_t dataLength = 0;      // bytes
  bool wantRegisters = false;      // ask for the returned registers (CK_COND; never on PIO data-in)
  int timeoutSeconds = 10;
  AtaBlock block = AtaBlock::Pt16;
};

struct AtaReply {
  bool requestOk = false;   // the request reached the drive and came back (ioctl and SCSI layer fine)
  bool ataOk = false;       // the command completed without an ATA error
  int sysErrno = 0;         // errno of a failed request (EIO for an ATA error or undecodable answer)
  std::string errorText;    // errno text or a description of the failure
  bool regsValid = false;   // registers came back
  // For a 48-bit command: the upper ("HOB") bytes came back too. Fixed-format sense carries only the
  // lower 24 LBA bits, so registers decoded from it leave this false.
  bool regsUpperValid = false;
  AtaRegs regs;             // error in features, status in command
  std::uint8_t scsiStatus = 0;
  std::size_t transferred = 0;
  std::vector<std::uint8_t> sense;
};

struct ScsiRequest {
  const std::uint8_t* cdb = nullptr;
  int cdbLength = 0;
  DataDir dir = DataDir::In;
  std::uint8_t* data = nullptr;
  std::size_t dataLength = 0;
  int timeoutSeconds = 2;
  std::size_t senseLength = 32;
};

struct ScsiReply {
  bool requestOk = false;   // the ioctl succeeded (the SCSI status may still be bad)
  int sysErrno = 0;
  std::string errorText;
  std::uint8_t status = 0;  // SCSI status
  std::uint16_t hostStatus = 0;
  std::uint16_t driverStatus = 0;
  std::size_t transferred = 0;
  std::vector<std::uint8_t> sense;
  // ATA registers found in the sense data (an ATA Status Return descriptor, or fixed sense marked
  // "ATA PASS-THROUGH INFORMATION AVAILABLE"), as a SAT bridge returns them for a CK_COND block.
  bool ataRegsValid = false;
  AtaRegs ataRegs;
};

class IDevice {
 public:
  virtual ~IDevice() = default;
  // Sends one ATA register set; true when requestOk and ataOk.
  virtual bool SendAta(const AtaRequest& request, AtaReply* reply) = 0;
  // Sends one SCSI command block; true when the ioctl succeeded (check reply->status).
  virtual bool SendScsi(const ScsiRequest& request, ScsiReply* reply) = 0;
  // Reads one 512-byte sector; answers the bytes read (512) or -1 with *err set to errno.
  virtual long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) = 0;
  // The IDENTIFY data the operating system already holds for this drive (on Linux the words libata
  // read when it attached the disk), read without sending the drive anything; false when there are none.
  virtual bool KernelIdentify(std::array<std::uint8_t, 512>* /*out*/) { return false; }
  // Sends one NVMe admin command; true when it completed with status 0. Devices that are no NVMe
  // controller refuse with ENOTTY.
  virtual bool SendNvmeAdmin(const NvmeAdminRequest& /*request*/, NvmeAdminReply* reply) {
    if (reply) {
      *reply = NvmeAdminReply{};
      reply->sysErrno = 25;  // ENOTTY
      reply->errorText = "not an NVMe device";
    }
    return false;
  }
  // The namespace the opened node stands for; 0 for a controller node (no namespace), -1 when unknown.
  virtual long NvmeNamespaceId() { return -1; }
};

}  // namespace df::platform
