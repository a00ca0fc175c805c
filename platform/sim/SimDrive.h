// A simulated ATA drive: answers the commands the program sends like a real drive, from a fixture folder.
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Device.h"
#include "platform/sim/Fixture.h"

namespace df::sim {

// The clock self-tests run on; tests advance it.
struct SimClock {
  double seconds = 0;
  void Advance(double s) { seconds += s; }
};

struct AtaIn {
  platform::AtaRegs regs;
  bool ext48 = false;
  platform::DataDir dir = platform::DataDir::None;  // what the host transfers
  std::size_t xferLength = 0;                      // bytes the host offers / expects
  const std::uint8_t* outData = nullptr;           // data-out bytes
};

struct AtaOut {
  bool spunUp = false;      // the command found the drive in standby (or asleep) and spun it up
  bool error = false;       // ERR in status, ABRT in error
  platform::AtaRegs regs;   // returned registers: error in features, status in command
  std::vector<std::uint8_t> data;  // data-in the drive sends
};

class SimAtaDrive {
 public:
  SimAtaDrive(DriveFixture fixture, std::shared_ptr<SimClock> clock);

  AtaOut Execute(const AtaIn& in);
  // Reads bytes of the disk image (zeros when there is no image); answers the count read (0 at the end).
  long Read(std::uint8_t* buf, std::size_t n, std::int64_t offset);

  const DriveFixture& Fixture() const { return fx_; }
  SimClock& Clock() { return *clock_; }

  // State as the drive holds it now.
  std::array<std::uint8_t, 512> IdentifyPage() const;
  std::optional<std::array<std::uint8_t, 512>> SmartDataPage();
  std::vector<std::uint8_t> LogPages(int address);  // all pages, empty when absent
  bool SmartEnabled() const { return smartEnabled_; }
  bool AutosaveEnabled() const { return autosave_; }
  bool AutoOfflineEnabled() const { return autoOffline_; }
  bool SelfTestRunning();
  std::uint64_t NativeMax() const;
  void SetPowerMode(std::uint8_t m) { powerMode_ = m; }
  // Power states: active/idle (FFh, 8xh), standby (00h), sleep. A command that needs the media (every
  // command but CHECK POWER MODE and the power commands) and a sector read spin a standby drive up; a
  // drive in sleep answers only after the reset the kernel gives it, and is then in standby.
  std::uint8_t PowerMode() const { return powerMode_; }
  bool Asleep() const { return asleep_; }
  void SetAsleep(bool on) { asleep_ = on; if (on) powerMode_ = 0x00; }
  bool InStandby() const { return asleep_ || powerMode_ == 0x00 || powerMode_ == 0x01; }
  int SpinUps() const { return spinUps_; }
  // The IDENTIFY data the kernel read when it attached the drive (what sysfs shows as ata_device/id).
  std::array<std::uint8_t, 512> AttachIdentify() const { return attachIdentify_; }

 private:
  AtaOut Dispatch(const AtaIn& in);
  AtaOut Ok(const AtaIn& in) const;
  AtaOut Abort(const AtaIn& in) const;
  AtaOut Smart(const AtaIn& in);
  AtaOut ReadLog(const AtaIn& in, int address, std::size_t firstPage, std::size_t count, bool gpl);
  AtaOut WriteLog(const AtaIn& in, int address);
  AtaOut SetFeatures(const AtaIn& in);
  AtaOut OfflineImmediate(const AtaIn& in);
  std::vector<std::uint8_t> Directory(bool gpl) const;
  bool InDirectory(int address, bool gpl) const;
  void Tick();
  void FinishSelfTest(std::uint8_t status);
  std::uint16_t Word(int w) const { return static_cast<std::uint16_t>(identify_[2 * w] | (identify_[2 * w + 1] << 8)); }
  void SetWord(int w, std::uint16_t v);
  void SetBit(int w, int bit, bool on);
  std::uint16_t PowerOnHours() const;

  DriveFixture fx_;
  std::shared_ptr<SimClock> clock_;
  std::array<std::uint8_t, 512> identify_{};
  std::map<int, std::vector<std::uint8_t>> logs_;
  bool smartEnabled_ = false;
  bool autosave_ = true;
  bool autoOffline_ = false;
  std::uint8_t powerMode_ = 0xFF;
  bool asleep_ = false;
  int spinUps_ = 0;
  std::array<std::uint8_t, 512> attachIdentify_{};
  bool SpinUp();  // true when the drive was not spinning
  bool sctTablePending_ = false;
  // self-test in progress
  bool testRunning_ = false;
  std::uint8_t testCode_ = 0;
  double testStart_ = 0;
  double testDuration_ = 0;
  std::uint8_t selfTestStatus_ = 0;  // byte 363
  std::ifstream image_;
};

}  // namespace df::sim
