// Parts of a controller's device identifier (PCI\VEN_xxxx&DEV_xxxx&…) and the PCI classes that are
// never taken as the storage controller.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace df::controller {

// The text between the first "VEN_" (or "DEV_"; any case) and the next "&"; nothing when either is missing.
std::optional<std::string> VendorPart(std::string_view deviceId);
std::optional<std::string> DevicePart(std::string_view deviceId);

// A PCI function of this class code (base, sub-class, interface) counts as "System": bridges and
// base system peripherals are never a drive's controller.
bool PciClassIsSystem(std::uint32_t classCode);

// The identifier of a PCI function in the PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx&REV_xx form
// (upper-case hexadecimal), followed by "\" and the function's address when one is given.
std::string PciDeviceId(std::uint16_t vendor, std::uint16_t device, std::uint16_t subVendor,
                        std::uint16_t subDevice, std::uint8_t revision, std::string_view address);

}  // namespace df::controller
