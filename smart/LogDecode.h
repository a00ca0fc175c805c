// Device log pages: names of the log addresses and pure decoders of each log kind. Every decoder
// takes the page as a byte span and reads nothing outside it; a short or hostile page gives the
// neutral values. These are the entry points a fuzz target calls.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drives/Bytes.h"

namespace df::logs {

using Page = std::span<const std::uint8_t>;
inline constexpr std::size_t kLogPageSize = 512;

// ---- addresses ----
std::string LogName(int address);      // SMART_LOG_Name
bool LogDecoded(int address);          // SMART_LOG_IsSupported: the program has a view for it
bool ChecksumOK(Page page);            // the 512 bytes sum to 0 modulo 256 (a short page fails)
std::string PhyEventName(std::uint16_t identifier);
std::string SelfTestStatusText(std::uint8_t status);  // shared with the Control panel

// ---- circular logs: error logs 01h/02h/03h and self-test logs 06h/07h ----
// These logs keep their entries in a ring of slots that runs over all pages of the log: slot s (0-based)
// lies on page s / slots-per-page. The index on the first page is the position (1-based) of the slot
// written last; 0 means nothing has been logged. An entry is read from the newest slot backwards around
// the ring, and slots that are all zero were never written.
namespace ring {
// Up to `count` slots newest first, from slot index - 1 backwards around a ring of `capacity` slots;
// nothing when the index is 0 or lies beyond the ring.
std::vector<int> Walk(int index, int capacity, int count);
}  // namespace ring

// ---- error logs 01h/02h (summary layout) and 03h (extended layout) ----
namespace error {
inline constexpr std::size_t kSummaryEntrySize = 90, kSummaryFirst = 2;
inline constexpr std::size_t kExtendedEntrySize = 124, kExtendedFirst = 4;
inline constexpr int kSummaryEntries = 5, kExtendedEntries = 4;  // entries one page holds
static_assert(kSummaryFirst + kSummaryEntries * kSummaryEntrySize <= 452);
static_assert(kExtendedFirst + kExtendedEntries * kExtendedEntrySize <= 500);

// `log` is the whole log: its pages one after the other (the header fields come from the first page).
std::string Version(Page log);
int LogIndex(Page log, bool extended);                   // summary byte 1, extended bytes 2-3
unsigned DeviceErrorCount(Page log, bool extended);      // bytes 452-453 / 500-501, unsigned
std::string CountText(int entries);                      // "3 Error Log(s)", "No Errors logged"
std::string CountDuringLifetime(Page log, bool extended);
int EntriesOnPage(bool extended);
int Capacity(bool extended, int pages);  // slots the ring of a log of `pages` pages holds
// The slots a log of `pages` pages has to be read at, newest first: the whole ring, but no more slots
// than the device error count when that is smaller (an error log holds no older errors than it counts).
std::vector<int> WalkOrder(Page firstPage, bool extended, int pages);
bool EntryUsed(Page log, bool extended, int slot);
// The written slots of `log`, newest first.
std::vector<int> NewestFirst(Page log, bool extended);
// Entry at slot n (0-based over all pages of `log`); outside the log: 0, "" neutral values.
unsigned ErrorTimestamp(Page log, bool extended, int n);
std::string ErrorState(Page log, bool extended, int n);
std::string ErrorInformation(Page log, bool extended, int n);
std::uint8_t ErrorRegister(Page log, bool extended, int n);
std::uint8_t StatusRegister(Page log, bool extended, int n);
std::uint8_t CommandRegister(Page log, bool extended, int n);
}  // namespace error

// ---- self-test logs 06h (standard) and 07h (extended) ----
namespace selftest {
inline constexpr std::size_t kStandardSize = 24, kStandardFirst = 2, kExtendedSize = 26, kExtendedFirst = 4;
inline constexpr int kStandardEntries = 21, kExtendedEntries = 19;
static_assert(kStandardFirst + kStandardEntries * kStandardSize <= 508);
static_assert(kExtendedFirst + kExtendedEntries * kExtendedSize <= 511);

std::string Version(Page log, bool extended);
int LogIndex(Page log, bool extended);  // standard byte 508, extended bytes 2-3
std::string CountText(int entries);     // "3 Self-Test(s)", "No Self-Tests logged"
int EntriesOnPage(bool extended);
int Capacity(bool extended, int pages);  // the standard log is one page whatever `pages` says
// The slots of the whole ring newest first.
std::vector<int> WalkOrder(Page firstPage, bool extended, int pages);
bool EntryUsed(Page log, bool extended, int slot);
std::vector<int> NewestFirst(Page log, bool extended);
std::string TestTypeText(std::uint8_t t);
std::string TestType(Page log, bool extended, int n);
std::string TestExecutionState(Page log, bool extended, int n);
std::string TestProgress(Page log, bool extended, int n);  // 0 % .. 100 %
unsigned TestTimestamp(Page log, bool extended, int n);
int TestCheckpoint(Page log, bool extended, int n);
// The failing LBA: bytes 5-8 (standard, 32 bits) or 5-10 (extended, 48 bits), unsigned; "non" when all
// its bytes are FFh, "0" outside the log.
std::string TestLBA(Page log, bool extended, int n);
}  // namespace selftest

// ---- selective self-test log 09h ----
namespace selective {
std::string RevisionNumber(Page p);
std::int64_t LBA_Min(Page p, int span);  // span 1..5; -1 outside
std::int64_t LBA_Max(Page p, int span);
std::string PendingTime(Page p);
std::string FeatureFlag(Page p);
}  // namespace selective

// ---- SCT status (E0h) and temperature history table (E1h) ----
// A temperature byte of 80h carries no value and reads "n/a"; temperatures are signed.
namespace sct {
int FormatVersion(Page status);
std::string VersionResponse(Page status);
std::string VersionVendor(Page status);
std::string StatusSpec(Page status);
std::string StatusFlags(Page status);
std::string DeviceState(Page status);
std::uint16_t ExtendedStatusCode(Page status);
std::string ExtendedStatusFlags(Page status);
std::string CurrentTemperature(Page status);
std::string PowerOnTemperature(Page status);
std::string LifetimeTemperature(Page status);
// Byte 205: the drive's specified maximum operating temperature; "n/a" for 0 and 80h.
std::string MaxOperatingTemperature(Page status);
std::string FanCtrlTemperature(Page status);
std::string LimitCount(Page status);  // under/over-limit counts, unsigned

std::string TemperatureHistoryVersion(Page table);
std::string TemperatureSamplingPeriod(Page table);
std::string TemperatureLoggingPeriod(Page table);
std::string RecommendedTemperature(Page table);
std::string TemperatureLimit(Page table);
// Entries the table holds: 128 for format version 1, else bytes 30-31, never more than the page holds.
int TemperatureHistorySize(Page table, int formatVersion);
int TemperatureHistoryLastIndex(Page table);
std::string TemperatureHistoryEntry_Temp(Page table, int index);  // index 1-based
// "hh:mm" of entry index (1-based) read at readTime (seconds since midnight): the newest entry at the
// read time, each older one a logging interval (bytes 4-5) earlier; "?" when it cannot be told.
std::string TemperatureHistoryEntry_Time(Page table, int formatVersion, double readTime, int index);
struct HistoryEntry {
  int index;                       // 1-based position in the table
  int age;                         // logging intervals before the newest (0 = newest)
  std::optional<int> temperature;  // none: 80h, no value
};
// Every entry of the ring, newest first (the one at the write pointer first); nothing when the size or
// the write pointer make no sense.
std::vector<HistoryEntry> HistoryNewestFirst(Page table, int formatVersion);
}  // namespace sct

// ---- NCQ command error log 10h ----
namespace ncq {
std::string Status(Page p);
std::string Error(Page p);
std::string Device(Page p);
int Count(Page p);
bool NoErrorLogged(Page p);  // byte 0 bit 7 (NQ): the last error was not a queued command
int Tag(Page p);             // bits 4..0 of byte 0
}  // namespace ncq

// ---- stream error logs 21h / 22h ----
namespace stream {
int Version(Page p);
int CountEntries(Page p);
int Count(Page p);
int EntriesOnPage();  // entries 1..31 fit the page
std::string ErrorFeature(Page p, int n);
std::string ErrorStatus(Page p, int n);
std::string ErrorError(Page p, int n);
std::string ErrorLength(Page p, int n);
}  // namespace stream

// ---- Phy event counters 11h ----
namespace phy {
struct Counter {
  std::uint16_t id = 0;       // identifier with bits 14..12 cleared
  int size = 0;               // value length in bytes (2 x the word count)
  bool known = false;         // length 1 or 2 words: value read
  std::uint64_t value = 0;    // counters are unsigned (a saturated one shows its top value)
  std::string name;
};
// The counters from byte 4 until a zero identifier or the end of the page; a counter whose value
// would run past the page ends the list.
std::vector<Counter> Counters(Page p);
}  // namespace phy

// ---- Device Statistics 04h ----
namespace devstats {
struct Statistic {
  int page = 0;
  int offset = 0;
  std::string name;
  bool supported = false, valid = false, normalized = false;
  std::int64_t value = 0;  // bits 47..0 (or the signed byte of the temperature statistics)
  bool isSigned = false;
};
inline constexpr int kLastDefinedPage = 7;  // 01h..07h, and FFh for the vendor's own statistics
inline constexpr int kVendorPage = 0xFF;
bool DefinedPage(int page);
std::string PageName(int page);
// Page 0: the list of supported statistics pages, as far as they are pages ACS defines (a list that
// names any other number is not followed there), each once.
std::vector<int> SupportedPages(Page page0);
// One statistics page (header: revision word, page number byte 2); statistics of unknown pages are
// listed by offset. A page whose number byte does not match `expected` gives nothing.
std::vector<Statistic> Statistics(Page p, int expected);
}  // namespace devstats

}  // namespace df::logs
