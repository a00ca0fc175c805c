/*
 * Writes the HTML drive report. WriteReport writes the head, then one section per drive, then the
 * closing tags. Every line goes through a Writer that escapes outside values and sends the line
 * through LineWriter in Windows-1252. WriteDriveSection reads facts from the drive object and,
 * depending on the chosen Sections, adds S.M.A.R.T. or NVMe health tables, logs, IDENTIFY words,
 * controller, adapter, the master boot record and partitions. ParseSections builds those switches
 * from a comma list, and an exception while writing a drive becomes a numbered message through
 * ErrorInfoOf.
 */
#include "reports/Report.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "drives/TextHelpers.h"
#include "platform/StandbyGuard.h"
#include "reports/HtmlText.h"
#include "smart/NvmeHealthPage.h"

namespace df::report {

namespace {

using Text = std::string;

// Separates caption and value in TabValue lines.
constexpr const char* kTab = "\t";
constexpr const char* kTableWide =
    " <table style=\"text-align: left; width: 100%;\" border=\"1\" cellpadding=\"2\" cellspacing=\"2\">";
constexpr const char* kTableNarrow =
    " <table style=\"text-align: left; width: 200px;\" border=\"1\" cellpadding=\"2\" cellspacing=\"2\">";

// The title goes in unescaped, so callers pass fixed text only.
std::string HeaderCell(int width, std::string_view title) {
  return fmt::format("<td style=\"width: {}px;\"><b>{}</b></td>", width, title);
}
// A data cell; `html` is already escaped (or fixed text).
std::string DataCell(int width, std::string_view html, std::string_view end = "</td>") {
  return fmt::format("<td style=\"width: {}px;\">{}{}", width, html, end);
}

// Each method writes whole lines. Value, TabValue and Title escape the value they are given; Line,
// Row and the cell helpers take markup as it is.
class Writer {
 public:
  explicit Writer(std::ostream& out) : w_(out) {}
  void Line(std::string_view html) { w_.Line(html); }
  // Caption, the escaped value and "<br>".
  void Value(std::string_view caption, std::string_view value) { Line(Text(caption) + Escape(value) + "<br>"); }
  // Caption, a tab, the escaped value and "<br>".
  void TabValue(std::string_view caption, std::string_view value) {
    Line(Text(caption) + kTab + Escape(value) + "<br>");
  }
  // `end` closes the heading, and SctBlock passes a suffix to place before the closing tags.
  void Title(std::string_view name, std::string_view end = "</u></h4>") {
    Line("<br><h4><u>" + Escape(name) + Text(end));
  }
  void OpenTable(bool narrow = false) {
    Line(narrow ? kTableNarrow : kTableWide);
    Line(" <tbody>");
  }
  void CloseTable() {
    Line(" </tbody>");
    Line(" </table>");
  }
  // A row of cells given as (width, html) pairs, each cell on its own line.
  void Row(const std::vector<std::string>& cells) {
    Line(" <tr>");
    for (const auto& c : cells) Line(c);
    Line(" </tr>");
  }
  void HeaderRow(std::initializer_list<std::pair<int, const char*>> cells) {
    Line(" <tr>");
    HeaderCells(cells);
    Line(" </tr>");
  }
  void HeaderCells(std::initializer_list<std::pair<int, const char*>> cells) {
    for (const auto& [width, title] : cells) Line(HeaderCell(width, title));
  }

 private:
  LineWriter w_;
};

std::string Num(long long v) { return std::to_string(v); }

// ---------------------------------------------------------------- tables

void HexTable(Writer& w, const PartitionFacts& d) {
  w.OpenTable();
  w.Line(" <tr>");
  w.Line(HeaderCell(50, "Offset"));
  for (int c = 0; c < 16; ++c) w.Line(HeaderCell(10, fmt::format("{:X}", c)));
  w.Line(DataCell(100, " "));
  w.Line(" </tr>");
  for (int offset = 0; offset < 512; offset += 16) {
    w.Line(" <tr>");
    // The offset is four hex digits, so the last row starts at 01F0.
    w.Line(fmt::format("<td style=\"width: 50px;\"><b>{:04X}</b></td>", offset));
    std::string chars;
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t b = d.Sector_Byte(offset + i);
      w.Line(DataCell(10, fmt::format("{:02X}", b)));
      // Each byte is escaped on its own, so markup characters in the sector cannot break the
      // table.
      chars += SectorChar(b);
    }
    w.Line(DataCell(100, chars));
    w.Line(" </tr>");
  }
  w.CloseTable();
}

void AttributeTable(Writer& w, clsDiskFacts& d) {
  w.Line("<br><h4>S.M.A.R.T. Data</h4>");
  w.OpenTable();
  w.HeaderRow({{200, "Name"}, {100, "Value"}, {100, "Worst"}, {100, "Threshold"}, {100, "Raw"}, {300, "Flags"}});
  // Slots run from 1 to kSmartSlots, and a slot with attribute id 0 is empty and skipped.
  for (int i = 1; i <= kSmartSlots; ++i) {
    if (d.SMART_AttributeID(i) == 0) continue;
    w.Row({DataCell(200, Escape(d.SMART_Name(i))), DataCell(100, Num(d.SMART_Value(i))),
           DataCell(100, Num(d.SMART_Worst(i))), DataCell(100, Num(d.SMART_THRESHOLD(i))),
           DataCell(100, Escape(d.SMART_DataHex(i)))});
  }
  w.CloseTable();
}

// NVMe drives: the health log's fields in place of the attribute table.
void NvmeHealthTable(Writer& w, const nvmepage::Page& page) {
  w.Line("<br><h4>NVMe Health Information</h4>");
  // When the health page was not read, its unavailable text is written instead of a table.
  if (!page.read) {
    w.Value("", page.unavailable);
    return;
  }
  w.OpenTable();
  w.HeaderRow({{300, "Name"}, {200, "Value"}, {200, "Raw"}});
  for (const auto& r : page.rows)
    w.Row({DataCell(300, Escape(r.caption)), DataCell(200, Escape(r.value) + Escape(nvmepage::LevelMark(r.level))),
           DataCell(200, Escape(r.raw))});
  w.CloseTable();
}

void IdentifyTable(Writer& w, const clsDiskFacts& d) {
  w.Line("<br><h3>IDENTIFY DEVICE Structure</h3>");
  w.OpenTable(true);
  w.HeaderRow({{100, "Word"}, {150, "Value (Hex)"}, {200, "Value (Bin)"}});
  // Writes all 256 IDENTIFY words, each in hex and in binary text.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint16_t>(d.Drive_IdentifyWord(i));
    w.Row({DataCell(100, Num(i)), DataCell(150, fmt::format("0x{:04X}", v)), DataCell(200, WordToBinary(v))});
  }
  w.CloseTable();
}

// ---------------------------------------------------------------- logs

// The logged errors newest first, as the log view lists them.
void ErrorLogBlock(Writer& w, clsDiskFacts& d, int address, clsLogError& c) {
  // An unreadable log writes nothing. The version and count lines are written even when no errors
  // are logged.
  if (!c.ReadLog(d, address)) return;
  w.Title(SmartLogFacts::SMART_LOG_Name(address));
  w.Value("", c.Version());
  w.Value("", c.CountDuringLifetime());
  w.Value("", c.Count());
  if (c.ErrorsLogged() < 1) return;
  // The table and its header share lines here, instead of going through OpenTable and HeaderRow,
  // and one line closes both.
  w.Line(kTableWide);
  w.Line(" <tbody><tr>");
  w.HeaderCells({{40, "No"}, {120, "Timestamp"}, {120, "State"}, {120, "Error Information"}});
  w.Line(" </tr>");
  int k = 0;
  // Rows are numbered from 1 in the order of EntrySlots, and each row's fields are read by slot.
  for (int slot : c.EntrySlots)
    w.Row({DataCell(40, Num(++k)), DataCell(120, Num(c.ErrorTimestamp(slot))),
           DataCell(120, Escape(c.ErrorState(slot))), DataCell(120, Escape(c.ErrorInformation(slot)))});
  w.Line(" </tbody></table>");
}

// The logged self-tests newest first, as the log view lists them.
void SelfTestBlock(Writer& w, clsDiskFacts& d, int address, clsLogSelfTest& c) {
  if (!c.ReadLog(d, address)) return;
  w.Title(SmartLogFacts::SMART_LOG_Name(address));
  w.Value("", c.Version());
  w.Line(Escape(c.Count()));
  if (c.SelfTestsLogged() < 1) return;
  w.OpenTable();
  w.HeaderRow({{40, "No"},
               {100, "Type"},
               {120, "Timestamp"},
               {120, "Execution State"},
               {120, "Failure Checkpoint"},
               {120, "Failing LBA"}});
  int k = 0;
  for (int slot : c.EntrySlots)
    w.Row({DataCell(40, Num(++k)), DataCell(100, Escape(c.TestType(slot))), DataCell(120, Num(c.TestTimestamp(slot))),
           DataCell(120, Escape(c.TestExecutionState(slot))), DataCell(120, Num(c.TestCheckpoint(slot))),
           DataCell(120, Escape(c.TestLBA(slot)))});
  w.Line(" </tbody></table>");
}

void SelectiveBlock(Writer& w, clsDiskFacts& d, clsLogSelectiveSelfTest& c) {
  if (!c.ReadLog(d)) return;
  // This is log address 9. All five spans are always listed, each with an empty status cell.
  w.Title(SmartLogFacts::SMART_LOG_Name(9));
  w.Value("", c.RevisionNumber());
  w.Value("", c.FeatureFlag());
  w.Value("", c.PendingTime());
  w.OpenTable();
  w.HeaderRow({{600, "Span"}, {110, "LBA Min"}, {110, "LBA Max"}, {400, "Test Status"}});
  for (int span = 1; span <= 5; ++span)
    w.Row({DataCell(600, Num(span)), DataCell(110, Num(c.LBA_Min(span))), DataCell(110, Num(c.LBA_Max(span))),
           DataCell(400, " ")});
  w.Line(" </tbody></table>");
}

void NcqBlock(Writer& w, clsDiskFacts& d, clsLogNCQ& c) {
  if (!c.ReadLog(d)) return;
  // This is log address 16, with only its four status fields and no table.
  w.Title(SmartLogFacts::SMART_LOG_Name(16));
  w.Value("Status: ", c.Status());
  w.Value("Error: ", c.Error());
  w.Value("Device: ", c.Device());
  w.Value("Count: ", Num(c.Count()));
}

void SctBlock(Writer& w, clsDiskFacts& d, clsLogSCT& c, double now) {
  // `now`, taken from the options as seconds since midnight, is passed to the SCT read.
  if (!c.ReadLog(d, now)) return;
  const bool history = c.ReadTemperatureHistoryOK;
  // When the temperature history was read, the heading gets a suffix before its closing tags.
  w.Title(SmartLogFacts::SMART_LOG_Name(224), history ? ", SCT Temperature History</u></h4>" : "</u></h4>");
  w.Value("", c.VersionResponse());
  w.Value("", c.VersionVendor());
  if (history) w.Value("", c.TemperatureHistoryVersion());
  w.Value("Status Flags: ", c.StatusFlags());
  w.OpenTable();
  w.HeaderRow({{500, "Field"}, {200, "Value"}});
  auto row = [&](const char* field, const std::string& value, std::string_view end = "</td>") {
    w.Row({DataCell(500, field), DataCell(200, Escape(value), end)});
  };
  row("Device State", c.DeviceState());
  row("Current Temperature", c.CurrentTemperature());
  // These two rows end their value cell with a leading space before the closing tag.
  row("Power On Temperature (Min - Max)", c.PowerOnTemperature(), " </td>");
  row("Lifetime Temperature (Min - Max)", c.LifetimeTemperature(), " </td>");
  row("Limit Count (Under/Over)", c.LimitCount());
  if (history) {
    row("Recommended Temperature", c.RecommendedTemperature());
    row("Temperature Limits", c.TemperatureLimit());
    row("Temperature History Sampling Period", c.TemperatureSamplingPeriod());
    row("Temperature History Logging Period", c.TemperatureLoggingPeriod());
    row("Temperature History Size", Num(c.TemperatureHistorySize()));
    // Newest first, each entry under its place in the table.
    for (const auto& e : c.History())
      w.Row({DataCell(500, "Entry No " + Num(e.index)),
             DataCell(200, Escape(c.TemperatureHistoryEntry_Temp(e.index) + " @ " +
                                  c.TemperatureHistoryEntry_Time(e.index)))});
  }
  w.CloseTable();
}

void Logs(Writer& w, clsDiskFacts& d, const Options& o) {
  // The decoders come from the options when given, and otherwise from the program-wide set.
  logpage::LogDecoders& dec = o.decoders ? *o.decoders : logpage::ProgramLogDecoders();
  w.Line("<br><h3>S.M.A.R.T. Logs</h3>");
  w.Line("<h4>Available Logs</h4>");
  if (d.LeftAsleep()) {
    // Every log is read from the drive; a drive left asleep is not asked.
    w.Value("", platform::kAsleepNotRead);
    return;
  }
  // With a log directory, every address from 0 to 255 that has pages is listed with its type and
  // page count. Without one, only addresses 1, 6 and 224 are probed, and 224 only when the SCT
  // table is supported.
  if (d.GetSMARTLogDirectory()) {
    for (int a = 0; a <= 255; ++a)
      if (d.SMART_LOG_Count(a) > 0)
        w.Line(Escape(SmartLogFacts::SMART_LOG_Name(a)) + " (" + Escape(d.SMART_LOG_TYPE(a)) +
               "): " + Num(d.SMART_LOG_Count(a)) + " Pages<br>");
  } else {
    for (int a : {1, 6, 224}) {
      if (a == 224 && !d.SCTTableSupported()) continue;
      if (d.GetSMARTLogSpecial(a, 1, true)) w.Line(Escape(SmartLogFacts::SMART_LOG_Name(a)) + "<br>");
    }
  }
  // Then each supported address from 1 to 224 that has a decoder gets its block. The block reads
  // the log itself and writes nothing if the read fails.
  for (int a = 1; a <= 224; ++a) {
    if (!SmartLogFacts::SMART_LOG_IsSupported(a)) continue;
    switch (a) {
      case 1: case 2: ErrorLogBlock(w, d, a, dec.error); break;
      case 6: case 7: SelfTestBlock(w, d, a, dec.selfTest); break;
      case 9: SelectiveBlock(w, d, dec.selective); break;
      case 16: NcqBlock(w, d, dec.ncq); break;
      // The SCT block uses the drive's own SCT log object, not one from the decoder set.
      case 224: SctBlock(w, d, d.LogSCT(), o.secondsSinceMidnight); break;
      default: break;
    }
  }
}

// ---------------------------------------------------------------- partitions

void PartitionBlock(Writer& w, clsDiskFacts& d, int i, const Options& o) {
  // Partitions are numbered from 1.
  w.Line("<h4>Partition " + Num(i) + "</h4>");
  w.Line(Escape(d.Partition_DriveChar(i)) + " " + Escape(d.Partition_Label(i)) + "<br>");
  w.Line(d.Partition_Extended(i) ? "Partitiontype: Extended<br>" : "Partitiontype: Primary<br>");
  w.Line(d.Partition_Bootable(i) ? "Boot-Partition: Yes<br>" : "Boot-Partition: No<br>");
  w.Value("Filesystem: ", d.Partition_Filesystem(i));
  w.Value("Offset: ", d.Partition_StartOffset(i));
  w.Value("Size: ", d.Partition_Size(i));
  w.Value("Free: ", d.Partition_FreeBytes(i));
  w.Value("Serial: ", d.Partition_Serial(i));
  w.Line("<h5>Volume Boot Record</h5>");
  w.Value("OEM Name: ", d.Partition_VBR_FileSystemEx(i));
  // start is the partition's first sector on the disk, and MFT positions are relative to it. An
  // MFT at sector 786432 in a partition starting at 2048 is shown as 788480 absolute.
  const std::uint64_t start = d.Partition_StartSector(i);
  if (d.Partition_Is_NTFS(i)) {
    w.Value("NTFS Version: ", d.Partition_VBR_NTFSVersion(i));
    w.Value("NTFS Volume Flags: ", d.Partition_VBR_NTFSFlags(i));
    const auto mft = d.Partition_VBR_MFTSector(i);
    const auto mirror = d.Partition_VBR_MFTMirrorSector(i);
    w.Line(fmt::format("MFT Sector: {} ({} absolut)<br>", mft, start + mft));
    w.Line(fmt::format("MFT Mirror Sector: {} ({} absolut)<br>", mirror, start + mirror));
    w.Value("MFT Size: ", d.Partition_VBR_MFTSize(i));
    w.Value("MFT Mirror Size: ", d.Partition_VBR_MFTMirrSize(i));
    w.Value("MFT Record Size: ", d.Partition_VBR_MFTRecordSize(i));
    w.Value("Hidden Sectors: ", Num(d.Partition_VBR_HiddenSectors(i)));
    w.Value("Reserved Sectors: ", Num(d.Partition_VBR_ReservedSectors(i)));
    w.Value("Max Path Lenght: ", Num(d.Partition_MaxPathLength(i)));
  } else if (d.Partition_Is_FAT(i)) {
    w.Line(fmt::format("Serial: 0x{:X}<br>", d.Partition_VBR_FATFilesystemID(i)));
    w.Value("Reserved Sectors: ", Num(d.Partition_VBR_ReservedSectors(i)));
    w.Value("FAT Copies: ", Num(d.Partition_VBR_FATCount(i)));
    if (d.Partition_Is_FAT32(i)) {
      w.Value("FAT Version: ", Num(d.Partition_VBR_FATVersion(i)));
      w.Value("FAT Flags: ", Num(d.Partition_VBR_FATFlags(i)));
      w.Value("Boot Copy Sector: ", Num(d.Partition_VBR_FATSectorBootCopy(i)));
      w.Line(fmt::format("Root Cluster: {} ({} absolut)<br>", d.Partition_VBR_FATRootCluster(i),
                         d.Partition_VBR_FATRootStart(i)));
      w.Value("FS Information Cluster: ", Num(d.Partition_VBR_FATFSInformationCluster(i)));
    }
  }
  // The dump needs both the 'vbr' section and a successful read of the partition's first sector,
  // which loads the buffer that HexTable prints.
  if (o.sections[kVolumeBootRecord] && d.Get_Sector(start)) {
    w.Line("<h5>Volume Boot Record (Hex-Dump)</h5>");
    HexTable(w, d);
  }
}

}  // namespace

// ---------------------------------------------------------------- sections

const char* SectionName(Section s) {
  // kNames is indexed by the Section value, so its order must follow the enumeration. A value out
  // of range gives an empty name.
  static constexpr const char* kNames[kSectionCount] = {"controller", "adapter", "mbr",   "identify",
                                                        "partitions", "vbr",     "smart", "logs"};
  const int i = static_cast<int>(s);
  return i >= 0 && i < kSectionCount ? kNames[i] : "";
}

std::optional<Sections> ParseSections(const std::string& list, std::string* why) {
  Sections s;
  // Every section starts off, and only the listed ones are turned on.
  s.on.fill(false);
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    // Items are trimmed, and empty items, such as from ",," or a trailing comma, are skipped.
    item = TrimSpaces(item);
    if (item.empty()) continue;
    bool known = false;
    // A duplicate item only sets the same switch again.
    for (int i = 0; i < kSectionCount; ++i)
      if (item == SectionName(static_cast<Section>(i))) {
        s.on[static_cast<std::size_t>(i)] = true;
        known = true;
      }
    if (!known) {
      if (why)
        *why = "unknown section '" + item.substr(0, 40) +
               "' (known: controller, adapter, mbr, identify, smart, logs, partitions, vbr)";
      return std::nullopt;
    }
  }
  // 'vbr' is refused unless VolumeBootRecordEnabled accepts the whole set, and the message asks
  // for 'partitions'.
  if (s[kVolumeBootRecord] && !VolumeBootRecordEnabled(s)) {
    if (why) *why = "the section 'vbr' belongs to the partition blocks: add 'partitions'";
    return std::nullopt;
  }
  return s;
}

std::string DateText(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and the +1900. The date comes out as
  // day.month.year followed by the time.
  return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// Opens html, head, style and body, plus a span that WriteClosing later closes. Every value from
// Head is escaped, including the link targets.
void WriteHead(std::ostream& out, const Head& h) {
  Writer w(out);
  w.Line("<HTML>");
  w.Line("<HEAD>");
  w.Line("<META NAME=\"GENERATOR\" CONTENT=\"Orlo DiskFacts " + Escape(h.version) + "\">");
  w.Line("<style>");
  w.Line("span { font: 80% verdana, tahoma, ms sans serif, arial; color: #000000; vertical-align: text-center; "
         "text-align: left }");
  w.Line("span.hb { font: bold 140% verdana, tahoma, ms sans serif, arial; color: #009090; }");
  w.Line("span.ha { font: bold 180% verdana, tahoma, ms sans serif, arial; color: #009090; }");
  w.Line("</style></head>");
  w.Line("<BODY BGCOLOR=\"#FFFFFF\"><span>");
  w.Line("<span class=ha><br>Orlo DiskFacts " + Escape(h.version) + " - Drive Report</span><br><HR>");
  w.Line("<b>Date: " + Escape(h.date) + "</b><br>");
  w.Line("<b>OS: " + Escape(h.osName) + " (" + Escape(h.architecture) + ")</b><br><br>");
  w.Line("<a href=\"" + Escape(h.homePage) + "\">Visit DiskFacts Homepage</a><br>");
  w.Line("<a href=\"" + Escape(h.mailLink) + "\">Send Mail to Author</a><br><br>");
}

void WriteDriveSection(std::ostream& out, clsDiskFacts& d, const Options& o) {
  Writer w(out);
  const Sections& s = o.sections;
  w.Line("<span class=hb>" + Escape(d.Drives_Caption()) + "</span><br><br>");
  w.Line("<b>DiskFactss:</b><br><br>");
  // A snapshot holds the IDENTIFY data and the S.M.A.R.T. tables of its drive and is reported as that
  // drive is, but for the logs, which it does not hold.
  const bool snapshot = d.Drive_Type() == kDriveTypeSnapshot;
  // Identity, health and the drive tables are written only for physical drives and snapshots.
  // Other drive types go straight to controller, adapter and partitions.
  if (d.Drive_Type() == kDriveTypePhysical || snapshot) {
    w.Value("Manufactor: ", d.Drive_Manufactor());
    w.Value("Firmware: ", d.Drive_Firmware());
    w.Value("Serial: ", d.Drive_Serial());
    w.Value("BUS Type: ", d.Drive_BusType(0));
    w.Value("ATA Standard: ", d.ATA_Standard());
    w.Value("Transfer Mode and Version: ", d.Drive_Transfer_Mode());
    w.Value("Size: ", d.Drive_Size(true));
    w.Value("Buffer: ", d.Drive_Buffer());
    w.Value("NV Cache: ", d.Drive_NVCache());
    w.Value("Rotation Rate: ", d.Drive_RotationRate());
    w.Value("Formfactor: ", d.Drive_FormFactor());
    w.TabValue("Features:", d.Drive_Feature2());
    w.TabValue("Transfer Features:", d.Transfer_Features());
    w.TabValue("Security Features:", d.Security_Features());
    w.TabValue("AAM:", d.Drive_AAM_Info());
    w.TabValue("APM:", d.Drive_APM_Info());
    w.TabValue("Partitioning Scheme:", d.Drive_Partitioning_Scheme());
    if (d.Drive_HasMBR() || d.PartitionsLeftUnread()) w.TabValue("Disk ID (MBR):", d.Drive_DiskIDMBR());
    w.TabValue("Bootloader:", d.Drive_Bootloader());
    if (d.IsNvme()) {
      // NVMe: the health log stands for S.M.A.R.T.; there are no ATA logs or IDENTIFY words to show.
      const auto page = nvmepage::Build(d);
      w.TabValue("Temperature: ", d.Temperature());
      w.TabValue("Power On Time: ", d.RunTime());
      w.Line("<br><h3>Health Status</h3>");
      // When the page was not read, its unavailable text stands in for the status. The verdict's
      // reasons follow, one per line.
      w.Line("Health Status:  <b>" + Escape(page.read ? page.status : page.unavailable) + "</b><br><br>");
      for (const auto& reason : page.verdict.reasons) w.Value("", reason);
      if (s[kSmartData]) NvmeHealthTable(w, page);
    } else if (d.SMART_Available()) {
      // A drive left asleep before its first read has no values: each says so, no empty verdict.
      const bool unread = d.Drive_Sleeping() && !d.SmartValuesKnown();
      const std::string notRead = d.NotReadText();
      w.TabValue("Temperature: ", unread ? notRead : d.Temperature());
      w.TabValue("Power On Time: ", d.RunTime());
      w.Line("<br><h3>Health Status</h3>");
      w.Line("Health Status:  <b>" + Escape(unread ? notRead : d.Drive_HealthStatus()) + "</b><br><br>");
      w.Line("<br><h3>S.M.A.R.T.</h3>");
      w.TabValue("S.M.A.R.T.: ", d.SMART_Info());
      w.TabValue("S.M.A.R.T. Drive Status: ", d.SMART_DriveStatus());
      if (s[kSmartData]) {
        if (unread) {
          w.Line("<br><h4>S.M.A.R.T. Data</h4>");
          w.Value("", notRead);
        } else {
          AttributeTable(w, d);
        }
      }
      // Logs need the 'logs' section and are skipped for snapshots, which hold none.
      if (s[kSmartLogs] && !snapshot) Logs(w, d, o);
    }
    // IDENTIFY words exist only for non-NVMe drives.
    if (s[kIdentify] && !d.IsNvme()) IdentifyTable(w, d);
  }
  // The controller block appears only when the controller facts were obtained.
  if (s[kController] && d.Drives_Controller_OK()) {
    w.Line("<br><h3>Controller</h3>");
    w.TabValue("Controller Name: ", d.Drives_Controller());
    w.TabValue("Vendor ID: ", d.Drives_Controller_Vendor());
    w.TabValue("Device ID: ", d.Drives_Controller_Chip());
    w.TabValue("Controller Drive Version: ", d.Drives_Controller_Version());
    w.TabValue("Channel: ", d.Drives_Channel());
  }
  if (s[kAdapter]) {
    const std::string adapter = d.Adapter_Controller();
    // The adapter block is left out when the adapter name is "unknown" or "non".
    if (adapter != "unknown" && adapter != "non") {
      w.Line("<br><h3>Adapter</h3>");
      w.TabValue("Name: ", adapter);
      w.TabValue("Target: ", d.Adapter_Target());
    }
  }
  if (d.PartitionsLeftUnread()) {
    // Sector 0 and the partitions are read from the drive; a drive left asleep is not asked.
    if (s[kMasterBootRecord]) {
      w.Line("<h3>Master Boot Record</h3>");
      w.Value("", platform::kAsleepNotRead);
    }
    if (s[kPartitions]) {
      w.Line("<br><h3>Partitions</h3>");
      w.Value("", platform::kAsleepNotRead);
    }
    // Returning here skips the MBR dump and the partition blocks, both of which would read from
    // the drive.
    return;
  }
  // The dump needs the section, an MBR on the drive and a successful read of sector 0 into the
  // buffer that HexTable prints.
  if (s[kMasterBootRecord] && d.Drive_HasMBR() && d.Get_Sector(0)) {
    w.Line("<h3>Master Boot Record</h3>");
    HexTable(w, d);
  }
  if (s[kPartitions] && d.Partition_Count() > 0) {
    w.Line("<br><h3>Partitions</h3>");
    for (int i = 1; i <= d.Partition_Count(); ++i) PartitionBlock(w, d, i, o);
  }
}

// Closes the span and the body that WriteHead opened.
void WriteClosing(std::ostream& out) { LineWriter(out).Line("</span></body></html>"); }

void WriteReport(std::ostream& out, const Head& head, const std::vector<clsDiskFacts*>& drives, bool allDrives,
                 const Options& options, const std::function<void(const std::string&)>& onError) {
  // onError may be empty, and then errors are dropped.
  auto report = [&](const std::string& text) {
    if (onError) onError(text);
  };
  WriteHead(out, head);
  for (clsDiskFacts* d : drives) {
    // A null drive is reported with a fixed error and skipped, and the report goes on.
    if (!d) {
      report(ReportErrorText({91, "Object variable not set"}));
      continue;
    }
    // The gap belongs to the drive's part: an error skips the rest of both.
    try {
      WriteDriveSection(out, *d, options);
      if (allDrives) LineWriter(out).Line("<br><br><br>");
    } catch (const std::exception& e) {
      report(DriveSectionErrorText(ErrorInfoOf(e)));
    }
  }
  // The closing tags are written even after failed drives, so the document still ends properly.
  WriteClosing(out);
}

// ---------------------------------------------------------------- texts

std::string ReportFileName(const std::string& chosen) {
  // The suffix check is case-sensitive, so "report.HTML" becomes "report.HTML.html".
  if (chosen.size() >= 5 && chosen.compare(chosen.size() - 5, 5, ".html") == 0) return chosen;
  return chosen + ".html";
}

ErrorInfo ErrorInfoOf(const std::exception& e) {
  // A system_error keeps its own code and message. bad_alloc, out_of_range and overflow_error get
  // fixed numbers, and any other exception gets 5 with its what() text. system_error is tested
  // first.
  if (const auto* se = dynamic_cast<const std::system_error*>(&e)) return {se->code().value(), se->code().message()};
  if (dynamic_cast<const std::bad_alloc*>(&e)) return {7, "Out of memory"};
  if (dynamic_cast<const std::out_of_range*>(&e)) return {9, e.what()};
  if (dynamic_cast<const std::overflow_error*>(&e)) return {6, e.what()};
  return {5, e.what()};
}

std::string SaveReportErrorText(const ErrorInfo& e) {
  // All three texts share the form "Error number (description) in procedure ...", differing only
  // in the procedure and form they name.
  return fmt::format("Error {} ({}) in procedure 'Save_Report' of Formular frmReport", e.number, e.description);
}
std::string DriveSectionErrorText(const ErrorInfo& e) {
  return fmt::format("Error {} ({}) in procedure mnuSaveHTML_Click of Formular frmMain", e.number, e.description);
}
std::string ReportErrorText(const ErrorInfo& e) {
  return fmt::format("Error {} ({}) in procedure 'Report' of Formular frmReport", e.number, e.description);
}

}  // namespace df::report
