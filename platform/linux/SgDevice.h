// The Linux request code: ATA register sets and SCSI command blocks as SG_IO requests.
// The ioctl and the sector read are function objects, so tests and the simulated drives receive
// the exact sg_io_hdr requests this code builds.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Device.h"
#include "platform/Platform.h"

namespace df::platform {

// ioctl(fd, request, arg): 0 or -1 with errno set, like the system call.
using IoctlFn = std::function<int(int fd, unsigned long request, void* arg)>;
// pread(fd, buf, count, offset): bytes read or -1 with errno set.
using PreadFn = std::function<long(int fd, void* buf, std::size_t count, std::int64_t offset)>;

// The ATA protocol a register set is sent with: commands that never move data are sent as non-data
// whatever the caller's data length (READ NATIVE MAX ADDRESS EXT, CHECK POWER MODE, SET FEATURES,
// the S.M.A.R.T. non-data sub-commands ...).
bool AtaCommandIsNonData(const AtaRegs& regs);
// The effective direction of a request (None for non-data commands or zero length).
DataDir EffectiveDirection(const AtaRequest& request);

// ATA PASS-THROUGH (16) and (12) blocks: protocol 3 non-data / 4 PIO data-in / 5 PIO data-out,
// T_LENGTH = 2 (sector count) and BYT_BLOK = 1 for data, T_DIR = 1 for data-in, EXTEND for 48-bit,
// CK_COND only when registers are wanted and the command is not a PIO data-in command.
std::array<std::uint8_t, 16> BuildAtaPassThrough16(const AtaRequest& request);
std::array<std::uint8_t, 12> BuildAtaPassThrough12(const AtaRequest& request);

// Decoded sense data of an ATA PASS-THROUGH command.
struct AtaSense {
  bool parsed = false;       // a known response code (70h-73h)
  bool descriptor = false;   // 72h/73h
  std::uint8_t key = 0, asc = 0, ascq = 0;
  bool regsValid = false;    // ATA registers found (descriptor 09h, or the fixed-format fields)
  bool extend = false;
  AtaRegs regs;              // error in features, status in command
};
// Descriptor sense (72h): ATA Status Return descriptor 09h. Fixed sense (70h): the registers as the
// Linux 6.1 libata stack puts them (error, status, device, count at bytes 8-11, LBA low/mid/high at
// bytes 17-19); with the VALID bit set, the standard SAT layout (INFORMATION bytes 3-6, LBA at 9-11).
AtaSense DecodeAtaSense(const std::uint8_t* sense, std::size_t length);

// An open device node (or a simulated one) spoken to through SG_IO.
class SgDevice final : public IDevice {
 public:
  SgDevice(int fd, IoctlFn ioctlFn, PreadFn preadFn, bool ownsFd);
  ~SgDevice() override;
  SgDevice(const SgDevice&) = delete;
  SgDevice& operator=(const SgDevice&) = delete;

  bool SendAta(const AtaRequest& request, AtaReply* reply) override;
  bool SendScsi(const ScsiRequest& request, ScsiReply* reply) override;
  long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) override;
  // Real devices: libata's cached IDENTIFY words from sysfs; the simulator hands in its own source.
  bool KernelIdentify(std::array<std::uint8_t, 512>* out) override;
  using KernelIdFn = std::function<bool(std::array<std::uint8_t, 512>*)>;
  void SetKernelIdentitySource(KernelIdFn fn) { kernelId_ = std::move(fn); }

  int Fd() const { return fd_; }

 private:
  // HDIO_DRIVE_CMD (IDENTIFY, S.M.A.R.T. reads) / HDIO_DRIVE_TASK (non-data, registers back), for the
  // ATA PASS-THROUGH (12) requests when the device has no SG_IO.
  bool SendAtaHdio(const AtaRequest& request, DataDir dir, AtaReply* reply);
  bool SendAtaOnce(const AtaRequest& request, AtaReply* reply);
  // Runs `request` with descriptor-format sense switched on in the control mode page and restores the
  // page after it; false (request not run) when the page cannot be read or changed.
  bool WithDescriptorSense(const std::function<void()>& request);

  int fd_;
  IoctlFn ioctl_;
  PreadFn pread_;
  bool ownsFd_;
  KernelIdFn kernelId_;
};

// The real ioctl and pread.
IoctlFn SystemIoctl();
PreadFn SystemPread();

// Opens /dev nodes by drive number from the disk enumeration: O_RDWR | O_NONBLOCK.
class LinuxDeviceOpener final : public IDeviceOpener {
 public:
  explicit LinuxDeviceOpener(std::shared_ptr<IDiskEnumerator> disks) : disks_(std::move(disks)) {}
  std::unique_ptr<IDevice> Open(int driveNumber, int* err) override;

 private:
  std::shared_ptr<IDiskEnumerator> disks_;
};

}  // namespace df::platform
