/*
 * Writes two fixture drives into a temporary folder, one SATA disk on an AHCI controller and one
 * disk in a USB enclosure behind a JMicron bridge, builds a simulated platform over them and runs
 * the application so both are catalogued. The tests then check the formatted facts each drive
 * object reports, the row order and serial masking of the CLI info command, and the keys of the
 * props command. The fixture tests share AcquisitionSim, which writes the folder fresh in SetUp
 * and removes it in TearDown. Two further tests use a bare drive object with no platform.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Application.h"
#include "cli/Commands.h"
#include "platform/sim/FixtureGen.h"
#include "platform/sim/SimDeviceInfo.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "settings/QtSettingsStore.h"

namespace df::cli {
// Declared here so the test can call the CLI's serial masking directly.
std::string MaskSerial(const std::string& serial);
}

namespace df {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A SATA hard disk behind nothing, on an AHCI controller.
json SataDisk() {
  // Worked numbers for the checks below: 3907029168 sectors × 512 bytes ≈ 2.0 TB (1.8 TiB); 8192
  // kB × 1024 = 8,388,608 bytes ≈ 8.4 MB; a DCO max_lba of sectors − 1 means no DCO area.
  return json::parse(R"({
    "name": "a-sata",
    "drive": {"bus": 11, "vendor": "", "product": "", "power_mode": 129,
              "controller": {"pci_id": "PCI\\VEN_8086&DEV_A352&SUBSYS_86941043&REV_10\\0000:00:17.0",
                             "driver": "ahci", "driver_version": "3.0", "channel_id": "ata3",
                             "channel": "ATA Port 3", "max_transfer_length": 131072}},
    "identify": {"model": "WDC WD20EFRX-68EUZN0", "serial": "WD-WCC4M1234567", "firmware": "82.00A82",
                 "sectors": 3907029168, "rotation": 5400, "sata_gen": 3, "major_version_bit": 9,
                 "minor_version": 41, "buffer_kb": 8192,
                 "features": ["smart", "hpa", "48bit", "dco", "ncq", "gpl", "security"],
                 "wwn": "0x50014EE2B5E8D3F1"},
    "dco": {"max_lba": 3907029167},
    "smart": {"enabled": true, "attributes": [
      {"id": 1, "flags": 47, "value": 200, "worst": 200, "raw": 0, "threshold": 51},
      {"id": 9, "flags": 50, "value": 80, "worst": 80, "raw": 15000, "threshold": 0},
      {"id": 194, "flags": 34, "value": 116, "worst": 100, "raw": 34, "threshold": 0}]}
  })");
}

// The same kind of disk in a USB enclosure with a JMicron bridge.
json UsbDisk() {
  // bridge_device 176 is 0xB0, the adapter target; port 3 of hub_ports 4 gives the channel text;
  // 245760 bytes is 245.8 kB or 240.0 kiB.
  return json::parse(R"({
    "name": "b-usb",
    "drive": {"bridge": "jmicron", "bridge_device": 176, "bus": 7, "vendor": "JMicron", "product": "Generic",
              "revision": "0508", "serial": "0123456789ABCDEF",
              "usb": {"vendor_id": "0x152D", "product_id": "0x0578", "bcd_usb": "0x0300", "speed": 2,
                      "manufacturer": "JMicron", "product": "USB to ATA/ATAPI Bridge",
                      "serial": "0123456789ABCDEF", "port": 3, "hub_ports": 4},
              "controller": {"pci_id": "PCI\\VEN_8086&DEV_A36D&SUBSYS_86941043&REV_10\\0000:00:14.0",
                             "driver": "xhci_hcd", "max_transfer_length": 245760}},
    "identify": {"model": "ST2000DM008-2FR102", "serial": "ZFL0SIM3", "firmware": "0001",
                 "sectors": 3907029168, "rotation": 7200, "sata_gen": 3, "features": ["smart", "48bit"]},
    "smart": {"enabled": true, "attributes": [{"id": 1, "flags": 15, "value": 80, "worst": 64, "raw": 0, "threshold": 6}]}
  })");
}

class AcquisitionSim : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name in the folder keep runs and tests from sharing fixture files.
    dir_ = fs::temp_directory_path() / ("df-identity-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    for (const auto& d : {SataDisk(), UsbDisk()}) {
      std::string err;
      // Each fixture goes into its own folder named by FixtureName, which is where the simulated
      // platform looks for drives.
      ASSERT_TRUE(sim::WriteFixtureFolder(d, (dir_ / sim::FixtureName(d, "x")).string(), &err)) << err;
    }
    std::string err;
    platform_ = platform::MakeSimulatedPlatform(dir_.string(), &err);
    ASSERT_TRUE(platform_) << err;
    StartupOptions so;
    so.acquire = true;
    app_ = std::make_unique<Application>(platform_, settings_, so);
    ASSERT_TRUE(app_->Main(10));
    // Both fixtures must be catalogued before any test runs; a count of 2 shows neither was
    // dropped.
    ASSERT_EQ(app_->Catalogue().Count(), 2);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  MemorySettings settings_;
  std::shared_ptr<platform::Platform> platform_;
  std::unique_ptr<Application> app_;
};

TEST_F(AcquisitionSim, SataDiskFullIdentity) {
  // The SATA fixture is catalogued under key 0D, the USB one under 1D.
  auto d = app_->Catalogue().ByKey("0D");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->IDENTIFY_IS_OK());
  EXPECT_EQ(d->Drive_ProductID(), "WDC WD20EFRX-68EUZN0");
  EXPECT_EQ(d->Drive_Serial(), "WD-WCC4M1234567");
  EXPECT_EQ(d->Drive_Firmware(), "82.00A82");
  EXPECT_EQ(d->Drive_Manufactor(), "WesternDigital");
  EXPECT_EQ(d->Drive_ManufactorURL().empty(), false);
  EXPECT_EQ(d->Drive_BusType(1), "SATA 6.0 GBit/s");
  EXPECT_EQ(d->ATA_Standard(), "ACS-2 revision 4");
  EXPECT_EQ(d->Drive_Size(true), "2.0 TB (1.8 TiB) (48bit-LBA)");
  EXPECT_EQ(d->Drive_RotationRate(), "5400 rpm");
  EXPECT_EQ(d->Drive_Buffer(), "8.4 MB");
  // The WWN text splits the hex after its leading 5: 0014EE is the OUI and 2B5E8D3F1, padded to
  // twelve digits, is the unique ID.
  EXPECT_EQ(d->Drive_WWN(), "IEEE OUI: 0014EE, Unique ID: 0002:B5E8:D3F1");
  EXPECT_EQ(d->Drive_PowerState(), "Idle-A (PM1)");
  EXPECT_EQ(d->Record().smart.SMART_DriveStatus, "Drive is OK");
  // Native maximum read when the drive was added, kept through the acquisition.
  EXPECT_EQ(d->Drive_HPA_Size_Info(), "supported, no HPA Area, HPA not active");
  EXPECT_EQ(d->Drive_DCO_Size_Info(), "supported, no DCO Area, DCO not active");
  EXPECT_EQ(d->Drives_Controller(), "ahci");
  EXPECT_EQ(d->Drives_Controller_VendorID(), "0x8086");
  EXPECT_EQ(d->Drives_Controller_ChipID(), "0xA352");
  EXPECT_EQ(d->Drives_Channel(), "ATA Port 3");
  // 131072 bytes is 131.1 kB in decimal units and 128.0 kiB in binary ones.
  EXPECT_EQ(d->Drives_Controller_AdapterMaximumTransferLength(), "131.1 kB (128.0 kiB)");
  // With no bridge, the adapter controller is reported as "non".
  EXPECT_EQ(d->Adapter_Controller(), "non");
  EXPECT_FALSE(d->Drive_IsUSBConnected());
}

TEST_F(AcquisitionSim, UsbDiskFindsItsBridgeAndUsbFacts) {
  auto d = app_->Catalogue().ByKey("1D");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->IDENTIFY_IS_OK());
  EXPECT_EQ(d->Record().BridgeType, 1);
  EXPECT_EQ(d->Adapter_Controller(), "JMicron");
  // The fixture's bridge_device 176 is shown in hex as 0xB0.
  EXPECT_EQ(d->Adapter_Target(), "0xB0");
  EXPECT_EQ(d->Drive_ProductID(), "ST2000DM008-2FR102");
  EXPECT_EQ(d->Drive_Manufactor(), "Seagate");
  // The bus type comes from the fixture's bus 7, unlike the SATA disk's 11.
  EXPECT_EQ(d->Record().StorageBusType, 7);
  EXPECT_TRUE(d->Drive_IsUSBConnected());
  EXPECT_EQ(d->USB_Speed(1), "USB 3.0 (SuperSpeed) (over USB 2.0)");
  EXPECT_EQ(d->Drive_BusType(1), "SATA 6.0 GBit/s (over USB 3.0 (SuperSpeed) (over USB 2.0))");
  EXPECT_EQ(d->Drive_USBDeviceName(), "USB to ATA/ATAPI Bridge");
  EXPECT_EQ(d->Drive_USBManufacturer(), "JMicron");
  EXPECT_EQ(d->Drives_Channel(), "Port 3 of 4");
  EXPECT_EQ(d->Drive_PowerState(), "unknown");  // a bridge brings no registers back
  // Nor does RETURN STATUS: the status is unknown, not "Drive is OK" read from the command block.
  EXPECT_EQ(d->Record().smart.SMART_DriveStatus.rfind("unknown", 0), 0u) << d->Record().smart.SMART_DriveStatus;
}

TEST(AcquisitionNeutral, NoPlatformAndUnopenableDevice) {
  clsDiskFacts d;
  // The path cannot be opened, so GetDiskFacts fails and every formatter below falls back to its
  // empty-state text.
  d.AddDisk(0, "/nonexistent", kDriveTypePhysical);
  EXPECT_FALSE(d.GetDiskFacts());
  EXPECT_FALSE(d.IDENTIFY_IS_OK());
  EXPECT_EQ(d.ATA_Standard(), "not reported");
  // Neither IDENTIFY nor the system gives a size: "n/a", not a CHS size of nothing.
  EXPECT_EQ(d.Drive_Size(true), "n/a");
  EXPECT_EQ(d.Drive_SizeBytes(), 0);
  EXPECT_EQ(d.Drive_Serial(), "n/a");
  EXPECT_EQ(d.Drive_HPA_Size_Info(), "not supported");
  EXPECT_EQ(d.Drive_DCO_Size_Info(), "not supported");
  EXPECT_EQ(d.Drives_Controller_VendorID(), "");
  EXPECT_EQ(d.Drives_Channel(), "");
  EXPECT_EQ(d.Adapter_Controller(), "non");
}

TEST(AcquisitionNeutral, RaidVolumeIsNeverSentCommands) {
  clsDiskFacts d;
  // A RAID volume is added by name, so GetDiskFacts fails before any command is sent and the type
  // stays RAID.
  d.AddRAID("Volume0", "Intel", 0);
  EXPECT_FALSE(d.GetDiskFacts());
  EXPECT_EQ(d.Drive_Type(), kDriveTypeRaid);
  EXPECT_EQ(d.Drive_BusType(1), "RAID");
}

TEST_F(AcquisitionSim, InfoCommandPrintsRowsInPageOrder) {
  std::ostringstream out, err;
  const std::string dir = dir_.string();
  // argc 5 matches the five arguments; the simulate folder is the one written in SetUp.
  const char* argv[] = {"diskfacts-cli", "--simulate", dir.c_str(), "info", "1D"};
  ASSERT_EQ(cli::RunCli(5, argv, out, err), 0) << err.str();
  const std::string text = out.str();
  const char* order[] = {"Disk Information\n", "Manufactor Drive: Seagate\n", "Manufactor Case: ",
                         "Manufactor Controller: JMicron\n", "Product ID: ST2000DM008-2FR102\n",
                         "Product ID Controller: USB to ATA/ATAPI Bridge\n", "BUS Type: ", "ATA Standard: ",
                         "Size: ", "Power Mode: unknown\n", "DCO: ", "HPA: ", "Features: ",
                         "Controller Information\n", "Name: xhci_hcd\n", "Vendor: ", "Device: ",
                         "Maximum Transfer Length: 245.8 kB (240.0 kiB)\n", "Port: Port 3 of 4\n",
                         "Adapter Information\n", "Name: JMicron\n", "Target: 0xB0\n"};
  // Each row is searched from where the last one was found, so a row that is present but earlier
  // than the one before it fails the test.
  std::size_t at = 0;
  for (const char* row : order) {
    const auto found = text.find(row, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << row << "\n" << text;
    at = found;
  }
}

TEST(InfoPage, SerialMaskKeepsTheLength) {
  const std::string b = "\xE2\x80\xA2";
  // Worked cases: up to two characters everything is masked; from three on the first two stay and
  // the rest become b. Length counts characters, not bytes, so four characters give AB plus two
  // masks.
  EXPECT_EQ(cli::MaskSerial(""), "");
  EXPECT_EQ(cli::MaskSerial("A"), b);
  EXPECT_EQ(cli::MaskSerial("AB"), b + b);
  EXPECT_EQ(cli::MaskSerial("ABC"), "AB" + b);
  EXPECT_EQ(cli::MaskSerial("n/a"), "n/" + b);
  EXPECT_EQ(cli::MaskSerial("AB\xC3\xA9" "D"), "AB" + b + b);  // a two-byte character is one bullet
}

TEST_F(AcquisitionSim, InfoCommandMasksTheSerialWhenHideSerialIsOn) {
  const std::string file = (dir_ / "settings.conf").string();
  ::setenv("DISKFACTS_SETTINGS_FILE", file.c_str(), 1);
  QtSettingsStore(file).Save("HS", "-1");
  std::ostringstream out, err;
  const std::string dir = dir_.string();
  const char* argv[] = {"diskfacts-cli", "--simulate", dir.c_str(), "info", "0D"};
  const int rc = cli::RunCli(5, argv, out, err);
  ::unsetenv("DISKFACTS_SETTINGS_FILE");
  ASSERT_EQ(rc, 0) << err.str();
  // The fifteen-character serial keeps WD, and the first mask character must follow it.
  EXPECT_NE(out.str().find("\nSerial: WD\xE2\x80\xA2"), std::string::npos) << out.str();
  // No part of the full serial may appear anywhere in the output.
  EXPECT_EQ(out.str().find("WD-WCC4M1234567"), std::string::npos) << out.str();
}

TEST_F(AcquisitionSim, PropsCommandKeysPropertiesByName) {
  std::ostringstream out, err;
  const std::string dir = dir_.string();
  // argc 6 now, as --json is one more argument.
  const char* argv[] = {"diskfacts-cli", "--simulate", dir.c_str(), "--json", "props", "0D"};
  ASSERT_EQ(cli::RunCli(6, argv, out, err), 0) << err.str();
  const auto props = json::parse(out.str());
  // Properties are keyed by their call with the argument written in, so the true and false forms
  // of Drive_Size are separate keys.
  EXPECT_EQ(props.at("Drive_Size(True)"), "2.0 TB (1.8 TiB) (48bit-LBA)");
  EXPECT_EQ(props.at("Drive_Size(False)"), "2.0 TB (1.8 TiB)");
  EXPECT_EQ(props.at("Drive_BusType(1)"), "SATA 6.0 GBit/s");
  EXPECT_TRUE(props.contains("USB_Speed(0)"));
  // The IDENTIFY structure comes back as an array of 256 entries.
  EXPECT_EQ(props.at("IDENTIFY_DEVICE_STRUCTURE").size(), 256u);
  EXPECT_EQ(props.at("Manufactor"), 1);
}

}  // namespace
}  // namespace df
