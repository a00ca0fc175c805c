/*
 * Presents the three NVMe logs in the shared log-page row model. BuildList offers Error
 * Information and Health whenever the controller was identified, and adds Device Self-test when
 * the controller supports it; each log has one page. BuildView reads the log through
 * NvmeFacts::ReadNvmeLog and writes the title and common JSON keys. A failed read ends with one
 * error line; otherwise ErrorView, HealthView or SelfTestView append their rows and JSON fields.
 * Cells takes each width from the header column with the same index, so a table's header is built
 * before its rows.
 */
#include "smart/NvmeLogPages.h"

#include <fmt/format.h>

#include "drives/NvmeDecode.h"
#include "smart/NvmeHealthPage.h"

namespace df::nvmelog {

namespace {

using logpage::Cell;
using logpage::LogView;
using logpage::Row;
using logpage::RowKind;
using json = nlohmann::json;

// Rows other than headers keep right at 0.
Row Make(RowKind kind, std::vector<Cell> cells = {}, int right = 0) {
  Row r;
  r.kind = kind;
  r.cells = std::move(cells);
  r.right = right;
  return r;
}
// Title and Line carry their text in a single cell of width 0.
Row Title(const std::string& t) { return Make(RowKind::Title, {{t, 0}}); }
Row Line(const std::string& t) { return Make(RowKind::Line, {{t, 0}}); }
// `left`: where the table starts on the page (the view's tables start at kViewLeft); the header's
// rectangle ends at the right edge of its last column.
Row Header(std::vector<Cell> cells, int left = logpage::kViewLeft) {
  // The right edge is left plus the sum of the column widths. The error table's columns add up to
  // 790, so at kViewLeft 380 its rectangle ends at 1170; the list header, built at left 0, ends at
  // 370.
  int right = left;
  for (const auto& c : cells) right += c.width;
  Row r = Make(RowKind::Header, std::move(cells), right);
  r.colour = logpage::kHeaderText;
  r.italic = true;
  return r;
}
// A text past the header's last column still gets a cell, with width 0.
Row Cells(std::vector<std::string> texts, const Row& header) {
  Row r = Make(RowKind::Cells);
  for (std::size_t i = 0; i < texts.size(); ++i)
    r.cells.push_back({std::move(texts[i]), i < header.cells.size() ? header.cells[i].width : 0});
  return r;
}

// The type is taken from bits 8–10 and the code from bits 0–7. For example, 0x4281 gives type 2
// and code 0x81, which reads "Unrecovered Read Error (do not retry)". An unlisted pair such as
// 0x0105 reads "type 1 code 0x05".
std::string StatusText(std::uint16_t status) {
  const unsigned sct = (status >> 8) & 0x7, sc = status & 0xFF;
  std::string what;
  if (sct == 0 && sc == 0x02) what = "Invalid Field in Command";
  else if (sct == 0 && sc == 0x01) what = "Invalid Command Opcode";
  else if (sct == 0 && sc == 0x04) what = "Data Transfer Error";
  else if (sct == 0 && sc == 0x06) what = "Internal Error";
  else if (sct == 2 && sc == 0x80) what = "Write Fault";
  else if (sct == 2 && sc == 0x81) what = "Unrecovered Read Error";
  else if (sct == 2 && sc == 0x85) what = "Compare Failure";
  else if (sct == 2 && sc == 0x86) what = "Access Denied";
  else what = fmt::format("type {} code 0x{:02X}", sct, sc);
  // Bit 14 of the status word adds the do-not-retry note to any text, known or generic.
  if (status & 0x4000) what += " (do not retry)";
  return what;
}

void ErrorView(const NvmeFacts& d, const std::vector<std::uint8_t>& bytes, LogView& v) {
  const auto entries = nvme::DecodeErrorLog(bytes);
  // Integer division counts only whole entries in the buffer, so this can exceed the number of
  // decoded entries shown next.
  const std::size_t held = bytes.size() / nvme::kErrorEntrySize;
  v.rows.push_back(Line(fmt::format("Entries the controller holds: {}", held)));
  v.rows.push_back(Line(fmt::format("Entries with an error: {}", entries.size())));
  // The lifetime count comes from the cached health log, not from this read, and is shown only
  // when that log was read.
  if (d.Nvme().healthRead)
    v.rows.push_back(Line("Errors during the lifetime: " + nvme::Grouped(d.Nvme().health.errorLogEntries)));
  auto arr = json::array();
  // With no decoded entries there is no table, but the JSON still gets an empty entries array.
  if (!entries.empty()) {
    const Row h = Header({{"Count", 100}, {"SQ", 60}, {"Cmd ID", 80}, {"Status", 280},
                          {"Param", 80}, {"LBA", 110}, {"NSID", 80}});
    v.rows.push_back(h);
    for (const auto& e : entries) {
      // 0xFFFF is shown as "-" in the table, while the JSON keeps the raw number.
      const std::string param = e.parameterLocation == 0xFFFF ? "-" : fmt::format("0x{:04X}", e.parameterLocation);
      v.rows.push_back(Cells({std::to_string(e.errorCount), std::to_string(e.submissionQueue),
                              fmt::format("0x{:04X}", e.commandId), StatusText(e.status), param,
                              std::to_string(e.lba), std::to_string(e.nsid)},
                             h));
      // The JSON keeps the raw status word beside its text, so callers need not parse the text.
      arr.push_back({{"error_count", e.errorCount},
                     {"submission_queue", e.submissionQueue},
                     {"command_id", e.commandId},
                     {"status", e.status},
                     {"status_text", StatusText(e.status)},
                     {"parameter_location", e.parameterLocation},
                     {"lba", e.lba},
                     {"nsid", e.nsid}});
    }
  }
  v.json["entries_held"] = held;
  v.json["entries"] = arr;
}

void HealthView(const std::vector<std::uint8_t>& bytes, LogView& v) {
  // The page as read now, judged by the same rules as the health table.
  const auto h = nvme::DecodeHealthLog(bytes);
  const auto verdict = nvme::Judge(h);
  // Uses the bytes just read, not NvmeFacts' cached health. Each verdict reason becomes its own
  // line.
  v.rows.push_back(Line(fmt::format("Health: {} % remaining life ({})", nvme::RemainingLife(h), verdict.text)));
  for (const auto& r : verdict.reasons) v.rows.push_back(Line(r));
  v.json["verdict"] = verdict.text;
  v.json["critical_warning"] = h.criticalWarning;
  v.json["percentage_used"] = h.percentageUsed;
  v.json["available_spare"] = h.availableSpare;
  // Power-on hours go into the JSON as the decimal text of the 128-bit counter.
  v.json["power_on_hours"] = h.powerOnHours.Decimal();
}

void SelfTestView(const std::vector<std::uint8_t>& bytes, LogView& v) {
  const auto s = nvme::DecodeSelfTestLog(bytes);
  v.rows.push_back(Line(nvme::SelfTestStatusText(s)));
  v.json["status"] = nvme::SelfTestStatusText(s);
  v.json["current_operation"] = s.currentOperation;
  // When SelfTestCompletion yields nothing, the JSON holds null rather than leaving the key out.
  if (const auto done = nvme::SelfTestCompletion(s.currentCompletion))
    v.json["current_completion"] = *done;
  else
    v.json["current_completion"] = nullptr;
  auto arr = json::array();
  if (s.results.empty()) {
    v.rows.push_back(Line("No self-test results are logged."));
  } else {
    const Row h = Header({{"No", 40}, {"Test", 90}, {"Result", 370}, {"Power On Hours", 120}, {"Segment", 70},
                          {"Failing LBA", 120}});
    v.rows.push_back(h);
    // Rows are numbered from 1 in the order the decoder returns them.
    for (std::size_t i = 0; i < s.results.size(); ++i) {
      const auto& r = s.results[i];
      // Bit 1 of validInfo says the failing LBA is meaningful. Without it the cell shows "-" and
      // the JSON omits failing_lba altogether.
      const bool lbaValid = (r.validInfo & 0x02) != 0;
      v.rows.push_back(Cells({std::to_string(i + 1), nvme::SelfTestCodeText(r.code), nvme::SelfTestResultText(r.result),
                              std::to_string(r.powerOnHours), r.segment ? std::to_string(r.segment) : "-",
                              lbaValid ? std::to_string(r.failingLba) : "-"},
                             h));
      // Segment 0 is shown as "-" in the table but kept as 0 in the JSON.
      json e = {{"code", r.code},
                {"test", nvme::SelfTestCodeText(r.code)},
                {"result", r.result},
                {"result_text", nvme::SelfTestResultText(r.result)},
                {"power_on_hours", r.powerOnHours},
                {"segment", r.segment}};
      if (lbaValid) e["failing_lba"] = r.failingLba;
      arr.push_back(std::move(e));
    }
  }
  v.json["results"] = arr;
}

}  // namespace

// Unknown identifiers give an empty name; BuildView then falls back to a "Log XXh" title.
const char* LogName(int lid) {
  switch (lid) {
    case nvme::kLogError: return "Error Information";
    case nvme::kLogHealth: return "SMART / Health Information";
    case nvme::kLogSelfTest: return "Device Self-test";
    default: return "";
  }
}

logpage::LogList BuildList(const NvmeFacts& d) {
  logpage::LogList l;
  // directoryRead mirrors whether Identify Controller succeeded. When it failed, the list holds
  // only the header row and no entries.
  l.directoryRead = d.Nvme().controllerRead;
  const Row head = Header({{"LOG Name", 300}, {"Pages", 70}}, 0);
  l.rows.push_back(head);
  if (!d.Nvme().controllerRead) return l;
  std::vector<int> ids = {nvme::kLogError, nvme::kLogHealth};
  if (d.Nvme().controller.SelfTestSupported()) ids.push_back(nvme::kLogSelfTest);
  for (int lid : ids) {
    // The name is the two-digit hex identifier plus the log name, e.g. "02h SMART / Health
    // Information". The same string fills the entry and the row.
    const std::string name = fmt::format("{:02X}h {}", lid, LogName(lid));
    l.entries.push_back({lid, name, 1, "NVMe", true});
    Row r = Cells({name, "1"}, head);
    // The row's address is the log identifier, which is what BuildView takes to open the log.
    r.address = lid;
    l.rows.push_back(std::move(r));
  }
  return l;
}

logpage::LogView BuildView(NvmeFacts& d, int lid) {
  LogView v;
  v.address = lid;
  v.page = 1;
  const std::string name = LogName(lid);
  // A known log reads like "Device Self-test (NVMe log 06h)"; the JSON name stays empty for
  // unknown identifiers.
  v.rows.push_back(Title(name.empty() ? fmt::format("Log {:02X}h", lid) : name + " (NVMe log " + fmt::format("{:02X}h)", lid)));
  v.json["address"] = lid;
  v.json["name"] = name;
  v.json["nvme"] = true;
  const auto read = d.ReadNvmeLog(static_cast<std::uint8_t>(lid));
  v.json["read_ok"] = read.ok;
  if (!read.ok) {
    v.readOk = false;
    // A refusal already starting with "not supported" is shown as is, and any other refusal gets
    // that prefix. Other failures read "Error retrieving log: …". readOk is set false, and the
    // JSON records the error and the refusal flag.
    v.rows.push_back(Line(read.unsupported ? (read.error.rfind("not supported", 0) == 0 ? read.error
                                                                                       : "not supported: " + read.error)
                                           : "Error retrieving log: " + read.error));
    v.json["error"] = read.error;
    v.json["not_supported"] = read.unsupported;
    return v;
  }
  if (lid == nvme::kLogError) ErrorView(d, read.bytes, v);
  else if (lid == nvme::kLogHealth) HealthView(read.bytes, v);
  else SelfTestView(read.bytes, v);
  return v;
}

}  // namespace df::nvmelog
