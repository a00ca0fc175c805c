/*
 * Picks the vendor and device fields out of PCI device identifiers and builds such identifiers
 * from numeric PCI fields. Part finds the marker in a lower-cased copy but cuts the result from
 * the original text, so the returned digits keep their case.
 */
#include "drives/ControllerText.h"

#include <fmt/format.h>

#include "drives/TextHelpers.h"

namespace df::controller {

namespace {

std::optional<std::string> Part(std::string_view id, std::string_view marker) {
  const std::string lower = LowerAscii(id);
  const auto start = lower.find(LowerAscii(marker));
  if (start == std::string::npos) return std::nullopt;
  const auto from = start + marker.size();
  // A field with no "&" after it counts as missing: "PCI\VEN_8086&DEV_A102" gives vendor "8086"
  // but no device part.
  const auto end = id.find('&', from);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(id.substr(from, end - from));
}

}  // namespace

std::optional<std::string> VendorPart(std::string_view deviceId) { return Part(deviceId, "VEN_"); }
std::optional<std::string> DevicePart(std::string_view deviceId) { return Part(deviceId, "DEV_"); }

bool PciClassIsSystem(std::uint32_t classCode) {
  // The base class is bits 23..16 of the class code; for example, 0x060400 has base 0x06 and
  // counts as system.
  const std::uint32_t base = (classCode >> 16) & 0xFF;
  return base == 0x06 || base == 0x08;
}

std::string PciDeviceId(std::uint16_t vendor, std::uint16_t device, std::uint16_t subVendor,
                        std::uint16_t subDevice, std::uint8_t revision, std::string_view address) {
  // SUBSYS puts the subsystem device before the subsystem vendor, so subVendor 0x1028 and
  // subDevice 0x0720 give SUBSYS_07201028.
  std::string id = fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}&SUBSYS_{:04X}{:04X}&REV_{:02X}", vendor, device,
                               subDevice, subVendor, revision);
  if (!address.empty()) id += "\\" + std::string(address);
  return id;
}

}  // namespace df::controller
