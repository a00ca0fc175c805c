// The page models the window and the command line draw from: the information page rows and the
// attribute page's widths and colours.
#include <gtest/gtest.h>

#include <memory>

#include "app/Application.h"
#include "app/InfoPage.h"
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
