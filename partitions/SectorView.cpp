/*
 * Turns one sector into display lines (hex offset, sixteen hex cells, Windows-1252 characters as
 * UTF-8) and offers the browser's helpers around it: stepping and typed sector numbers, the
 * partition pop-up menu and saving a sector to a file. Build and SaveSector read through the
 * drive's Drive_ReadSector; Lines and CharOf only format bytes, and Text flattens a built dump for
 * printing.
 */
#include "partitions/SectorView.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "partitions/PartitionFacts.h"
#include "partitions/PartitionPage.h"

namespace df::sectorview {

namespace {

// Windows-1252 bytes 80h..9Fh as Unicode code points; 0 where the code page defines nothing.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes code points below 0x10000 in one to three UTF-8 bytes, which covers every value CharOf
// passes: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
std::string Utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

}  // namespace

// Gives 18 cells: "Offset", the sixteen column digits 0..F and a blank heading for the character
// column.
std::vector<std::string> HeaderCells() {
  std::vector<std::string> cells{"Offset"};
  for (int i = 0; i < kBytesPerLine; ++i) cells.push_back(fmt::format("{:X}", i));
  cells.emplace_back(" ");
  return cells;
}

std::string CharOf(std::uint8_t b) {
  // Control characters would move the cursor or start an escape sequence on a terminal.
  if (b < 0x20 || b == 0x7F) return ".";
  if (b < 0x80) return std::string(1, static_cast<char>(b));
  // Bytes 80h..9Fh go through the table; an undefined slot such as 81h shows as ".".
  if (b < 0xA0) {
    const std::uint16_t cp = kCp1252High[b - 0x80];
    return cp ? Utf8(cp) : ".";
  }
  return Utf8(b);  // A0h..FFh are Latin-1
}

// A 512-byte sector gives 32 lines, the last with offset "01F0"; a trailing remainder leaves its
// unused hex cells empty. Offsets from 10000h on print with more than four digits.
std::vector<Line> Lines(std::span<const std::uint8_t> bytes) {
  std::vector<Line> out;
  for (std::size_t off = 0; off < bytes.size(); off += kBytesPerLine) {
    Line l;
    l.offset = fmt::format("{:04X}", off);
    for (std::size_t i = 0; i < kBytesPerLine && off + i < bytes.size(); ++i) {
      l.hex[i] = fmt::format("{:02X}", bytes[off + i]);
      l.chars += CharOf(bytes[off + i]);
    }
    out.push_back(std::move(l));
  }
  return out;
}

SectorDump Build(PartitionFacts& drive, std::uint64_t sector) {
  SectorDump d;
  d.sector = sector;
  std::vector<std::uint8_t> buf;
  // On failure read stays false and lines stay empty, so only the header and the message are
  // shown.
  if (!drive.Drive_ReadSector(sector, buf)) {
    d.message = fmt::format("Sector {} could not be read (it lies beyond the end of the disk, or the disk "
                            "cannot be opened for reading).",
                            sector);
    return d;
  }
  d.read = true;
  d.lines = Lines(buf);
  // The buffer is moved only after Lines has used it.
  d.bytes = std::move(buf);
  return d;
}

std::string Text(const SectorDump& dump) {
  std::string out = "Offset  ";
  for (int i = 0; i < kBytesPerLine; ++i) out += fmt::format("{:X}  ", i);
  out += "\n";
  for (const auto& l : dump.lines) {
    out += l.offset + "    ";
    // Empty cells of a short last line become two blanks, keeping the character column aligned.
    for (const auto& h : l.hex) out += (h.empty() ? std::string("  ") : h) + " ";
    out += " " + l.chars + "\n";
  }
  return out;
}

// Both steps saturate: Back(0) stays 0 and Forward(UINT64_MAX) stays UINT64_MAX.
std::uint64_t Back(std::uint64_t current) { return current == 0 ? 0 : current - 1; }

std::uint64_t Forward(std::uint64_t current) { return current == UINT64_MAX ? current : current + 1; }

// Blank or empty text, any inner blank ("1 2") or a sign gives nothing.
std::optional<std::uint64_t> Typed(const std::string& text) {
  const auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const auto e = text.find_last_not_of(" \t");
  std::uint64_t v = 0;
  for (std::size_t i = b; i <= e; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rejects before multiplying whenever v * 10 + digit would exceed UINT64_MAX;
    // "18446744073709551616" is therefore refused.
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// Builds the whole partition page model only to reuse its button-6 target; a missing partition
// gives nothing without building it.
std::optional<std::uint64_t> AreaSector(const PartitionFacts& drive, int p) {
  if (!drive.PartitionAt(p)) return std::nullopt;
  // The partition page holds the rule for its tool button 6.
  const PartitionPageModel m = BuildPartitionPage(drive, p, false);
  if (!m.sixHasTarget) return std::nullopt;
  return m.sixTarget;
}

// Partitions with file system ID 0 get no entry; area entries follow the partition entries after
// one separator, which is left out when no partition has an area.
std::vector<MenuEntry> PartitionMenu(const PartitionFacts& drive) {
  std::vector<MenuEntry> parts, areas;
  for (int p = 1; p <= drive.Partition_Count(); ++p) {
    if (drive.Partition_FilesystemID(p) == 0) continue;
    const std::string ch = drive.Partition_DriveChar(p);
    parts.push_back({MenuEntry::Kind::Partition, ch + " (" + drive.Partition_Label(p) + ")",
                     drive.Partition_StartSector(p), p});
    if (auto s = AreaSector(drive, p))
      areas.push_back({MenuEntry::Kind::Area, ch + (drive.Partition_Is_NTFS(p) ? " (MFT)" : " (FAT Root)"), *s, p});
  }
  std::vector<MenuEntry> out = std::move(parts);
  if (!areas.empty()) {
    out.push_back({MenuEntry::Kind::Separator, {}, 0, 0});
    out.insert(out.end(), areas.begin(), areas.end());
  }
  return out;
}

// "Dump.BIN" is kept as chosen, while "dump" becomes "dump.bin".
std::string BinFileName(const std::string& chosen) {
  std::string lower = chosen;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".bin") == 0) return chosen;
  return chosen + ".bin";
}

// A failed open leaves any existing file untouched; an empty span leaves an empty file.
std::string WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  // O_TRUNC: a longer file left behind would no longer be the sector.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fmt::format("{}: {}", path, std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a zero-byte write counts as EIO so the loop cannot spin
    // forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return fmt::format("{}: {}", path, std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  // A close error is reported too, since buffered data may fail to reach the file at that point.
  if (::close(fd) != 0) return fmt::format("{}: {}", path, std::strerror(errno));
  return {};
}

std::string SaveSector(PartitionFacts& drive, std::uint64_t sector, const std::string& path) {
  std::vector<std::uint8_t> buf;
  // The read happens before the file is opened, so a failed read leaves any existing file as it
  // was.
  if (!drive.Drive_ReadSector(sector, buf))
    return fmt::format("Sector {} could not be read; nothing was written.", sector);
  return WriteFile(path, buf);
}

}  // namespace df::sectorview
