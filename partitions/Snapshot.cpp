/*
 * Converts a drive record to and from the fixed snapshot layout and moves it through files. Encode
 * and Decode are pure: a 184-byte header with format value and three 0/1 flags, then the announced
 * blocks in order, IDENTIFY words (512 bytes), attribute slots and threshold slots (360 bytes
 * each). Load reads at most a bounded regular file and hands it to Decode; Apply then turns
 * Contents into a fresh snapshot-drive record.
 */
#include "partitions/Snapshot.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <span>

#include "partitions/SectorView.h"
#include "smart/SmartPage.h"

namespace df::snapshot {

namespace {

// Writes v little-endian into four bytes at off; the caller must have sized out already.
void PutLe32(std::vector<std::uint8_t>& out, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Larger files are not snapshots.
constexpr std::size_t kReadLimit = 64 * 1024;

}  // namespace

std::vector<std::uint8_t> Encode(const DriveRecord& rec) {
  // Every block is written and all three flags are set to 1, so the blocks start at 184
  // (IDENTIFY), 696 (attributes) and 1056 (thresholds) and end at 1416; header bytes 16..183 stay
  // zero.
  std::vector<std::uint8_t> out(kFileSize, 0);
  PutLe32(out, 0, kFormat);
  PutLe32(out, kFlagIdentify, 1);
  PutLe32(out, kFlagAttributes, 1);
  PutLe32(out, kFlagThresholds, 1);
  std::size_t off = kHeaderSize;
  // Each 16-bit IDENTIFY word is stored low byte first.
  for (std::uint16_t w : rec.IdentifyData) {
    out[off++] = static_cast<std::uint8_t>(w & 0xFF);
    out[off++] = static_cast<std::uint8_t>(w >> 8);
  }
  for (const auto& a : rec.smart.SMART_Attributes) {
    smartpage::WriteAttributeEntry(a, std::span(out).subspan(off, kSmartEntrySize));
    off += kSmartEntrySize;
  }
  for (const auto& t : rec.smart.SMART_Thresholds) {
    smartpage::WriteThresholdEntry(t, std::span(out).subspan(off, kSmartEntrySize));
    off += kSmartEntrySize;
  }
  return out;
}

std::optional<Contents> Decode(Bytes file, std::string* why) {
  auto fail = [why](std::string text) -> std::optional<Contents> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  // Checked first so that reading the format value and the flags below stays inside the buffer.
  if (file.size() < kHeaderSize)
    return fail(fmt::format("too short for a drive snapshot ({} bytes, the header alone is {})", file.size(),
                            kHeaderSize));
  if (const auto f = le32(file, 0); f != kFormat)
    return fail(fmt::format("not a drive snapshot (format value {}, expected {})", f, kFormat));
  Contents c;
  // Example: all three flags set need 184 + 512 + 360 + 360 = 1416 bytes; IDENTIFY alone needs
  // 696.
  std::size_t expected = kHeaderSize;
  struct Flag {
    std::size_t at;
    const char* name;
    bool* has;
    std::size_t size;
  };
  const Flag flags[] = {{kFlagIdentify, "IDENTIFY", &c.hasIdentify, kIdentifySize},
                        {kFlagAttributes, "attribute", &c.hasAttributes, kSlotsSize},
                        {kFlagThresholds, "threshold", &c.hasThresholds, kSlotsSize}};
  for (const auto& f : flags) {
    const std::uint32_t v = le32(file, f.at);
    // Any value other than 0 or 1 rejects the file, so garbage cannot be taken as a set flag.
    if (v > 1) return fail(fmt::format("the {} flag at byte {} is {} (0 or 1 expected)", f.name, f.at, v));
    *f.has = v == 1;
    if (*f.has) expected += f.size;
  }
  if (file.size() < expected)
    return fail(fmt::format("truncated: {} bytes, the blocks its header announces need {}", file.size(), expected));
  // An exact size is required; extra bytes are refused rather than ignored.
  if (file.size() > expected)
    return fail(fmt::format("{} bytes, {} more than its header announces", file.size(), file.size() - expected));
  // Blocks are laid out only in the order of the flag table, so each absent block takes no space.
  std::size_t off = kHeaderSize;
  if (c.hasIdentify) {
    for (std::size_t i = 0; i < 256; ++i) c.identify[i] = le16(file, off + 2 * i);
    off += kIdentifySize;
  }
  if (c.hasAttributes) {
    for (std::size_t i = 0; i < kSmartSlots; ++i)
      c.attributes[i] = smartpage::ParseAttributeEntry(file.subspan(off + i * kSmartEntrySize, kSmartEntrySize));
    off += kSlotsSize;
  }
  if (c.hasThresholds) {
    for (std::size_t i = 0; i < kSmartSlots; ++i)
      c.thresholds[i] = smartpage::ParseThresholdEntry(file.subspan(off + i * kSmartEntrySize, kSmartEntrySize));
    off += kSlotsSize;
  }
  return c;
}

std::string OzdFileName(const std::string& chosen) {
  // The comparison is case-sensitive and needs no dot: "disk" becomes "disk.ozd", while anything
  // ending in "ozd" is kept.
  if (chosen.size() >= 3 && chosen.compare(chosen.size() - 3, 3, "ozd") == 0) return chosen;
  return chosen + ".ozd";
}

std::string Save(const DriveRecord& rec, const std::string& path) {
  return sectorview::WriteFile(path, Encode(rec));
}

std::optional<Contents> Load(const std::string& path, std::string* why) {
  auto fail = [&](const std::string& text) -> std::optional<Contents> {
    if (why) *why = path + ": " + text;
    return std::nullopt;
  };
  // Only a regular file is read: opening a FIFO would wait for a writer, a device would be read as
  // whatever it holds. The check is made before opening and again on what was opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file, so not a drive snapshot");
  // O_NONBLOCK keeps a FIFO swapped in after the stat from blocking the open; fstat below then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file, so not a drive snapshot";
  } else {
    // Larger files are not read at all: one byte beyond the limit is enough to tell.
    bytes.resize(kReadLimit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "cannot be read";
        break;
      }
      // End of file; a file of at most kReadLimit bytes ends the loop here.
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (!error.empty()) return fail(error);
  std::string reason;
  auto c = Decode(bytes, &reason);
  if (!c) return fail(reason);
  return c;
}

void Apply(const Contents& c, int driveNumber, DriveRecord& rec) {
  // Clearing the record first makes sure nothing of the drive previously in it survives; a block
  // that is absent leaves the default values.
  rec = DriveRecord{};
  rec.Drive_Number = driveNumber;
  rec.Drive_Type = kDriveTypeSnapshot;
  if (c.hasIdentify) rec.IdentifyData = c.identify;
  if (c.hasAttributes) rec.smart.SMART_Attributes = c.attributes;
  // No earlier reading: the page shows no changes.
  rec.smart.SMART_PreviousAttributes = rec.smart.SMART_Attributes;
  if (c.hasThresholds) rec.smart.SMART_Thresholds = c.thresholds;
}

// Example: 3600.4 seconds rounds to 3600, giving kFirstSnapshotNumber + 3600.
int NumberAt(double secondsSinceMidnight) {
  return kFirstSnapshotNumber + static_cast<int>(std::lround(secondsSinceMidnight));
}

int NumberNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills a local tm, so the conversion needs no shared static buffer.
  localtime_r(&now, &tm);
  return NumberAt(tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec);
}

}  // namespace df::snapshot
