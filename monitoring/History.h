// The S.M.A.R.T. history file: three title lines, a column header, one tab-separated line per tick;
// 8-bit Windows-1252 text with CR LF line ends.
#pragma once
#include <optional>
#include <string>

#include "monitoring/DriveSource.h"

namespace df::monitoring {

// The file name the history goes to: ".txt" is appended unless the name ends in ".txt" (case-sensitive).
std::string HistoryFileName(const std::string& chosen);

// The three title lines.
std::string HistoryTitle();
// The column header line for a drive's attributes ("Time", then name, "Value", "Raw" per attribute).
std::string HistoryColumns(const DriveReading& drive);
// The title lines and the column header for a drive's attributes.
std::string HistoryHeader(const DriveReading& drive);
// One data line; `clock` is the local time "hh:mm:ss".
std::string HistoryLine(const std::string& clock, const DriveReading& drive);
// "hh:mm:ss" (24-hour) of a local time.
std::string ClockText(int hour, int minute, int second);
// The local time now as "hh:mm:ss".
std::string LocalClockNow();
// A raw value as a decimal number without exponent ("0" for 0).
std::string RawNumberText(double raw);
// UTF-8 text in Windows-1252; characters it has no byte for become "?".
std::string ToWindows1252(const std::string& utf8);

// Writes the history file. A file that cannot be written is reported once (TakeError) until a write
// succeeds again, so a full disk does not produce one message per tick. Only a regular file is
// written: a FIFO, a folder or a device is refused with a message (nothing waits on it).
class HistoryWriter {
 public:
  // Creates (or truncates) the file with the header; false when it cannot be written. For a drive
  // not read yet (no values known) the column line waits for the first data line.
  bool Create(const std::string& path, const DriveReading& drive);
  // Appends one data line (opens, writes, closes); false when it cannot be written. A line cut short
  // by an earlier failed write is ended first, so each line starts on its own.
  bool Append(const std::string& clock, const DriveReading& drive);
  const std::string& Path() const { return path_; }
  // The message of a failure not yet handed out; each failure episode hands out one.
  std::optional<std::string> TakeError();

 private:
  bool Write(const std::string& text, bool truncate);
  bool Fail(const std::string& why);
  std::string path_;
  bool columnsPending_ = false;
  bool failing_ = false;
  bool reported_ = false;
  std::string error_;
};

// The window's history recorder: what a "Save S.M.A.R.T. Intervall" choice and a history tick do.
class HistoryRecorder {
 public:
  enum class StartResult {
    Off,          // entry "Off": nothing records
    Cancelled,    // no file chosen: nothing records
    NoSmart,      // the selected drive has no S.M.A.R.T.: nothing records
    CannotWrite,  // the file cannot be created (Writer().TakeError() says why)
    Started,      // the file holds its header; the history timer is to start
  };
  // `chosenFile`: the name from the save dialog, nothing when it was cancelled. ".txt" is added
  // unless the name ends in it.
  StartResult Start(long index, const std::optional<std::string>& chosenFile, const DriveReading& current);
  // A history tick: writes the line only while the S.M.A.R.T. page shows and the selected drive was
  // read (`current` is nothing when it sleeps or could not be read). True when a line was written.
  bool Tick(bool smartPageShowing, const std::optional<DriveReading>& current, const std::string& clock);
  HistoryWriter& Writer() { return writer_; }
  const HistoryWriter& Writer() const { return writer_; }

 private:
  HistoryWriter writer_;
};

}  // namespace df::monitoring
