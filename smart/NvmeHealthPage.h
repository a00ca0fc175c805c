// The NVMe health page as data: the verdict, its reasons and one row per field of the SMART / Health
// Information log, each with its level (colour). It takes the place of the attribute table for NVMe
// drives; the window, the command line (text and JSON) and the report draw from it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "drives/NvmeDecode.h"
#include "drives/NvmeFacts.h"
#include "drives/Rgb.h"

namespace df::nvmepage {

struct Row {
  std::string key;      // stable name for JSON ("percentage_used")
  std::string caption;  // "Percentage Used"
  std::string value;    // "97 %"
  std::string raw;      // the field as a number ("97"; counters exact, all 128 bits)
  nvme::Level level = nvme::Level::Good;
  bool summary = false; // also one of the information page's rows
};

struct Page {
  bool read = false;         // the health log was read; otherwise `unavailable` says why
  std::string unavailable;
  nvme::Verdict verdict;
  int remainingLife = 0;     // 100 − percentage used, floored at 0
  std::string status;        // "Life: 98 % (Good)"
  std::vector<Row> rows;
};

Page Build(const NvmeFacts& drive);

// The rows of the information page's "NVMe Health" section: the summary rows of the page.
std::vector<Row> SummaryRows(const Page& page);

// Colours: the value of a row at Caution and at DANGEROUS! level; none for Good.
inline constexpr Rgb kCaution{230, 140, 0};
inline constexpr Rgb kDangerous{255, 0, 0};
std::optional<Rgb> LevelColour(nvme::Level level);
// "", "!" and "!!": the level as the command line marks it.
const char* LevelMark(nvme::Level level);

}  // namespace df::nvmepage
