// The NVMe admin command layout of the Linux NVMe driver, for the simulated controllers of the Windows build.
#pragma once
#include <cstdint>

#include <sys/ioctl.h>

struct nvme_admin_cmd {
  std::uint8_t opcode;
  std::uint8_t flags;
  std::uint16_t rsvd1;
  std::uint32_t nsid;
  std::uint32_t cdw2;
  std::uint32_t cdw3;
  std::uint64_t metadata;
  std::uint64_t addr;
  std::uint32_t metadata_len;
  std::uint32_t data_len;
  std::uint32_t cdw10;
  std::uint32_t cdw11;
  std::uint32_t cdw12;
  std::uint32_t cdw13;
  std::uint32_t cdw14;
  std::uint32_t cdw15;
  std::uint32_t timeout_ms;
  std::uint32_t result;
};
static_assert(sizeof(nvme_admin_cmd) == 72, "the driver's layout");

// _IO('N', 0x40) and _IOWR('N', 0x41, struct nvme_admin_cmd)
#define NVME_IOCTL_ID 0x4E40ul
#define NVME_IOCTL_ADMIN_CMD 0xC0484E41ul
