// The structure viewer's contents as data: the IDENTIFY DEVICE and configuration-overlay word tables,
// the complete feature and command list decoded from IDENTIFY, and the debug log text. The window,
// the command line and JSON render these; none of them decides what goes into a cell.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drives/Rgb.h"

namespace df::structure {

// The info types of the viewer.
enum class InfoType { DebugLog = 0, Identify = 1, Features = 2, Dco = 3 };
// The type of a number 0..3; nothing for any other number.
std::optional<InfoType> InfoTypeFrom(int number);

// Colours of the drawn tables.
inline constexpr Rgb kHeaderBackground{10, 10, 10};
inline constexpr Rgb kHeaderText{200, 200, 200};  // drawn italic
inline constexpr Rgb kFrame{192, 192, 255};
inline constexpr Rgb kEnabledRow{192, 255, 192};

// One row of the feature and command list: supported when (word s AND mask m) is not 0; rows with an
// enabled test (word e, mask n; e < 0 for none) also tell whether the feature is switched on.
struct FeatureTest {
  const char* name;
  int supportedWord;
  std::uint16_t supportedMask;
  int enabledWord;  // -1: no enabled test
  std::uint16_t enabledMask;
};
// The list in its order (102 rows).
std::span<const FeatureTest> FeatureTable();

struct Column {
  std::string caption;
  int width = 0;  // pixels
};

struct Row {
  std::vector<std::string> cells;  // one per column
  bool bold = false;               // the feature list: the first cell of a supported feature
  std::optional<Rgb> background;   // the feature list: enabled features
};

struct View {
  InfoType type = InfoType::Identify;
  std::string caption;    // the window caption
  bool isText = false;    // the debug log: `text` in a text box, no table
  std::string text;
  int tableWidth = 0;
  std::vector<Column> columns;
  std::vector<Row> rows;  // without the header row
};

// What the viewer reads of the selected drive.
struct Inputs {
  bool identifyOk = false;
  std::array<std::uint16_t, 256> identify{};
  bool dcoOk = false;
  std::array<std::uint16_t, 256> dco{};
  std::string debugLog;
  // An NVMe drive: the Identify pages as the controller sent them (empty when not read) and why not.
  bool nvme = false;
  std::vector<std::uint8_t> nvmeController, nvmeNamespace;
  std::string nvmeControllerError, nvmeNamespaceError;
};

View Build(InfoType type, const Inputs& in);

}  // namespace df::structure
