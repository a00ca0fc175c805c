// Device logs of the drive object: the log directory (GPL and SMART), reading one page of a log through
// the transports in their order of fallbacks, and the SCT command that asks for the temperature history.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drives/DriveCore.h"
#include "smart/clsLogSCT.h"

namespace df {

// The one page buffer every log decoder reads from: the 512 bytes of the last page read.
std::array<std::uint8_t, 512>& LogPageBuffer();
bool LogPageChecksumOK();

// A page of a multi-page log that could not be used: 1 the read failed, 2 its checksum is wrong,
// kLogPageNotRead not asked for (a page before it was refused).
inline constexpr int kLogPageNotRead = 3;
struct LogPageFault {
  int page = 0;  // 1 = the first page
  int errorNumber = 0;
};

struct LogDirectoryEntry {
  std::uint16_t Pages = 0;  // for address 0: the logging version
  std::uint8_t ViaGPL = 0;
  std::uint8_t ViaSMART = 0;
};

class SmartLogFacts : public virtual DriveCore {
 public:
  // Reads both directories; true when at least one address is listed (and the SMART directory answered).
  bool GetSMARTLogDirectory();
  // The last GetSMARTLogDirectory read the SMART directory (even when it listed nothing).
  bool LogDirectoryAnswered() const { return logDirAnswered_; }
  // Reads page PageNumber (1 = the first page) of a log into LogPageBuffer. With OpenHandle the device is
  // opened and closed here; otherwise the caller's open handle is used and nothing is sent without one.
  bool GetSMARTLogSpecial(int LogNumber, int PageNumber, bool OpenHandle);

  int SMART_LOG_Count(int LogNumber) const;
  std::string SMART_LOG_TYPE(int LogNumber) const;
  static bool SMART_LOG_IsSupported(int LogNumber);
  static std::string SMART_LOG_Name(int LogNumber);
  bool IsGPLSupported() const;
  bool SCTTableSupported() const;   // IDENTIFY word 206 bit 5
  bool SCTSupported() const;        // IDENTIFY word 206 bit 0
  // SMART WRITE LOG E0h with the "read temperature history table" SCT command; the caller holds the handle.
  // Never sent to a drive behind a USB bridge that takes only its own command block: only an ATA
  // pass-through reaches the drive with a write command, and such a bridge would take the block as
  // something else.
  bool ReadSctTempHistory();
  // This drive's SCT status and temperature history.
  clsLogSCT& LogSCT() { return sct_; }
  const clsLogSCT& LogSCT() const { return sct_; }

  const std::array<LogDirectoryEntry, 256>& LogDirectory() const { return logDir_; }
  const std::array<std::uint8_t, 512>& LogDirectoryPage() const { return logDirPage_; }
  bool LogDirectoryRead() const { return logDirRead_; }
  // The transports the last GetSMARTLogSpecial / GetSMARTLogDirectory tried, in order ("READ LOG EXT
  // (ATA pass-through)", ...), so a failed read can say what was attempted.
  const std::vector<std::string>& LogTransportsTried() const { return tried_; }
  // Drive caption as the log code compares it (vendor and product).
  std::string LogCaption() const;

 private:
  bool LogSendsCommands() const;
  bool ReadLogPage(bool gpl, int address, int wirePage, bool viaBridge);
  void TakeDirectory(bool gpl, std::span<const std::uint8_t> page, bool& result);

  std::array<LogDirectoryEntry, 256> logDir_{};
  std::array<std::uint8_t, 512> logDirPage_{};
  bool logDirRead_ = false;
  bool logDirAnswered_ = false;
  std::vector<std::string> tried_;
  clsLogSCT sct_;
};

}  // namespace df
