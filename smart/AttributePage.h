// The attribute page as data: layout, columns and one row of cells per used slot. The window and the
// command-line front end draw it; neither decides what goes into a cell.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "drives/Rgb.h"
#include "settings/ISettings.h"
#include "smart/SmartFacts.h"

namespace df::attrpage {

enum class Layout { Standard, JMicron, Indilinx };

// 20 JMicron layout, 16 Indilinx layout, any other code the standard layout.
Layout LayoutFor(int manufacturer);

inline constexpr const char* kLegend =
    "Flags: L - OnLine, P - Performance, E - ErrorRate, C - EventCount, S - SelfPreserving";

// Column of the table: caption, the settings key number of its width, and the default width in pixels.
// The "Status" column has key 0 and a fixed width.
struct Column {
  std::string caption;
  int key;
  int width;
};

enum class CellKind { Text, HealthBar, Delta };

struct Row {
  int index = 0;         // slot 1..30
  int statusIndex = 1;   // 1 "i" blue, 2 "P" blue, 3 "e" green, 4 "e" red
  int warning = 0;       // 0 none, 1 light, 2 strong background
  std::vector<std::string> cells;  // one per column
  std::optional<int> bar;          // health bar percent for the Status cell (critical attributes)
  int deltaSign = 0;               // Indilinx Status cell: -1 red, +1 blue, 0 empty
};

struct Page {
  Layout layout = Layout::Standard;
  std::vector<Column> columns;
  std::vector<Row> rows;
  bool legend = true;  // the flag legend follows the rows
};

// Symbol letter of a status index.
const char* StatusSymbol(int statusIndex);

// Bar length for a normalized value: values above 100 are scaled (above 200 by 1/2.55, else by 1/2),
// rounded to the nearest integer with halves to even.
int HealthBarPercent(int value);

Page BuildPage(const SmartFacts& drive);

// Column widths from the settings ("l2c_3_" + key number, each with its default); the Status column
// keeps its fixed width.
void ApplyWidths(Page& page, const ISettings& settings);
// 15 pixels for the symbol column plus the column widths; the Indilinx layout is one pixel wider.
int PageWidth(const Page& page);

// Colours of the drawn page.
inline constexpr Rgb kHeaderBackground{10, 10, 10};
inline constexpr Rgb kHeaderText{200, 200, 200};  // drawn italic
inline constexpr int kSymbolColumnWidth = 15;
// Row background of warning level 1 or 2 (nullopt for 0).
std::optional<Rgb> WarningBackground(int level);
// Colour of the status symbol: "i" and "P" blue, "e" green (3) or red (4).
Rgb StatusColour(int statusIndex);
// Indilinx Status cell: negative deltas red, positive blue.
Rgb DeltaColour(int deltaSign);
// Right end of the health bar's gradient (from white) for a bar of `percent`.
Rgb HealthBarColour(int percent);

}  // namespace df::attrpage
