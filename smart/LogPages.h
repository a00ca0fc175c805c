// The log list and the log views as page models: rows of cells with their widths, colours and styles,
// computed without any window code. The window, the command line and JSON render these.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "smart/SmartLogs.h"
#include "smart/clsLogError.h"
#include "smart/clsLogNCQ.h"
#include "smart/clsLogSCT.h"
#include "smart/clsLogSelectiveSelfTest.h"
#include "smart/clsLogSelfTest.h"
#include "smart/clsLogStreamError.h"

namespace df::logpage {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kHeaderBack{10, 10, 10};
inline constexpr Rgb kHeaderText{200, 200, 200};
inline constexpr Rgb kUndecoded{128, 0, 0};
inline constexpr Rgb kViewBack{255, 255, 255};

inline constexpr int kListWidth = 1201;
inline constexpr int kViewLeft = 380;

struct Cell {
  std::string text;  // may hold several lines separated by "\r\n"
  int width = 0;     // pixels
};

enum class RowKind {
  Title,   // bold, underlined
  Line,    // a full-width body text row (75 % font size)
  Header,  // header rectangle from the left edge to `right`, captions in header text, italic
  Cells,   // framed table cells, left-aligned
};

struct Row {
  RowKind kind = RowKind::Line;
  std::vector<Cell> cells;
  int right = 0;                 // Header: right edge of the rectangle
  std::optional<Rgb> colour;     // text colour; none: the system's button text
  bool italic = false;
  int address = -1;              // log list rows: the log address the row opens
};

// One row per listed log address, in the order of the list.
struct LogListEntry {
  int address = 0;
  std::string name;
  int pages = 0;
  std::string type;    // "GPL", "S", "GPL / S"; empty for the rows added without a directory
  bool decoded = false;
};

struct LogList {
  bool directoryRead = false;
  // The SMART directory was read but lists no log (directoryRead is false then too).
  bool directoryEmpty = false;
  std::vector<LogListEntry> entries;  // LogRowList: entries[r-1].address for list row r
  std::vector<Row> rows;              // the header first
  int width = kListWidth;
};

struct LogView {
  int address = 0;
  int page = 1;
  // The page counter chooses what the view shows (the Phy event counters); the other views show
  // their whole log whatever the counter says.
  bool paged = false;
  bool readOk = true;      // false: the body holds "Error retrieving log" / "Checksum Error" or nothing
  int errorNumber = 0;     // why the read failed: 1 the read, 2 the checksum
  std::vector<Row> rows;   // the title first
  nlohmann::json json;     // the decoder's members by name
};

// What a failed view says outside the page: "checksum error" for a page that was read but does not
// add up, "could not be read" otherwise.
std::string FailureText(const LogView& view);

// The decoder objects, one of each kind for the whole program. The SCT status and history are each
// drive's own (SmartLogFacts::LogSCT).
struct LogDecoders {
  clsLogError error;
  clsLogSelfTest selfTest;
  clsLogSelectiveSelfTest selective;
  clsLogNCQ ncq;
  clsLogStreamError stream;
};
LogDecoders& ProgramLogDecoders();

// Reads the directory (or, without one, probes the standard logs) and builds the list.
LogList BuildLogList(SmartLogFacts& drive);
// Reads and decodes one log; `page` is the log view's page counter (1 = first page). The circular
// logs (error and self-test logs, SCT history) list every entry they hold, newest first.
LogView BuildLogView(SmartLogFacts& drive, int address, int page, LogDecoders& decoders = ProgramLogDecoders(),
                     double secondsSinceMidnight = -1);

}  // namespace df::logpage
