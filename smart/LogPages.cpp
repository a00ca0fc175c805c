/*
 * Turns device log pages into display rows and a matching JSON record. BuildLogList lists the logs
 * from the log directory, or probes a few standard logs when there is none. BuildLogView picks a
 * view function by log address; that function has a decoder, or the shared page buffer, read the
 * log, then appends lines, a header row and cell rows to LogView::rows and mirrors the same values
 * into LogView::json. A failed read clears readOk and sets errorNumber (2 for a checksum failure,
 * otherwise a read failure). BuildLogView then also records the transports the drive tried.
 */
#include "smart/LogPages.h"

#include <fmt/format.h>

#include <algorithm>

#include "drives/DebugLog.h"
#include "smart/LogDecode.h"

namespace df::logpage {

namespace {

using nlohmann::json;

// Every row goes through here; `right` is stored unchanged and only Header callers pass a nonzero
// value.
Row Make(RowKind kind, std::vector<Cell> cells = {}, int right = 0) {
  Row r;
  r.kind = kind;
  r.cells = std::move(cells);
  r.right = right;
  return r;
}
// Title and Line rows both hold a single cell of width 0.
Row Title(const std::string& t) { return Make(RowKind::Title, {{t, 0}}); }
Row Line(const std::string& t) { return Make(RowKind::Line, {{t, 0}}); }
// Header rows differ from other rows only in colour and italic; the cell widths they carry are
// what Cells copies into each data row.
Row Header(std::vector<Cell> cells, int right) {
  Row r = Make(RowKind::Header, std::move(cells), right);
  r.colour = kHeaderText;
  r.italic = true;
  return r;
}
// Each text takes the width of the header cell at the same position, and a text past the header's
// last column gets width 0. For example, four header cells and five texts give the fifth cell
// width 0.
Row Cells(std::vector<std::string> texts, const Row& header) {
  Row r = Make(RowKind::Cells);
  for (std::size_t i = 0; i < texts.size(); ++i)
    r.cells.push_back({std::move(texts[i]), i < header.cells.size() ? header.cells[i].width : 0});
  return r;
}

// The body line of a failed read: 1 the read, 2 the checksum.
void Failed(LogView& v, int errorNumber) {
  // An errorNumber of 2 gives "Checksum Error"; 1 and any other value give "Error retrieving log".
  // checksum_ok is left to the caller.
  v.readOk = false;
  v.errorNumber = errorNumber;
  v.rows.push_back(Line(errorNumber == 2 ? "Checksum Error" : "Error retrieving log"));
  v.json["ErrorNumber"] = errorNumber;
}

// An index past the ring: nothing can be listed, and the view says why instead of "nothing logged".
void IndexLine(LogView& v, bool outside, int index) {
  // Adds a line only when the index is outside the ring; otherwise it adds nothing.
  if (outside) v.rows.push_back(Line("Invalid log index: " + std::to_string(index)));
}

// Later pages of a circular log that could not be used: a line each, and their entries are left out.
void PageFaultLines(LogView& v, const std::vector<LogPageFault>& faults) {
  // Every fault goes into the JSON list, but a page marked kLogPageNotRead gets no line of its own
  // and is only counted. For example, faults {page 2: checksum, page 3: not read, page 4: not
  // read} give "Page 2: Checksum Error" and "2 more page(s) not read". page_faults is set even
  // when the list is empty.
  auto list = json::array();
  int notRead = 0;
  for (const auto& f : faults) {
    list.push_back({{"Page", f.page}, {"ErrorNumber", f.errorNumber}});
    if (f.errorNumber == kLogPageNotRead) {
      ++notRead;
      continue;
    }
    v.rows.push_back(
        Line(fmt::format("Page {}: {}", f.page, f.errorNumber == 2 ? "Checksum Error" : "Error retrieving log")));
  }
  if (notRead > 0) v.rows.push_back(Line(fmt::format("{} more page(s) not read", notRead)));
  v.json["page_faults"] = list;
}

void ErrorLogView(SmartLogFacts& d, LogView& v, clsLogError& c) {
  // The accessors below read the decoder's state, so ReadLog must come first. checksum_ok is false
  // only for a failed read with error 2; a read that failed for another reason still reports true.
  const bool ok = c.ReadLog(d, v.address);
  v.json["checksum_ok"] = ok || c.ErrorNumber != 2;
  if (!ok) return Failed(v, c.ErrorNumber);
  v.rows.push_back(Line(c.Version()));
  v.rows.push_back(Line(c.Count()));
  v.rows.push_back(Line(c.CountDuringLifetime()));
  IndexLine(v, c.IndexOutsideLog(), c.LogIndex());
  PageFaultLines(v, c.PageFaults);
  auto& j = v.json;
  j["ErrorNumber"] = 0;  // this read (the decoder's own member keeps the last failure)
  j["ExtendedLayout"] = c.ExtendedLayout;
  j["Version"] = c.Version();
  j["LogIndex"] = c.LogIndex();
  j["ErrorsLogged"] = c.ErrorsLogged();
  j["Count"] = logs::error::CountText(c.ErrorsLogged());
  j["CountDuringLifetime"] = c.CountDuringLifetime();
  j["entries"] = json::array();
  // With nothing logged, no header row is added and entries stays an empty JSON array.
  if (c.ErrorsLogged() < 1) return;
  const Row h = Header({{"No", 40}, {"Timestamp", 120}, {"State", 120}, {"Error Information", 520}}, 1180);
  v.rows.push_back(h);
  int no = 0;
  // No counts the positions in EntrySlots from 1, while Slot reports the 0-based slot plus 1. If
  // slot 4 comes first in EntrySlots, it shows as No 1, Slot 5.
  for (int slot : c.EntrySlots) {
    ++no;
    v.rows.push_back(Cells({std::to_string(no), std::to_string(c.ErrorTimestamp(slot)), c.ErrorState(slot),
                            c.ErrorInformation(slot)},
                           h));
    j["entries"].push_back({{"No", no},
                            {"Slot", slot + 1},
                            {"ErrorTimestamp", c.ErrorTimestamp(slot)},
                            {"ErrorState", c.ErrorState(slot)},
                            {"ErrorInformation", c.ErrorInformation(slot)}});
  }
}

void SelfTestView(SmartLogFacts& d, LogView& v, clsLogSelfTest& c) {
  const bool ok = c.ReadLog(d, v.address);
  // Same checksum rule as the error log: false only when the read failed with error 2.
  v.json["checksum_ok"] = ok || c.ErrorNumber != 2;
  if (!ok) return Failed(v, c.ErrorNumber);
  auto& j = v.json;
  v.rows.push_back(Line(c.Version()));
  v.rows.push_back(Line(c.Count()));
  IndexLine(v, c.IndexOutsideLog(), c.LogIndex());
  PageFaultLines(v, c.PageFaults);
  j["ErrorNumber"] = 0;  // this read (the decoder's own member keeps the last failure)
  j["ExtendedLayout"] = c.ExtendedLayout;
  j["Version"] = c.Version();
  j["LogIndex"] = c.LogIndex();
  j["SelfTestsLogged"] = c.SelfTestsLogged();
  j["Count"] = c.Count();
  j["entries"] = json::array();
  // No header or entry rows when no self-test is logged.
  if (c.SelfTestsLogged() < 1) return;
  const Row h = Header({{"No", 40},
                        {"Type", 100},
                        {"Timestamp", 120},
                        {"Execution State", 200},
                        {"Progress", 100},
                        {"Failure Checkpoint", 120},
                        {"Failing LBA", 120}},
                       1180);
  v.rows.push_back(h);
  int no = 0;
  for (int slot : c.EntrySlots) {
    ++no;
    v.rows.push_back(Cells({std::to_string(no), c.TestType(slot), std::to_string(c.TestTimestamp(slot)),
                            c.TestExecutionState(slot), c.TestProgress(slot), std::to_string(c.TestCheckpoint(slot)),
                            c.TestLBA(slot)},
                           h));
    j["entries"].push_back({{"No", no},
                            {"Slot", slot + 1},
                            {"TestType", c.TestType(slot)},
                            {"TestTimestamp", c.TestTimestamp(slot)},
                            {"TestExecutionState", c.TestExecutionState(slot)},
                            {"TestProgress", c.TestProgress(slot)},
                            {"TestCheckpoint", c.TestCheckpoint(slot)},
                            {"TestLBA", c.TestLBA(slot)}});
  }
}

void SelectiveView(SmartLogFacts& d, LogView& v, clsLogSelectiveSelfTest& c) {
  const bool ok = c.ReadLog(d);
  // This view takes the checksum from the shared page buffer right after the read, before anything
  // else reads a page. The JSON ErrorNumber comes from the decoder here instead of being set to 0.
  v.json["checksum_ok"] = LogPageChecksumOK();
  if (!ok) return Failed(v, c.ErrorNumber);
  auto& j = v.json;
  v.rows.push_back(Line(c.RevisionNumber()));
  v.rows.push_back(Line(c.FeatureFlag()));
  v.rows.push_back(Line(c.PendingTime()));
  j["ErrorNumber"] = c.ErrorNumber;
  j["RevisionNumber"] = c.RevisionNumber();
  j["FeatureFlag"] = c.FeatureFlag();
  j["PendingTime"] = c.PendingTime();
  j["spans"] = json::array();
  // The header and all five spans are listed whatever the spans hold; 1..5 is the span range the
  // decoder accepts.
  const Row h = Header({{"Span", 60}, {"LBA Min", 110}, {"LBA Max", 110}}, 660);
  v.rows.push_back(h);
  for (int s = 1; s <= 5; ++s) {
    v.rows.push_back(Cells({std::to_string(s), std::to_string(c.LBA_Min(s)), std::to_string(c.LBA_Max(s))}, h));
    j["spans"].push_back({{"Span", s}, {"LBA_Min", c.LBA_Min(s)}, {"LBA_Max", c.LBA_Max(s)}});
  }
}

void NcqView(SmartLogFacts& d, LogView& v, clsLogNCQ& c) {
  // The NCQ log is read without the view's address or page; the decoder decides which page it
  // reads.
  const bool ok = c.ReadLog(d);
  v.json["checksum_ok"] = LogPageChecksumOK();
  if (!ok) return Failed(v, c.ErrorNumber);
  v.rows.push_back(Line("Status: " + c.Status()));
  v.rows.push_back(Line("Error " + c.Error()));
  v.rows.push_back(Line("Device " + c.Device()));
  v.rows.push_back(Line("Count " + std::to_string(c.Count())));
  v.json.update({{"ErrorNumber", c.ErrorNumber},
                 {"Status", c.Status()},
                 {"Error", c.Error()},
                 {"Device", c.Device()},
                 {"Count", c.Count()}});
}

void PhyView(SmartLogFacts& d, LogView& v) {
  // This view reads log 11h itself at the page the caller asked for. A failure sets error 1 and
  // adds no body line, unlike Failed.
  v.paged = true;
  if (!d.GetSMARTLogSpecial(0x11, v.page, true)) {
    v.readOk = false;
    v.errorNumber = 1;
    v.json["ErrorNumber"] = 1;
    return;
  }
  v.json["checksum_ok"] = LogPageChecksumOK();
  v.json["ErrorNumber"] = 0;
  const Row h = Header({{"ID", 70}, {"Size", 70}, {"Value", 150}, {"Name", 500}}, 1170);
  v.rows.push_back(h);
  v.json["counters"] = json::array();
  // The counters are decoded from the buffer the read above just filled. A counter whose length is
  // not one or two words shows "unknown" in both the row and the JSON, and the ID is written in
  // hex, e.g. id 10 becomes "0xA".
  for (const auto& c : logs::phy::Counters(LogPageBuffer())) {
    const std::string value = c.known ? std::to_string(c.value) : "unknown";
    v.rows.push_back(Cells({fmt::format("0x{:X}", c.id), std::to_string(c.size), value, c.name}, h));
    json e{{"ID", fmt::format("0x{:X}", c.id)}, {"Size", c.size}, {"Name", c.name}};
    if (c.known) e["Value"] = c.value;
    else e["Value"] = "unknown";
    v.json["counters"].push_back(e);
  }
}

void StreamView(SmartLogFacts& d, LogView& v, clsLogStreamError& c) {
  // A failed read is reported as error 1 whatever the decoder recorded, and no body line is added.
  if (!c.ReadLog(d, v.address)) {
    v.readOk = false;
    v.errorNumber = 1;
    v.json["ErrorNumber"] = 1;
    return;
  }
  auto& j = v.json;
  j["ErrorNumber"] = 0;
  j["checksum_ok"] = LogPageChecksumOK();
  v.rows.push_back(Line("Version: " + std::to_string(c.Version())));
  v.rows.push_back(Line("Error Count: " + std::to_string(c.Count())));
  v.rows.push_back(Line("Error Entries: " + std::to_string(c.CountEntries())));
  j.update({{"Version", c.Version()}, {"Count", c.Count()}, {"CountEntries", c.CountEntries()}});
  j["entries"] = json::array();
  const Row h = Header(
      {{"No", 70}, {"Feature Reg", 150}, {"Status Reg", 150}, {"Error Reg", 150}, {"Error Length", 150}}, 1050);
  v.rows.push_back(h);
  // The listing is capped at what one page holds. If EntriesOnPage gives 31, a CountEntries of 40
  // lists entries 1..31, and a count of 0 or below lists none.
  const int n = std::min(c.CountEntries(), logs::stream::EntriesOnPage());
  for (int i = 1; i <= n; ++i) {
    v.rows.push_back(
        Cells({std::to_string(i), c.ErrorFeature(i), c.ErrorStatus(i), c.ErrorError(i), c.ErrorLength(i)}, h));
    j["entries"].push_back({{"No", i},
                            {"ErrorFeature", c.ErrorFeature(i)},
                            {"ErrorStatus", c.ErrorStatus(i)},
                            {"ErrorError", c.ErrorError(i)},
                            {"ErrorLength", c.ErrorLength(i)}});
  }
}

void SctView(SmartLogFacts& d, LogView& v, clsLogSCT& c, double now) {
  // `now` is handed to the decoder for the history times. A failure copies the decoder's error
  // number and adds no body line.
  if (!c.ReadLog(d, now)) {
    v.readOk = false;
    v.errorNumber = c.ErrorNumber;
    v.json["ErrorNumber"] = c.ErrorNumber;
    return;
  }
  auto& j = v.json;
  // The lines from the history table read "n/a" while this drive has given no table.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"", c.VersionResponse()},
      {"Status Flags: ", c.StatusFlags()},
      {"Supported level: ", c.StatusSpec()},
      {"Device State: ", c.DeviceState()},
      {"Extended Status Code: ", c.ExtendedStatusFlags()},
      {"Current Temperature: ", c.CurrentTemperature()},
      {"Power On Temperature: ", c.PowerOnTemperature()},
      {"Lifetime Temperature: ", c.LifetimeTemperature()},
      {"Specified Maximum Operating Temperature: ", c.MaxOperatingTemperature()},
      {"Recommended Temperature: ", c.RecommendedTemperature()},
      {"Temperature Limits: ", c.TemperatureLimit()},
      {"Temperature History Sampling Period: ", c.TemperatureSamplingPeriod()},
      {"Temperature History Logging Period: ", c.TemperatureLoggingPeriod()},
      {"Limit Count (Under/Over): ", c.LimitCount()},
  };
  // Each line is the caption followed by its text; the first caption is empty, so the version
  // response stands alone.
  for (const auto& [caption, text] : lines) v.rows.push_back(Line(caption + text));
  j.update({{"ErrorNumber", 0},
            {"FormatVersion", c.FormatVersion},
            {"VersionResponse", c.VersionResponse()},
            {"VersionVendor", c.VersionVendor()},
            {"StatusFlags", c.StatusFlags()},
            {"StatusSpec", c.StatusSpec()},
            {"DeviceState", c.DeviceState()},
            {"ExtendedStatusFlags", c.ExtendedStatusFlags()},
            {"CurrentTemperature", c.CurrentTemperature()},
            {"PowerOnTemperature", c.PowerOnTemperature()},
            {"LifetimeTemperature", c.LifetimeTemperature()},
            {"MaxOperatingTemperature", c.MaxOperatingTemperature()},
            {"FanCtrlTemperature", c.FanCtrlTemperature()},
            {"LimitCount", c.LimitCount()},
            {"RecommendedTemperature", c.RecommendedTemperature()},
            {"TemperatureLimit", c.TemperatureLimit()},
            {"TemperatureSamplingPeriod", c.TemperatureSamplingPeriod()},
            {"TemperatureLoggingPeriod", c.TemperatureLoggingPeriod()},
            {"ReadTemperatureHistoryOK", c.ReadTemperatureHistoryOK}});
  // Without a history table, the history keys are left out of the JSON; only
  // ReadTemperatureHistoryOK = false says so.
  if (!c.ReadTemperatureHistoryOK) return;
  j.update({{"TemperatureHistoryVersion", c.TemperatureHistoryVersion()},
            {"TemperatureHistorySize", c.TemperatureHistorySize()},
            {"TemperatureHistoryLastIndex", c.TemperatureHistoryLastIndex()}});
  // The history, newest first: the entry at the write pointer, then one logging interval back each.
  v.rows.push_back(Line(c.TemperatureHistoryVersion()));
  const Row h = Header({{"Index", 60}, {"Time", 100}, {"Temperature", 200}}, 740);
  v.rows.push_back(h);
  j["history"] = json::array();
  // Time and temperature are fetched by each entry's 1-based table index. An entry without a value
  // (80h) keeps Temperature null in the JSON, while its row shows the decoder's text.
  for (const auto& e : c.History()) {
    const std::string time = c.TemperatureHistoryEntry_Time(e.index);
    const std::string temp = c.TemperatureHistoryEntry_Temp(e.index);
    v.rows.push_back(Cells({std::to_string(e.index), time, temp}, h));
    json entry{{"Index", e.index}, {"Time", time}, {"Temperature", nullptr}};
    if (e.temperature) entry["Temperature"] = *e.temperature;
    j["history"].push_back(entry);
  }
}

// The list of pages (page 0), then each statistics page it names that ACS defines and the directory
// counts. The first page the drive refuses ends the reading: the pages after it are not asked for.
void DeviceStatisticsView(SmartLogFacts& d, LogView& v) {
  // Log pages are asked for with a number one higher than the statistics page: page 0 (the list)
  // as 1, statistics page p as p + 1.
  if (!d.GetSMARTLogSpecial(0x04, 1, true)) return Failed(v, 1);
  // Page 0 is copied out of the shared buffer because the reads in the loop overwrite that buffer.
  const std::array<std::uint8_t, 512> list = LogPageBuffer();
  v.json["ErrorNumber"] = 0;
  v.json["pages"] = json::array();
  // The page count from the directory. A page at or past it is marked failed without being asked
  // for, e.g. with a count of 4, pages 4..7 are not read. A count of 0 or less turns this check
  // off.
  const int listed = d.SMART_LOG_Count(0x04);
  bool refused = false;
  for (int page : logs::devstats::SupportedPages(list)) {
    json pj{{"Page", page}, {"Name", logs::devstats::PageName(page)}, {"statistics", json::array()}};
    v.rows.push_back(Line(logs::devstats::PageName(page)));
    // Once one page is refused, every later page shows "not read" and is never requested.
    if (refused || (listed > 0 && page >= listed)) {
      v.rows.push_back(Line(refused ? "not read" : "Error retrieving log"));
      pj["ErrorNumber"] = 1;
      v.json["pages"].push_back(pj);
      continue;
    }
    // The refused page itself reads "Error retrieving log"; refused then holds for all remaining
    // pages.
    if (!d.GetSMARTLogSpecial(0x04, page + 1, true)) {
      refused = true;
      v.rows.push_back(Line("Error retrieving log"));
      pj["ErrorNumber"] = 1;
      v.json["pages"].push_back(pj);
      continue;
    }
    const Row h = Header({{"Statistic", 400}, {"Value", 150}, {"Flags", 250}}, 1180);
    v.rows.push_back(h);
    // Statistics gives nothing when the page's number byte is not `page`, which leaves only the
    // header row for that page.
    for (const auto& s : logs::devstats::Statistics(LogPageBuffer(), page)) {
      std::string flags = "supported";
      if (s.valid) flags += " / valid";
      if (s.normalized) flags += " / normalized";
      // The row shows the value only when it is valid, but the JSON always carries Value.
      v.rows.push_back(Cells({s.name, s.valid ? std::to_string(s.value) : "n/a", flags}, h));
      pj["statistics"].push_back({{"Name", s.name},
                                  {"Offset", s.offset},
                                  {"Value", s.value},
                                  {"Supported", s.supported},
                                  {"Valid", s.valid},
                                  {"Normalized", s.normalized}});
    }
    v.json["pages"].push_back(pj);
  }
}

}  // namespace

// Returns empty text for a read that succeeded; errorNumber 2 gives "checksum error" and every
// other value "could not be read".
std::string FailureText(const LogView& view) {
  if (view.readOk) return {};
  return view.errorNumber == 2 ? "checksum error" : "could not be read";
}

// A function-local static, created on the first call; every call returns the same instance.
LogDecoders& ProgramLogDecoders() {
  static LogDecoders decoders;
  return decoders;
}

// The header row comes first. Each `add` records an entry and a row that carries its address; logs
// with no decoded view are drawn in kUndecoded italics, and a page count of 0 leaves the Pages
// cell blank.
LogList BuildLogList(SmartLogFacts& drive) {
  LogList l;
  Row head = Header({{"LOG Name", 300}, {"Pages", 70}}, 370);
  l.rows.push_back(head);
  auto add = [&](int address, const std::string& name, int pages, const std::string& type) {
    const bool decoded = SmartLogFacts::SMART_LOG_IsSupported(address);
    l.entries.push_back({address, name, pages, type, decoded});
    Row r = Cells({name, pages > 0 ? std::to_string(pages) : std::string()}, head);
    r.address = address;
    if (!decoded) {
      r.colour = kUndecoded;
      r.italic = true;
    }
    l.rows.push_back(std::move(r));
  };
  try {
    l.directoryRead = drive.GetSMARTLogDirectory();
    // directoryEmpty is set only when the directory was not read although the drive answered the
    // request.
    l.directoryEmpty = !l.directoryRead && drive.LogDirectoryAnswered();
    if (l.directoryRead) {
      // Addresses 1..255 are scanned. A count of 0 or below, or exactly 207, leaves the address
      // out, and each name is prefixed with the decimal address, e.g. "17 " for address 17.
      for (int a = 1; a <= 255; ++a) {
        const int n = drive.SMART_LOG_Count(a);
        if (n <= 0 || n == 207) continue;
        add(a, std::to_string(a) + " " + SmartLogFacts::SMART_LOG_Name(a), n, drive.SMART_LOG_TYPE(a));
      }
    } else {
      DebugLog("Add Standard Logs");
      // Without a directory, log 1, log 6 and, when SCT is supported, E0h are probed at page 1.
      // Each one that answers is listed with 0 pages and an empty type.
      if (drive.GetSMARTLogSpecial(1, 1, true)) add(1, "Summary S.M.A.R.T. Error log", 0, "");
      if (drive.GetSMARTLogSpecial(6, 1, true)) add(6, "S.M.A.R.T. Self-Test log", 0, "");
      if (drive.SCTSupported() && drive.GetSMARTLogSpecial(0xE0, 1, true)) add(224, "SCT Command/Status", 0, "");
    }
  } catch (const std::exception& e) {
    // An exception is only logged; the list keeps the entries added before it and the directory
    // flags as already set.
    DebugLog(std::string("Error 0 (") + e.what() + ") in procedure LogListPage of Formular frmMain");
  }
  return l;
}

LogView BuildLogView(SmartLogFacts& drive, int address, int page, LogDecoders& dec, double now) {
  LogView v;
  v.address = address;
  v.page = page;
  // The title row and the JSON address, name and page are set before the dispatch, so they are
  // present even when the read fails.
  v.rows.push_back(Title(SmartLogFacts::SMART_LOG_Name(address)));
  v.json["address"] = address;
  v.json["name"] = SmartLogFacts::SMART_LOG_Name(address);
  v.json["page"] = page;
  try {
    // The cases are decimal log addresses: 16 is 10h (NCQ), 17 is 11h (Phy), 33/34 are 21h/22h
    // (stream), 224 is E0h (SCT). Any other address is marked as not decoded and no read is
    // attempted.
    switch (address) {
      case 1: case 2: case 3: ErrorLogView(drive, v, dec.error); break;
      case 4: DeviceStatisticsView(drive, v); break;
      case 6: case 7: SelfTestView(drive, v, dec.selfTest); break;
      case 9: SelectiveView(drive, v, dec.selective); break;
      case 16: NcqView(drive, v, dec.ncq); break;
      case 17: PhyView(drive, v); break;
      case 33: case 34: StreamView(drive, v, dec.stream); break;
      case 224: SctView(drive, v, drive.LogSCT(), now); break;
      default: v.json["decoded"] = false; break;
    }
  } catch (const std::exception& e) {
    DebugLog(std::string("Error 0 (") + e.what() + ") in procedure LogView of Formular frmMain");
    // An exception clears readOk but leaves errorNumber as the view had set it.
    v.readOk = false;
  }
  // Every failed view, including one that threw, carries the list of transports the drive tried.
  if (!v.readOk) {
    auto tried = nlohmann::json::array();
    for (const auto& t : drive.LogTransportsTried()) tried.push_back(t);
    v.json["transports_tried"] = tried;
  }
  return v;
}

}  // namespace df::logpage
