/*
 * Turns a drive's attribute facts into a table model: the columns shown, one row per occupied slot
 * with its cell texts and optional health bar, and the colours the view uses. BuildPage picks the
 * layout from the profile code and fills columns and rows. ApplyWidths then replaces widths with
 * stored ones, and PageWidth sums whatever widths the page holds at that moment, so it reflects
 * stored widths only when called after ApplyWidths.
 */
#include "smart/AttributePage.h"

#include <algorithm>
#include <cmath>

#include "settings/SettingsReaders.h"
#include "smart/SmartRaw.h"

namespace df::attrpage {

namespace {

std::string Num(double v) { return smartraw::NumberText(v); }

}  // namespace

// Codes 20 and 16 pick the two reduced layouts; every other code, including 0, picks the full one.
Layout LayoutFor(int manufacturer) {
  if (manufacturer == 20) return Layout::JMicron;
  if (manufacturer == 16) return Layout::Indilinx;
  return Layout::Standard;
}

const char* StatusSymbol(int statusIndex) {
  switch (statusIndex) {
    case 2: return "P";
    case 3: case 4: return "e";
    default: return "i";
  }
}

// Values above 100 are scaled back: above 200 they are divided by 2.55 (230 gives 90.2, rounded to
// 90), otherwise halved (150 gives 75). Values of 100 or less pass through unchanged.
int HealthBarPercent(int value) {
  double g = value;
  if (value > 100) g = smartraw::RoundHalfEven(g > 200 ? g / 2.55 : g / 2);
  return static_cast<int>(g);
}

Page BuildPage(const SmartFacts& d) {
  Page page;
  page.layout = LayoutFor(d.SmartProfileCode());
  switch (page.layout) {
    case Layout::Standard:
      page.columns = {{"Name", 1, 300},     {"Value", 2, 75},     {"Worst", 3, 75}, {"Threshold", 4, 100},
                      {"Data", 10, 200},    {"Data Hex", 5, 150}, {"Status", 0, 100}, {"Flags", 6, 100}};
      break;
    case Layout::JMicron:
      page.columns = {{"Name", 1, 300},     {"Value", 2, 75},     {"Data", 10, 200},
                      {"Data Hex", 5, 150}, {"Status", 0, 100},   {"Flags", 6, 100}};
      break;
    case Layout::Indilinx:
      page.columns = {{"Name", 1, 300}, {"Data", 10, 200}, {"Data Hex", 5, 150}, {"Status", 0, 200}};
      page.legend = false;
      break;
  }
  // A slot whose attribute ID is 0 is empty and gets no row, so a row's index is its slot number,
  // not its position in the list.
  for (int i = 1; i <= kSmartSlots; ++i) {
    if (d.SMART_AttributeID(i) == 0) continue;
    Row r;
    r.index = i;
    r.statusIndex = d.SMART_StatusIndex(i);
    r.warning = d.SMART_Value_Warning(i);
    const double delta = d.SMART_ValueDelta(i);
    // Only critical attributes get a bar; the others show a blank cell in the status column.
    if (d.SMART_Type_Critical(i)) r.bar = HealthBarPercent(d.SMART_Value(i));
    const std::string bar = r.bar ? Num(*r.bar) + " %" : " ";
    switch (page.layout) {
      case Layout::Standard: {
        std::string value = Num(d.SMART_Value(i));
        if (delta != 0) value += " (" + Num(delta) + ")";
        r.cells = {d.SMART_Name(i),
                   value,
                   Num(d.SMART_Worst(i)),
                   d.Workaround_IsThreshold_Bug() ? "n/a" : Num(d.SMART_THRESHOLD(i)),
                   d.SMART_DataRaw(i),
                   d.SMART_DataHex(i),
                   bar,
                   d.SMART_Type(i)};
        break;
      }
      case Layout::JMicron:
        r.cells = {d.SMART_Name(i), Num(d.SMART_Value(i)) + " " + Num(delta), d.SMART_DataRaw(i),
                   d.SMART_DataHex(i), bar, d.SMART_Type(i)};
        break;
      case Layout::Indilinx: {
        std::string status;
        // In this layout the status cell holds the delta instead of a bar, and deltaSign picks its
        // colour; a zero delta leaves the cell empty.
        if (delta < 0) {
          status = "- " + Num(delta);
          r.deltaSign = -1;
        } else if (delta > 0) {
          status = Num(delta);
          r.deltaSign = 1;
        }
        r.cells = {d.SMART_Name(i), d.SMART_DataRaw(i), d.SMART_DataHex(i), status};
        // The bar is cleared so the status cell, which now holds the delta text, is never drawn as
        // a bar.
        r.bar.reset();
        break;
      }
    }
    page.rows.push_back(std::move(r));
  }
  return page;
}

// Key 0 (Status) has no stored width. When nothing is stored, the key table's default text is
// converted, so c.width survives only for text that fails to convert or is negative.
void ApplyWidths(Page& page, const ISettings& settings) {
  for (auto& c : page.columns)
    if (c.key != 0) c.width = static_cast<int>(ReadNumber(settings, ColumnWidthKey(c.key), c.width));
}

int PageWidth(const Page& page) {
  int w = kSymbolColumnWidth;
  for (const auto& c : page.columns) w += c.width;
  // The four-column layout adds one unit to the sum.
  return page.layout == Layout::Indilinx ? w + 1 : w;
}

std::optional<Rgb> WarningBackground(int level) {
  if (level == 1) return Rgb{255, 170, 170};
  if (level == 2) return Rgb{255, 0, 0};
  return std::nullopt;
}

Rgb StatusColour(int statusIndex) {
  if (statusIndex == 3) return {0, 255, 0};
  if (statusIndex == 4) return {255, 0, 0};
  return {0, 0, 255};
}

Rgb DeltaColour(int deltaSign) { return deltaSign < 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; }

Rgb HealthBarColour(int percent) {
  // A linear blend from red to green: 90 % gives r = lround(25.5) = 26 and g = lround(229.5) =
  // 230. Results outside 0 to 255 are clamped.
  const int r = static_cast<int>(std::lround((100.0 - percent) / 100.0 * 255));
  const int g = static_cast<int>(std::lround(percent / 100.0 * 255));
  return {std::clamp(r, 0, 255), std::clamp(g, 0, 255), 0};
}

}  // namespace df::attrpage
