// NVMe members of the drive object: the admin commands (Identify Controller, Identify Namespace,
// Get Log Page 02h/01h/06h, Device Self-test) and the identity and health they give.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drives/DriveCore.h"
#include "drives/NvmeDecode.h"

namespace df {

class NvmeFacts : public virtual DriveCore {
 public:
  // The drive hangs on the NVMe bus (it is sent NVMe admin commands, never ATA ones).
  bool IsNvme() const;
  const NvmeRecord& Nvme() const { return rec_.nvme; }

  // One log page as the controller sent it, or why not.
  struct LogRead {
    bool ok = false;
    bool unsupported = false;  // the controller refused the page (Invalid Log Page / Invalid Field)
    std::vector<std::uint8_t> bytes;
    std::string error;         // one line, empty when ok
  };
  // Opens the device, reads log 01h (the entries the controller holds), 02h or 06h and closes it again.
  LogRead ReadNvmeLog(std::uint8_t lid);
  // The self-test log decoded, read now; nothing when it cannot be read (*why says why).
  std::optional<nvme::SelfTestLog> NvmeSelfTestLog(std::string* why = nullptr);

  // Device Self-test: nvme::kSelfTestShort, kSelfTestExtended or kSelfTestAbort. Opens and closes the
  // device itself. False with LastError() set when the controller refuses or cannot be reached.
  bool NvmeSelfTest(std::uint8_t code);
  // Why a self-test code cannot be started; empty when it can.
  std::string NvmeSelfTestRefusal(std::uint8_t code) const;
  // "about 2 minutes", "about 25 minutes" (extended: the controller's own estimate).
  std::string NvmeSelfTestTime(std::uint8_t code) const;

  // ---- identity texts ----
  std::string NVMe_Version() const;
  std::string NVMe_IEEE_OUI() const;
  int NVMe_ControllerID() const { return rec_.nvme.controller.controllerId; }
  // The number of namespaces the controller takes at most (Identify Controller NN), not how many exist.
  std::uint32_t NVMe_Namespaces() const { return rec_.nvme.controller.namespaces; }
  std::string NVMe_PCIVendorID() const;      // "0x144D"
  std::string NVMe_PCIVendor() const;        // the vendor's name, else the ID with "(not in database)"
  std::string NVMe_LBAFormats() const;
  std::string NVMe_Features() const;         // "Volatile Write Cache, Format NVM, Self-test, Sanitize, ..."
  std::string NVMe_Capacity() const;         // TNVMCAP as a size, "n/a" when 0
  std::string NVMe_TemperatureThresholds() const;  // "warning 80 °C, critical 85 °C"
  std::string NVMe_SizeText(bool withBlockSize) const;  // namespace size × LBA data size

 protected:
  // ---- acquisition (the drive object runs it on an open handle) ----
  void ResetNvmeData();
  // Identify Controller, Identify Namespace (when the node has one) and the health log; fills the
  // identity fields of the record. True when the controller answered Identify Controller.
  bool ReadNvmeFacts();
  // The periodic reads: the health log again (the device is opened and closed here). False when it
  // cannot be read; then the record holds no health log.
  bool RereadNvmeHealth();
  // After manufacturer detection: an NVMe drive is solid-state, power-on time in hours, no factors.
  void ApplyNvmeProfile();

 private:
  // Sends one admin command reading `cmd.dataLength` bytes into *data; false with *error set.
  bool SendAdmin(const nvme::AdminCommand& cmd, std::vector<std::uint8_t>* data, std::string* error,
                 std::uint16_t* status = nullptr);
  std::uint32_t LogBytes(std::uint8_t lid) const;
};

}  // namespace df
