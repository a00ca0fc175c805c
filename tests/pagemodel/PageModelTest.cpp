// The page models the window and the command line draw from: the information page rows and the
// attribute page's widths and colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/Application.h"
#include "app/InfoPage.h"
#include "drives/TextHelpers.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "smart/AttributePage.h"

using namespace df;

namespace {

struct Demo {
  MemorySettings settings;
  std::unique_ptr<Application> app;
  Demo() {
    std::string error;
    auto p = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &error);
    EXPECT_TRUE(p) << error;
    app = std::make_unique<Application>(p, settings);
    EXPECT_TRUE(app->Main(10));
  }
};

}  // namespace

TEST(InfoPageModel, EveryDemoDriveHasOneSerialRowMaskedOnlyWhenAsked) {
  Demo demo;
  ASSERT_GT(demo.app->Catalogue().Count(), 0);
  for (const auto& e : demo.app->Catalogue()) {
    auto& d = *e.drive;
    for (bool hide : {false, true}) {
      const auto page = infopage::Build(d, 255, hide);
      ASSERT_FALSE(page.rows.empty());
      EXPECT_TRUE(page.rows.front().section);
      EXPECT_EQ(page.rows.front().caption, "Disk Information");
      int serials = 0;
      for (const auto& r : page.rows) {
        if (!r.serial) continue;
        ++serials;
        EXPECT_EQ(r.caption, "Serial");
        EXPECT_EQ(r.value, hide ? infopage::MaskSerial(d.Drive_Serial()) : d.Drive_Serial()) << e.key;
      }
      EXPECT_EQ(serials, 1) << e.key;
    }
  }
}

TEST(InfoPageModel, RowsCarryTheirColoursAndButtonsConsistently) {
  Demo demo;
  for (const auto& e : demo.app->Catalogue()) {
    auto& d = *e.drive;
    const auto page = infopage::Build(d, 1, false);
    for (const auto& r : page.rows) {
      if (r.section) {
        EXPECT_TRUE(r.value.empty());
      }
      // Only a controller name not found in the tables is italic, and it carries a search button.
      const bool search = r.button == infopage::Button::SearchVendor || r.button == infopage::Button::SearchDevice;
      EXPECT_EQ(r.italic, search) << e.key << " " << r.caption;
      if (search) {
        EXPECT_NE(r.value.find(" (not in database)"), std::string::npos);
      }
      if (r.button == infopage::Button::Web) {
        EXPECT_FALSE(d.Drive_ManufactorURL().empty());
      }
      if (r.colour) {
        EXPECT_EQ(r.caption, "Temperature");
        EXPECT_GT(d.Temperature_Only3(), infopage::kHotTemperature);
      } else if (r.caption == "Temperature") {
        EXPECT_LE(d.Temperature_Only3(), infopage::kHotTemperature);
      }
    }
    // The TRIM rows follow the system's answer: 1 "Yes / Enabled", 255 no row.
    const auto unknown = infopage::Build(d, 255, false);
    bool trimOs = false;
    for (const auto& r : unknown.rows) trimOs = trimOs || r.caption == "TRIM Support by OS";
    EXPECT_FALSE(trimOs);
  }
}

TEST(AttributePageModel, WidthsComeFromTheSettingsWithTheirDefaults) {
  attrpage::Page page;
  page.layout = attrpage::Layout::Standard;
  page.columns = {{"Name", 1, 300}, {"Value", 2, 75}, {"Status", 0, 100}, {"Flags", 6, 100}};
  MemorySettings s;
  s.Save("l2c_3_1", "250");
  s.Save("l2c_3_2", "garbage");  // keeps its default
  s.Save("l2c_3_6", "-5");       // out of range: keeps its default
  attrpage::ApplyWidths(page, s);
  EXPECT_EQ(page.columns[0].width, 250);
  EXPECT_EQ(page.columns[1].width, 75);
  EXPECT_EQ(page.columns[2].width, 100);
  EXPECT_EQ(page.columns[3].width, 100);
  EXPECT_EQ(attrpage::PageWidth(page), 15 + 250 + 75 + 100 + 100);
  page.layout = attrpage::Layout::Indilinx;
  EXPECT_EQ(attrpage::PageWidth(page), 15 + 250 + 75 + 100 + 100 + 1);
}

TEST(AttributePageModel, Colours) {
  struct Case {
    int percent;
    Rgb end;
  };
  for (const auto& c : {Case{0, {255, 0, 0}}, Case{100, {0, 255, 0}}, Case{99, {3, 252, 0}},
                        Case{75, {64, 191, 0}}}) {
    EXPECT_EQ(attrpage::HealthBarColour(c.percent), c.end) << c.percent;
  }
  EXPECT_FALSE(attrpage::WarningBackground(0));
  EXPECT_EQ(*attrpage::WarningBackground(1), (Rgb{255, 170, 170}));
  EXPECT_EQ(*attrpage::WarningBackground(2), (Rgb{255, 0, 0}));
  EXPECT_EQ(attrpage::StatusColour(1), (Rgb{0, 0, 255}));
  EXPECT_EQ(attrpage::StatusColour(2), (Rgb{0, 0, 255}));
  EXPECT_EQ(attrpage::StatusColour(3), (Rgb{0, 255, 0}));
  EXPECT_EQ(attrpage::StatusColour(4), (Rgb{255, 0, 0}));
  EXPECT_EQ(attrpage::DeltaColour(-1), (Rgb{255, 0, 0}));
  EXPECT_EQ(attrpage::DeltaColour(1), (Rgb{0, 0, 255}));
}

namespace {

// The value of the first row with this caption; nothing when the page has no such row.
std::optional<std::string> RowValue(const infopage::Page& page, const std::string& caption) {
  for (const auto& r : page.rows)
    if (!r.section && r.caption == caption) return r.value;
  return std::nullopt;
}

// A disk that answers IDENTIFY with nothing (virtio): no vendor, no model, the bus and size the system
// gives, in a folder of its own.
struct BareDisk {
  std::filesystem::path dir;
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<clsDiskFacts> drive;
  BareDisk() {
    dir = std::filesystem::temp_directory_path() / ("df-bare-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "vda");
    std::ofstream(dir / "vda" / "drive.json") << R"({"bus": 14, "sectors": 41943040})";
    std::ofstream(dir / "vda" / "identify.bin", std::ios::binary) << std::string(512, '\0');
    std::string error;
    platform = platform::MakeSimulatedPlatform((dir / "vda").string(), &error);
    EXPECT_TRUE(platform) << error;
    const auto disks = platform->disks->EnumerateDisks();
    drive = std::make_shared<clsDiskFacts>(platform);
    drive->SetDevNode(disks.at(0).devNode);
    drive->KeepDisk(disks.at(0));
    drive->AddDisk(0, disks.at(0).instanceId, kDriveTypePhysical);
    drive->GetDiskFacts();
  }
  ~BareDisk() { std::filesystem::remove_all(dir); }
};

}  // namespace

TEST(InfoPageModel, ADiskWithoutIdentifyGoesByTheSystemsNameSizeAndBus) {
  BareDisk bare;
  auto& d = *bare.drive;
  ASSERT_FALSE(d.IDENTIFY_IS_OK());
  EXPECT_EQ(d.Drives_Caption(), "vda");
  EXPECT_EQ(d.Drive_Size(false), "21.5 GB (20.0 GiB)");
  EXPECT_EQ(d.Drive_SizeBytes(), 41943040.0 * 512);
  EXPECT_EQ(d.Drive_BusType(0), "Virtual");
  const auto page = infopage::Build(d, 255, false);
  EXPECT_EQ(RowValue(page, "Size"), "21.5 GB (20.0 GiB) (as the system reports it)");
  EXPECT_EQ(RowValue(page, "BUS Type"), "Virtual");
  EXPECT_EQ(RowValue(page, "Product ID"), "");
}

TEST(InfoPageModel, DiskIdOnlyForAnMbrThatWasReadAndEverySizeCountsTowardsTheTotal) {
  Demo demo;
  double total = 0, nvme = 0;
  for (const auto& e : demo.app->Catalogue()) {
    auto& d = *e.drive;
    const auto page = infopage::Build(d, 255, false);
    EXPECT_EQ(RowValue(page, "Disk ID (MBR)").has_value(), d.Drive_HasMBR()) << e.key;
    if (d.Drive_HasMBR()) {
      EXPECT_EQ(RowValue(page, "Disk ID (MBR)"), d.Drive_DiskIDMBR());
      EXPECT_NE(d.Drive_DiskIDMBR(), "0xFFFFFFFF");
    }
    EXPECT_EQ(RowValue(page, "Bootloader").has_value(), !d.Drive_HasSuperfloppy()) << e.key;
    EXPECT_GT(d.Drive_SizeBytes(), 0) << e.key;
    total += d.Drive_SizeBytes();
    if (d.IsNvme()) nvme += d.Drive_SizeBytes();
  }
  // The demo's two NVMe drives (1 TB and 500 GB) are part of the sum.
  EXPECT_GT(nvme, 1.4e12);
  EXPECT_EQ(FormatSize(total, false), "8.2 TB (7.5 TiB)");
}
