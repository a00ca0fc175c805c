/*
 * Reads the drive's log directory and single log pages, and starts an SCT temperature-history
 * request. Each read tries its paths in order: ATA pass-through, then the SCSI miniport, then IDE
 * pass-through, or a bridge's SCSI pass-through when the drive sits behind one. A successful read
 * ends in the one 512-byte buffer from LogPageBuffer, where callers decode and checksum it.
 * GetSMARTLogDirectory fills logDir_ with page counts and the feature sets that list each log, and
 * GetSMARTLogSpecial relies on it: without the directory, READ LOG EXT is never tried and every
 * SMART path is. tried_ collects a label for each path attempted in the current directory or page
 * read.
 */
#include "smart/SmartLogs.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "drives/DebugLog.h"
#include "smart/LogDecode.h"
#include "smart/SmartCommands.h"

namespace df {

namespace {

// ATA codes from the standard: 0x2F is the READ LOG EXT command, 0xD5 and 0xD6 are the SMART
// feature values for READ LOG and WRITE LOG, and 0xE0 is the address of the SCT command/status
// log.
constexpr std::uint8_t kReadLogExt = 0x2F;
constexpr std::uint8_t kSmartReadLog = 0xD5;
constexpr std::uint8_t kSmartWriteLog = 0xD6;
constexpr std::uint8_t kSctCommandLog = 0xE0;

// Copies at most 512 bytes and zero-fills the rest, so a short reply leaves no bytes from an
// earlier page behind it.
void Copy512(std::span<const std::uint8_t> from, std::array<std::uint8_t, 512>& to) {
  to.fill(0);
  std::copy_n(from.begin(), std::min<std::size_t>(from.size(), to.size()), to.begin());
}

}  // namespace

// One function-local static shared by every drive object and call: the next read overwrites it, so
// a page must be decoded before another log is read.
std::array<std::uint8_t, 512>& LogPageBuffer() {
  static std::array<std::uint8_t, 512> buffer{};
  return buffer;
}

// Checks whatever the shared buffer holds now, whether or not the last read succeeded.
bool LogPageChecksumOK() { return logs::ChecksumOK(LogPageBuffer()); }

// Logs are read only from a physical drive whose number lies in 0..kMaxPhysicalDrives-1; any other
// record never gets a command.
bool SmartLogFacts::LogSendsCommands() const {
  return rec_.Drive_Type == kDriveTypePhysical && rec_.Drive_Number >= 0 && rec_.Drive_Number < kMaxPhysicalDrives;
}

// IDENTIFY bits from the ATA standard: word 84 bit 5 is GPL support, word 206 bit 0 is SCT support
// and bit 5 is SCT data table support.
bool SmartLogFacts::IsGPLSupported() const { return (rec_.IdentifyData[84] >> 5) & 1; }
bool SmartLogFacts::SCTTableSupported() const { return (rec_.IdentifyData[206] >> 5) & 1; }
bool SmartLogFacts::SCTSupported() const { return rec_.IdentifyData[206] & 1; }

// Zero for numbers outside 0..255 and for logs the directory does not list.
int SmartLogFacts::SMART_LOG_Count(int LogNumber) const {
  if (LogNumber < 0 || LogNumber > 255) return 0;
  return logDir_[static_cast<std::size_t>(LogNumber)].Pages;
}

std::string SmartLogFacts::SMART_LOG_TYPE(int LogNumber) const {
  if (LogNumber < 0 || LogNumber > 255) return {};
  const auto& e = logDir_[static_cast<std::size_t>(LogNumber)];
  std::string s;
  if (e.ViaGPL == 1) s += " / GPL";
  if (e.ViaSMART == 1) s += " / S";
  // Drops the leading " / ": both flags give "GPL / S", only SMART gives "S", neither gives an
  // empty string.
  return s.empty() ? s : s.substr(3);
}

bool SmartLogFacts::SMART_LOG_IsSupported(int LogNumber) { return logs::LogDecoded(LogNumber); }
std::string SmartLogFacts::SMART_LOG_Name(int LogNumber) { return logs::LogName(LogNumber); }

std::string SmartLogFacts::LogCaption() const {
  const auto& v = rec_.Drive_VendorID;
  const auto& p = rec_.Drive_ProductID;
  // A product text that already holds the vendor is used alone (vendor "ABC", product "ABC X1"
  // gives "ABC X1"); otherwise vendor and product are joined, then outer blanks are trimmed, and
  // an all-blank text gives an empty string.
  std::string s = p.find(v) != std::string::npos ? p : v + " " + p;
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// One page of one log through one feature set. READ LOG EXT asks for exactly that page: one sector, the
// log address in LBA low and the page in LBA mid. SMART READ LOG has no page field; it always starts at
// the first page, so the sector count names the page (1 = the first) and the request code reads them all
// and hands over the last. Behind a bridge the command block goes out as it is, so only the first page is
// sent for there.
bool SmartLogFacts::ReadLogPage(bool gpl, int address, int wirePage, bool viaBridge) {
  const auto a = static_cast<std::uint8_t>(address);
  // The SMART count byte is wirePage+1, so page 255 (PageNumber 256) would wrap it to 0 and is
  // refused; READ LOG EXT reaches wirePage 255.
  if (wirePage > (gpl ? 255 : 254) || (viaBridge && wirePage != 0)) {
    DebugLog(fmt::format("{} cannot address page {} of log {:X}", gpl ? "READ LOG EXT" : "SMART READ LOG",
                         wirePage + 1, address));
    tried_.push_back(std::string(gpl ? "READ LOG EXT" : "SMART READ LOG") + " (page " + std::to_string(wirePage + 1) +
                     " not addressable)");
    return false;
  }
  // wirePage 2 gives count 3: the drive reads three pages and hands over the third.
  const auto count = static_cast<std::uint8_t>(wirePage + 1);  // SMART READ LOG only
  if (viaBridge) {
    tried_.push_back(gpl ? "READ LOG EXT (bridge)" : "SMART READ LOG (bridge)");
    const bool ok = gpl ? CallDriveSCSIThrough(0, kReadLogExt, 0, 0, 512, count, a)
                        : CallDriveSCSIThrough(kSmartReadLog, smartcmd::kSmartCommand, smartcmd::kSmartLbaMid,
                                               smartcmd::kSmartLbaHigh, 512, count, a);
    if (ok) Copy512(ScsiData(), LogPageBuffer());
    return ok;
  }
  if (gpl) {
    tried_.push_back("READ LOG EXT (ATA pass-through)");
    const bool ok = CallDriveATAPassThrough(0, kReadLogExt, static_cast<std::uint8_t>(wirePage), 0, 512, 1, a, true, 0);
    if (ok) Copy512(AtaData(true), LogPageBuffer());
    return ok;
  }
  tried_.push_back("SMART READ LOG (ATA pass-through)");
  if (CallDriveATAPassThrough(kSmartReadLog, smartcmd::kSmartCommand, smartcmd::kSmartLbaMid,
                              smartcmd::kSmartLbaHigh, 512, count, a, false, 0)) {
    Copy512(AtaData(false), LogPageBuffer());
    return true;
  }
  return false;
}

// Entry a's page count is the little-endian word at byte 2a. Where a log is listed, the SMART
// directory, read after the GPL one, overwrites that log's count while its ViaGPL flag stays. Word
// 0 goes into entry 0 as it stands and never sets result.
void SmartLogFacts::TakeDirectory(bool gpl, std::span<const std::uint8_t> page, bool& result) {
  Copy512(page, logDirPage_);
  for (std::size_t a = 1; a < 256; ++a) {
    const std::uint16_t w = le16(logDirPage_, 2 * a);
    if (w == 0) continue;
    logDir_[a].Pages = w;
    (gpl ? logDir_[a].ViaGPL : logDir_[a].ViaSMART) = 1;
    result = true;
  }
  logDir_[0].Pages = le16(logDirPage_, 0);
}

bool SmartLogFacts::GetSMARTLogDirectory() {
  bool result = false;
  tried_.clear();
  try {
    logDir_.fill(LogDirectoryEntry{});
    logDirPage_.fill(0);
    logDirRead_ = false;
    logDirAnswered_ = false;
    // Without an open handle nothing is sent, and the zeroed directory is still dumped below.
    const bool opened = LogSendsCommands() && OpenDriveHandle();
    if (opened) {
      DebugLog("Try Get LogDirectory");
      const bool bridge = rec_.BridgeType != 0;
      std::array<std::uint8_t, 512>& buf = LogPageBuffer();
      if (IsGPLSupported()) {
        DebugLog(bridge ? "Try Get GPL Directory over bridge" : "GPL Directory");
        buf.fill(0);
        // TakeDirectory copies the shared buffer into logDirPage_ before the SMART read below
        // refills the buffer.
        if (ReadLogPage(true, 0, 0, bridge)) TakeDirectory(true, buf, result);
      }
      DebugLog(bridge ? "Try Get SMART Directory over bridge" : "SMART Directory");
      buf.fill(0);
      bool smartOk = ReadLogPage(false, 0, 0, bridge);
      // The miniport fallback is taken only without a bridge.
      if (!smartOk && !bridge) {
        tried_.push_back("SMART READ LOG (SCSI miniport)");
        smartOk = CallDriveSCSIMiniport(kSmartReadLog, smartcmd::kSmartCommand, smartcmd::kSmartLbaMid,
                                        smartcmd::kSmartLbaHigh, 512, IOCTL_SCSI_MINIPORT_READ_SMART_LOG, 1, 0, 512,
                                        false);
        if (smartOk) Copy512(MiniportData(), buf);
      }
      if (smartOk) {
        logDirAnswered_ = true;
        TakeDirectory(false, buf, result);
      } else {
        // A GPL directory alone does not count: result is false whenever the SMART directory is
        // not read, though the GPL entries stay in logDir_.
        result = false;
      }
      CloseDriveHandle();
    }
  } catch (const std::exception& e) {
    DebugLog(std::string("Error 0 (") + e.what() + ") in procedure GetSMARTLogDirectory of Klassenmodul clsDiskFacts");
    result = false;
  }
  for (int a = 0; a < 256; ++a)
    DebugLog(fmt::format("{} {:X}", a, le16(logDirPage_, static_cast<std::size_t>(2 * a))));
  logDirRead_ = result;
  return result;
}

// PageNumber is 1-based. With OpenHandle false the caller must already hold the handle; a closed
// handle gives false.
bool SmartLogFacts::GetSMARTLogSpecial(int LogNumber, int PageNumber, bool OpenHandle) {
  LogPageBuffer().fill(0);
  tried_.clear();
  if (LogNumber < 0 || LogNumber > 255 || PageNumber < 1 || PageNumber > 0xFFFF || !LogSendsCommands())
    return false;
  bool result = false;
  try {
    if (OpenHandle) OpenDriveHandle();
    if (!HandleIsOpen()) return false;
    const std::string tag = fmt::format("Try Get Log {:X}, {}", LogNumber, PageNumber);
    const int wirePage = PageNumber - 1;
    const bool gpl = logDir_[static_cast<std::size_t>(LogNumber)].ViaGPL != 0;
    if (rec_.BridgeType != 0) {
      if (gpl) {
        DebugLog(tag + " (GPL) over bridge");
        result = ReadLogPage(true, LogNumber, wirePage, true);
      }
      if (!result) {
        DebugLog(tag + " (SMART) over bridge");
        result = ReadLogPage(false, LogNumber, wirePage, true);
      }
    } else {
      if (gpl) {
        DebugLog(tag + " (GPL)");
        result = ReadLogPage(true, LogNumber, wirePage, false);
      }
      // A log the SMART directory that was read does not list gets one SMART READ LOG: the miniport
      // and IDE paths below would send the drive the identical command again.
      const bool smartUnlisted = logDirAnswered_ && logDir_[static_cast<std::size_t>(LogNumber)].ViaSMART == 0;
      // Past wirePage 254 no SMART path can address the page, so only a GPL read can have
      // succeeded.
      if (!result && wirePage <= 254) {
        const auto count = static_cast<std::uint8_t>(wirePage + 1);
        DebugLog(tag + " (SMART)");
        LogPageBuffer().fill(0);
        result = ReadLogPage(false, LogNumber, wirePage, false);
        // With the log unlisted, the failed pass-through read is the only SMART attempt; the
        // miniport and IDE paths are skipped.
        if (!result && smartUnlisted) {
          DebugLog(tag + ": not in the directory, not sent again");
        } else if (!result) {
          DebugLog(tag + " (SMART) via SCSI");
          tried_.push_back("SMART READ LOG (SCSI miniport)");
          result = CallDriveSCSIMiniport(kSmartReadLog, smartcmd::kSmartCommand, smartcmd::kSmartLbaMid,
                                         smartcmd::kSmartLbaHigh, 512, IOCTL_SCSI_MINIPORT_READ_SMART_LOG, count,
                                         static_cast<std::uint8_t>(LogNumber), 512, false);
          if (result) Copy512(MiniportData(), LogPageBuffer());
        }
        if (!result && !smartUnlisted) {
          LogPageBuffer().fill(0);
          DebugLog(tag + " (SMART, IDE_PASS_THROUGH)");
          tried_.push_back("SMART READ LOG (IDE pass-through)");
          result = CallDrivePassThrough(kSmartReadLog, smartcmd::kSmartCommand, smartcmd::kSmartLbaMid,
                                        smartcmd::kSmartLbaHigh, 512, IOCTL_IDE_PASS_THROUGH, count,
                                        static_cast<std::uint8_t>(LogNumber), 0);
          if (result) Copy512(IdeData(), LogPageBuffer());
        }
      } else if (!result) {
        tried_.push_back("SMART READ LOG (page " + std::to_string(PageNumber) + " not addressable)");
      }
    }
    // A failed read leaves the shared buffer zeroed, so its contents never pass for the page.
    if (!result) LogPageBuffer().fill(0);
    if (OpenHandle) CloseDriveHandle();
  } catch (const std::exception& e) {
    DebugLog(std::string("Error 0 (") + e.what() + ") in procedure GetSMARTLogSpecial of Klassenmodul clsDiskFacts");
    result = false;
  }
  return result;
}

// The caller must hold the handle open. This writes the SCT command block to log 0xE0 through
// SMART WRITE LOG and answers whether the write was accepted; the table itself is not read here.
bool SmartLogFacts::ReadSctTempHistory() {
  if (rec_.Drive_Number >= kMaxPhysicalDrives || !LogSendsCommands() || !HandleIsOpen()) return false;
  if (rec_.BridgeType != 0) {
    DebugLog("SCT command not sent: the drive sits behind a USB bridge without ATA pass-through");
    return false;
  }
  try {
    auto& block = SctCommandBlock();
    block.fill(0);
    block[0] = 5;  // action: data table
    block[2] = 1;  // function: read table
    block[4] = 2;  // table: temperature history
    if (CallDriveATAPassThrough(kSmartWriteLog, smartcmd::kSmartCommand, smartcmd::kSmartLbaMid,
                                smartcmd::kSmartLbaHigh, 0, 1, kSctCommandLog, false, 0))
      return true;
    // Reached only when the ATA pass-through write fails.
    return CallDriveSCSIMiniport(kSmartWriteLog, smartcmd::kSmartCommand, smartcmd::kSmartLbaMid,
                                 smartcmd::kSmartLbaHigh, 512, IOCTL_SCSI_MINIPORT_WRITE_SMART_LOG, 1, kSctCommandLog,
                                 0, false);
  } catch (const std::exception& e) {
    DebugLog(std::string("Error 0 (") + e.what() + ") in procedure ReadSctTempHistory of Klassenmodul clsDiskFacts");
    return false;
  }
}

}  // namespace df
