/*
 * Checks the text helpers that describe a drive's bus, USB link, bridge adapter and controller,
 * plus the tables that turn PCI and USB ids into names. Each test runs a table of inputs through
 * one function and compares the exact string, so a changed space or bracket fails. BusTypeText
 * takes a ready-made USB text and either uses it or appends it as an "(over ...)" suffix. The
 * IdNames tests parse in-memory pci.ids and usb.ids text, load from missing paths, and compare the
 * process-wide tables with the free count functions.
 */
#include <gtest/gtest.h>

#include "drives/BusText.h"
#include "drives/ControllerText.h"
#include "drives/IdNames.h"

namespace df {
namespace {

// The "(over USB x)" suffix is added whenever the version read from the BCD word differs from the
// version of the speed code. For example, 0x0300 at speed 2 reads as USB 3.0 while speed 2 is USB
// 2.0, so the suffix appears. longForm only adds the speed name in brackets. A BCD or speed code
// outside the table is printed as raw digits, e.g. 0x0210 gives "210" and speed 7 gives "7".
TEST(UsbSpeed, VersionTextAndOverSuffix) {
  const struct {
    std::uint16_t bcd;
    std::uint8_t speed;
    bool longForm;
    const char* expected;
  } cases[] = {
      {0x0300, 2, true, "USB 3.0 (SuperSpeed) (over USB 2.0)"},
      {0x0300, 3, true, "USB 3.0 (SuperSpeed)"},
      {0x0300, 3, false, "USB 3.0"},
      {0x0200, 2, true, "USB 2.0 (HighSpeed)"},
      {0x0200, 1, false, "USB 2.0 (over USB 1.1)"},
      {0x0110, 1, true, "USB 1.1 (FullSpeed)"},
      {0x0100, 0, true, "USB 1.0 (LowSpeed)"},
      {0x0210, 2, false, "USB 210 (over USB 2.0)"},  // unknown version: never equal to its speed
      {0x0200, 7, false, "USB 2.0 (over USB 7)"},
      {0x0000, 0, false, "USB 0 (over USB 1.0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(bus::UsbSpeedText(c.bcd, c.speed, c.longForm), c.expected);
}

// Storage code 7 brings in the USB text. With bus code 7 that text becomes the whole name; with
// any other bus code it is appended as " (over ...)", even to the empty name of bus 0. Unknown bus
// codes print as "unknown 0x" plus the value in upper-case hex, read as an unsigned 32-bit number,
// so -1 gives FFFFFFFF.
TEST(BusType, TextsUnknownCodesAndOverUsb) {
  const std::string usb = "USB 2.0 (HighSpeed)";
  const struct {
    int bus, storage;
    const char* expected;
  } cases[] = {
      {0, 0, ""},
      {1, 1, "SCSI"},
      {11, 11, "SATA"},
      {14, 14, "Virtual"},
      {15, 0, "File Backed Virtual"},
      {7, 7, "USB 2.0 (HighSpeed)"},
      {257, 7, "SATA 3.0 GBit/s (over USB 2.0 (HighSpeed))"},
      {258, 11, "SATA 6.0 GBit/s"},
      {135, 0, "SATA Express (SATA Rev. 3.2)"},
      {144, 3, "ATA8-APT"},
      {0x500, 0, "unknown 0x500"},
      {16, 0, "unknown 0x10"},
      {-1, 0, "unknown 0xFFFFFFFF"},
      {0, 7, " (over USB 2.0 (HighSpeed))"},
  };
  for (const auto& c : cases) EXPECT_EQ(bus::BusTypeText(c.bus, c.storage, usb), c.expected) << c.bus;
}

// Adapter codes 0 to 6 and 10000 have names; any other code, including 7 and negatives, gives an
// empty string. The target text is "0x" plus unpadded upper-case hex, so 0 gives "0x0".
TEST(Adapter, BridgeNamesAndTarget) {
  const std::pair<int, const char*> names[] = {{0, "non"},     {1, "JMicron"}, {2, "SAT"},      {3, "Sunplus"},
                                               {4, "IO-Data"}, {5, "Logitec"}, {6, "Cypress"}, {10000, "unknown"},
                                               {7, ""},        {-1, ""}};
  for (const auto& [code, text] : names) EXPECT_EQ(bus::AdapterControllerText(code), text) << code;
  EXPECT_EQ(bus::AdapterTargetText(0xA0), "0xA0");
  EXPECT_EQ(bus::AdapterTargetText(0xB0), "0xB0");
  EXPECT_EQ(bus::AdapterTargetText(0), "0x0");
}

// VendorPart and DevicePart cut the value after the VEN_ and DEV_ markers. DevicePart needs a
// following "&" to end its value, so an id that stops right after the device digits has no device
// part. USB VID/PID ids and the empty id give neither part.
TEST(ControllerId, VendorAndDeviceParts) {
  const struct {
    const char* id;
    const char* vendor;  // nullptr: missing
    const char* device;
  } cases[] = {
      {"PCI\\VEN_8086&DEV_2922&SUBSYS_B0051458&REV_02\\3&11583659&0&FA", "8086", "2922"},
      {"pci\\ven_197b&dev_2363&subsys_00000000", "197b", "2363"},  // markers in any case, value as written
      {"PCI\\VEN_1AF4&DEV_1042", "1AF4", nullptr},                  // no "&" after the device part
      {"USB\\VID_152D&PID_2329\\1234", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto v = controller::VendorPart(c.id);
    auto d = controller::DevicePart(c.id);
    // Presence is checked for every row, but values only where both sides have one, so a missing
    // part never dereferences an empty optional.
    EXPECT_EQ(v.has_value(), c.vendor != nullptr) << c.id;
    EXPECT_EQ(d.has_value(), c.device != nullptr) << c.id;
    if (v && c.vendor) {
      EXPECT_EQ(*v, c.vendor);
    }
    if (d && c.device) {
      EXPECT_EQ(*d, c.device);
    }
  }
}

// PciClassIsSystem takes the 24-bit class code (base class, subclass, interface): it is true for
// the bridge and system-peripheral classes and false for storage and USB controllers. PciDeviceId
// builds the id form the part parsers read. It writes vendor and device as four upper-case hex
// digits, then SUBSYS (fourth argument, then third), a two-digit revision, and the bus address
// after a backslash.
TEST(ControllerId, SystemClassRuleAndIdentifierForm) {
  EXPECT_TRUE(controller::PciClassIsSystem(0x060400));   // PCI-to-PCI bridge
  EXPECT_TRUE(controller::PciClassIsSystem(0x060000));   // host bridge
  EXPECT_TRUE(controller::PciClassIsSystem(0x088000));   // system peripheral
  EXPECT_FALSE(controller::PciClassIsSystem(0x010601));  // AHCI
  EXPECT_FALSE(controller::PciClassIsSystem(0x018000));  // other mass storage (virtio block)
  EXPECT_FALSE(controller::PciClassIsSystem(0x0C0330));  // xHCI
  const auto id = controller::PciDeviceId(0x1af4, 0x1042, 0x1af4, 0x1100, 0x01, "0000:00:02.0");
  EXPECT_EQ(id, "PCI\\VEN_1AF4&DEV_1042&SUBSYS_11001AF4&REV_01\\0000:00:02.0");
  // Parsing the built id back shows that the "&" written after the device digits lets DevicePart
  // find them.
  EXPECT_EQ(*controller::VendorPart(id), "1AF4");
  EXPECT_EQ(*controller::DevicePart(id), "1042");
}

// A small pci.ids excerpt. Top-level lines are vendors, one tab marks a device and two tabs a
// subsystem. "C" lines start the class list, whose entries must not be counted as devices.
constexpr const char* kPciIds =
    "# comment\n"
    "1af4  Red Hat, Inc.\n"
    "\t1042  Virtio 1.0 block device\n"
    "\t\t1af4 1100  QEMU Virtual Machine\n"
    "8086  Intel Corporation\n"
    "\t2922  82801IR/IO/IH (ICH9R/DO/DH) 6 port SATA Controller [AHCI mode]\n"
    "C 01  Mass storage controller\n"
    "\t06  SATA controller\n";

constexpr const char* kUsbIds =
    "152d  JMicron Technology Corp. / JMicron USA Technology Corp.\n"
    "\t2329  JM20329 SATA Bridge\n"
    "ffff  Unknown\n"
    "C 08  Mass Storage\n";

// The PCI text has two vendors and the USB text two more, yet VendorCount is 2, so USB vendors are
// not added to that count. Both vendor keys were written in lower case in the file but only "1AF4"
// finds its name, so PCI keys are stored upper case and callers must pass upper case.
TEST(IdNames, ParsedTablesKeyedAsDocumented) {
  const auto t = IdNameTables::Parse(kPciIds, kUsbIds);
  EXPECT_EQ(t.VendorCount(), 2);
  EXPECT_EQ(t.DeviceCount(), 2);  // class lines are not devices
  EXPECT_EQ(t.PCIVendorName("1AF4"), "Red Hat, Inc.");
  EXPECT_EQ(t.PCIVendorName("1af4"), "");  // vendor keys are upper case, compared exactly
  EXPECT_EQ(t.PCIDeviceName("8086", "2922"), "82801IR/IO/IH (ICH9R/DO/DH) 6 port SATA Controller [AHCI mode]");
  EXPECT_EQ(t.PCIDeviceName("1AF4", "1042"), "Virtio 1.0 block device");
  EXPECT_EQ(t.PCIDeviceName("1af4", "1100"), "");  // subsystem lines are not devices
  EXPECT_EQ(t.USBVendorName(0x152D), "JMicron Technology Corp. / JMicron USA Technology Corp.");
  EXPECT_EQ(t.USBVendorName(-1), "Unknown");  // 0xFFFF compares as -1
  EXPECT_EQ(t.USBVendorName(0x1234), "");
}

// Unreadable paths give empty tables instead of an error, so every lookup then returns an empty
// string.
TEST(IdNames, MissingFilesGiveEmptyTables) {
  const auto t = IdNameTables::Load("/nonexistent/pci.ids", "/nonexistent/usb.ids");
  EXPECT_EQ(t.VendorCount(), 0);
  EXPECT_EQ(t.DeviceCount(), 0);
  EXPECT_EQ(t.PCIVendorName("8086"), "");
}

TEST(IdNames, SystemTablesAgreeWithTheirCounts) {
  // Whatever edition the system carries: counts and lookups describe the same tables.
  EXPECT_EQ(VendorCount(), SystemIdNames().VendorCount());
  EXPECT_EQ(DeviceCount(), SystemIdNames().DeviceCount());
  // The skip comes after the equality checks, so those still run on systems without pci.ids.
  if (VendorCount() == 0) GTEST_SKIP() << "no pci.ids on this system";
  EXPECT_GT(DeviceCount(), 0);
}

}  // namespace
}  // namespace df
