// The HTML report of one or all drives: the head, one section per drive and the closing line, written
// to a stream in Windows-1252 with CR LF. The report dialog, the command line and the tests call the
// same functions; every value taken from a drive, a file system, the system or the settings is escaped.
#pragma once
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/clsDiskFacts.h"
#include "smart/LogPages.h"

namespace df::report {

// The optional sections, numbered as the dialog's check boxes.
enum Section : int {
  kController = 0,
  kAdapter = 1,
  kMasterBootRecord = 2,
  kIdentify = 3,
  kPartitions = 4,
  kVolumeBootRecord = 5,
  kSmartData = 6,
  kSmartLogs = 7,
};
inline constexpr int kSectionCount = 8;

struct Sections {
  // The dialog's initial state: controller, adapter, boot record and S.M.A.R.T. data checked.
  std::array<bool, kSectionCount> on{true, true, true, false, false, false, true, false};
  bool operator[](Section s) const { return on[static_cast<std::size_t>(s)]; }
  bool& operator[](Section s) { return on[static_cast<std::size_t>(s)]; }
};

// "Volume Boot Record" can be chosen exactly while "Partitions" is checked.
inline bool VolumeBootRecordEnabled(const Sections& s) { return s[kPartitions]; }

// Names of the sections on the command line, in check-box order: controller, adapter, mbr, identify,
// partitions, vbr, smart, logs.
const char* SectionName(Section s);
// Sections from a comma-separated list of names (every other section off); nothing with *why set for
// an unknown name, or for "vbr" without "partitions".
std::optional<Sections> ParseSections(const std::string& list, std::string* why);

// The head lines' variable parts.
struct Head {
  std::string version;       // "5.4.614"
  std::string date;          // "dd.mm.yyyy hh:mm:ss"
  std::string osName;        // the system's full name (level 1)
  std::string architecture;
  std::string homePage;      // the maker's web page
  std::string mailLink;      // "mailto:" and the maker's address
};

// The local time as the head shows it: "dd.mm.yyyy hh:mm:ss".
std::string DateText(std::time_t when);

struct Options {
  Sections sections;
  // The log decoders the log blocks read with (the program's own when null).
  logpage::LogDecoders* decoders = nullptr;
  // The clock the temperature history's times are counted back from (now when negative).
  double secondsSinceMidnight = -1;
};

void WriteHead(std::ostream& out, const Head& head);
// One drive's section. Errors are not caught here.
void WriteDriveSection(std::ostream& out, clsDiskFacts& drive, const Options& options);
void WriteClosing(std::ostream& out);

// The whole report: the head, the section of each drive (each followed by "<br><br><br>" when
// `allDrives`), the closing line. An error inside a drive's section ends that section (and its gap);
// its text is passed to `onError` and the writing goes on. A null drive is passed to `onError` too.
// Errors of the head or the closing line are thrown.
void WriteReport(std::ostream& out, const Head& head, const std::vector<clsDiskFacts*>& drives, bool allDrives,
                 const Options& options, const std::function<void(const std::string&)>& onError);

// ---- the texts around the writing ----
// The file name the report is written to: ".html" is appended unless the name ends in ".html"
// (exact comparison).
std::string ReportFileName(const std::string& chosen);
// Number and description of an error, as the error texts show them.
struct ErrorInfo {
  int number = 0;
  std::string description;
};
ErrorInfo ErrorInfoOf(const std::exception& e);
// "Error N (description) in procedure 'Save_Report' of Formular frmReport": the head, the closing
// line or the file itself failed.
std::string SaveReportErrorText(const ErrorInfo& e);
// "Error N (description) in procedure mnuSaveHTML_Click of Formular frmMain": inside a drive section.
std::string DriveSectionErrorText(const ErrorInfo& e);
// "Error N (description) in procedure 'Report' of Formular frmReport": before a drive could be taken up.
std::string ReportErrorText(const ErrorInfo& e);

inline constexpr const char* kShowReportQuestion = "Show Report?";
inline constexpr const char* kMessageTitle = "Orlo DiskFacts";

}  // namespace df::report
