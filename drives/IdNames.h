// PCI vendor and device names and USB vendor names, read from the system's pci.ids and usb.ids.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace df {

class IdNameTables {
 public:
  // Parses the vendor (and, for PCI, device) lines of the two lists; other sections are skipped.
  static IdNameTables Parse(std::string_view pciIds, std::string_view usbIds);
  // Reads the two files; a missing or unreadable file gives empty tables, not an error.
  static IdNameTables Load(const std::string& pciIdsPath, const std::string& usbIdsPath);

  // Key: four upper-case hexadecimal digits, compared exactly ("1AF4").
  std::string PCIVendorName(std::string_view key) const;
  // Vendor and device identifiers, compared in lower case ("8086", "3A22").
  std::string PCIDeviceName(std::string_view vendor, std::string_view device) const;
  // The 16-bit USB vendor identifier as a signed number (0xFFFF is -1).
  std::string USBVendorName(std::int16_t vendorId) const;

  int VendorCount() const { return static_cast<int>(pciVendors_.size()); }
  int DeviceCount() const { return static_cast<int>(pciDevices_.size()); }
  int UsbVendorCount() const { return static_cast<int>(usbVendors_.size()); }

 private:
  std::unordered_map<std::string, std::string> pciVendors_;   // "1AF4" -> name
  std::unordered_map<std::string, std::string> pciDevices_;   // "1af4_1042" -> name
  std::unordered_map<std::int16_t, std::string> usbVendors_;  // signed id -> name
};

// The system's tables, parsed whole on first use from /usr/share/misc (or /usr/share/hwdata) and kept;
// only the counts need them.
const IdNameTables& SystemIdNames();

// Names from the system's lists. Each list is read on its first look-up and searched for the one
// line asked for; the answers are those of SystemIdNames().

std::string PCIVendorName(std::string_view key);
std::string PCIDeviceName(std::string_view vendor, std::string_view device);
std::string USBVendorName(std::int16_t vendorId);
int VendorCount();
int DeviceCount();

}  // namespace df
