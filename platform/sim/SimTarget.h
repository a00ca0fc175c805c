// The SCSI side of a simulated drive: what the SG_IO requests of the Linux request code reach.
// A direct target behaves like the Linux libata SAT layer (ATA PASS-THROUGH (16) and (12)); a USB bridge
// understands exactly one of the six bridge command blocks (SAT: ATA PASS-THROUGH) and one device value.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Device.h"
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include "platform/sim/SimDrive.h"
#include "platform/sim/SimNvme.h"

namespace df::sim {

enum class SimFault {
  None,
  NoAnswer,    // every SG_IO request times out (host status DID_TIME_OUT, nothing transferred)
  Garbage,     // CHECK CONDITION with undecodable sense bytes
  AbortAll,    // the drive aborts every ATA command
  NoData,      // data-in commands complete but transfer nothing
  IoctlError,  // the ioctl itself fails with EIO
  NoSgIo,      // SG_IO is not supported (ENOTTY); HDIO_DRIVE_CMD / HDIO_DRIVE_TASK still work on a direct target
  Gone,        // every request fails with ENODEV, as for a disk removed while its node is open
};

// One request as the target received it.
struct ReceivedCommand {
  enum class Kind { Scsi, Read, HdioCmd, HdioTask, NvmeAdmin, NvmeId } kind = Kind::Scsi;
  std::vector<std::uint8_t> cdb;   // cmd_len bytes
  int cmdLength = 0;
  int dxferDirection = 0;          // SG_DXFER_*
  unsigned dxferLength = 0;
  unsigned timeoutMs = 0;
  unsigned senseMax = 0;
  bool ata = false;                // decoded as an ATA command and handed to the drive
  platform::AtaRegs regs;          // the registers the drive received
  bool ext48 = false;
  std::int64_t readOffset = 0;     // Read: offset and count
  std::size_t readCount = 0;
  std::vector<std::uint8_t> hdioArgs;  // HdioCmd: the 4 header bytes; HdioTask: the 7 register bytes (as sent)
  bool spunUp = false;             // the request found the drive in standby and spun it up
  nvme_admin_cmd nvme{};           // NvmeAdmin: the admin command structure exactly as it arrived
  std::uint16_t nvmeStatus = 0;    // NvmeAdmin: the status the controller answered
};

// The fault named in drive.json ("abort", "no-answer", "ioctl-error", "no-data"); None for any other text.
SimFault SimFaultFromName(const std::string& name);

// How a target answers CK_COND (the returned registers), for crafted answers of other SAT layers.
enum class SimRegisterAnswer {
  Descriptor,  // descriptor sense with the ATA Status Return descriptor (libata)
  Fixed,       // fixed-format sense, standard SAT layout: 24 LBA bits, EXTEND set for a 48-bit command
  None,        // GOOD without any sense data: no registers at all
};

class SimTarget : public std::enable_shared_from_this<SimTarget> {
 public:
  // bridgeType: 0 direct (libata), 1..6 a USB bridge of that BridgeType, -1 a bridge that understands nothing.
  SimTarget(std::shared_ptr<SimAtaDrive> drive, int bridgeType, std::uint8_t bridgeDevice);

  // The SG_IO entry point (request SG_IO, arg a sg_io_hdr_t*): 0, or -1 with errno.
  int Ioctl(unsigned long request, void* arg);
  long Pread(void* buf, std::size_t n, std::int64_t offset);
  // A device on this target: the Linux SG_IO request code with its ioctl and pread routed here.
  std::unique_ptr<platform::IDevice> OpenDevice(int fd);

  SimAtaDrive& Drive() { return *drive_; }
  // An NVMe controller behind this node: NVME_IOCTL_ADMIN_CMD and NVME_IOCTL_ID reach it, SG_IO does not.
  void AttachNvme(std::shared_ptr<SimNvmeController> controller) { nvme_ = std::move(controller); }
  SimNvmeController* Nvme() { return nvme_.get(); }
  std::vector<ReceivedCommand> NvmeCommands() const;  // only the admin commands
  int BridgeType() const { return bridgeType_; }
  std::uint8_t BridgeDevice() const { return bridgeDevice_; }

  const std::vector<ReceivedCommand>& Received() const { return received_; }
  std::vector<ReceivedCommand> AtaCommands() const;  // only the ATA commands handed to the drive
  void ClearReceived() { received_.clear(); }
  void SetFault(SimFault f) {
    fault_ = f;
    armed_ = SimFault::None;
  }
  // The drive answers the next `after` requests (ioctls that reach it and reads), then fails every
  // later one with `f`, as a disk that dies while its node stays.
  void SetFaultAfter(SimFault f, std::uint64_t after) {
    if (after == 0) return SetFault(f);
    fault_ = SimFault::None;
    armed_ = f;
    faultAfter_ = after;
    requests_ = 0;
  }
  void SetUnopenable(bool on) { unopenable_ = on; }
  // Every request waits this long before it is answered, as a slow disk or bridge does (0: at once).
  void SetAnswerDelayMs(int ms) { answerDelayMs_ = ms; }
  void SetRegisterAnswer(SimRegisterAnswer a) { registerAnswer_ = a; }
  // Refuses ATA PASS-THROUGH (12) with ILLEGAL REQUEST / INVALID COMMAND OPERATION CODE (the (16) block works).
  void SetRefusePt12(bool on) { refusePt12_ = on; }
  // A control mode page whose D_SENSE bit MODE SELECT can change (as libata has); with D_SENSE set,
  // registers always come back in descriptor format.
  void SetControlModePage(bool on) { controlPage_ = on; }
  bool DescriptorSenseSet() const { return dSense_; }
  // Drive-waking requests in the record (commands that spun the drive up, sector reads included).
  int SpinUpsRecorded() const;
  bool Unopenable() const { return unopenable_; }

 private:
  int Hdio(unsigned long request, std::uint8_t* args);
  int NvmeIoctl(unsigned long request, void* arg);

  std::shared_ptr<SimAtaDrive> drive_;
  std::shared_ptr<SimNvmeController> nvme_;
  int bridgeType_;
  std::uint8_t bridgeDevice_;
  SimFault fault_ = SimFault::None;
  SimFault armed_ = SimFault::None;  // the fault that starts after faultAfter_ more requests
  std::uint64_t faultAfter_ = 0;
  std::uint64_t requests_ = 0;
  void CountRequest() {
    if (armed_ != SimFault::None && ++requests_ > faultAfter_) {
      fault_ = armed_;
      armed_ = SimFault::None;
    }
  }
  bool unopenable_ = false;
  std::atomic<int> answerDelayMs_{0};
  // One request at a time, as the kernel queues a disk's requests: the window's refresh reads from a
  // thread of its own while the window may send a command of its own.
  std::mutex requestMutex_;
  SimRegisterAnswer registerAnswer_ = SimRegisterAnswer::Descriptor;
  bool refusePt12_ = false;
  bool controlPage_ = false;
  bool dSense_ = false;
  std::vector<ReceivedCommand> received_;
};

}  // namespace df::sim
