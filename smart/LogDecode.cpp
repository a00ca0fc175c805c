/*
 * Turns raw 512-byte ATA log pages into text and numbers: names of log addresses and Phy counters,
 * the error and self-test ring logs, the selective self-test, SCT status and temperature history,
 * NCQ, stream error, Phy event and Device Statistics pages. Each decoder takes a Page view and
 * reads fields with u8, le16, le32, le48 or le64 at fixed offsets, keeping no state between calls.
 * The error and self-test logs share one path: WalkOrder turns the first page's index into slots
 * newest first through ring::Walk, SlotOffset maps a slot to a byte offset across pages, and
 * NewestFirst keeps only slots whose bytes are not all zero. Field getters return a neutral value
 * ("", "0", 0, "n/a" or "?") when the slot or page is out of range.
 */
#include "smart/LogDecode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "smart/SmartCapabilities.h"

namespace df::logs {

namespace {

// Uppercase hexadecimal with no prefix and no leading zeros, so 47 gives "2F"; callers add "0x"
// themselves.
std::string Hex(unsigned v) { return fmt::format("{:X}", v); }

// Builds " / a / b" from the set bits and drops the first " / ".
std::string BitList(unsigned v, std::initializer_list<std::pair<int, const char*>> bits) {
  // The order of `bits`, not bit order, sets the text order: v = 0x14 with {2 Abort, 4 ID not
  // found} gives "Abort / ID not found". No set bit listed gives "", which callers use to choose
  // an "unknown" wording.
  std::string s;
  for (const auto& [bit, text] : bits)
    if ((v >> bit) & 1u) s += std::string(" / ") + text;
  return s.size() >= 3 ? s.substr(3) : s;
}

// Reinterprets the 16-bit little-endian value as two's complement, so bytes FF FF read as -1.
std::int16_t s16(Page p, std::size_t off) { return static_cast<std::int16_t>(le16(p, off)); }

}  // namespace

// ------------------------------------------------------------------------------------------ names
std::string LogName(int a) {
  // Addresses with a fixed name come first; only the rest fall through to the range checks below.
  switch (a) {
    case 0: return "Log directory";
    case 1: return "S.M.A.R.T. Error log";
    case 2: return "Comprehensive S.M.A.R.T. Error log";
    case 3: return "Extended Comprehensive S.M.A.R.T. Error log";
    case 4: return "Device Statistics";
    case 6: return "S.M.A.R.T. Self-Test log";
    case 7: return "Extended S.M.A.R.T. Self-Test log";
    case 8: return "Power Conditions";
    case 9: return "Selective Self-Test log";
    case 10: return "Device Statistics Notification";
    case 12: return "Pending Defects log";
    case 13: return "LPS Mis-alignment log";
    case 16: return "NCQ Command Error log";
    case 17: return "Phy Event Counters log";
    case 18: return "NCQ Queue Management log";
    case 19: return "NCQ Send and Receive log";
    case 20: return "Hybrid Information log";
    case 21: return "Rebuild Assist log";
    case 25: return "LBA Status log";
    case 32: return "Streaming Performance log";
    case 33: return "Write Stream Error log";
    case 34: return "Read Stream Error log";
    case 35: return "Delayed sector log";
    case 36: return "Current Device Internal Status Data log";
    case 37: return "Saved Device Internal Status Data log";
    case 48: return "IDENTIFY DEVICE data log";
    case 224: return "SCT Status (Temperature log)";
    case 225: return "SCT Data Transfer";
    default: break;
  }
  // Host range 128..159, device range 160..223; anything else is unknown, masked to its low byte,
  // so 300 (0x12C) prints as "unknown log (0x2C)".
  if (a >= 128 && a <= 159) return "Host Specific log 0x" + Hex(static_cast<unsigned>(a));
  if (a >= 160 && a <= 223) return "Device Specific log 0x" + Hex(static_cast<unsigned>(a));
  return "unknown log (0x" + Hex(static_cast<unsigned>(a & 0xFF)) + ")";
}

// True for exactly the twelve addresses listed, the ones this file has a decoder for.
bool LogDecoded(int a) {
  switch (a) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 9: case 16: case 17: case 33: case 34: case 224:
      return true;
    default:
      return false;
  }
}

// The 512 bytes must sum to zero modulo 256 (the last byte balances the rest); a shorter span
// fails and bytes past 512 are ignored.
bool ChecksumOK(Page p) {
  if (p.size() < kLogPageSize) return false;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < kLogPageSize; ++i) sum = static_cast<std::uint8_t>(sum + p[i]);
  return sum == 0;
}

std::string SelfTestStatusText(std::uint8_t status) { return smartcaps::SelfTestStatusText(status); }

std::string PhyEventName(std::uint16_t identifier) {
  // The mask keeps bit 15 and the low 12 bits and drops bits 12..14, which phy::Counters reads as
  // the value width, so raw 0x1001 and 0x2001 both name counter 0x001.
  const unsigned id = identifier & 0x8FFFu;
  switch (id) {
    case 0x001: return "Command failed due to ICRC error";
    case 0x002: return "R_ERR response for data FIS";
    case 0x003: return "R_ERR response for device-to-host data FIS";
    case 0x004: return "R_ERR response for host-to-device data FIS";
    case 0x005: return "R_ERR response for non-data FIS";
    case 0x006: return "R_ERR response for device-to-host non-data FIS";
    case 0x007: return "R_ERR response for host-to-device non-data FIS";
    case 0x008: return "Device-to-host non-data FIS retries";
    case 0x009: return "Transition from drive PhyRdy to drive PhyNRdy";
    case 0x00A: return "Device-to-host register FISes sent due to a COMRESET";
    case 0x00B: return "CRC errors within host-to-device FIS";
    case 0x00D: return "Non-CRC errors within host-to-device FIS";
    case 0x00F: return "R_ERR response for host-to-device data FIS, CRC";
    case 0x010: return "R_ERR response for host-to-device data FIS, non-CRC";
    case 0x012: return "R_ERR response for host-to-device non-data FIS, CRC";
    case 0x013: return "R_ERR response for host-to-device non-data FIS, non-CRC";
    case 0xC00: return "(Port Multiplier) Host-to-Device non-Data FIS R_ERRP ending status due to collision";
    case 0xC01: return "(Port Multiplier) Signature Register \u2013 Device-to-Host FISes";
    case 0xC02: return "(Port Multiplier) Corrupt CRC propagation of Device-to-Host FISes";
    default: break;
  }
  // Tested only after the table, so any id with bit 15 set lands here, e.g. 0x8001 gives "Vendor
  // specific (0x8001)".
  if (id & 0x8000u) return "Vendor specific (0x" + Hex(id) + ")";
  return "unknown counter (0x" + Hex(id) + ")";
}

// ------------------------------------------------------------------------------------------ ring
namespace ring {

// Steps back from the 1-based newest index toward older slots, wrapping at the start: index 2,
// capacity 5, count 4 gives slots 1, 0, 4, 3. An index outside 1..capacity gives nothing, and
// count is clipped to capacity, so no slot repeats.
std::vector<int> Walk(int index, int capacity, int count) {
  std::vector<int> v;
  if (index < 1 || capacity < 1 || index > capacity) return v;
  count = std::min(count, capacity);
  int slot = index - 1;
  for (int i = 0; i < count; ++i) {
    v.push_back(slot);
    slot = slot > 0 ? slot - 1 : capacity - 1;
  }
  return v;
}

}  // namespace ring

namespace {

// Counts whole pages only: a 1000-byte span is one page.
int PagesOf(Page log) { return static_cast<int>(log.size() / kLogPageSize); }

// Offset of slot n in a log whose pages hold `perPage` entries of `size` bytes from `first`; npos
// outside the pages the span holds.
std::size_t SlotOffset(Page log, int n, int perPage, std::size_t first, std::size_t size) {
  // With perPage 4, slot 5 lies on page 1 as its second entry, at 512 + first + size; a slot past
  // the pages the span holds gives npos, which every getter below turns into its neutral value.
  if (n < 0 || n >= PagesOf(log) * perPage) return std::string::npos;
  const auto page = static_cast<std::size_t>(n / perPage), k = static_cast<std::size_t>(n % perPage);
  return page * kLogPageSize + first + size * k;
}

bool AllZero(Page log, std::size_t off, std::size_t size) {
  // An npos offset or an entry running past the span counts as empty, so EntryUsed reports such a
  // slot unused instead of reading out of bounds.
  if (off == std::string::npos || off + size > log.size()) return true;
  return std::all_of(log.begin() + static_cast<std::ptrdiff_t>(off),
                     log.begin() + static_cast<std::ptrdiff_t>(off + size), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

// ------------------------------------------------------------------------------------------ error
namespace error {

namespace {
// Picks slot geometry by layout: the extended (log 3) and summary entries differ in count per
// page, first offset and size.
std::size_t Entry(Page log, bool ext, int n) {
  return ext ? SlotOffset(log, n, kExtendedEntries, kExtendedFirst, kExtendedEntrySize)
             : SlotOffset(log, n, kSummaryEntries, kSummaryFirst, kSummaryEntrySize);
}
// One register byte of entry n, at `summaryOff` or `extOff` inside the entry; 0 when the slot is
// outside the span.
std::uint8_t At(Page p, bool ext, int n, std::size_t summaryOff, std::size_t extOff) {
  const std::size_t e = Entry(p, ext, n);
  return e == std::string::npos ? 0 : u8(p, e + (ext ? extOff : summaryOff));
}
}  // namespace

int EntriesOnPage(bool extended) { return extended ? kExtendedEntries : kSummaryEntries; }

std::string Version(Page p) { return "Log Version: " + std::to_string(u8(p, 0)); }

// The newest-entry index is 16 bits at offset 2 in the extended layout and one byte at offset 1 in
// the summary one.
int LogIndex(Page p, bool ext) { return ext ? le16(p, 2) : u8(p, 1); }

// Lifetime error count: 16 bits at 500 (extended) or 452 (summary) of the first page.
unsigned DeviceErrorCount(Page p, bool ext) { return le16(p, ext ? 500 : 452); }

std::string CountText(int entries) {
  return entries != 0 ? std::to_string(entries) + " Error Log(s)" : "No Errors logged";
}

std::string CountDuringLifetime(Page p, bool ext) {
  if (p.size() < kLogPageSize) return "Device Error count during lifetime: n/a";
  return "Device Error count during lifetime: " + std::to_string(DeviceErrorCount(p, ext));
}

int Capacity(bool ext, int pages) {
  // Fewer than one page gives capacity 0, which makes ring::Walk return nothing.
  if (pages < 1) return 0;
  // The summary layout's index is one byte: its ring never holds more than 255 entries.
  return (ext ? pages : std::min(pages, 255 / kSummaryEntries)) * EntriesOnPage(ext);
}

// First page too short or no pages gives no slots, so a failed first read yields an empty walk.
std::vector<int> WalkOrder(Page first, bool ext, int pages) {
  if (first.size() < kLogPageSize || pages < 1) return {};
  const int capacity = Capacity(ext, pages);
  // A positive device error count limits the walk, so a drive that logged 3 errors yields at most
  // 3 slots; a count of 0 walks the whole ring, and a count above capacity is clipped in
  // ring::Walk.
  const int counted = static_cast<int>(DeviceErrorCount(first, ext));
  return ring::Walk(LogIndex(first, ext), capacity, counted > 0 ? counted : capacity);
}

bool EntryUsed(Page log, bool ext, int slot) {
  return !AllZero(log, Entry(log, ext, slot), ext ? kExtendedEntrySize : kSummaryEntrySize);
}

std::vector<int> NewestFirst(Page log, bool ext) {
  std::vector<int> v;
  // The walk takes its header from the first page and its capacity from the pages the span holds;
  // slots whose bytes are all zero are dropped here.
  for (int slot : WalkOrder(log.first(std::min(log.size(), kLogPageSize)), ext, PagesOf(log)))
    if (EntryUsed(log, ext, slot)) v.push_back(slot);
  return v;
}

unsigned ErrorTimestamp(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  // 16-bit timestamp at entry offset 122 (extended) or 88 (summary); 0 for a slot outside the
  // span.
  return e == std::string::npos ? 0 : le16(p, e + (ext ? 122 : 88));
}

std::string ErrorState(Page p, bool ext, int n) {
  if (Entry(p, ext, n) == std::string::npos) return "unknown state";
  // Only the low nibble of the state byte (87 summary, 121 extended) is decoded: 0..4 named, 5..10
  // reserved, 11..15 vendor specific.
  const unsigned s = At(p, ext, n, 87, 121) & 0x0Fu;
  switch (s) {
    case 0: return "unknown state";
    case 1: return "sleeping";
    case 2: return "standby mode";
    case 3: return "active or idle";
    case 4: return "executing SMART Offline or Self-test";
    default: break;
  }
  if (s <= 10) return "reserved state (0x" + Hex(s) + ")";
  return "vendor specific state (0x" + Hex(s) + ")";
}

std::uint8_t ErrorRegister(Page p, bool ext, int n) { return At(p, ext, n, 61, 91); }
std::uint8_t StatusRegister(Page p, bool ext, int n) { return At(p, ext, n, 67, 101); }
std::uint8_t CommandRegister(Page p, bool ext, int n) { return At(p, ext, n, 55, 84); }

std::string ErrorInformation(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  if (e == std::string::npos) return {};
  // Builds five CRLF-separated lines: error register, status register, command, feature and
  // device.
  const unsigned er = ErrorRegister(p, ext, n);
  std::string line1;
  if (er == 0) {
    line1 = "Error: 0x0 (no error)";
  } else {
    const std::string l =
        BitList(er, {{2, "Abort"}, {4, "ID not found"}, {6, "Uncorrectable Error"}, {7, "Interface CRC"}});
    line1 = "Error: 0x" + Hex(er) + " (" + (l.empty() ? "unknown error" : l) + ")";
  }
  const unsigned st = StatusRegister(p, ext, n);
  std::string line2;
  if (st == 0) {
    line2 = "Status: 0x0 (no error)";
  } else {
    // Status bit names in bit order 0..7; a status with none of them set cannot reach "unknown
    // status" since all eight bits are listed.
    const std::string l = BitList(st, {{0, "Error"},
                                       {1, "Sense Data Available"},
                                       {2, "Alignment Error"},
                                       {3, "Data Request"},
                                       {4, "Deferred Write Error"},
                                       {5, "Stream Error or Device Fault"},
                                       {6, "Device Ready "},
                                       {7, "Busy"}});
    line2 = "Status: 0x" + Hex(st) + " (" + (l.empty() ? "unknown status" : l) + ")";
  }
  const unsigned cmd = CommandRegister(p, ext, n);
  std::string name;
  // Only command 2Fh gets a name; in the summary layout its log address and page are read as 0, so
  // the text names the log directory, page 0.
  if (cmd == 0x2F) {
    // The failed READ LOG EXT's own registers: LBA (7:0) is the log address, LBA (15:8) the page.
    const int addr = ext ? u8(p, e + 72 + 5) : 0;
    const int page = ext ? u8(p, e + 72 + 7) : 0;
    name = "READ LOG EXT, Log: " + LogName(addr) + ", Page: " + std::to_string(page);
  } else {
    name = "unknown command (0x" + Hex(cmd) + ")";
  }
  // Feature is 16 bits at entry offset 73 in the extended layout, one byte at 49 in the summary
  // one.
  const unsigned feat = ext ? le16(p, e + 73) : u8(p, e + 49);
  const unsigned dev = At(p, ext, n, 66, 100);
  return line1 + "\r\n" + line2 + "\r\n" + "Command: 0x" + Hex(cmd) + " (" + name + ")\r\n" + "Feature: 0x" +
         Hex(feat) + "\r\n" + "Device: 0x" + Hex(dev);
}

}  // namespace error

// ------------------------------------------------------------------------------------------ self-test
namespace selftest {

namespace {
std::size_t Entry(Page log, bool ext, int n) {
  // The standard log is one page; only the extended one runs over several.
  if (!ext) log = log.first(std::min(log.size(), kLogPageSize));
  return ext ? SlotOffset(log, n, kExtendedEntries, kExtendedFirst, kExtendedSize)
             : SlotOffset(log, n, kStandardEntries, kStandardFirst, kStandardSize);
}
}  // namespace

int EntriesOnPage(bool ext) { return ext ? kExtendedEntries : kStandardEntries; }

// The version is printed as a signed 16-bit value from offset 0.
std::string Version(Page p, bool ext) {
  if (p.size() < kLogPageSize) return "S.M.A.R.T. Self-Test Log Version: n/a";
  return std::string(ext ? "Extended S.M.A.R.T. Self-Test Log Version: " : "S.M.A.R.T. Self-Test Log Version: ") +
         std::to_string(s16(p, 0));
}

// Newest index: 16 bits at offset 2 for the extended log, one byte at 508 for the standard one.
int LogIndex(Page p, bool ext) { return ext ? le16(p, 2) : u8(p, 508); }

std::string CountText(int entries) {
  return entries != 0 ? std::to_string(entries) + " Self-Test(s)" : "No Self-Tests logged";
}

int Capacity(bool ext, int pages) {
  if (pages < 1) return 0;
  // The standard log's capacity is fixed whatever page count is passed; the extended one grows
  // with pages.
  return ext ? pages * kExtendedEntries : kStandardEntries;
}

std::vector<int> WalkOrder(Page first, bool ext, int pages) {
  if (first.size() < kLogPageSize || pages < 1) return {};
  const int capacity = Capacity(ext, pages);
  // Unlike the error log there is no count to limit the walk: all slots are visited, and
  // NewestFirst drops the empty ones.
  return ring::Walk(LogIndex(first, ext), capacity, capacity);
}

bool EntryUsed(Page log, bool ext, int slot) {
  return !AllZero(log, Entry(log, ext, slot), ext ? kExtendedSize : kStandardSize);
}

std::vector<int> NewestFirst(Page log, bool ext) {
  std::vector<int> v;
  // Same walk-then-filter as error::NewestFirst, with the self-test slot geometry.
  for (int slot : WalkOrder(log.first(std::min(log.size(), kLogPageSize)), ext, PagesOf(log)))
    if (EntryUsed(log, ext, slot)) v.push_back(slot);
  return v;
}

std::string TestTypeText(std::uint8_t t) {
  // Ranges are tested before the switch: 64..126 and 144..255 are vendor specific; 127 and the
  // listed codes are named; 5..63, 128 and 133..143 fall to "unknown test".
  if (t >= 144 || (t >= 64 && t < 127)) return "Vendor specific (0x" + Hex(t) + ")";
  switch (t) {
    case 0: return "Offline";
    case 1: return "Short offline";
    case 2: return "Extended offline";
    case 3: return "Conveyance offline";
    case 4: return "Selective offline";
    case 127: return "Abort offline test";
    case 129: return "Short captive";
    case 130: return "Extended captive";
    case 131: return "Conveyance captive";
    case 132: return "Selective captive";
    default: return "unknown test (0x" + Hex(t) + ")";
  }
}

std::string TestType(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  return e == std::string::npos ? std::string() : TestTypeText(u8(p, e));
}

std::string TestExecutionState(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  // Execution state and TestProgress both decode the same status byte at entry offset 1, through
  // smartcaps.
  return e == std::string::npos ? std::string() : SelfTestStatusText(u8(p, e + 1));
}

std::string TestProgress(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  if (e == std::string::npos) return {};
  return std::to_string(smartcaps::SelfTestPercent(u8(p, e + 1))) + " %";
}

unsigned TestTimestamp(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  return e == std::string::npos ? 0 : le16(p, e + 2);
}

int TestCheckpoint(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  return e == std::string::npos ? 0 : u8(p, e + 4);
}

std::string TestLBA(Page p, bool ext, int n) {
  const std::size_t e = Entry(p, ext, n);
  const std::size_t width = ext ? 6 : 4;
  // The LBA is 48 bits (extended) or 32 bits (standard) at entry offset 5; a slot outside or an
  // LBA past the span gives "0".
  if (e == std::string::npos || e + 5 + width > p.size()) return "0";
  const std::uint64_t v = ext ? le48(p, e + 5) : le32(p, e + 5);
  // An all-ones LBA prints "non": 0xFFFFFFFF in the standard layout, 0xFFFFFFFFFFFF in the
  // extended one.
  if (v == (std::uint64_t{1} << (8 * width)) - 1) return "non";
  return std::to_string(v);
}

}  // namespace selftest

// ------------------------------------------------------------------------------------------ selective
namespace selective {

std::string RevisionNumber(Page p) {
  const int r = u8(p, 0);
  // Revision 0 gets its own wording; any other byte value is printed as a number.
  if (r == 0) return "Revision Number: 0 (no selective self-test has ever been run)";
  return "Revision Number: " + std::to_string(r);
}

std::int64_t LBA_Min(Page p, int span) {
  // Span must be 1..5: the minimum LBA is 64 bits at 16*span-14 (span 1 at 2, span 5 at 66); -1
  // marks a bad span or short page.
  if (span < 1 || span > 5 || p.size() < kLogPageSize) return -1;
  return static_cast<std::int64_t>(le64(p, static_cast<std::size_t>(16 * span - 14)));
}

std::int64_t LBA_Max(Page p, int span) {
  if (span < 1 || span > 5 || p.size() < kLogPageSize) return -1;
  // The maximum LBA sits 8 bytes after the minimum: span 1 at 10, span 5 at 74.
  return static_cast<std::int64_t>(le64(p, static_cast<std::size_t>(16 * span - 6)));
}

std::string PendingTime(Page p) {
  if (p.size() < kLogPageSize) return "unknown";
  // Pending time is the 16-bit value at offset 508.
  return "Selective self-test pending time: " + std::to_string(le16(p, 508)) + " Minutes";
}

std::string FeatureFlag(Page p) {
  const unsigned f = le16(p, 502);
  std::string s = "Feature Flags: 0x" + Hex(f);
  // Only bits 1, 3 and 4 are named; other set bits show only in the hex value, and with none of
  // them set no ": " part is added.
  const std::string l = BitList(f, {{1, "perform off-line scan after selective test"},
                                    {3, "off-line scan after selective test is pending"},
                                    {4, "off-line scan after selective test is active"}});
  if (!l.empty()) s += ": " + l;
  return s;
}

}  // namespace selective

// ------------------------------------------------------------------------------------------ SCT
namespace sct {

namespace {
std::string Deg(int v) { return std::to_string(v) + " \u00B0C"; }
// A temperature byte: signed, 80h carries no value.
std::optional<int> Temp8(std::uint8_t b) {
  // 80h means no reading; any other byte is signed, so FBh gives -5.
  if (b == 0x80) return std::nullopt;
  return static_cast<std::int8_t>(b);
}
std::string DegOrNa(std::optional<int> v) { return v ? Deg(*v) : "n/a"; }
// Power-cycle and lifetime pairs: a byte of 0 (a field the older layouts leave reserved) or 80h gives
// no value; "n/a" when neither does.
std::string MinMax(std::uint8_t rawMin, std::uint8_t rawMax) {
  const bool hasMin = rawMin != 0 && rawMin != 0x80, hasMax = rawMax != 0 && rawMax != 0x80;
  const int mn = static_cast<std::int8_t>(rawMin), mx = static_cast<std::int8_t>(rawMax);
  // A pair of 0 and 45 gives "(Max): 45 °C"; both 0 or 80h gives "n/a".
  if (hasMin && hasMax) return "(Min - Max): " + Deg(mn) + " - " + Deg(mx);
  if (hasMin) return "(Min): " + Deg(mn);
  if (hasMax) return "(Max): " + Deg(mx);
  return "n/a";
}
// Same rules as MinMax, but the text has no space before °C; used for the temperature history
// page.
std::string Range(std::uint8_t rawMin, std::uint8_t rawMax) {
  const bool hasMin = rawMin != 0 && rawMin != 0x80, hasMax = rawMax != 0 && rawMax != 0x80;
  const int mn = static_cast<std::int8_t>(rawMin), mx = static_cast<std::int8_t>(rawMax);
  if (hasMin && hasMax) return "(Min - Max): " + std::to_string(mn) + "\u00B0C - " + std::to_string(mx) + "\u00B0C";
  if (hasMin) return "(Min): " + std::to_string(mn) + "\u00B0C";
  if (hasMax) return "(Max): " + std::to_string(mx) + "\u00B0C";
  return "n/a";
}
// A 16-bit temperature of the format version 1 layout; 8000h carries no value.
std::string Deg16(Page s, std::size_t off) {
  const std::uint16_t v = le16(s, off);
  // 8000h means no reading; other values are signed, so FFF6h gives -10 °C.
  return v == 0x8000 ? "n/a" : Deg(static_cast<std::int16_t>(v));
}
// Getters below that check this return "n/a" for a span shorter than one log page.
bool Full(Page p) { return p.size() >= kLogPageSize; }
}  // namespace

// The status page's 16-bit version at offset 0; version 1 switches several fields below to 16-bit
// temperatures.
int FormatVersion(Page s) { return le16(s, 0); }
std::string VersionResponse(Page s) { return "SCT Status Response Version: " + std::to_string(FormatVersion(s)); }
std::string VersionVendor(Page s) {
  const std::string t = "SCT Status Manufacturer\u2019s vendor specific implementation Version: ";
  return Full(s) ? t + std::to_string(s16(s, 2)) : t + "n/a";
}
std::string StatusSpec(Page s) { return Full(s) ? "0x" + Hex(le16(s, 4)) : "n/a"; }
std::string StatusFlags(Page s) {
  if (!Full(s)) return "n/a";
  // Version 1 keeps 16 signed bits and sign-extends them, so 8001h prints as FFFF8001; other
  // versions read 32 bits at offset 6.
  const std::uint32_t f = FormatVersion(s) == 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(s16(s, 6)))
                                                : le32(s, 6);
  return "0x" + Hex(f);
}
std::string DeviceState(Page s) {
  if (!Full(s)) return "n/a";
  const unsigned d = u8(s, 10);
  switch (d) {
    case 0: return "Active";
    case 1: return "Stand-By";
    case 2: return "Sleep";
    case 3: return "DST processing in background";
    case 4: return "SMART Off-line Data Collection processing in background";
    case 5: return "SCT command processing in background";
    default: return "unknown State (0x" + Hex(d) + ")";
  }
}
// 16 bits at offset 14; clsLogSCT::ReadLog reads the temperature history only when this is not
// FFFFh.
std::uint16_t ExtendedStatusCode(Page s) { return le16(s, 14); }
std::string ExtendedStatusFlags(Page s) { return Full(s) ? "0x" + Hex(ExtendedStatusCode(s)) : "n/a"; }
std::string CurrentTemperature(Page s) {
  if (!Full(s)) return "n/a";
  // Version 1: 16-bit value at 200; other versions: one signed byte at 200 where 80h gives "n/a".
  return FormatVersion(s) == 1 ? Deg16(s, 200) : DegOrNa(Temp8(u8(s, 200)));
}
std::string PowerOnTemperature(Page s) {
  if (!Full(s)) return "n/a";
  // Version 1 holds only a power-cycle maximum (16 bits at 202); other versions hold a byte pair
  // at 201 and 202.
  if (FormatVersion(s) == 1) {
    const std::string m = Deg16(s, 202);
    return m == "n/a" ? m : "(Max): " + m;
  }
  return MinMax(u8(s, 201), u8(s, 202));
}
std::string LifetimeTemperature(Page s) {
  if (!Full(s)) return "n/a";
  // Same split as PowerOnTemperature: 16-bit maximum at 204 for version 1, bytes 203 and 204
  // otherwise.
  if (FormatVersion(s) == 1) {
    const std::string m = Deg16(s, 204);
    return m == "n/a" ? m : "(Max): " + m;
  }
  return MinMax(u8(s, 203), u8(s, 204));
}
std::string MaxOperatingTemperature(Page s) {
  const std::uint8_t b = u8(s, 205);
  // Byte 205 carries a value only outside version 1 and when it is neither 0 nor 80h.
  if (!Full(s) || b == 0 || b == 0x80 || FormatVersion(s) == 1) return "n/a";
  return Deg(static_cast<std::int8_t>(b));
}
std::string FanCtrlTemperature(Page s) {
  // Only version 1 has this field, as a 16-bit temperature at 206.
  if (!Full(s) || FormatVersion(s) != 1) return "n/a";
  return Deg16(s, 206);
}
std::string LimitCount(Page s) {
  if (!Full(s)) return "n/a";
  // Printed as the 32-bit value at 210, a slash, then the 32-bit value at 206.
  return std::to_string(le32(s, 210)) + "/" + std::to_string(le32(s, 206));
}

std::string TemperatureHistoryVersion(Page t) {
  return Full(t) ? "Temperature History Version: " + std::to_string(le16(t, 0)) : "Temperature History Version: n/a";
}
// Both periods are 16-bit minute counts, sampling at offset 2 and logging at offset 4.
std::string TemperatureSamplingPeriod(Page t) { return Full(t) ? std::to_string(le16(t, 2)) + " minutes" : "n/a"; }
std::string TemperatureLoggingPeriod(Page t) { return Full(t) ? std::to_string(le16(t, 4)) + " minutes" : "n/a"; }
// Byte 8 is paired as the minimum with byte 6 as the maximum; TemperatureLimit pairs byte 9 with
// byte 7.
std::string RecommendedTemperature(Page t) { return Full(t) ? Range(u8(t, 8), u8(t, 6)) : "n/a"; }
std::string TemperatureLimit(Page t) { return Full(t) ? Range(u8(t, 9), u8(t, 7)) : "n/a"; }

int TemperatureHistorySize(Page t, int formatVersion) {
  if (!Full(t)) return 0;
  // Version 1 has a fixed 128 entries; others give the size at offset 30. The cap of 478 keeps
  // byte 33 + index inside the page.
  const int n = formatVersion == 1 ? 128 : le16(t, 30);
  return std::min(n, static_cast<int>(kLogPageSize) - 34);
}
// 0-based index of the newest entry, 16 bits at 32; the newest entry is therefore 1-based index
// last + 1.
int TemperatureHistoryLastIndex(Page t) { return le16(t, 32); }

std::string TemperatureHistoryEntry_Temp(Page t, int index) {
  // Index 1 is byte 34 and the highest readable index is 478, byte 511; outside that, or on a
  // short page, "n/a".
  if (!Full(t) || index < 1 || 33 + index >= static_cast<int>(kLogPageSize)) return "n/a";
  return DegOrNa(Temp8(u8(t, static_cast<std::size_t>(33 + index))));
}

namespace {
// Logging intervals between entry index (1-based) and the newest one; -1 when it cannot be told.
int Age(Page t, int formatVersion, int index) {
  const int size = TemperatureHistorySize(t, formatVersion);
  const int last = TemperatureHistoryLastIndex(t);
  if (size <= 0 || index < 1 || index > size || last >= size) return -1;
  // Size 128 and last 5: index 6 has age 0, index 5 age 1, and index 7 wraps to age 127; a last
  // index not below size gives -1.
  return ((last + 1 - index) % size + size) % size;
}
}  // namespace

std::string TemperatureHistoryEntry_Time(Page t, int formatVersion, double readTime, int index) {
  const int age = Age(t, formatVersion, index);
  // The logging period (offset 4) is the spacing between entries; 0 makes every time "?".
  const unsigned interval = le16(t, 4);
  if (age < 0 || interval == 0 || !std::isfinite(readTime)) return "?";
  // Whole minutes, cut (not rounded) so that the newest entry never lies after the read time.
  const double secs = readTime - static_cast<double>(age) * interval * 60.0;
  const long long day = 24 * 60;
  // Read time 3600 s, age 2, period 5 gives 3000 s, minute 50, "00:50"; read time 60 with age 1
  // gives -240 s, minute -4, which the next line wraps to 1436, "23:56".
  long long minute = static_cast<long long>(std::floor(secs / 60.0)) % day;
  if (minute < 0) minute += day;
  return fmt::format("{:02}:{:02}", minute / 60, minute % 60);
}

std::vector<HistoryEntry> HistoryNewestFirst(Page t, int formatVersion) {
  std::vector<HistoryEntry> v;
  const int size = TemperatureHistorySize(t, formatVersion);
  const int last = TemperatureHistoryLastIndex(t);
  // A short page gives size 0 here, so nothing is read past it; an out-of-range last index also
  // gives an empty list.
  if (size <= 0 || last >= size) return v;
  for (int age = 0; age < size; ++age) {
    // Age 0 is index last + 1 and ages wrap backwards: with last 0 and size 128, age 1 is index
    // 128.
    const int index = ((last - age) % size + size) % size + 1;
    v.push_back({index, age, Temp8(u8(t, static_cast<std::size_t>(33 + index)))});
  }
  return v;
}

}  // namespace sct

// ------------------------------------------------------------------------------------------ NCQ
namespace ncq {

// Status byte at offset 2; the list runs from bit 7 down, so the text names high bits first.
std::string Status(Page p) {
  const unsigned s = u8(p, 2);
  if (s == 0) return "0x0";
  return "0x" + Hex(s) + ": " +
         BitList(s, {{7, "Busy"},
                     {6, "Device Ready"},
                     {5, "Device Fault or Stream Error"},
                     {4, "Deferred Write Error"},
                     {3, "Data Request"},
                     {2, "Alignment Error"},
                     {1, "Sense Data Available"},
                     {0, "Check Condition"}});
}

// Error byte at offset 3, named from bit 0 upward; bits 3 and 5 have no name and show only in the
// hex value.
std::string Error(Page p) {
  const unsigned e = u8(p, 3);
  if (e == 0) return "0x0";
  return "0x" + Hex(e) + ": " +
         BitList(e, {{0, "Illegal Length Indicator or Command Completion Time Out or Media Error or Attempted "
                         "Partial Range Removal or Insufficient NV Cache space or Insufficient LBA Range Entries "
                         "Remaining"},
                     {1, "End of Media"},
                     {2, "Abort"},
                     {4, "ID Not Found"},
                     {6, "Uncorrectable Error"},
                     {7, "Interface CRC"}});
}

std::string Device(Page p) { return "0x" + Hex(u8(p, 7)); }
// Signed 16-bit value at offset 12.
int Count(Page p) { return s16(p, 12); }
// Bit 7 of byte 0 flags that no error is logged; Tag takes the low five bits of the same byte,
// 0..31.
bool NoErrorLogged(Page p) { return (u8(p, 0) & 0x80) != 0; }
int Tag(Page p) { return u8(p, 0) & 0x1F; }

}  // namespace ncq

// ------------------------------------------------------------------------------------------ stream
namespace stream {

namespace {
// Entries are 1..31: entry n starts at 16*n, so entry 1 is at 16 and entry 31 at 496, leaving
// bytes 0..15 to the header.
bool InPage(int n) { return n >= 1 && n <= EntriesOnPage(); }
}  // namespace

int EntriesOnPage() { return static_cast<int>(kLogPageSize / 16) - 1; }
int Version(Page p) { return u8(p, 0); }
int CountEntries(Page p) { return u8(p, 1); }
int Count(Page p) { return le16(p, 2); }  // a counter: unsigned
// Per entry: feature as signed 16 bits at +0, status at +2, error at +3, length as signed 16 bits
// at +12; an entry number outside 1..31 gives "0" or "".
std::string ErrorFeature(Page p, int n) {
  return InPage(n) ? std::to_string(s16(p, static_cast<std::size_t>(16 * n))) : "0";
}
std::string ErrorStatus(Page p, int n) {
  return InPage(n) ? std::to_string(u8(p, static_cast<std::size_t>(16 * n + 2))) : "";
}
std::string ErrorError(Page p, int n) {
  return InPage(n) ? std::to_string(u8(p, static_cast<std::size_t>(16 * n + 3))) : "";
}
std::string ErrorLength(Page p, int n) {
  return InPage(n) ? std::to_string(s16(p, static_cast<std::size_t>(16 * n + 12))) : "0";
}

}  // namespace stream

// ------------------------------------------------------------------------------------------ Phy
namespace phy {

// Descriptors start at byte 4; each 16-bit id holds the value length in 16-bit words in bits
// 12..14, and an id of 0 ends the list. A descriptor that would run past the page ends it too.
std::vector<Counter> Counters(Page p) {
  std::vector<Counter> v;
  const std::size_t end = std::min(p.size(), kLogPageSize);
  std::size_t pos = 4;
  while (pos + 2 <= end) {
    const std::uint16_t raw = le16(p, pos);
    if (raw == 0) break;
    const int w = (raw >> 12) & 7;
    if (pos + 2 + 2 * static_cast<std::size_t>(w) > end) break;
    Counter c;
    c.id = static_cast<std::uint16_t>(raw & 0x8FFF);
    c.size = 2 * w;
    c.name = PhyEventName(raw);
    // Raw 1001h gives a 16-bit value and advances 4 bytes; widths other than 1 and 2 are listed
    // with known false and no value, but are still stepped over by their length.
    if (w == 1) {
      c.known = true;
      c.value = le16(p, pos + 2);
    } else if (w == 2) {
      c.known = true;
      c.value = le32(p, pos + 2);
    }
    v.push_back(std::move(c));
    pos += 2 + 2 * static_cast<std::size_t>(w);
  }
  return v;
}

}  // namespace phy

// ------------------------------------------------------------------------------------------ Device Statistics
namespace devstats {

namespace {
// A statistic this file can name: its page, byte offset in that page, name, and whether the value
// is a signed temperature.
struct Known {
  int page, offset;
  const char* name;
  bool isSigned;
};
// Looked up by page and offset in Statistics; a supported entry not listed here is still shown,
// under a generic name.
constexpr Known kStatistics[] = {
    {1, 8, "Lifetime Power-On Resets", false},
    {1, 16, "Power-on Hours", false},
    {1, 24, "Logical Sectors Written", false},
    {1, 32, "Number of Write Commands", false},
    {1, 40, "Logical Sectors Read", false},
    {1, 48, "Number of Read Commands", false},
    {1, 56, "Date and Time TimeStamp", false},
    {1, 64, "Pending Error Count", false},
    {1, 72, "Workload Utilization", false},
    {1, 80, "Utilization Usage Rate", false},
    {1, 88, "Resource Availability", false},
    {1, 96, "Random Write Resources Used", false},
    {2, 8, "Number of Free-Fall Events Detected", false},
    {2, 16, "Overlimit Shock Events", false},
    {3, 8, "Spindle Motor Power-on Hours", false},
    {3, 16, "Head Flying Hours", false},
    {3, 24, "Head Load Events", false},
    {3, 32, "Number of Reallocated Logical Sectors", false},
    {3, 40, "Read Recovery Attempts", false},
    {3, 48, "Number of Mechanical Start Failures", false},
    {3, 56, "Number of Realloc. Candidate Logical Sectors", false},
    {3, 64, "Number of High Priority Unload Events", false},
    {4, 8, "Number of Reported Uncorrectable Errors", false},
    {4, 16, "Resets Between Cmd Acceptance and Completion", false},
    {4, 24, "Physical Element Status Changed", false},
    {5, 8, "Current Temperature", true},
    {5, 16, "Average Short Term Temperature", true},
    {5, 24, "Average Long Term Temperature", true},
    {5, 32, "Highest Temperature", true},
    {5, 40, "Lowest Temperature", true},
    {5, 48, "Highest Average Short Term Temperature", true},
    {5, 56, "Lowest Average Short Term Temperature", true},
    {5, 64, "Highest Average Long Term Temperature", true},
    {5, 72, "Lowest Average Long Term Temperature", true},
    {5, 80, "Time in Over-Temperature", false},
    {5, 88, "Specified Maximum Operating Temperature", true},
    {5, 96, "Time in Under-Temperature", false},
    {5, 104, "Specified Minimum Operating Temperature", true},
    {6, 8, "Number of Hardware Resets", false},
    {6, 16, "Number of ASR Events", false},
    {6, 24, "Number of Interface CRC Errors", false},
    {7, 8, "percentage used endurance indicator", false},
};
}  // namespace

std::string PageName(int page) {
  switch (page) {
    case 0: return "List of Supported Pages";
    case 1: return "General Statistics";
    case 2: return "Free-Fall Statistics";
    case 3: return "Rotating Media Statistics";
    case 4: return "General Errors Statistics";
    case 5: return "Temperature Statistics";
    case 6: return "Transport Statistics";
    case 7: return "Solid State Device Statistics";
    case kVendorPage: return "Vendor Specific Statistics";
    // kVendorPage is named; other page numbers without a case get the generic name with their hex
    // number.
    default: return "Vendor or unknown statistics page (0x" + Hex(static_cast<unsigned>(page)) + ")";
  }
}

// Pages 1..kLastDefinedPage plus the vendor page; page 0, the list itself, is not one of them.
bool DefinedPage(int page) { return (page >= 1 && page <= kLastDefinedPage) || page == kVendorPage; }

std::vector<int> SupportedPages(Page p0) {
  std::vector<int> v;
  // Page 0 must carry page number 0 at byte 2, or nothing is listed.
  if (p0.size() < kLogPageSize || u8(p0, 2) != 0) return v;
  // The count at byte 8 is capped at 503, so the list at bytes 9 onward stays inside the page;
  // each defined page is kept once, in listed order.
  const int n = std::min<int>(u8(p0, 8), static_cast<int>(kLogPageSize) - 9);
  for (int i = 0; i < n; ++i) {
    const int page = u8(p0, static_cast<std::size_t>(9 + i));
    if (DefinedPage(page) && std::find(v.begin(), v.end(), page) == v.end()) v.push_back(page);
  }
  return v;
}

std::vector<Statistic> Statistics(Page p, int expected) {
  std::vector<Statistic> v;
  // The page number at byte 2 must match `expected`, so a page read for the wrong number yields no
  // statistics.
  if (p.size() < kLogPageSize || expected <= 0 || u8(p, 2) != expected) return v;
  for (std::size_t off = 8; off + 8 <= kLogPageSize; off += 8) {
    const std::uint64_t q = le64(p, off);
    // Each 8-byte field from offset 8: bit 63 supported, bit 62 valid, bit 61 normalized; fields
    // without bit 63 are skipped.
    const bool supported = (q >> 63) & 1;
    const Known* known = nullptr;
    for (const auto& k : kStatistics)
      if (k.page == expected && k.offset == static_cast<int>(off)) known = &k;
    if (!supported && !known) continue;
    if (!supported) continue;
    Statistic s;
    s.page = expected;
    s.offset = static_cast<int>(off);
    s.name = known ? known->name : fmt::format("Statistic at offset {}", off);
    s.supported = supported;
    s.valid = (q >> 62) & 1;
    s.normalized = (q >> 61) & 1;
    s.isSigned = known && known->isSigned;
    // Signed entries keep only the low byte as int8, so E2h gives -30; other entries take the low
    // 48 bits.
    s.value = s.isSigned ? static_cast<std::int8_t>(q & 0xFF) : static_cast<std::int64_t>(q & 0xFFFFFFFFFFFFull);
    v.push_back(std::move(s));
  }
  return v;
}

}  // namespace devstats

}  // namespace df::logs
