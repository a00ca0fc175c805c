// The Linux request code of NVMe controllers: admin commands as NVME_IOCTL_ADMIN_CMD requests on the
// namespace (or controller) node. The ioctl and the sector read are function objects, so tests and the
// simulated controllers receive the exact nvme_admin_cmd structures this code builds.
#pragma once
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <string>

#include "platform/Device.h"
#include "platform/linux/SgDevice.h"

namespace df::platform {

// The kernel's admin command structure, filled from a request (data address and length included).
nvme_admin_cmd BuildNvmeAdminCommand(const NvmeAdminRequest& request);
// The status field in words: "Invalid Log Page (status 0x109)", ...
std::string NvmeStatusText(std::uint16_t status);
// The status an ioctl's positive answer carries: status code type and status code (bits 10:0).
constexpr std::uint16_t NvmeStatusOf(int ioctlAnswer) { return static_cast<std::uint16_t>(ioctlAnswer & 0x7FF); }

class NvmeDevice final : public IDevice {
 public:
  NvmeDevice(int fd, IoctlFn ioctlFn, PreadFn preadFn, bool ownsFd);
  ~NvmeDevice() override;
  NvmeDevice(const NvmeDevice&) = delete;
  NvmeDevice& operator=(const NvmeDevice&) = delete;

  // An NVMe controller takes no ATA register sets and (on Linux since 4.x) no SCSI command blocks.
  bool SendAta(const AtaRequest& request, AtaReply* reply) override;
  bool SendScsi(const ScsiRequest& request, ScsiReply* reply) override;
  long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) override;
  bool SendNvmeAdmin(const NvmeAdminRequest& request, NvmeAdminReply* reply) override;
  long NvmeNamespaceId() override;

 private:
  int fd_;
  IoctlFn ioctl_;
  PreadFn pread_;
  bool ownsFd_;
};

}  // namespace df::platform
