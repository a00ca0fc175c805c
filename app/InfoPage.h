// The disk information page as data: sections and caption/value rows with their colours and the
// canvas buttons they carry. The window canvas, the command-line text and JSON draw from it.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/clsDiskFacts.h"
#include "drives/Rgb.h"

namespace df::infopage {

// Frame of rows and cells, the red bar under a section title, and the red of a hot temperature.
inline constexpr Rgb kFrame{192, 192, 255};
inline constexpr Rgb kSectionBar{255, 0, 0};
inline constexpr Rgb kHot{255, 0, 0};

// Buttons a row can carry on the canvas (their index on the canvas).
enum class Button { None = -1, SearchVendor = 0, SearchDevice = 1, Web = 2 };

struct Row {
  bool section = false;  // a section title (caption only)
  std::string caption;
  std::string value;
  std::optional<Rgb> colour;  // value colour; empty = normal text
  bool italic = false;
  Button button = Button::None;
  bool serial = false;  // the "Serial" row, redrawn when "Hide Serialnumber" changes
};

struct Page {
  std::vector<Row> rows;
};

// "Caption", "value" pairs; a section title is a pair with an empty value.
using TextRows = std::vector<std::pair<std::string, std::string>>;

// The serial as the page shows it while "Hide Serialnumber" is on: fewer than 3 characters all become
// bullets (U+2022), a longer one keeps its first 2 characters and shows a bullet for each further one.
// Characters, not bytes, are counted.
std::string MaskSerial(const std::string& serial);

// The S.M.A.R.T. rows: the drive status rows of the first section, then (with IDENTIFY) the
// "S.M.A.R.T." section title and its rows. Empty without S.M.A.R.T.
TextRows SmartRows(clsDiskFacts& drive);

// Temperature above which the "Temperature" row is drawn red.
inline constexpr float kHotTemperature = 50;

// The whole page of one drive. trimOsSupport: 1 enabled, 0 disabled, other values unknown (no row).
Page Build(clsDiskFacts& drive, int trimOsSupport, bool hideSerial);

}  // namespace df::infopage
