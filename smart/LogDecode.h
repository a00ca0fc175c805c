// Device log pages: names of the log addresses and pure decoders of each log kind. Every decoder
// takes the page as a byte span and reads nothing outside it; a short or hostile page gives the
// neutral values. These are the entry points a fuzz target calls.
#pragma once
#include <cstdint>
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

// ---- error logs 01h/02h (summary layout) and 03h (extended layout) ----
namespace error {
inline constexpr std::size_t kSummaryEntrySize = 90, kSummaryFirst = 2;
inline constexpr std::size_t kExtendedEntrySize = 124, kExtendedFirst = 4;
inline constexpr int kSummaryEntries = 5, kExtendedEntries = 4;  // entries one page holds
static_assert(kSummaryFirst + kSummaryEntries * kSummaryEntrySize <= 452);
static_assert(kExtendedFirst + kExtendedEntries * kExtendedEntrySize <= 500);

std::string Version(Page p);
int ErrorsLogged(Page p, bool extended);
std::string Count(Page p, bool extended);
std::string CountDuringLifetime(Page p, bool extended);
// Entry n (0-based); past the entries one page holds: 0, "" neutral values.
int EntriesOnPage(bool extended);
unsigned ErrorTimestamp(Page p, bool extended, int n);
std::string ErrorState(Page p, bool extended, int n);
std::string ErrorInformation(Page p, bool extended, int n);
std::uint8_t ErrorRegister(Page p, bool extended, int n);
std::uint8_t StatusRegister(Page p, bool extended, int n);
std::uint8_t CommandRegister(Page p, bool extended, int n);
}  // namespace error

// ---- self-test logs 06h (standard) and 07h (extended) ----
namespace selftest {
inline constexpr std::size_t kStandardSize = 24, kStandardFirst = 2, kExtendedSize = 26, kExtendedFirst = 4;
inline constexpr int kStandardEntries = 21, kExtendedEntries = 19;
static_assert(kStandardFirst + kStandardEntries * kStandardSize <= 508);
static_assert(kExtendedFirst + kExtendedEntries * kExtendedSize <= 511);

std::string Version(Page p, bool extended);
int SelfTestsLogged(Page p, bool extended);
std::string Count(Page p, bool extended);
int EntriesOnPage(bool extended);
std::string TestTypeText(std::uint8_t t);
std::string TestType(Page p, bool extended, int n);
std::string TestExecutionState(Page p, bool extended, int n);
std::string TestProgress(Page p, bool extended, int n);
unsigned TestTimestamp(Page p, bool extended, int n);
int TestCheckpoint(Page p, bool extended, int n);
std::string TestLBA(Page p, bool extended, int n);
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
std::string LifetimeAverageTemperature(Page status);
std::string FanCtrlTemperature(Page status);
std::string LimitCount(Page status);

std::string TemperatureHistoryVersion(Page table);
std::string TemperatureSamplingPeriod(Page table);
std::string TemperatureLoggingPeriod(Page table);
std::string RecommendedTemperature(Page table);
std::string TemperatureLimit(Page table);
// Entries the table holds: 128 for format version 1, else bytes 30-31, never more than the page holds.
int TemperatureHistorySize(Page table, int formatVersion);
int TemperatureHistoryLastIndex(Page table);
std::string TemperatureHistoryEntry_Temp(Page table, int index);  // index 1-based
// "hh:mm" of entry index (1-based) read at readTime (seconds since midnight); "?" when it cannot be told.
std::string TemperatureHistoryEntry_Time(Page table, int formatVersion, double readTime, int index);
// The entries oldest first (the one after the write pointer first, the newest last); "invalid" ones skipped
// are kept as nullopt-like -128.
struct HistoryEntry {
  int index;           // 1-based position in the table
  int age;             // samples before the newest (0 = newest)
  int temperature;     // -128: invalid entry
};
std::vector<HistoryEntry> HistoryOldestFirst(Page table, int formatVersion);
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
  std::int64_t value = 0;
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
std::string PageName(int page);
// Page 0: the list of supported statistics pages.
std::vector<int> SupportedPages(Page page0);
// One statistics page (header: revision word, page number byte 2); statistics of unknown pages are
// listed by offset. A page whose number byte does not match `expected` gives nothing.
std::vector<Statistic> Statistics(Page p, int expected);
}  // namespace devstats

}  // namespace df::logs
