// The sector view as a model: one sector of a drive as offset / sixteen hex cells / characters per
// line, the navigation of the sector browser and its pop-up menu, and saving a sector to a file.
// The window draws the model on its canvas; the command line prints it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drives/Rgb.h"

namespace df {

class PartitionFacts;

namespace sectorview {

// Page and cell widths of the view (pixels on the canvas).
inline constexpr int kPageWidth = 1001;
inline constexpr int kOffsetWidth = 80;
inline constexpr int kHexWidth = 38;
inline constexpr int kCharsWidth = 312;
inline constexpr int kBytesPerLine = 16;
inline constexpr Rgb kHeaderBackground{10, 10, 10};
inline constexpr Rgb kHeaderText{200, 200, 200};

// The header cells: "Offset", "0" … "F", " ".
std::vector<std::string> HeaderCells();

struct Line {
  std::string offset;                           // "01F0"
  std::array<std::string, kBytesPerLine> hex;   // "55", "AA"
  std::string chars;                            // UTF-8 text of the sixteen characters
};

struct SectorDump {
  std::uint64_t sector = 0;
  bool read = false;        // false: only the header is shown
  std::string message;      // why nothing is shown (empty when read)
  std::vector<Line> lines;  // one per 16 bytes of the sector
  std::vector<std::uint8_t> bytes;
};

// One byte as the view shows it (UTF-8): Windows-1252 for the printable bytes, "." for NUL, for the
// control characters and for the five codes the code page leaves undefined.
std::string CharOf(std::uint8_t b);
// The lines of a sector's bytes (a trailing part of fewer than 16 bytes makes a short line).
std::vector<Line> Lines(std::span<const std::uint8_t> bytes);
// Reads `sector` through the drive's sector reader and builds the view.
SectorDump Build(PartitionFacts& drive, std::uint64_t sector);
// The dump as text lines, the way the view shows it (header line, then one line per 16 bytes).
std::string Text(const SectorDump& dump);

// ---- navigation: every action answers the sector to show, or nothing when it changes nothing ----
std::uint64_t Back(std::uint64_t current);     // current - 1, not below 0
std::uint64_t Forward(std::uint64_t current);  // current + 1
// The number typed into the sector box: digits only (blanks around them are allowed).
std::optional<std::uint64_t> Typed(const std::string& text);

// Tool button 6 of partition p: the MFT of an NTFS partition, the root directory of a FAT32 one.
std::optional<std::uint64_t> AreaSector(const PartitionFacts& drive, int p);

// The pop-up menu "SectorBrowser" of a drive: "Goto MBR (Sector 0)", then the "Goto Partition"
// entries (partitions, a separator, the MFT and FAT Root entries).
struct MenuEntry {
  enum class Kind { Partition, Separator, Area };
  Kind kind = Kind::Partition;
  std::string caption;
  std::uint64_t sector = 0;
  int partition = 0;
};
inline constexpr const char* kGotoMbr = "Goto MBR (Sector 0)";
inline constexpr const char* kGotoPartition = "Goto Partition";
std::vector<MenuEntry> PartitionMenu(const PartitionFacts& drive);

// ---- saving ----
// The file name a save dialog's answer becomes: ".bin" appended unless it already ends in ".bin"
// (compared in lower case).
std::string BinFileName(const std::string& chosen);
// Writes the bytes to `path`, replacing what was there (a longer file is cut to their length).
// Empty on success, else one line naming the file and the reason.
std::string WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
// Reads the sector and writes it; nothing is written when it cannot be read.
std::string SaveSector(PartitionFacts& drive, std::uint64_t sector, const std::string& path);

}  // namespace sectorview
}  // namespace df
