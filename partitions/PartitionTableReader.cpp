/*
 * Reads a disk's partition layout through a sector-reading callback and returns it as a
 * `PartitionTable`. `Reader::Run` reads sector 0, then either takes it as a superfloppy or walks
 * the MBR and its extended chain with an explicit stack. A GPT behind a protective entry is read
 * once, falling back to the backup header. A final pass marks overlapping partitions. Faults are
 * collected as notes and problem strings instead of stopping the read, so a damaged disk still
 * yields whatever could be decoded. The free functions decode single sectors and can be used
 * without a `Reader`.
 */
#include "partitions/PartitionTableReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "drives/Bytes.h"

namespace df::parts {

namespace {

// False when the text would run past the span, so a short sector never matches.
bool Is(Bytes b, std::size_t off, const char* text) {
  const std::size_t n = std::strlen(text);
  if (off + n > b.size()) return false;
  return std::memcmp(b.data() + off, text, n) == 0;
}

// Zero is excluded, so a BPB with zero sectors per cluster fails the check.
bool IsPow2(std::uint64_t v) { return v && (v & (v - 1)) == 0; }

bool IsExtendedType(std::uint32_t t) { return t == 0x05 || t == 0x0F; }

class Reader {
 public:
  Reader(const SectorSource& read, const DiskGeometry& g) : read_(read), g_(g) {}

  // Scheme stays 0 with no note when sector 0 reads but lacks the boot signature. A readable
  // sector 0 with the signature becomes either a superfloppy (scheme 3) or an MBR (scheme 1), and
  // a GPT entry found by `Table` upgrades the scheme to 2.
  PartitionTable Run() {
    std::vector<std::uint8_t> s0(g_.sectorSize);
    if (!read_ || g_.sectorSize < 512 || !read_(0, s0)) {
      t_.Notes.push_back("sector 0 cannot be read");
      t_.Sector0Unread = true;
      return std::move(t_);
    }
    if (!HasBootSignature(s0)) return std::move(t_);
    if (IsSuperfloppy(s0)) {
      t_.Scheme = 3;
      // A superfloppy is one record spanning the whole disk, marked bootable, with its type taken
      // from the boot sector.
      PartitionRecord r;
      r.BootIndicator = 0x80;
      r.StartSector = 0;
      r.SectorCount = g_.sectors;
      r.PartType = SuperfloppyType(s0);
      r.MaxReadsPerSecond = r.MaxWritesPerSecond = 10;
      t_.Partitions.push_back(std::move(r));
      return std::move(t_);
    }
    t_.Scheme = 1;
    t_.DiskIdMbr = le32(Bytes(s0), 440);
    t_.DiskIdRead = true;
    // Marking sector 0 as visited makes an extended link that points back to the MBR end the
    // chain.
    visited_.insert(0);
    Table(0, s0, false, 0, 0);
    t_.BootLoader = RecogniseBootLoader(s0);
    // Runs last, after MBR and GPT records are both in `t_.Partitions`, so hybrid copies and
    // overlaps can be compared across the two schemes.
    CheckLayout();
    return std::move(t_);
  }

 private:
  // With an unknown disk size (0), nothing is treated as beyond the end.
  bool Beyond(std::uint64_t lba) const { return g_.sectors != 0 && lba >= g_.sectors; }

  // One MBR or EBR; `extStart` is the first sector of the primary extended partition. The chain is
  // followed depth first (the table at a link's start comes before the current table's next entries)
  // with a stack of its own, so a long chain costs no call depth.
  struct Frame {
    std::uint64_t sector;
    std::vector<std::uint8_t> bytes;
    bool isEbr;
    std::uint64_t extStart;
    int depth;
    std::size_t next = 0;  // the entry to look at next
  };
  void Table(std::uint64_t firstSector, Bytes firstBytes, bool firstIsEbr, std::uint64_t firstExtStart, int firstDepth) {
    std::vector<Frame> stack;
    stack.push_back({firstSector, {firstBytes.begin(), firstBytes.end()}, firstIsEbr, firstExtStart, firstDepth});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const auto entries = DecodeMbrEntries(f.bytes);
      if (f.next >= entries.size()) {
        stack.pop_back();
        continue;
      }
      // The frame's fields are copied out because pushing a new frame below may reallocate the
      // stack and leave `f` dangling.
      const auto e = entries[f.next++];
      const std::uint64_t sector = f.sector;
      const bool isEbr = f.isEbr;
      const std::uint64_t extStart = f.extStart;
      const int depth = f.depth;
      if (e.type == 0) continue;
      if (e.type == 0xEE || e.type == 0xEF) {
        if (isEbr) {
          t_.Notes.push_back(fmt::format("a GPT entry inside the extended boot record at sector {} is ignored", sector));
          continue;
        }
        t_.Scheme = 2;
        // Only the first GPT entry triggers a GPT read; later ones only set the scheme again. On
        // an MBR the header sector is the entry's start, because `sector` is 0.
        if (!gptRead_) {
          gptRead_ = true;
          Gpt(sector + e.start);
        }
        continue;
      }
      PartitionRecord r;
      r.BootIndicator = e.boot;
      r.PartType = e.type;
      // A link inside an EBR counts from the primary extended partition's start, while every other
      // entry counts from its own table's sector. For example, with the extended partition at
      // 2048, an entry starting at 63 in the EBR at 2048 lies at 2111, and a link starting at
      // 100000 lies at 102048.
      const bool link = isEbr && IsExtendedType(e.type);
      r.StartSector = (link ? extStart : sector) + e.start;
      r.SectorCount = e.count;
      r.InExtended = isEbr;
      r.MaxReadsPerSecond = r.MaxWritesPerSecond = 10;
      if (Beyond(r.StartSector) || (g_.sectors && r.StartSector + r.SectorCount > g_.sectors))
        r.Problem = "extends beyond the end of the disk";
      const std::uint64_t next = r.StartSector;
      // Extended and link entries are recorded as partitions too; `CheckLayout` skips them when it
      // looks for overlaps.
      t_.Partitions.push_back(std::move(r));
      if (!IsExtendedType(e.type)) continue;
      // Follow the chain: the table at the link's start comes before the current table's next entries.
      if (visited_.count(next) || next == sector) {
        t_.Notes.push_back(fmt::format("the extended chain loops back to sector {}; it ends there", next));
        continue;
      }
      if (Beyond(next)) {
        t_.Notes.push_back(fmt::format("the extended chain points beyond the end of the disk (sector {})", next));
        continue;
      }
      if (depth >= kMaxExtendedLinks) {
        t_.Notes.push_back(fmt::format("the extended chain is longer than {} links; it is cut there", kMaxExtendedLinks));
        continue;
      }
      // The sector is marked before it is read, so an unreadable or unsigned EBR is also never
      // tried twice.
      visited_.insert(next);
      std::vector<std::uint8_t> ebr(g_.sectorSize);
      if (!read_(next, ebr)) {
        t_.Notes.push_back(fmt::format("the extended boot record at sector {} cannot be read", next));
        continue;
      }
      if (!HasBootSignature(ebr)) {
        t_.Notes.push_back(fmt::format("the extended boot record at sector {} has no boot signature", next));
        continue;
      }
      // The first EBR becomes the base for every later link, and `depth` counts links against
      // `kMaxExtendedLinks`.
      stack.push_back({next, std::move(ebr), true, isEbr ? extStart : next, depth + 1});
    }
  }

  bool ReadHeader(std::uint64_t lba, GptHeader* h) {
    std::vector<std::uint8_t> s(g_.sectorSize);
    if (Beyond(lba) || !read_(lba, s)) {
      h->valid = false;
      h->problem = fmt::format("the GPT header at sector {} cannot be read", lba);
      return false;
    }
    *h = DecodeGptHeader(s);
    // The header may name another sector as its own: the array must not overlap where it was read.
    if (h->valid) {
      // `DecodeGptHeader` checked the overlap against the header's self-reported sector; this
      // checks it again against the sector actually read.
      h->problem = GptArrayOverlap(*h, lba, g_.sectorSize);
      h->valid = h->problem.empty();
    }
    return h->valid;
  }

  void Gpt(std::uint64_t headerLba) {
    GptHeader h;
    if (!ReadHeader(headerLba, &h)) {
      const std::string why = h.problem;
      // The backup is taken from the disk's last sector and is tried only when that lies past the
      // primary header. Otherwise `b.problem` stays empty and the note carries no second reason.
      const std::uint64_t backup = g_.sectors ? g_.sectors - 1 : 0;
      GptHeader b;
      if (backup > headerLba && ReadHeader(backup, &b)) {
        t_.Notes.push_back("primary GPT header unusable (" + why + "); the backup header was used");
        h = b;
      } else {
        t_.Notes.push_back("GPT header unusable (" + why + ") and no usable backup header" +
                           (b.problem.empty() ? std::string() : " (" + b.problem + ")") + "; no GPT partitions read");
        return;
      }
    }
    // `DecodeGptHeader` capped this product at `kMaxGptArrayBytes`, so the allocation below is
    // bounded.
    const std::uint64_t bytes = static_cast<std::uint64_t>(h.entryCount) * h.entrySize;
    const std::uint64_t blocks = (bytes + g_.sectorSize - 1) / g_.sectorSize;
    if (Beyond(h.entriesLba) || (g_.sectors && h.entriesLba + blocks > g_.sectors)) {
      t_.Notes.push_back(fmt::format("the GPT entry array at sector {} lies beyond the end of the disk", h.entriesLba));
      return;
    }
    std::vector<std::uint8_t> arr(blocks * g_.sectorSize);
    if (!read_(h.entriesLba, arr)) {
      t_.Notes.push_back(fmt::format("the GPT entry array at sector {} cannot be read", h.entriesLba));
      return;
    }
    const Bytes all(arr.data(), static_cast<std::size_t>(bytes));
    // A CRC mismatch is only noted; the entries are still decoded.
    if (Crc32(all) != h.entriesCrc) t_.Notes.push_back("the GPT entry array's CRC does not match its header");
    for (std::uint32_t i = 0; i < h.entryCount; ++i) {
      // Each entry is at least 128 bytes (the header check enforces it), so the first 128 bytes of
      // every slot lie inside the array.
      const Bytes e = all.subspan(static_cast<std::size_t>(i) * h.entrySize, 128);
      if (std::all_of(e.begin(), e.begin() + 16, [](std::uint8_t b) { return b == 0; })) continue;  // unused slot
      PartitionRecord r;
      r.IsGPT = true;
      // GPT records carry type 0xEE; the real type and extent stay in `GptEntry`, from which
      // `FirstSector` and `SizeInSectors` read them.
      r.PartType = 0xEE;
      r.GptIndex = i + 1;
      std::copy(e.begin(), e.end(), r.GptEntry.begin());
      const std::uint64_t first = le64(e, 32), last = le64(e, 40);
      if (last < first)
        r.Problem = "its last sector lies before its first";
      else if (Beyond(last))
        r.Problem = "extends beyond the end of the disk";
      t_.Partitions.push_back(std::move(r));
    }
  }

  // Partitions that overlap (containers and links aside) or run past the disk's end.
  void CheckLayout() {
    struct Span {
      std::uint64_t first, last;
      std::size_t index;
    };
    std::vector<Span> spans;
    for (std::size_t i = 0; i < t_.Partitions.size(); ++i) {
      const auto& r = t_.Partitions[i];
      // Extended MBR containers and links are skipped because they contain their logical
      // partitions by design; GPT records are never skipped here.
      if (!r.IsGPT && IsExtendedType(r.PartType)) continue;
      const std::uint64_t n = SizeInSectors(r);
      if (n == 0) continue;
      spans.push_back({FirstSector(r), FirstSector(r) + n - 1, i});
      if (!r.Problem.empty()) t_.Notes.push_back(fmt::format("partition {} {}", i + 1, r.Problem));
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    // This is a sweep over spans sorted by their start. Each span is compared only with the one
    // that reaches furthest so far. With spans [0,99], [50,60] and [70,80], both later spans
    // overlap the first, and `reach` stays at index 0 because neither ends past 99.
    std::size_t reach = 0;  // the span reaching furthest so far
    int reported = 0;
    // A hybrid MBR's entry that repeats a GPT partition exactly is a copy of it, not another partition.
    auto copies = [this](const Span& a, const Span& b) {
      return a.first == b.first && a.last == b.last && t_.Partitions[a.index].IsGPT != t_.Partitions[b.index].IsGPT;
    };
    for (std::size_t i = 1; i < spans.size(); ++i) {
      if (spans[reach].last >= spans[i].first && !copies(spans[reach], spans[i])) {
        // Partition numbers in notes and problems are 1-based positions in `t_.Partitions`.
        const std::size_t a = std::min(spans[i].index, spans[reach].index) + 1;
        const std::size_t b = std::max(spans[i].index, spans[reach].index) + 1;
        // Notes stop after 16 overlaps, but every overlapping record still gets a problem unless
        // it already had one.
        if (reported++ < 16) t_.Notes.push_back(fmt::format("partitions {} and {} overlap", a, b));
        auto& ra = t_.Partitions[a - 1];
        auto& rb = t_.Partitions[b - 1];
        if (ra.Problem.empty()) ra.Problem = fmt::format("overlaps partition {}", b);
        if (rb.Problem.empty()) rb.Problem = fmt::format("overlaps partition {}", a);
      }
      if (spans[i].last > spans[reach].last) reach = i;
    }
  }

  const SectorSource& read_;
  DiskGeometry g_;
  PartitionTable t_;
  std::set<std::uint64_t> visited_;
  bool gptRead_ = false;
};

}  // namespace

// Expects at least 512 bytes.
bool HasBootSignature(Bytes s) { return u8(s, 510) == 0x55 && u8(s, 511) == 0xAA; }

std::array<MbrEntry, 4> DecodeMbrEntries(Bytes s) {
  std::array<MbrEntry, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    // The four 16-byte entries begin at offset 446. Each holds a boot flag, a type, and
    // little-endian 32-bit start and count fields at offsets 0, 4, 8 and 12.
    const std::size_t o = 446 + 16 * i;
    out[i].boot = u8(s, o);
    out[i].type = u8(s, o + 4);
    out[i].start = le32(s, o + 8);
    out[i].count = le32(s, o + 12);
  }
  return out;
}

namespace {

// The four entries could be a partition table: boot flags 0x00 or 0x80, and every used entry with a
// start and a size. Boot code of a volume that happens to stand where the entries go rarely passes.
bool PlausibleEntries(Bytes s) {
  for (const auto& e : DecodeMbrEntries(s)) {
    if (e.boot != 0x00 && e.boot != 0x80) return false;
    if (e.type != 0 && (e.start == 0 || e.count == 0)) return false;
  }
  return true;
}

}  // namespace

bool IsSuperfloppy(Bytes s) {
  const std::uint8_t b0 = u8(s, 0);
  // First bytes of partition-table boot code.
  if (b0 == 0xFA || b0 == 0x33 || b0 == 0xFC || b0 == 0x00) return false;
  // Both bytes are compared, so a volume boot sector that merely begins with 0x0E is not rejected
  // here.
  if (b0 == 0x0E && u8(s, 1) == 0xBE) return false;
  // A boot sector begins with a jump and carries a file-system signature or a sane BIOS parameter
  // block; other boot code (GRUB, LILO, ...) in front of a partition table does not.
  if (b0 != 0xEB && b0 != 0xE9) return false;
  if (Is(s, 3, "NTFS") || Is(s, 3, "EXFAT") || Is(s, 3, "HPFS") || Is(s, 54, "HPFS    ") || Is(s, 54, "FAT") ||
      Is(s, 82, "FAT32"))
    return true;
  const std::uint16_t bps = le16(s, 11);
  const std::uint8_t spc = u8(s, 13);
  const std::uint8_t fats = u8(s, 16);
  // A plausible BIOS parameter block has 512 to 4096 bytes per sector as a power of two, a
  // power-of-two cluster size, nonzero reserved sectors and one to four FATs.
  if (bps >= 512 && bps <= 4096 && IsPow2(bps) && IsPow2(spc) && le16(s, 14) != 0 && fats >= 1 && fats <= 4)
    return true;
  // A volume of a file system not known here: its boot code makes no partition table.
  return !PlausibleEntries(s);
}

std::uint32_t SuperfloppyType(Bytes s) {
  // The shorter prefixes "EXFA" and "FAT3" are enough to tell these cases apart. NTFS is tested
  // first, and anything unrecognised gives 0.
  if (Is(s, 3, "NTFS")) return 0x07;
  if (Is(s, 3, "HPFS") || Is(s, 54, "HPFS    ")) return kTypeHpfs;
  if (Is(s, 3, "EXFA")) return kTypeExfat;
  if (Is(s, 82, "FAT3")) return 0x0B;
  if (Is(s, 54, "FAT12")) return 0x01;
  if (Is(s, 54, "FAT16")) return 0x06;
  return 0;
}

// Table-driven reflected CRC-32: the register starts at all ones and is inverted at the end. The
// table is built once on first use.
std::uint32_t Crc32(Bytes data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

GptHeader DecodeGptHeader(Bytes s) {
  GptHeader h;
  if (!Is(s, 0, "EFI PART")) {
    h.problem = "no \"EFI PART\" signature";
    return h;
  }
  const std::uint32_t size = le32(s, 12);
  // The header must be at least 92 bytes and fit inside the sector it was read from.
  if (size < 92 || size > s.size()) {
    h.problem = fmt::format("header size {} is invalid", size);
    return h;
  }
  std::vector<std::uint8_t> copy(s.begin(), s.begin() + size);
  // The CRC is computed over the header with its own CRC field (bytes 16 to 19) zeroed, on a copy,
  // so the input span is left unchanged.
  std::fill(copy.begin() + 16, copy.begin() + 20, 0);
  if (Crc32(copy) != le32(s, 16)) {
    h.problem = "header CRC does not match";
    return h;
  }
  h.currentLba = le64(s, 24);
  h.backupLba = le64(s, 32);
  h.firstUsable = le64(s, 40);
  h.lastUsable = le64(s, 48);
  std::copy(s.begin() + 56, s.begin() + 72, h.diskGuid.begin());
  h.entriesLba = le64(s, 72);
  h.entryCount = le32(s, 80);
  h.entrySize = le32(s, 84);
  h.entriesCrc = le32(s, 88);
  if (h.entrySize < 128 || h.entrySize % 8 != 0 || h.entrySize > 4096) {
    h.problem = fmt::format("entry size {} is invalid", h.entrySize);
    return h;
  }
  if (static_cast<std::uint64_t>(h.entryCount) * h.entrySize > kMaxGptArrayBytes) {
    h.problem = fmt::format("{} entries of {} bytes is more than any GPT holds", h.entryCount, h.entrySize);
    return h;
  }
  // The header's own sector number is used here and its span size serves as the sector size;
  // `ReadHeader` repeats the check with the sector actually read.
  h.problem = GptArrayOverlap(h, h.currentLba, static_cast<std::uint32_t>(s.size()));
  h.valid = h.problem.empty();
  return h;
}

std::string GptArrayOverlap(const GptHeader& h, std::uint64_t headerLba, std::uint32_t sectorSize) {
  if (h.entriesLba == 0) return "the entry array is said to begin at sector 0, the protective MBR";
  if (sectorSize == 0) return {};
  const std::uint64_t bytes = static_cast<std::uint64_t>(h.entryCount) * h.entrySize;
  // The array occupies at least one block even with zero entries. For example, 128 entries of 128
  // bytes at sector 2 with 512-byte sectors take 32 blocks, ending at 33, so a header at 1 is
  // accepted and a header at 2 is not.
  const std::uint64_t blocks = std::max<std::uint64_t>(1, (bytes + sectorSize - 1) / sectorSize);
  const std::uint64_t last = h.entriesLba + blocks - 1;
  // The end sector can wrap around only when the 64-bit addition overflows.
  if (last < h.entriesLba) return fmt::format("the entry array at sector {} runs past the last sector number", h.entriesLba);
  if (h.entriesLba <= headerLba && headerLba <= last)
    return fmt::format("the entry array (sectors {} to {}) overlaps its header at sector {}", h.entriesLba, last,
                       headerLba);
  return {};
}

PartitionTable ReadPartitionTable(const SectorSource& read, const DiskGeometry& geometry) {
  return Reader(read, geometry).Run();
}

PartitionTable ReadPartitionTableFromImage(Bytes image, std::uint32_t sectorSize) {
  if (sectorSize < 512) sectorSize = 512;
  SectorSource src = [image, sectorSize](std::uint64_t lba, std::span<std::uint8_t> out) {
    // Checking the block number first keeps `lba * sectorSize` from overflowing. Any read reaching
    // past the image's end fails, even partly.
    if (lba > image.size() / sectorSize) return false;
    const std::uint64_t off = lba * sectorSize;
    if (off > image.size() || out.size() > image.size() - off) return false;
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(off), out.size(), out.begin());
    return true;
  };
  // A trailing partial sector is not counted in the disk's size.
  return ReadPartitionTable(src, {sectorSize, image.size() / sectorSize});
}

std::uint64_t FirstSector(const PartitionRecord& r) {
  return r.IsGPT ? le64(Bytes(r.GptEntry), 32) : r.StartSector;
}

std::uint64_t SizeInSectors(const PartitionRecord& r) {
  if (!r.IsGPT) return r.SectorCount;
  // GPT first and last sectors are inclusive; a reversed pair gives size 0, which the layout check
  // skips.
  const std::uint64_t first = le64(Bytes(r.GptEntry), 32), last = le64(Bytes(r.GptEntry), 40);
  return last >= first ? last - first + 1 : 0;
}

}  // namespace df::parts
