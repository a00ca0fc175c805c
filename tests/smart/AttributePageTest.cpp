/*
 * Checks how attribute slots become display rows: the health-bar scale, the layout picked from a
 * maker number, and the rows, cells, columns and legend that BuildPage makes from a SmartDrive's
 * slots, thresholds and previous record. Each case fills a SmartDrive through its setters, then
 * reads what BuildPage returns.
 */
#include <gtest/gtest.h>

#include "smart/AttributePage.h"
#include "SmartTestUtil.h"

namespace df::attrpage {
namespace {

using test::Attr;
using test::SmartDrive;

TEST(SmartAttributePage, HealthBar) {
  // The cases pin three ranges. Up to 100 the value is the bar (61 → 61). From 101 to 200 it is
  // halved with the fraction dropped (105 → 52, 200 → 100). Above 200 it follows a smaller scale
  // (201 → 79, 253 → 99, 255 → 100).
  const std::pair<int, int> cases[] = {{100, 100}, {253, 99}, {150, 75}, {201, 79}, {200, 100}, {101, 50},
                                       {0, 0},     {255, 100}, {61, 61}, {105, 52}};
  for (auto [value, bar] : cases) EXPECT_EQ(HealthBarPercent(value), bar) << value;
}

TEST(SmartAttributePage, LayoutByManufacturer) {
  EXPECT_EQ(LayoutFor(20), Layout::JMicron);
  EXPECT_EQ(LayoutFor(16), Layout::Indilinx);
  EXPECT_EQ(LayoutFor(17), Layout::Standard);
  EXPECT_EQ(LayoutFor(0), Layout::Standard);
}

TEST(SmartAttributePage, StandardRows) {
  SmartDrive d;
  // Slot 1 holds an all-zero entry. The second list gives thresholds by slot, so 6 belongs to
  // attribute 1 and 36 to attribute 194.
  d.SetSlots({Attr(1, 100, {}, 0x0B, 100), Attr(0, 0), Attr(5, 253, {1}, 0x33, 253), Attr(194, 36, {36}, 0x22, 50)},
             {6, 0, 36, 0});
  auto& prev = d.MutableRecord().smart.SMART_PreviousAttributes;
  prev[0] = Attr(1, 102);
  d.EvaluateSMART();
  const auto page = BuildPage(d);
  ASSERT_EQ(page.layout, Layout::Standard);
  ASSERT_EQ(page.columns.size(), 8u);
  EXPECT_EQ(page.columns[3].caption, "Threshold");
  EXPECT_TRUE(page.legend);
  ASSERT_EQ(page.rows.size(), 3u);  // the empty slot is skipped
  EXPECT_EQ(page.rows[0].index, 1);
  EXPECT_EQ(page.rows[0].cells[0], "(01) Read Error Rate");
  // The previous record holds 102 for attribute 1 against the current 100, and the cell shows that
  // difference in brackets.
  EXPECT_EQ(page.rows[0].cells[1], "100 (2)");
  EXPECT_EQ(page.rows[0].cells[3], "6");
  EXPECT_EQ(page.rows[0].cells[6], "100 %");
  EXPECT_EQ(page.rows[0].cells[7], "LE Pre-fail");
  EXPECT_EQ(page.rows[0].statusIndex, 3);
  // Index stays the 1-based slot number, so the skipped slot leaves a gap: attribute 5 sits in the
  // third slot and is row 1 with index 3.
  EXPECT_EQ(page.rows[1].index, 3);
  EXPECT_EQ(page.rows[1].bar, 99);
  EXPECT_EQ(page.rows[1].warning, 1);
  EXPECT_EQ(page.rows[1].cells[4], "1 sectors");
  // Attribute 194 gets no bar and a single blank in the health cell, unlike the other two rows.
  EXPECT_FALSE(page.rows[2].bar.has_value());
  EXPECT_EQ(page.rows[2].cells[6], " ");
}

TEST(SmartAttributePage, ThresholdWorkaroundShowsNA) {
  SmartDrive d;
  d.MutableRecord().Drive_ProductID = "OCZ-VERTEX2";
  d.MutableRecord().Drive_Firmware = "1.27";
  d.SetSlots({Attr(1, 100), Attr(9, 100)}, {50, 0});
  // Thresholds 50 and 0 are given, yet for this product and firmware every threshold cell reads
  // n/a.
  for (const auto& r : BuildPage(d).rows) EXPECT_EQ(r.cells[3], "n/a");
}

TEST(SmartAttributePage, EmptyPageHasHeaderAndLegendOnly) {
  SmartDrive d;
  d.SetSlots({});
  const auto page = BuildPage(d);
  EXPECT_TRUE(page.rows.empty());
  EXPECT_TRUE(page.legend);
  // Maker 16 picks the Indilinx layout, which drops the legend even when there are no rows.
  d.SetMaker(16);
  EXPECT_FALSE(BuildPage(d).legend);
}

TEST(SmartAttributePage, JMicronAndIndilinxCells) {
  SmartDrive j;
  j.SetSSD(true);
  j.SetMaker(20);
  j.SetSlots({Attr(9, 100, {5})});
  auto page = BuildPage(j);
  ASSERT_EQ(page.columns.size(), 6u);
  EXPECT_EQ(page.rows[0].cells[1], "100 0");  // value and delta, always

  SmartDrive x;
  x.SetSSD(true);
  x.SetMaker(16);
  x.SetSlots({Attr(198, 0, {}, 0, 5), Attr(199, 0, {}, 0, 5)});
  auto& prev = x.MutableRecord().smart.SMART_PreviousAttributes;
  prev[0] = Attr(198, 0, {}, 0, 3);  // bytes 3..10 grew by 2 * 256
  prev[1] = Attr(199, 0, {}, 0, 6);
  page = BuildPage(x);
  ASSERT_EQ(page.columns.size(), 4u);
  EXPECT_EQ(page.columns[3].width, 200);
  EXPECT_EQ(page.rows[0].cells[3], "512");
  EXPECT_EQ(page.rows[0].deltaSign, 1);
  EXPECT_EQ(page.rows[1].cells[3], "- -256");
  EXPECT_EQ(page.rows[1].deltaSign, -1);
}

}  // namespace
}  // namespace df::attrpage
