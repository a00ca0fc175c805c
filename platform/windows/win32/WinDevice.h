// An open physical drive on Windows: ATA register sets through IOCTL_ATA_PASS_THROUGH, SCSI command
// blocks through IOCTL_SCSI_PASS_THROUGH, NVMe Identify and log pages through the protocol-specific
// storage property query, sectors through ReadFile.
#pragma once
#include "platform/Device.h"
#include "platform/windows/win32/WinHandle.h"

namespace df::platform::win {

class WinDevice final : public IDevice {
 public:
  // `nvme`: the disk sits on the NVMe bus (admin commands go through the storage query).
  WinDevice(Handle h, bool nvme) : h_(std::move(h)), nvme_(nvme) {}
  bool SendAta(const AtaRequest& request, AtaReply* reply) override;
  bool SendScsi(const ScsiRequest& request, ScsiReply* reply) override;
  long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) override;
  bool SendNvmeAdmin(const NvmeAdminRequest& request, NvmeAdminReply* reply) override;
  long NvmeNamespaceId() override { return nvme_ ? 1 : -1; }

 private:
  Handle h_;
  bool nvme_;
};

}  // namespace df::platform::win
