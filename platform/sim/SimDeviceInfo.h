// Storage descriptor, USB and controller facts of simulated drives, from their drive.json.
//
// drive.json keys read here (all optional):
//   "usb": { "vendor_id": 0x152D or "0x152D", "product_id": …, "bcd_usb": "0x0300",
//            "speed": 0..3 (low, full, high, super), "manufacturer": "…", "product": "…", "serial": "…",
//            "port": 3, "hub_ports": 4, "root_hub": "USB\\ROOT_HUB30\\usb2" }
//   "controller": { "pci_id": "PCI\\VEN_8086&DEV_A352&…", "driver": "ahci", "driver_version": "3.0",
//                   "channel_id": "ata3", "channel": "ATA Port 3", "scsi_address": "Bus Number 0, …",
//                   "max_transfer_length": 131072 }
// plus the storage descriptor strings and "bus" the fixture loader already decodes.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceInfo.h"
#include "platform/sim/Fixture.h"

namespace df::sim {

class SimTarget;

class SimDeviceInfo final : public platform::IDeviceInfo {
 public:
  explicit SimDeviceInfo(std::vector<DriveFixture> fixtures);
  std::optional<platform::StorageDescriptor> Storage(const std::string& instanceId) override;
  std::optional<platform::UsbFacts> Usb(const std::string& instanceId) override;
  std::optional<platform::ControllerFacts> Controller(const std::string& instanceId) override;

 private:
  const DriveFixture* Find(const std::string& instanceId) const;
  std::vector<DriveFixture> fixtures_;
};

std::shared_ptr<platform::IDeviceInfo> MakeSimulatedDeviceInfo(const std::vector<std::shared_ptr<SimTarget>>& targets);

}  // namespace df::sim
