// Crafted and hostile tables: the reader must answer clearly and never hang, crash or read outside.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <tuple>
#include <vector>

#include "drives/Bytes.h"
#include "partitions/BootRecord.h"
#include "partitions/Mft.h"
#include "partitions/PartitionTableReader.h"

namespace df::parts {
namespace {

using Image = std::vector<std::uint8_t>;

void Put16(Image& b, std::size_t o, std::uint16_t v) { b[o] = v & 0xFF; b[o + 1] = v >> 8; }
void Put32(Image& b, std::size_t o, std::uint32_t v) { for (int i = 0; i < 4; ++i) b[o + i] = (v >> (8 * i)) & 0xFF; }
void Put64(Image& b, std::size_t o, std::uint64_t v) { for (int i = 0; i < 8; ++i) b[o + i] = (v >> (8 * i)) & 0xFF; }

void Entry(Image& img, std::size_t sector, int slot, std::uint8_t type, std::uint32_t start, std::uint32_t count,
           std::uint8_t boot = 0) {
  const std::size_t o = sector * 512 + 446 + 16 * static_cast<std::size_t>(slot);
  img[o] = boot;
  img[o + 4] = type;
  Put32(img, o + 8, start);
  Put32(img, o + 12, count);
  img[sector * 512 + 510] = 0x55;
  img[sector * 512 + 511] = 0xAA;
}

// A GPT on `sectors` blocks: protective MBR, header at 1, entries at 2, backup at the end.
struct Gpt {
  std::uint32_t count = 128, size = 128;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> parts;  // first, last
};

void WriteHeader(Image& img, std::uint64_t at, std::uint64_t backup, std::uint64_t entries, const Gpt& g) {
  const std::size_t o = static_cast<std::size_t>(at) * 512;
  std::memcpy(&img[o], "EFI PART", 8);
  Put32(img, o + 8, 0x10000);
  Put32(img, o + 12, 92);
  Put64(img, o + 24, at);
  Put64(img, o + 32, backup);
  Put64(img, o + 40, 34);
  Put64(img, o + 48, img.size() / 512 - 34);
  Put64(img, o + 72, entries);
  Put32(img, o + 80, g.count);
  Put32(img, o + 84, g.size);
  const std::size_t arrBytes = std::min<std::size_t>(static_cast<std::size_t>(g.count) * g.size, img.size() - entries * 512);
  Put32(img, o + 88, Crc32(Bytes(&img[entries * 512], arrBytes)));
  Put32(img, o + 16, 0);
  Put32(img, o + 16, Crc32(Bytes(&img[o], 92)));
}

Image MakeGpt(std::uint64_t sectors, const Gpt& g) {
  Image img(sectors * 512, 0);
  Entry(img, 0, 0, 0xEE, 1, static_cast<std::uint32_t>(sectors - 1));
  const auto basic = GuidFromText("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7").value();
  for (std::size_t i = 0; i < g.parts.size(); ++i) {
    const std::size_t e = 2 * 512 + i * g.size;
    std::copy(basic.begin(), basic.end(), img.begin() + static_cast<std::ptrdiff_t>(e));
    img[e + 16] = static_cast<std::uint8_t>(i + 1);
    Put64(img, e + 32, g.parts[i].first);
    Put64(img, e + 40, g.parts[i].second);
  }
  // backup array just before the backup header
  const std::uint64_t backupEntries = sectors - 33;
  std::copy(img.begin() + 1024, img.begin() + 1024 + 32 * 512, img.begin() + static_cast<std::ptrdiff_t>(backupEntries * 512));
  WriteHeader(img, 1, sectors - 1, 2, g);
  WriteHeader(img, sectors - 1, 1, backupEntries, g);
  return img;
}

bool HasNote(const PartitionTable& t, const std::string& part) {
  for (const auto& n : t.Notes)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

TEST(HostileTables, BlankSectorZeroGivesNoTable) {
  Image img(4096, 0);
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_EQ(t.Scheme, 0);
  EXPECT_TRUE(t.Partitions.empty());
  EXPECT_EQ(t.DiskIdMbr, 0xFFFFFFFFu);
  EXPECT_FALSE(t.Sector0Unread);  // read, and blank: "non" is known
  // A sector 0 that cannot be read is not a blank one.
  auto unread = ReadPartitionTable([](std::uint64_t, std::span<std::uint8_t>) { return false; }, {512, 8});
  EXPECT_EQ(unread.Scheme, 0);
  EXPECT_TRUE(unread.Sector0Unread);
  EXPECT_TRUE(HasNote(unread, "sector 0 cannot be read"));
}

TEST(HostileTables, ExtendedChainOrderAndFlags) {
  Image img(2000 * 512, 0);
  Put32(img, 440, 0xCAFEBABE);
  Entry(img, 0, 0, 0x83, 10, 90, 0x80);
  Entry(img, 0, 1, 0x05, 100, 900);
  Entry(img, 0, 2, 0x07, 1000, 100);
  Entry(img, 100, 0, 0x83, 1, 99);     // logical 1 at 101
  Entry(img, 100, 1, 0x05, 200, 300);  // link to 300 (relative to the extended start)
  Entry(img, 300, 0, 0x0B, 1, 99);     // logical 2 at 301
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_EQ(t.Scheme, 1);
  EXPECT_EQ(t.DiskIdMbr, 0xCAFEBABEu);
  ASSERT_EQ(t.Partitions.size(), 6u);
  const std::uint64_t starts[] = {10, 100, 101, 300, 301, 1000};
  const bool inExt[] = {false, false, true, true, true, false};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.Partitions[i].StartSector, starts[i]) << i;
    EXPECT_EQ(t.Partitions[i].InExtended, inExt[i]) << i;
  }
  EXPECT_TRUE(t.Notes.empty()) << t.Notes.front();
}

TEST(HostileTables, ExtendedChainThatLoopsEnds) {
  Image img(1000 * 512, 0);
  Entry(img, 0, 0, 0x05, 100, 800);
  Entry(img, 100, 0, 0x83, 1, 10);
  Entry(img, 100, 1, 0x05, 100, 50);  // 100 + 0 ... links to 200
  Entry(img, 200, 0, 0x83, 1, 10);
  Entry(img, 200, 1, 0x05, 0, 50);    // back to the first EBR
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_TRUE(HasNote(t, "loops back"));
  EXPECT_LE(t.Partitions.size(), 8u);
}

TEST(HostileTables, ExtendedChainToItselfAndBeyondTheDisk) {
  Image img(300 * 512, 0);
  Entry(img, 0, 0, 0x05, 100, 100);
  Entry(img, 100, 1, 0x05, 0, 100);  // itself
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_TRUE(HasNote(t, "loops back"));

  Image far(300 * 512, 0);
  Entry(far, 0, 0, 0x05, 100, 100);
  Entry(far, 100, 1, 0x05, 0x7FFFFFF0, 100);
  auto t2 = ReadPartitionTableFromImage(far);
  EXPECT_TRUE(HasNote(t2, "beyond the end of the disk"));
}

TEST(HostileTables, LongChainIsCut) {
  // Each EBR links to the next sector: a chain far longer than the bound.
  const std::size_t n = kMaxExtendedLinks + 200;
  Image img((n + 10) * 512, 0);
  Entry(img, 0, 0, 0x05, 1, static_cast<std::uint32_t>(n + 5));
  for (std::size_t s = 1; s <= n + 2; ++s) Entry(img, s, 1, 0x05, static_cast<std::uint32_t>(s), 1);
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_TRUE(HasNote(t, "longer than"));
}

TEST(HostileTables, PartitionBeyondTheDiskAndOverlaps) {
  Image img(1000 * 512, 0);
  Entry(img, 0, 0, 0x83, 10, 500);
  Entry(img, 0, 1, 0x83, 400, 100);     // overlaps the first
  Entry(img, 0, 2, 0x07, 900, 0xFFFFFFFF);  // beyond the end; the count is unsigned
  auto t = ReadPartitionTableFromImage(img);
  ASSERT_EQ(t.Partitions.size(), 3u);
  EXPECT_EQ(t.Partitions[2].SectorCount, 0xFFFFFFFFull);
  EXPECT_EQ(t.Partitions[2].Problem, "extends beyond the end of the disk");
  EXPECT_TRUE(HasNote(t, "partitions 1 and 2 overlap"));
}

TEST(HostileTables, StartAbove2To31StaysPositive) {
  Image img(1024, 0);
  Entry(img, 0, 0, 0x07, 0x90000000u, 0x10000000u);
  auto t = ReadPartitionTableFromImage(img);
  ASSERT_EQ(t.Partitions.size(), 1u);
  EXPECT_EQ(t.Partitions[0].StartSector, 0x90000000ull);
}

TEST(HostileTables, GptEntriesWithGapsAndHybridOrder) {
  Gpt g;
  g.parts = {{34, 99}, {100, 199}, {200, 299}};
  Image img = MakeGpt(400, g);
  // Clear entry 2: entry 3 must still be listed.
  std::fill(img.begin() + 2 * 512 + 128, img.begin() + 2 * 512 + 256, 0);
  WriteHeader(img, 1, 399, 2, g);
  Entry(img, 0, 1, 0x0C, 34, 66);  // hybrid: a FAT32 entry after the protective one
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_EQ(t.Scheme, 2);
  ASSERT_EQ(t.Partitions.size(), 3u);
  EXPECT_TRUE(t.Partitions[0].IsGPT);
  EXPECT_EQ(t.Partitions[1].GptIndex, 3u);
  EXPECT_FALSE(t.Partitions[2].IsGPT);
  EXPECT_EQ(t.Partitions[2].PartType, 0x0Cu);
  EXPECT_EQ(SizeInSectors(t.Partitions[0]), 66u);
}

TEST(HostileTables, GptBadHeaderCrcUsesBackup) {
  Gpt g;
  g.parts = {{34, 99}, {100, 199}};
  Image img = MakeGpt(400, g);
  img[512 + 40] ^= 0xFF;  // first usable LBA changed, CRC no longer matches
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_TRUE(HasNote(t, "backup header was used"));
  EXPECT_EQ(t.Partitions.size(), 2u);

  img[399 * 512 + 40] ^= 0xFF;  // the backup too
  auto t2 = ReadPartitionTableFromImage(img);
  EXPECT_EQ(t2.Scheme, 2);
  EXPECT_TRUE(t2.Partitions.empty());
  EXPECT_TRUE(HasNote(t2, "no usable backup"));
}

// An entry array at sector 0 would read the protective MBR as entries; one that covers its header
// would read the header. Both headers refused: no partitions, and the notes say why.
TEST(HostileTables, GptEntryArrayAtSectorZeroOrOverItsHeaderIsRefused) {
  Gpt g;
  g.parts = {{34, 99}, {100, 199}};
  Image img = MakeGpt(400, g);
  WriteHeader(img, 1, 399, 0, g);    // array "at" the protective MBR
  WriteHeader(img, 399, 1, 370, g);  // 32 sectors from 370: over the backup header at 399
  auto t = ReadPartitionTableFromImage(img);
  EXPECT_EQ(t.Scheme, 2);
  EXPECT_TRUE(t.Partitions.empty());
  EXPECT_TRUE(HasNote(t, "sector 0, the protective MBR")) << (t.Notes.empty() ? "" : t.Notes.front());
  EXPECT_TRUE(HasNote(t, "(sectors 370 to 401) overlaps its header at sector 399"))
      << (t.Notes.empty() ? "" : t.Notes.front());
  // With the backup sound, its array is used and the note names the primary's fault.
  WriteHeader(img, 399, 1, 367, g);
  auto b = ReadPartitionTableFromImage(img);
  EXPECT_EQ(b.Partitions.size(), 2u);
  EXPECT_TRUE(HasNote(b, "backup header was used"));
  // On 4096-byte blocks the array of 128 entries fills 4 blocks: from block 1 it covers the header.
  GptHeader h;
  h.entryCount = h.entrySize = 128;
  h.currentLba = h.entriesLba = 1;
  EXPECT_EQ(GptArrayOverlap(h, 1, 4096), "the entry array (sectors 1 to 4) overlaps its header at sector 1");
  h.entriesLba = 2;
  EXPECT_EQ(GptArrayOverlap(h, 1, 4096), "");
}

// Sector 0 of a volume whose file system is not decoded here (HPFS, with its name at 54 and no FATs;
// or anything else behind a jump) is a superfloppy, not an MBR whose "entries" are boot code.
TEST(HostileTables, VolumeBootSectorsAreNoPartitionTable) {
  Image hpfs(64 * 512, 0);
  hpfs[0] = 0xEB, hpfs[1] = 0x3C, hpfs[2] = 0x90;
  std::memcpy(&hpfs[3], "IBM 20.0", 8);
  Put16(hpfs, 11, 512);
  hpfs[13] = 1;
  Put16(hpfs, 14, 1);
  std::memcpy(&hpfs[54], "HPFS    ", 8);
  for (std::size_t i = 62; i < 510; ++i) hpfs[i] = static_cast<std::uint8_t>(i * 37 + 11);  // boot code
  hpfs[510] = 0x55, hpfs[511] = 0xAA;
  auto t = ReadPartitionTableFromImage(hpfs);
  EXPECT_EQ(t.Scheme, 3);
  ASSERT_EQ(t.Partitions.size(), 1u);
  EXPECT_EQ(t.Partitions[0].PartType, kTypeHpfs);
  EXPECT_EQ(DecodeBootSector(hpfs, 0x07, false).PartType, kTypeHpfs);

  Image unknown = hpfs;
  std::memcpy(&unknown[3], "MYFS 1.0", 8);
  std::memset(&unknown[11], 0, 51);  // no parameter block, no name at 54
  auto u = ReadPartitionTableFromImage(unknown);
  EXPECT_EQ(u.Scheme, 3);
  ASSERT_EQ(u.Partitions.size(), 1u);
  EXPECT_EQ(u.Partitions[0].PartType, 0u);

  // Boot code with a jump in front of a sound table (GRUB) stays a partition table.
  Image grub(64 * 512, 0);
  grub[0] = 0xEB, grub[1] = 0x63, grub[2] = 0x90;
  Entry(grub, 0, 0, 0x83, 2048, 4096, 0x80);
  Entry(grub, 0, 1, 0x82, 6144, 2048);
  auto g = ReadPartitionTableFromImage(grub);
  EXPECT_EQ(g.Scheme, 1);
  EXPECT_EQ(g.Partitions.size(), 2u);
}

TEST(HostileTables, GptAbsurdEntryCountsAndSizes) {
  struct Case {
    std::uint32_t count, size;
    const char* why;
  } cases[] = {{0xFFFFFFFF, 128, "more than any GPT holds"},
               {128, 64, "entry size 64 is invalid"},
               {128, 0, "entry size 0 is invalid"},
               {128, 130, "entry size 130 is invalid"},
               {40000, 128, "more than any GPT holds"}};
  for (const auto& c : cases) {
    Gpt g;
    g.parts = {{34, 99}};
    Image img = MakeGpt(400, g);
    g.count = c.count;
    g.size = c.size;
    WriteHeader(img, 1, 399, 2, g);
    WriteHeader(img, 399, 1, 367, g);
    auto t = ReadPartitionTableFromImage(img);
    EXPECT_TRUE(t.Partitions.empty()) << c.why;
    EXPECT_TRUE(HasNote(t, c.why)) << c.why;
  }
}

TEST(HostileTables, TruncatedImagesNeverCrash) {
  Gpt g;
  g.parts = {{34, 99}, {100, 199}};
  const Image full = MakeGpt(400, g);
  for (std::size_t len : {0ul, 1ul, 511ul, 512ul, 513ul, 1024ul, 1500ul, 2048ul, 4096ul, 20000ul}) {
    Image cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
    auto t = ReadPartitionTableFromImage(cut);
    EXPECT_LE(t.Partitions.size(), 2u);
  }
  // Larger sector sizes over odd image sizes.
  for (std::uint32_t ss : {512u, 1024u, 4096u}) ReadPartitionTableFromImage(Image(5000, 0x55), ss);
}

TEST(HostileTables, RandomBytesDecodeWithoutFault) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    Image img(64 * 512);
    for (auto& b : img) b = static_cast<std::uint8_t>(rng());
    img[510] = 0x55;
    img[511] = 0xAA;
    img[0] = round % 2 ? 0x00 : 0xEB;
    // Point some entries into the image so the chain and GPT code run.
    for (int s = 0; s < 4; ++s) {
      img[446 + 16 * s + 4] = std::array<std::uint8_t, 4>{0x05, 0xEE, 0x0F, 0x83}[static_cast<std::size_t>(s + round) % 4];
      Put32(img, 446 + 16 * s + 8, static_cast<std::uint32_t>(rng() % 70));
    }
    auto t = ReadPartitionTableFromImage(img);
    (void)t;
    DecodeBootSector(img, static_cast<std::uint32_t>(rng() % 256), round % 3 == 0);
    DecodeExtSuperblock(Bytes(img).subspan(1024, 1024));
    DecodeMftRecord(Bytes(img).subspan(0, 1024));
    std::vector<Extent> runs;
    DecodeDataRuns(Bytes(img).subspan(2048, 64), &runs);
  }
  SUCCEED();
}

TEST(BootSectors, ZeroGeometryIsReportedNotDivided) {
  Image b(512, 0);
  std::memcpy(&b[3], "NTFS    ", 8);
  b[13] = 0;  // sectors per cluster
  Put16(b, 11, 512);
  auto d = DecodeBootSector(b, 0x07, false);
  EXPECT_TRUE(d.Ntfs);
  EXPECT_FALSE(d.VBR.Problem.empty());
  EXPECT_EQ(ClusterBytes(d.VBR), 0u);
  EXPECT_EQ(MftRecordBytes(d.VBR), 0u);
}

// Byte 13 above 0x80 counts sectors as a power of two: 2^(256 - n) sectors, not bytes.
TEST(BootSectors, ClusterSizes) {
  struct Case {
    std::uint16_t sector;
    std::uint8_t byte13;
    std::uint64_t bytes;
  };
  const Case cases[] = {{512, 8, 4096},       {512, 0x80, 65536},    {512, 0xF8, 131072}, {512, 0xF4, 2u << 20},
                        {4096, 1, 4096},      {4096, 0x40, 262144}, {4096, 0xFC, 65536}, {512, 0xE0, 0}};
  for (const auto& c : cases) {
    Image b(512, 0);
    std::memcpy(&b[3], "NTFS    ", 8);
    Put16(b, 11, c.sector);
    b[13] = c.byte13;
    b[64] = 0xF6;
    const auto d = DecodeBootSector(b, 0x07, false);
    EXPECT_EQ(ClusterBytes(d.VBR), c.bytes) << c.sector << " / 0x" << std::hex << int{c.byte13};
    EXPECT_EQ(MftRecordBytes(d.VBR), 1024u);
  }
}

TEST(BootSectors, DocumentedFields) {
  Image b(512, 0);
  std::memcpy(&b[3], "NTFS    ", 8);
  Put16(b, 11, 512);
  b[13] = 8;
  Put64(b, 48, 4);
  b[64] = 0xF6;
  Put32(b, 76, 0x1A2B3C4D);
  b[504] = 0x8C;
  auto d = DecodeBootSector(b, 0xEE, true);
  EXPECT_EQ(d.PartType, 0x07u);
  EXPECT_EQ(d.VBR.MFTRecordSize, 1024.0);
  EXPECT_EQ(d.BootSerial, 0x1A2B3C4Du);
  EXPECT_EQ(d.VBR.InstalledOS, "MS Windows 7 or higher");

  Image f(512, 0);
  std::memcpy(&f[3], "MSWIN4.1", 8);
  Put16(f, 11, 512);
  f[13] = 8;
  Put16(f, 14, 32);
  f[16] = 2;
  Put32(f, 36, 1000);
  std::memcpy(&f[82], "FAT32   ", 8);
  auto fd = DecodeBootSector(f, 0x0C, false);
  EXPECT_TRUE(fd.Fat32);
  EXPECT_EQ(fd.VBR.FATRootStart, 2032u);
  EXPECT_EQ(fd.OemName, "MSWIN4.1");

  Image sb(1024, 0);
  sb[56] = 0x53;
  sb[57] = 0xEF;
  sb[92] = 0x04;
  Put32(sb, 96, 0x2C2);
  EXPECT_EQ(DecodeExtSuperblock(sb), kFsExt4);
  Put32(sb, 96, 0x02);
  EXPECT_EQ(DecodeExtSuperblock(sb), kFsExt3);
  sb[92] = 0;
  EXPECT_EQ(DecodeExtSuperblock(sb), kFsExt2);

  EXPECT_EQ(NtfsFlagsText(0), "Volume is OK");
  EXPECT_EQ(NtfsFlagsText(1), "(1) dirty flag");
  EXPECT_EQ(NtfsFlagsText(0x8001), "(8001) dirty flag / Modified by chkdsk");
  EXPECT_EQ(MftSizeText(262144), "256.0 kB");
  EXPECT_EQ(MftSizeText(1024), "1024.0 Bytes");
}

// ---- MFT records ----

// A record with fix-ups (one check value every 512 bytes) holding the given attributes.
struct RecordHeader {
  std::uint16_t flags = 1;        // in use
  std::size_t bytes = 1024;
  std::uint16_t sequence = 1;
  std::uint64_t base = 0;         // the base record of an extension record
  std::uint16_t baseSequence = 0;
};
Image Record(const std::vector<Image>& attrs, const RecordHeader& h) {
  Image r(h.bytes, 0);
  const std::size_t strides = h.bytes / 512;
  const std::size_t first = (48 + 2 * (strides + 1) + 7) / 8 * 8;
  std::memcpy(&r[0], "FILE", 4);
  Put16(r, 4, 48);  // update sequence array
  Put16(r, 6, static_cast<std::uint16_t>(strides + 1));
  Put16(r, 16, h.sequence);
  Put16(r, 20, static_cast<std::uint16_t>(first));
  Put16(r, 22, h.flags);
  Put64(r, 32, h.base | static_cast<std::uint64_t>(h.baseSequence) << 48);
  std::size_t off = first;
  for (const auto& a : attrs) {
    std::copy(a.begin(), a.end(), r.begin() + static_cast<std::ptrdiff_t>(off));
    off += a.size();
  }
  Put32(r, off, 0xFFFFFFFF);
  Put32(r, 24, static_cast<std::uint32_t>(off + 8));
  Put32(r, 28, static_cast<std::uint32_t>(h.bytes));
  // Save the last two bytes of each stride into the array and put the check value there.
  Put16(r, 48, 0x0007);
  for (std::size_t s = 1; s <= strides; ++s) {
    r[48 + 2 * s] = r[s * 512 - 2];
    r[48 + 2 * s + 1] = r[s * 512 - 1];
    Put16(r, s * 512 - 2, 0x0007);
  }
  return r;
}
Image Record(const std::vector<Image>& attrs, std::uint16_t flags = 1) {
  RecordHeader h;
  h.flags = flags;
  return Record(attrs, h);
}

Image ResidentAttr(std::uint32_t type, const Image& value) {
  Image a(24 + ((value.size() + 7) / 8) * 8, 0);
  Put32(a, 0, type);
  Put32(a, 4, static_cast<std::uint32_t>(a.size()));
  Put32(a, 16, static_cast<std::uint32_t>(value.size()));
  Put16(a, 20, 24);
  std::copy(value.begin(), value.end(), a.begin() + 24);
  return a;
}

// A resident attribute with a name (a named data stream, say).
Image NamedResidentAttr(std::uint32_t type, const std::string& name, const Image& value) {
  const std::size_t valueOff = (24 + 2 * name.size() + 7) / 8 * 8;
  Image a(valueOff + ((value.size() + 7) / 8) * 8, 0);
  Put32(a, 0, type);
  Put32(a, 4, static_cast<std::uint32_t>(a.size()));
  a[9] = static_cast<std::uint8_t>(name.size());
  Put16(a, 10, 24);
  Put32(a, 16, static_cast<std::uint32_t>(value.size()));
  Put16(a, 20, static_cast<std::uint16_t>(valueOff));
  for (std::size_t i = 0; i < name.size(); ++i) a[24 + 2 * i] = static_cast<std::uint8_t>(name[i]);
  std::copy(value.begin(), value.end(), a.begin() + static_cast<std::ptrdiff_t>(valueOff));
  return a;
}

Image FileName(const std::string& name, std::uint64_t size, std::uint8_t ns) {
  Image v(66 + 2 * name.size(), 0);
  Put64(v, 48, size);
  v[64] = static_cast<std::uint8_t>(name.size());
  v[65] = ns;
  for (std::size_t i = 0; i < name.size(); ++i) v[66 + 2 * i] = static_cast<std::uint8_t>(name[i]);
  return v;
}

Image NonResidentData(std::uint64_t realSize, const Image& runs) {
  Image a(64 + ((runs.size() + 1 + 7) / 8) * 8, 0);
  Put32(a, 0, 0x80);
  Put32(a, 4, static_cast<std::uint32_t>(a.size()));
  a[8] = 1;
  Put16(a, 32, 64);
  Put64(a, 48, realSize);
  std::copy(runs.begin(), runs.end(), a.begin() + 64);
  return a;
}

TEST(MftRecords, NamesSizesAndFixups) {
  auto r = Record({ResidentAttr(0x10, Image(48, 0)), ResidentAttr(0x30, FileName("LONGFI~1.TXT", 0, 2)),
                   ResidentAttr(0x30, FileName("long file name.txt", 0, 1)), ResidentAttr(0x80, Image(300, 'x'))});
  auto m = DecodeMftRecord(r);
  ASSERT_TRUE(m.ok) << m.problem;
  EXPECT_EQ(DisplayName(m), "long file name.txt");
  EXPECT_EQ(m.size, 300u);
  EXPECT_EQ(m.attributeList, " 10 30 30 80");
  // The fix-up check value missing at the end of the second stride: damaged, not decoded.
  r[1022] = 0x11;
  auto bad = DecodeMftRecord(r);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.problem.find("fix-up"), std::string::npos);

  // The size is the unnamed data stream's, not what the name attribute last recorded and not a named
  // stream's; without an unnamed stream it is the name attribute's.
  auto streams = DecodeMftRecord(Record({ResidentAttr(0x30, FileName("a.txt", 999, 3)),
                                         NamedResidentAttr(0x80, "Zone.Identifier", Image(26, 'z')),
                                         ResidentAttr(0x80, Image(10, 'd'))}));
  ASSERT_TRUE(streams.ok) << streams.problem;
  EXPECT_EQ(streams.size, 10u);
  auto onlyNamed = DecodeMftRecord(Record({ResidentAttr(0x30, FileName("dir", 0, 3)),
                                           NamedResidentAttr(0x80, "meta", Image(26, 'z'))}));
  EXPECT_FALSE(onlyNamed.hasData);
  EXPECT_EQ(onlyNamed.size, 0u);
  // With several hard links the first long name is the file's name.
  auto links = DecodeMftRecord(Record({ResidentAttr(0x30, FileName("first", 0, 1)),
                                       ResidentAttr(0x30, FileName("FIRST~1", 0, 2)),
                                       ResidentAttr(0x30, FileName("second", 0, 1)), ResidentAttr(0x80, Image(4, 'd'))}));
  EXPECT_EQ(links.name, "first");
  EXPECT_EQ(links.nameCount, 3);
}

// A 4096-byte record of a volume with 4096-byte sectors still has a check value at the end of every
// 512 bytes (eight of them).
TEST(MftRecords, FixupsCover512ByteStridesOfLargeRecords) {
  RecordHeader h;
  h.bytes = 4096;
  auto r = Record({ResidentAttr(0x30, FileName("on a 4Kn volume.txt", 0, 1)), ResidentAttr(0x80, Image(5, 'x'))}, h);
  EXPECT_EQ(r[6], 9) << "eight strides and the check value";
  auto m = DecodeMftRecord(r);
  ASSERT_TRUE(m.ok) << m.problem;
  EXPECT_EQ(m.name, "on a 4Kn volume.txt");
  EXPECT_EQ(m.size, 5u);
  r[5 * 512 - 1] ^= 0xFF;  // the fifth stride torn
  EXPECT_FALSE(DecodeMftRecord(r).ok);
  // A record whose array counts 4096-byte strides does not protect it every 512 bytes: damaged.
  auto wide = Record({ResidentAttr(0x30, FileName("x", 0, 1))}, h);
  Put16(wide, 6, 2);
  EXPECT_FALSE(DecodeMftRecord(wide).ok);
}

TEST(MftRecords, BrokenAttributeLengths) {
  auto zero = Record({ResidentAttr(0x10, Image(48, 0))});
  Put32(zero, 56 + 4, 0);  // length 0
  EXPECT_FALSE(DecodeMftRecord(zero).ok);
  auto past = Record({ResidentAttr(0x10, Image(48, 0))});
  Put32(past, 56 + 4, 4000);  // past the record
  EXPECT_FALSE(DecodeMftRecord(past).ok);
  auto noEnd = Record({ResidentAttr(0x10, Image(48, 0))});
  Put32(noEnd, 56 + 72, 0x10);  // end marker replaced
  EXPECT_FALSE(DecodeMftRecord(noEnd).ok);
}

TEST(MftRecords, VolumeInformation) {
  Image vi(12, 0);
  vi[8] = 3;
  vi[9] = 1;
  Put16(vi, 10, 0x0001);
  auto m = DecodeMftRecord(Record({ResidentAttr(0x70, vi)}));
  ASSERT_TRUE(m.hasVolumeInfo);
  EXPECT_EQ(m.ntfsVersion, "3.1");
  EXPECT_EQ(m.volumeFlags, 1);
}

TEST(MftRecords, DataRuns) {
  std::vector<Extent> e;
  // 0x21: 1 length byte, 2 offset bytes: 0x10 clusters at 0x1000; then 0x08 clusters at -0x800 relative.
  ASSERT_TRUE(DecodeDataRuns(Image{0x21, 0x10, 0x00, 0x10, 0x21, 0x08, 0x00, 0xF8, 0x00}, &e));
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].lcn, 0x1000u);
  EXPECT_EQ(e[1].lcn, 0x800u);
  e.clear();
  EXPECT_FALSE(DecodeDataRuns(Image{0x21, 0x10}, &e));  // runs past the span
  e.clear();
  EXPECT_FALSE(DecodeDataRuns(Image{0x11, 0x10, 0x80, 0x00}, &e));  // before cluster 0
  e.clear();
  // Two 8-byte offsets whose sum overflows a cluster number.
  EXPECT_FALSE(DecodeDataRuns(Image{0x81, 0x01, 0xC3, 0x5B, 0x84, 0x8C, 0x2D, 0x7B, 0x27, 0x42, 0x81, 0x01, 0x51, 0x8E,
                                    0x9A, 0x2E, 0x2B, 0x7C, 0x4C, 0x42, 0x00},
                              &e));
}

// A fragmented MFT in memory: record 0 names two runs; every record lies in one of them.
TEST(MftScan, FollowsAFragmentedMftRunByRun) {
  const std::uint64_t cluster = 4096;
  Image part(64 * cluster, 0);
  // Run 1: clusters 4..5 (8 records), run 2: clusters 20..21 (8 records).
  Image runs{0x11, 0x02, 0x04, 0x11, 0x02, 0x10, 0x00};
  const std::uint64_t mftSize = 16 * 1024;
  auto place = [&](std::uint64_t recNo, const Image& r) {
    const std::uint64_t off = recNo < 8 ? 4 * cluster + recNo * 1024 : 20 * cluster + (recNo - 8) * 1024;
    std::copy(r.begin(), r.end(), part.begin() + static_cast<std::ptrdiff_t>(off));
  };
  place(0, Record({ResidentAttr(0x30, FileName("$MFT", 0, 3)), NonResidentData(mftSize, runs)}));
  for (std::uint64_t n = 1; n < 16; ++n)
    place(n, Record({ResidentAttr(0x30, FileName("file" + std::to_string(n), 0, 1)), ResidentAttr(0x80, Image(n, 'a'))}));
  auto damaged = Record({ResidentAttr(0x30, FileName("torn", 0, 1))});
  damaged[510] = 0x42;  // torn write
  place(12, damaged);
  auto unused = Record({ResidentAttr(0x30, FileName("deleted", 0, 1))}, 0);
  place(13, unused);
  ByteSource src = [&](std::uint64_t off, std::span<std::uint8_t> out) {
    if (off > part.size() || out.size() > part.size() - off) return false;
    std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(off), out.size(), out.begin());
    return true;
  };
  std::uint64_t lastProgress = 0;
  auto res = ScanMft(src, 4 * cluster, 1024, cluster, part.size(), [&](std::uint64_t n) { lastProgress = n; });
  EXPECT_TRUE(res.problem.empty()) << res.problem;
  EXPECT_EQ(res.recordsRead, 16u);
  EXPECT_EQ(res.damaged, 1u);
  EXPECT_EQ(res.notInUse, 1u);
  EXPECT_EQ(lastProgress, 16u);
  std::vector<std::string> names;
  for (const auto& f : res.files) names.push_back(f.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "file15"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "file9"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "torn"), names.end());

  // An MFT size of 0 or beyond the partition is refused.
  place(0, Record({NonResidentData(0, runs)}));
  EXPECT_FALSE(ScanMft(src, 4 * cluster, 1024, cluster, part.size()).problem.empty());
  place(0, Record({NonResidentData(part.size() * 2, runs)}));
  EXPECT_FALSE(ScanMft(src, 4 * cluster, 1024, cluster, part.size()).problem.empty());
}

// A file whose names and data did not fit one record: its base record holds an attribute list and
// extension records hold the rest. It is listed once, by its base record, under its long name and with
// its data's size; extension records are no files, and one left from an earlier use of the base record
// (another sequence number) counts for nothing.
TEST(MftScan, ExtensionRecordsCountForTheirBaseRecord) {
  const std::uint64_t cluster = 4096;
  const std::uint64_t records = 32;
  Image part(64 * cluster, 0);
  Image runs{0x11, static_cast<std::uint8_t>(records * 1024 / cluster), 0x04, 0x00};
  auto place = [&](std::uint64_t recNo, const Image& r) {
    std::copy(r.begin(), r.end(), part.begin() + static_cast<std::ptrdiff_t>(4 * cluster + recNo * 1024));
  };
  auto ext = [](std::uint64_t base, std::uint16_t seq) {
    RecordHeader h;
    h.base = base;
    h.baseSequence = seq;
    return h;
  };
  place(0, Record({ResidentAttr(0x30, FileName("$MFT", 0, 3)), NonResidentData(records * 1024, runs)}));
  RecordHeader multi;
  multi.sequence = 5;
  place(16, Record({ResidentAttr(0x10, Image(48, 0)), ResidentAttr(0x20, Image(32, 0)),
                    ResidentAttr(0x30, FileName("MULTIL~1", 0, 2)), NamedResidentAttr(0x80, "s1", Image(50, 's'))},
                   multi));
  place(17, Record({ResidentAttr(0x30, FileName("multi linked name", 0, 1)),
                    ResidentAttr(0x30, FileName("second link", 0, 1))},
                   ext(16, 5)));
  place(18, Record({NonResidentData(123456, Image{0x11, 0x1E, 0x28})}, ext(16, 5)));
  place(19, Record({ResidentAttr(0x30, FileName("stale", 0, 1)), ResidentAttr(0x80, Image(7, 'x'))}, ext(16, 4)));
  place(20, Record({ResidentAttr(0x30, FileName("plain.txt", 999, 3)), ResidentAttr(0x80, Image(10, 'p'))}));
  place(21, Record({ResidentAttr(0x30, FileName("orphan piece", 0, 1))}, ext(22, 1)));
  place(22, Record({ResidentAttr(0x30, FileName("deleted", 0, 1))}, 0));
  // A base record whose name is all in its extension, and whose data is in its own record.
  place(23, Record({ResidentAttr(0x20, Image(32, 0)), ResidentAttr(0x80, Image(42, 'q'))}));
  place(24, Record({NamedResidentAttr(0x80, "ads", Image(3, 'a')), ResidentAttr(0x30, FileName("ads host", 0, 1))},
                   ext(23, 1)));
  ByteSource src = [&](std::uint64_t off, std::span<std::uint8_t> out) {
    if (off > part.size() || out.size() > part.size() - off) return false;
    std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(off), out.size(), out.begin());
    return true;
  };
  const auto res = ScanMft(src, 4 * cluster, 1024, cluster, part.size());
  EXPECT_TRUE(res.problem.empty()) << res.problem;
  EXPECT_EQ(res.extensions, 5u);
  std::vector<std::tuple<std::uint64_t, std::string, std::uint64_t>> files;
  for (const auto& f : res.files) files.emplace_back(f.recordNumber, f.name, f.size);
  const std::vector<std::tuple<std::uint64_t, std::string, std::uint64_t>> want = {
      {0, "$MFT", records * 1024}, {16, "multi linked name", 123456}, {20, "plain.txt", 10}, {23, "ads host", 42}};
  EXPECT_EQ(files, want);
}

// An MFT of many chunks, scanned by several workers: the files come out in record order, and a
// chunk that cannot be read counts as damaged without losing the chunks around it.
TEST(MftScan, ManyChunksKeepRecordOrderAndCounts) {
  const std::uint64_t cluster = 4096;
  const std::uint64_t records = 3000;  // about 3 MiB: a dozen chunks
  const std::uint64_t mftClusters = records * 1024 / cluster;
  Image part((8 + mftClusters + 8) * cluster, 0);
  // One run from cluster 8: length and start as 2-byte fields.
  Image runs{0x22, static_cast<std::uint8_t>(mftClusters), static_cast<std::uint8_t>(mftClusters >> 8), 0x08, 0x00, 0x00};
  auto place = [&](std::uint64_t recNo, const Image& r) {
    std::copy(r.begin(), r.end(), part.begin() + static_cast<std::ptrdiff_t>(8 * cluster + recNo * 1024));
  };
  place(0, Record({ResidentAttr(0x30, FileName("$MFT", 0, 3)), NonResidentData(records * 1024, runs)}));
  std::uint64_t expectDamaged = 0, expectFree = 0;
  for (std::uint64_t n = 1; n < records; ++n) {
    if (n % 97 == 0) {
      auto torn = Record({ResidentAttr(0x30, FileName("torn", 0, 1))});
      torn[1022] ^= 0xFF;  // the second sector's check value
      place(n, torn);
      ++expectDamaged;
    } else if (n % 89 == 0) {
      ++expectFree;  // an empty slot
    } else {
      place(n, Record({ResidentAttr(0x30, FileName("f" + std::to_string(n), n, 1))}));
    }
  }
  const std::uint64_t badFrom = 8 * cluster + 1500 * 1024;  // a read error somewhere in the middle
  ByteSource src = [&](std::uint64_t off, std::span<std::uint8_t> out) {
    if (off > part.size() || out.size() > part.size() - off) return false;
    if (off <= badFrom && badFrom < off + out.size()) return false;
    std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(off), out.size(), out.begin());
    return true;
  };
  std::vector<std::uint64_t> progress;
  auto res = ScanMft(src, 8 * cluster, 1024, cluster, part.size(), [&](std::uint64_t n) { progress.push_back(n); });
  EXPECT_TRUE(res.problem.empty()) << res.problem;
  EXPECT_EQ(res.recordsRead, records);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), records);
  // The unreadable chunk: one stretch of records around the bad spot is lost (counted damaged); every
  // other file is listed.
  std::uint64_t lostLo = records, lostHi = 0, lostFiles = 0;
  for (std::uint64_t n = 1; n < records; ++n) {
    if (n % 97 == 0 || n % 89 == 0) continue;
    if (std::none_of(res.files.begin(), res.files.end(), [&](const FileEntry& f) { return f.recordNumber == n; })) {
      lostLo = std::min(lostLo, n), lostHi = std::max(lostHi, n);
      ++lostFiles;
    }
  }
  ASSERT_LE(lostLo, 1500u);
  ASSERT_GE(lostHi, 1500u);
  EXPECT_LT(lostHi - lostLo, records / 4) << "more than the chunk around the bad spot was lost";
  std::uint64_t filesInStretch = 0;
  for (std::uint64_t n = lostLo; n <= lostHi; ++n) filesInStretch += (n % 97 != 0 && n % 89 != 0);
  EXPECT_EQ(lostFiles, filesInStretch) << "the lost files are not one stretch";
  // Empty slots inside the unreadable chunk move from "not in use" to "damaged".
  EXPECT_EQ(res.damaged + res.notInUse, expectDamaged + expectFree + lostFiles);
  EXPECT_LE(res.notInUse, expectFree);
  EXPECT_EQ(res.files.size() + res.damaged + res.notInUse, records);
  for (std::size_t i = 0; i < res.files.size(); ++i) {
    const auto& f = res.files[i];
    if (i) {
      EXPECT_LT(res.files[i - 1].recordNumber, f.recordNumber);
    }
    if (f.recordNumber) {
      EXPECT_EQ(f.name, "f" + std::to_string(f.recordNumber));
    }
  }
}

// A listing can be written while the scan runs: the sink is handed every file of the result once, in
// record order, one call at a time. A file whose name lies in an extension record far behind it comes
// with that name, so it and the files after it are handed over only once the scan has merged them.
TEST(MftScan, SinkIsHandedTheFilesInOrderWhileTheScanRuns) {
  const std::uint64_t cluster = 4096;
  const std::uint64_t records = 2400;  // about ten chunks
  const std::uint64_t mftClusters = records * 1024 / cluster;
  Image part((8 + mftClusters) * cluster, 0);
  Image runs{0x22, static_cast<std::uint8_t>(mftClusters), static_cast<std::uint8_t>(mftClusters >> 8), 0x08, 0x00, 0x00};
  auto place = [&](std::uint64_t recNo, const Image& r) {
    std::copy(r.begin(), r.end(), part.begin() + static_cast<std::ptrdiff_t>(8 * cluster + recNo * 1024));
  };
  place(0, Record({ResidentAttr(0x30, FileName("$MFT", 0, 3)), NonResidentData(records * 1024, runs)}));
  for (std::uint64_t n = 1; n < records; ++n)
    place(n, Record({ResidentAttr(0x30, FileName("f" + std::to_string(n), n, 1))}));
  // The read of the MFT's last chunk waits until the sink has had something (10 s at most), so what
  // is handed over during the scan does not depend on how the workers happen to be scheduled.
  std::mutex m;
  std::condition_variable cv;
  bool handedSome = false;
  ByteSource src = [&](std::uint64_t off, std::span<std::uint8_t> out) {
    if (off > part.size() || out.size() > part.size() - off) return false;
    if (off + out.size() == 8 * cluster + records * 1024) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return handedSome; });
    }
    std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(off), out.size(), out.begin());
    return true;
  };
  for (const bool late : {false, true}) {
    if (late) {
      place(700, Record({ResidentAttr(0x20, Image(32, 0)), ResidentAttr(0x80, Image(42, 'q'))}));
      RecordHeader ext;
      ext.base = 700;
      ext.baseSequence = 1;  // the base record's sequence number
      place(2300, Record({ResidentAttr(0x30, FileName("late name", 0, 1))}, ext));
    }
    handedSome = false;
    std::vector<std::pair<std::uint64_t, std::string>> handed;
    std::atomic<int> inside{0};
    int calls = 0;
    bool overlapped = false;
    const FileSink sink = [&](std::span<const FileEntry> files) {
      overlapped |= inside.fetch_add(1) != 0;
      ++calls;
      for (const auto& f : files) handed.emplace_back(f.recordNumber, f.name);
      inside.fetch_sub(1);
      {
        std::lock_guard<std::mutex> lock(m);
        handedSome = true;
      }
      cv.notify_all();
    };
    const auto res = ScanMft(src, 8 * cluster, 1024, cluster, part.size(), {}, nullptr, sink);
    ASSERT_TRUE(res.problem.empty()) << res.problem;
    std::vector<std::pair<std::uint64_t, std::string>> want;
    for (const auto& f : res.files) want.emplace_back(f.recordNumber, f.name);
    EXPECT_EQ(handed, want) << "late " << late;
    EXPECT_FALSE(overlapped);
    EXPECT_GE(calls, 2) << "nothing was handed over before the end";
    if (late) {
      ASSERT_GT(handed.size(), 700u);
      EXPECT_EQ(handed[700], std::make_pair(std::uint64_t{700}, std::string("late name")));
    }
  }
}

// A scan told to stop ends early with what it found so far and says so.
TEST(MftScan, StopsWhenAsked) {
  const std::uint64_t cluster = 4096;
  const std::uint64_t records = 3000;
  const std::uint64_t mftClusters = records * 1024 / cluster;
  Image part((8 + mftClusters) * cluster, 0);
  Image runs{0x22, static_cast<std::uint8_t>(mftClusters), static_cast<std::uint8_t>(mftClusters >> 8), 0x08, 0x00, 0x00};
  const Image r0 = Record({ResidentAttr(0x30, FileName("$MFT", 0, 3)), NonResidentData(records * 1024, runs)});
  std::copy(r0.begin(), r0.end(), part.begin() + static_cast<std::ptrdiff_t>(8 * cluster));
  ByteSource src = [&](std::uint64_t off, std::span<std::uint8_t> out) {
    if (off > part.size() || out.size() > part.size() - off) return false;
    std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(off), out.size(), out.begin());
    return true;
  };
  std::atomic<bool> stop{true};
  auto res = ScanMft(src, 8 * cluster, 1024, cluster, part.size(), {}, &stop);
  EXPECT_EQ(res.problem, "the scan was stopped");
  EXPECT_EQ(res.recordsRead, 0u);

  // Stopped after two chunks were read: the chunks already in work finish, no further one is taken.
  stop = false;
  std::atomic<int> reads{0};
  ByteSource stopping = [&](std::uint64_t off, std::span<std::uint8_t> out) {
    if (++reads == 3) stop = true;  // the first read is record 0's
    return src(off, out);
  };
  res = ScanMft(stopping, 8 * cluster, 1024, cluster, part.size(), {}, &stop);
  EXPECT_EQ(res.problem, "the scan was stopped");
  EXPECT_GT(res.recordsRead, 0u);
  EXPECT_LT(res.recordsRead, records);
  ASSERT_FALSE(res.files.empty());
  EXPECT_EQ(res.files.front().name, "$MFT");
}

}  // namespace
}  // namespace df::parts
