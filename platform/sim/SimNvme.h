// A simulated NVMe controller: answers the admin commands the program sends (Identify, Get Log Page,
// Device Self-test) from a fixture folder, checking every field of each command as a controller does.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sim/Fixture.h"
#include "platform/sim/SimDrive.h"

namespace df::sim {

// Status fields the simulated controller answers (status code type in bits 10:8).
inline constexpr std::uint16_t kNvmeOk = 0x000;
inline constexpr std::uint16_t kNvmeInvalidOpcode = 0x001;
inline constexpr std::uint16_t kNvmeInvalidField = 0x002;
inline constexpr std::uint16_t kNvmeAbortRequested = 0x007;
inline constexpr std::uint16_t kNvmeInvalidNamespace = 0x00B;
inline constexpr std::uint16_t kNvmeInvalidLogPage = 0x109;
inline constexpr std::uint16_t kNvmeSelfTestInProgress = 0x11D;

struct NvmeAdminIn {
  std::uint8_t opcode = 0;
  std::uint32_t nsid = 0;
  std::uint32_t cdw10 = 0, cdw11 = 0, cdw12 = 0, cdw13 = 0;
  std::uint32_t dataLength = 0;
};

class SimNvmeController {
 public:
  SimNvmeController(const DriveFixture& fixture, std::shared_ptr<SimClock> clock);

  // Runs one admin command: the status, and in *data the bytes the controller sends (dataLength bytes).
  std::uint16_t Execute(const NvmeAdminIn& in, std::vector<std::uint8_t>* data);

  // The node's namespace (0: a controller node).
  std::uint32_t NamespaceId() const { return nsid_; }
  // The log as the controller holds it now (empty when it has none).
  std::vector<std::uint8_t> Log(int lid);
  bool SelfTestRunning();
  std::uint8_t RunningCode();

 private:
  void Tick();
  void Record(std::uint8_t code, std::uint8_t result);
  bool Refused(const char* what) const;
  std::uint64_t PowerOnHours() const;

  DriveFixture fx_;
  std::shared_ptr<SimClock> clock_;
  std::uint32_t nsid_;
  std::uint16_t oacs_ = 0;
  std::uint16_t extendedMinutes_ = 0;
  std::vector<std::uint8_t> selfTestLog_;  // 564 bytes when the controller has self-tests
  bool running_ = false;
  std::uint8_t code_ = 0;
  double start_ = 0, duration_ = 0;
};

}  // namespace df::sim
