// One NVMe admin command as the program builds it, and the controller's answer. The Linux request
// code (platform/linux/NvmeDevice.h) sends it with NVME_IOCTL_ADMIN_CMD; the simulated controllers
// receive the very same request.
#pragma once
#include <cstdint>
#include <string>

namespace df::platform {

struct NvmeAdminRequest {
  std::uint8_t opcode = 0;
  std::uint32_t nsid = 0;
  std::uint32_t cdw10 = 0, cdw11 = 0, cdw12 = 0, cdw13 = 0, cdw14 = 0, cdw15 = 0;
  std::uint8_t* data = nullptr;  // data-in target (every admin command the program sends reads or moves nothing)
  std::uint32_t dataLength = 0;  // bytes
  std::uint32_t timeoutMs = 10000;
};

struct NvmeAdminReply {
  bool requestOk = false;   // the ioctl reached the controller and came back
  bool statusOk = false;    // the command completed with status 0
  int sysErrno = 0;         // errno of a failed ioctl
  std::uint16_t status = 0; // status field: status code type in bits 10:8, status code in bits 7:0
  std::uint32_t result = 0; // completion queue entry dword 0
  std::string errorText;    // errno text or the status in words
};

}  // namespace df::platform
