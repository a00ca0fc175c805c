// Images made by the real tools (sfdisk, sgdisk, mkfs.fat, mkfs.exfat, mkntfs, mke2fs), read through a
// drive object, and checked against what the tools say they wrote.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "Helpers.h"
#include "partitions/Mft.h"
#include "partitions/PartitionTableReader.h"

namespace df::test {
namespace {

// One mebibyte, used to size images and to turn sizes into 512-byte sector counts, e.g. 8 * MiB /
// 512 = 16384.
constexpr std::uint64_t MiB = 1024 * 1024;

// Skips the test rather than failing it when a tool is missing; the argument must be a string
// literal, since it is joined to " is not installed" by literal concatenation.
#define NEED(tool) \
  if (!HaveTool(tool)) GTEST_SKIP() << tool " is not installed"

// Makes a file system image with `cmd` (IMG stands for its path) and copies it into `disk` at `sector`.
void PutFileSystem(const TempDir& dir, const std::string& disk, std::uint64_t sector, std::uint64_t bytes,
                   std::string cmd) {
  // The file is named after the sector, so two file systems made in one directory get separate
  // files.
  const std::string fsImg = dir.File("fs-" + std::to_string(sector) + ".img");
  // The file system is made in a sparse file of exactly the partition's size, so the tool sizes
  // the volume to fit the partition.
  MakeSparse(fsImg, bytes);
  // Only the first "IMG" in the command is replaced by the path.
  const auto at = cmd.find("IMG");
  cmd.replace(at, 3, fsImg);
  std::string out;
  // An ASSERT in a void helper only returns from the helper, so callers that must stop on failure
  // check HasFatalFailure themselves.
  ASSERT_EQ(Sh(cmd, &out), 0) << cmd << "\n" << out;
  // seek counts 512-byte blocks, so sector is taken in 512-byte units; notrunc keeps the rest of
  // the disk image and sparse leaves zero blocks unwritten.
  ASSERT_EQ(Sh("dd if=" + fsImg + " of=" + disk + " bs=512 seek=" + std::to_string(sector) +
                   " conv=notrunc,sparse status=none",
               &out),
            0)
      << out;
}

// The layout holds primary 1, a container at 22528 spanning 100000 sectors, three partitions
// inside it, and a last primary at 122880, which lies beyond the container's end at 22528 + 100000
// = 122528.
TEST(RealImages, MbrWithExtendedAndLogicalPartitions) {
  NEED("sfdisk");
  TempDir dir("mbr");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 64 * MiB);
  std::string out;
  ASSERT_EQ(Sh("printf 'label: dos\\nlabel-id: 0x1234abcd\\n"
               "start=2048, size=20480, type=83, bootable\\n"
               "start=22528, size=100000, type=5\\n"
               "start=24576, size=20480, type=83\\n"
               "start=47104, size=20480, type=7\\n"
               "start=69632, size=20480, type=c\\n"
               "start=122880, size=8192, type=b\\n' | sfdisk -q " + img, &out), 0) << out;
  auto d = DriveOnImage(img);
  EXPECT_EQ(d->Drive_Partitioning_Scheme(), "MBR (Master Boot Record)");
  // The label-id given to sfdisk comes back as upper-case hex with the 0x prefix.
  EXPECT_EQ(d->Drive_DiskIDMBR(), "0x1234ABCD");
  // What sfdisk says it wrote: one line per partition with start and size.
  ASSERT_EQ(Sh("sfdisk -d " + img, &out), 0);
  // (start, size) pairs from the lines of sfdisk -d; lines lacking either key, such as the header,
  // are skipped.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tool;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto s = line.find("start="), z = line.find("size=");
    if (s == std::string::npos || z == std::string::npos) continue;
    // "start=" is 6 characters and "size=" is 5; stoull skips the padding spaces and stops at the
    // comma, so "start=        2048, size=       20480" gives (2048, 20480).
    tool.emplace_back(std::stoull(line.substr(s + 6)), std::stoull(line.substr(z + 5)));
  }
  // sfdisk dumps the container and the five data partitions, six lines, with no line for the link
  // entries.
  ASSERT_EQ(tool.size(), 6u) << out;
  // Order: primary 1, the container, logical 1, link 1, logical 2, link 2, logical 3, primary 4.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> listed;
  // Entries of type 0x05, which are the container and the links, are left out; with 8 entries
  // listed and 5 data partitions, three of them carry that type.
  for (int i = 1; i <= d->Partition_Count(); ++i)
    if (d->Partition_Type(i) != 0x05) listed.emplace_back(d->Partition_StartSector(i), d->PartitionAt(i)->SectorCount);
  // Both lists are sorted because the reader's order differs from the dump's.
  std::sort(listed.begin(), listed.end());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> want;
  for (auto& t : tool)
    if (t.first != 22528) want.push_back(t);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listed, want);
  EXPECT_EQ(d->Partition_Count(), 8);
  EXPECT_TRUE(d->Partition_Bootable(1));
  // The container itself is not marked extended; a partition inside it, here entry 3, is.
  EXPECT_FALSE(d->Partition_Extended(2));  // the container
  EXPECT_TRUE(d->Partition_Extended(3));
  EXPECT_EQ(d->Partition_Type(2), 0x05u);
  EXPECT_EQ(d->Partition_StartSector(8), 122880u);
  // Notes holds the reader's warnings, and a clean table leaves it empty.
  EXPECT_TRUE(d->Partitions().Notes.empty()) << d->Partitions().Notes.front();
}

TEST(RealImages, LegacySector63Layout) {
  NEED("sfdisk");
  TempDir dir("s63");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 16 * MiB);
  std::string out;
  ASSERT_EQ(Sh("printf 'label: dos\\nstart=63, size=16002, type=6\\nstart=16065, size=16065, type=83\\n' | sfdisk -q " + img, &out), 0) << out;
  auto d = DriveOnImage(img);
  ASSERT_EQ(d->Partition_Count(), 2);
  EXPECT_EQ(d->Partition_StartSector(1), 63u);
  // 63 * 512 = 32256 bytes, shown as 31.5 kB with 1024-byte kilobytes.
  EXPECT_EQ(d->Partition_StartOffset(1), "31.5 kB");
  // The size in sectors comes back as text, not as a number.
  EXPECT_EQ(d->Partition_SizeInSectors(2), "16065");
  // No file system is written to this image, so the name can only come from the type byte 6 in the
  // table.
  EXPECT_EQ(d->Partition_Filesystem(1), "FAT16");
}

TEST(RealImages, GptWithSeveralEntriesAndFileSystems) {
  NEED("sgdisk");
  NEED("mkfs.fat");
  NEED("mke2fs");
  TempDir dir("gpt");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 64 * MiB);
  std::string out;
  // -n N:start:end, where 0 means the next free sector and +8M a size; entry 2 is left empty, -t
  // sets the type code and -c the name.
  ASSERT_EQ(Sh("sgdisk -n 1:2048:+8M -t 1:ef00 -c 1:esp -n 3:0:+16M -t 3:8300 -c 3:root -n 4:0:+4M -t 4:8200 " + img, &out), 0) << out;
  PutFileSystem(dir, img, 2048, 8 * MiB, "mkfs.fat -F 32 -n ESPVOL -i 1A2B3C4D IMG");
  // Partition 3 starts where sgdisk put it.
  ASSERT_EQ(Sh("sgdisk -i 3 " + img, &out), 0);
  const auto at = out.find("First sector: ");
  ASSERT_NE(at, std::string::npos);
  // Partition 3 started wherever sgdisk put it, so its start is read from sgdisk -i; "First
  // sector: " is 14 characters and stoull stops at the space after the number.
  const std::uint64_t first3 = std::stoull(out.substr(at + 14));
  PutFileSystem(dir, img, first3, 16 * MiB, "mke2fs -q -F -t ext4 -L rootvol IMG");

  auto d = DriveOnImage(img);
  EXPECT_EQ(d->Drive_Partitioning_Scheme(), "GPT (GUID Partition Table)");
  // Partitions are numbered by their place in the list, so GPT entries 3 and 4 are checked below
  // as partitions 2 and 3.
  ASSERT_EQ(d->Partition_Count(), 3) << "the empty entry 2 is skipped, entries 3 and 4 are listed";
  EXPECT_TRUE(d->Partition_IsGPT(1));
  EXPECT_EQ(d->Partition_GPT_Type(1), "EFI System Partition");
  EXPECT_EQ(d->Partition_GPT_Name(1), "esp");
  EXPECT_EQ(d->Partition_StartSector(1), 2048u);
  // 8 MiB / 512 = 16384 sectors, compared as text.
  EXPECT_EQ(d->Partition_SizeInSectors(1), std::to_string(8 * MiB / 512));
  EXPECT_TRUE(d->Partition_Is_FAT32(1));
  // The volume ID given to mkfs.fat with -i comes back both as a number and as serial text.
  EXPECT_EQ(d->Partition_VBR_FATFilesystemID(1), 0x1A2B3C4Du);
  EXPECT_EQ(d->Partition_Serial(1), "1A2B3C4D");
  EXPECT_EQ(d->Partition_GPT_Type(2), "Linux Filesystem Data");
  EXPECT_EQ(d->Partition_StartSector(2), first3);
  EXPECT_EQ(d->Partition_FilesystemID(2), kFsExt4);
  EXPECT_EQ(d->Partition_FileSystemName(2), "ext4");
  EXPECT_EQ(d->Partition_GPT_Type(3), "Linux Swap Partition");
  EXPECT_TRUE(d->Partitions().Notes.empty()) << d->Partitions().Notes.front();

  // The same disk with a damaged primary header: the backup is read and the reader says so.
  std::vector<std::uint8_t> junk(16, 0xAB);
  // Sector 1 holds the primary GPT header; overwriting 16 bytes at its offset 24 breaks its CRC,
  // so the reader must fall back to the backup header at the end of the disk.
  WriteAt(img, 512 + 24, junk);
  auto b = DriveOnImage(img);
  // The backup header yields the same three partitions.
  EXPECT_EQ(b->Partition_Count(), 3);
  ASSERT_FALSE(b->Partitions().Notes.empty());
  EXPECT_NE(b->Partitions().Notes.front().find("backup header was used"), std::string::npos);
}

// A hybrid MBR copies GPT partition 1 (a FAT volume of the basic data type) as an entry of type 0x07,
// the type gdisk gives it: the copy is the FAT volume it holds, not NTFS.
TEST(RealImages, HybridMbr) {
  NEED("sgdisk");
  NEED("mkfs.fat");
  TempDir dir("hybrid");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 32 * MiB);
  std::string out;
  // -h 1 writes a hybrid MBR holding a copy of GPT entry 1; 0700 is the basic data type code.
  ASSERT_EQ(Sh("sgdisk -n 1:2048:+4M -t 1:0700 -n 2:0:+4M -t 2:8300 -h 1 " + img, &out), 0) << out;
  PutFileSystem(dir, img, 2048, 4 * MiB, "mkfs.fat -F 12 -n HYBRID -i 5EEDF00D IMG");
  // Stops here if a PutFileSystem assertion failed, since that only left the helper.
  ASSERT_FALSE(HasFatalFailure());
  auto d = DriveOnImage(img);
  // 2 is the scheme number that the GPT-only disk in FourKSectorDisk also gets, so the hybrid MBR
  // does not turn this disk into an MBR disk.
  EXPECT_EQ(d->PartitioningScheme(), 2);
  int gpt = 0, mbr = 0;
  // Only one MBR entry is expected, so the hybrid MBR's 0xEE entry must not be listed as a
  // partition.
  for (int i = 1; i <= d->Partition_Count(); ++i) (d->Partition_IsGPT(i) ? gpt : mbr)++;
  EXPECT_EQ(gpt, 2);
  EXPECT_EQ(mbr, 1) << "the hybrid MBR's copy of partition 1";
  EXPECT_TRUE(d->Partitions().Notes.empty()) << d->Partitions().Notes.front();
  for (int i = 1; i <= d->Partition_Count(); ++i) {
    // Both the GPT entry and its MBR copy start at 2048, and each is checked in turn.
    if (d->Partition_StartSector(i) != 2048) continue;
    SCOPED_TRACE(d->Partition_IsGPT(i) ? "GPT entry" : "MBR copy");
    // Type 0x07 alone would suggest NTFS; the FAT12 boot sector is what decides.
    EXPECT_FALSE(d->Partition_Is_NTFS(i));
    EXPECT_TRUE(d->Partition_Is_FAT12(i));
    EXPECT_EQ(d->Partition_Filesystem(i), "FAT12");
    EXPECT_EQ(d->PartitionAt(i)->Problem, "") << "a copy is no overlap";
    EXPECT_EQ(d->Partition_VBR_FATFilesystemID(i), 0x5EEDF00Du);
    EXPECT_EQ(d->Partition_VBR_Problem(i), "");
    EXPECT_EQ(d->Partition_VBR_NTFSVersion(i), "");
  }
}

TEST(RealImages, SuperfloppyFatAndExfat) {
  NEED("mkfs.fat");
  TempDir dir("floppy");
  const std::string img = dir.File("floppy.img");
  MakeSparse(img, 32 * MiB);
  std::string out;
  // FAT written over the whole image with no partition table; it must read as one partition from
  // sector 0 covering the full image.
  ASSERT_EQ(Sh("mkfs.fat -F 16 -n FLOPPY -i 0BADF00D " + img, &out), 0) << out;
  auto d = DriveOnImage(img);
  EXPECT_EQ(d->Drive_Partitioning_Scheme(), "Superfloppy");
  ASSERT_EQ(d->Partition_Count(), 1);
  EXPECT_EQ(d->Partition_StartSector(1), 0u);
  // 32 MiB / 512 = 65536 sectors.
  EXPECT_EQ(d->PartitionAt(1)->SectorCount, 32 * MiB / 512);
  EXPECT_TRUE(d->Partition_Is_FAT16(1));
  EXPECT_EQ(d->Partition_VBR_FATFilesystemID(1), 0x0BADF00Du);

  // Checked only after the FAT half, so that half still runs without mkfs.exfat.
  if (!HaveTool("mkfs.exfat")) GTEST_SKIP() << "mkfs.exfat is not installed";
  // exFAT is written over the FAT volume in the same image.
  ASSERT_EQ(Sh("mkfs.exfat " + img, &out), 0) << out;
  auto e = DriveOnImage(img);
  // 3 goes with the superfloppy layout reported for this image above.
  EXPECT_EQ(e->PartitioningScheme(), 3);
  EXPECT_EQ(e->Partition_Filesystem(1), "ExFAT (FAT64)");
}

TEST(RealImages, NtfsRecords013AndFileScan) {
  NEED("sfdisk");
  NEED("mkntfs");
  TempDir dir("ntfs");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 64 * MiB);
  std::string out;
  ASSERT_EQ(Sh("printf 'label: dos\\nstart=2048, size=100000, type=7, bootable\\n' | sfdisk -q " + img, &out), 0) << out;
  const std::string fsImg = dir.File("ntfs.img");
  // The file system image is exactly the partition's 100000 sectors.
  MakeSparse(fsImg, 100000ull * 512);
  // -p 2048 stores the partition start as the hidden-sector count, -H and -S give heads and
  // sectors per track, -s the sector size.
  ASSERT_EQ(Sh("mkntfs -q -F -f -L NTFSVOL -s 512 -p 2048 -H 255 -S 63 " + fsImg, &out), 0) << out;
  std::vector<std::string> names;
  // Files are added only when ntfscp is present, and only the ones it copied are checked later;
  // their sizes are 100, 1100, 2100, 3100 and 4100 bytes.
  if (HaveTool("ntfscp")) {
    for (int i = 0; i < 5; ++i) {
      const std::string src = dir.File("file" + std::to_string(i) + ".txt");
      // The temporary ofstream writes and closes the file within this statement, before ntfscp
      // reads it.
      std::ofstream(src) << std::string(100 + i * 1000, 'x');
      if (Sh("ntfscp -f " + fsImg + " " + src + " file" + std::to_string(i) + ".txt", &out) == 0)
        names.push_back("file" + std::to_string(i) + ".txt");
    }
  }
  // Copied by hand rather than with PutFileSystem, because the files have to go into the volume
  // between mkntfs and the copy.
  ASSERT_EQ(Sh("dd if=" + fsImg + " of=" + img + " bs=512 seek=2048 conv=notrunc,sparse status=none", &out), 0);

  auto d = DriveOnImage(img);
  ASSERT_EQ(d->Partition_Count(), 1);
  ASSERT_TRUE(d->Partition_Is_NTFS(1));
  EXPECT_EQ(d->Partition_VBR_NTFSVersion(1), "3.1");
  EXPECT_EQ(d->Partition_Filesystem(1), "NTFS 3.1");
  EXPECT_EQ(d->Partition_VBR_MFTRecordSize(1), "1024 Bytes");
  EXPECT_GT(d->Partition_VBR_MFTSize_Raw(1), 0u);
  // 4096 bytes of mirror, four records of 1024 bytes.
  EXPECT_EQ(d->PartitionAt(1)->VBR.MFTMirrorSize, 4096u);
  EXPECT_EQ(d->Partition_VBR_HiddenSectors(1), 2048u);
  // The NTFS boot sector counts 99999 sectors against 100000 in the MBR, and the reader treats
  // that as a match.
  EXPECT_EQ(d->Partition_TotalSectors(1), "99999 (same as in MBR, OK)");
  EXPECT_EQ(d->Partition_VBR_Problem(1), "");
  // ntfsinfo's word on the MFT position, when the tool is there.
  if (HaveTool("ntfsinfo") && Sh("ntfsinfo -m " + fsImg, &out) == 0) {
    const auto at = out.find("MFT LCN:");
    if (at != std::string::npos) {
      // "MFT LCN:" is 8 characters; the LCN counts clusters, so e.g. cluster 4 with 8 sectors per
      // cluster is partition sector 32.
      const std::uint64_t lcn = std::stoull(out.substr(at + 8));
      const std::uint64_t clusterSectors = d->PartitionAt(1)->VBR.SectorsPerCluster;
      EXPECT_EQ(d->Partition_VBR_MFTSector(1), lcn * clusterSectors);
    }
  }

  auto res = d->EnumFiles(1);
  EXPECT_TRUE(res.problem.empty()) << res.problem;
  std::vector<std::string> found;
  for (const auto& f : res.files) found.push_back(f.name);
  // These system files exist on every NTFS volume and must be among the names found.
  for (const char* meta : {"$MFT", "$MFTMirr", "$Volume", "$Bitmap"})
    EXPECT_NE(std::find(found.begin(), found.end(), meta), found.end()) << meta;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto it = std::find_if(res.files.begin(), res.files.end(), [&](const auto& f) { return f.name == names[i]; });
    ASSERT_NE(it, res.files.end()) << names[i];
    // Each size must match the i * 1000 + 100 bytes written above.
    EXPECT_EQ(it->size, 100 + i * 1000);
  }
  EXPECT_EQ(res.damaged, 0u);
}

// An MFT that ntfs-3g had to grow in pieces: a large file takes the space behind the first extent of the
// MFT, then hundreds of small files make it grow into whatever clusters are left. The scan follows every
// run of record 0 and finds every file.
TEST(RealImages, NtfsFragmentedMftWrittenByNtfs3g) {
  NEED("sfdisk");
  NEED("mkntfs");
  NEED("ntfs-3g");
  // An ntfs-3g mount here needs root and /dev/fuse; without them the test is skipped.
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "needs root and /dev/fuse";
  TempDir dir("ntfsfrag");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 24 * MiB);
  std::string out;
  ASSERT_EQ(Sh("printf 'label: dos\\nstart=2048, size=32768, type=7\\n' | sfdisk -q " + img, &out), 0) << out;
  const std::string fsImg = dir.File("ntfs.img");
  MakeSparse(fsImg, 32768ull * 512);
  ASSERT_EQ(Sh("mkntfs -q -F -f -s 512 -p 2048 " + fsImg, &out), 0) << out;
  const std::string mnt = dir.File("mnt");
  ::mkdir(mnt.c_str(), 0700);
  // A failed mount skips the test rather than failing it.
  if (Sh("ntfs-3g " + fsImg + " " + mnt, &out) != 0) GTEST_SKIP() << "ntfs-3g cannot mount here: " << out;
  const int kFiles = 400;
  // df -B1 gives free bytes and head -c writes that many less 600 KiB; the exit status is kept so
  // the unmount happens before any ASSERT can return.
  const int filled = Sh("cd " + mnt + " && avail=$(df -B1 --output=avail . | tail -1) && "
                        "head -c $((avail - 600 * 1024)) /dev/zero > big && "
                        "for i in $(seq 1 " + std::to_string(kFiles) + "); do echo $i > f$i; done", &out);
  // Unmounted first, so a failed ASSERT leaves no mount behind and dd copies a fully flushed
  // image.
  Sh("umount " + mnt);
  ASSERT_EQ(filled, 0) << out;
  ASSERT_EQ(Sh("dd if=" + fsImg + " of=" + img + " bs=512 seek=2048 conv=notrunc,sparse status=none", &out), 0);

  auto d = DriveOnImage(img);
  ASSERT_EQ(d->Partition_Count(), 1);
  ASSERT_TRUE(d->Partition_Is_NTFS(1));
  // Record 0 as it lies on the disk: its data attribute names more than one run.
  const auto disk = ReadFile(img);
  // The MFT sector counts from the partition start, so 2048 is added before multiplying by 512 to
  // get a byte offset in the image.
  const std::uint64_t mft = (2048 + d->Partition_VBR_MFTSector(1)) * 512;
  ASSERT_LE(mft + 1024, disk.size());
  // Record 0 is decoded straight from the raw bytes, apart from EnumFiles, to show the MFT really
  // is fragmented.
  const auto rec0 = parts::DecodeMftRecord(parts::Bytes(disk).subspan(mft, 1024));
  ASSERT_TRUE(rec0.ok) << rec0.problem;
  EXPECT_GT(rec0.dataRuns.size(), 1u) << "the MFT did not come out fragmented";

  auto res = d->EnumFiles(1);
  EXPECT_TRUE(res.problem.empty()) << res.problem;
  EXPECT_EQ(res.damaged, 0u);
  // dataRealSize is the MFT's data length in bytes, so dividing by the 1024-byte record size gives
  // the records the scan must read, e.g. 512 KiB gives 512.
  EXPECT_EQ(res.recordsRead, rec0.dataRealSize / 1024);
  std::set<std::string> found;
  for (const auto& f : res.files) found.insert(f.name);
  EXPECT_TRUE(found.count("big"));
  int missing = 0;
  // Counts the names f1 to f400 that are missing from the listing.
  for (int i = 1; i <= kFiles; ++i) missing += found.count("f" + std::to_string(i)) ? 0 : 1;
  EXPECT_EQ(missing, 0);
}

// NTFS volumes of every geometry mkntfs makes: 4096-byte sectors (whose records still carry a fix-up
// every 512 bytes and name their size as one cluster), clusters of 64 KiB (byte 13 = 0x80) and above
// (byte 13 = 256 - log2 of the sectors). Each is a superfloppy image read as 512-byte blocks; the 4Kn
// one is read as a disk of 4096-byte blocks too.
TEST(RealImages, NtfsOnEveryGeometryListsItsFiles) {
  NEED("mkntfs");
  NEED("ntfscp");
  struct Case {
    std::uint32_t sector, cluster;
    std::uint8_t byte13;
    const char* recordSize;
  };
  // For 131072-byte clusters on 512-byte sectors, 256 sectors per cluster, log2 is 8 and 256 - 8 =
  // 248 = 0xF8; 262144 / 4096 = 64 = 0x40 fits the byte as it is.
  const Case cases[] = {{4096, 4096, 0x01, "4096 Bytes"},
                        {512, 65536, 0x80, "1024 Bytes"},
                        {512, 131072, 0xF8, "1024 Bytes"},
                        {4096, 262144, 0x40, "4096 Bytes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}-byte sectors, {}-byte clusters", c.sector, c.cluster));
    // A fresh directory for each case, so each image starts empty.
    TempDir dir("geometry");
    const std::string img = dir.File("ntfs.img");
    MakeSparse(img, 8 * MiB);
    std::string out;
    ASSERT_EQ(Sh(fmt::format("mkntfs -q -F -f -s {} -c {} {}", c.sector, c.cluster, img), &out), 0) << out;
    // Byte 13, the sectors-per-cluster field, is checked against mkntfs's own output before the
    // reader is involved.
    ASSERT_EQ(ReadFile(img)[13], c.byte13);
    const std::vector<std::pair<std::string, std::size_t>> files = {{"first.txt", 700}, {"second.bin", 70000}};
    for (const auto& [name, size] : files) {
      const std::string src = dir.File("src");
      // The one source path is rewritten for each file, in binary mode.
      std::ofstream(src, std::ios::binary) << std::string(size, 'q');
      ASSERT_EQ(Sh("ntfscp -f " + img + " " + src + " " + name, &out), 0) << out;
    }
    std::vector<std::uint32_t> blocks = {512};
    // Only volumes with 4096-byte sectors are also read as a disk of 4096-byte blocks.
    if (c.sector == 4096) blocks.push_back(4096);
    for (std::uint32_t block : blocks) {
      SCOPED_TRACE(fmt::format("read as {}-byte blocks", block));
      auto d = DriveOnImage(img, block);
      ASSERT_EQ(d->Partition_Count(), 1);
      ASSERT_TRUE(d->Partition_Is_NTFS(1));
      EXPECT_EQ(d->Partition_VBR_Problem(1), "");
      EXPECT_EQ(d->Partition_VBR_NTFSVersion(1), "3.1") << "record 3 (the volume file) was not read";
      EXPECT_EQ(d->Partition_VBR_NTFSFlags(1), "Volume is OK");
      EXPECT_EQ(d->Partition_VBR_MFTRecordSize(1), c.recordSize);
      // Either way the MFT's byte offset must agree: MFTSector counts blocks of the read,
      // MFTCluster counts clusters.
      EXPECT_EQ(d->Partition_VBR_MFTSector(1) * block, d->PartitionAt(1)->VBR.MFTCluster * c.cluster);
      EXPECT_EQ(d->Partition_VBR_MFT_MaxEntries(1),
                d->Partition_VBR_MFTSize_Raw(1) / std::stoul(c.recordSize));
      const auto res = d->EnumFiles(1);
      EXPECT_EQ(res.problem, "");
      EXPECT_EQ(res.damaged, 0u);
      for (const auto& [name, size] : files) {
        auto it = std::find_if(res.files.begin(), res.files.end(), [&](const auto& f) { return f.name == name; });
        ASSERT_NE(it, res.files.end()) << name;
        EXPECT_EQ(it->size, size) << name;
      }
    }
  }
}

// A disk of 4096-byte logical blocks: the GPT is written through a loop device that has them.
TEST(RealImages, FourKSectorDisk) {
  NEED("sgdisk");
  NEED("losetup");
  // A loop device with 4096-byte logical sectors makes sgdisk lay out the GPT in 4096-byte units.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
  TempDir dir("4k");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 64 * MiB);
  std::string dev;
  if (Sh("losetup --find --show --sector-size 4096 " + img, &dev) != 0) GTEST_SKIP() << "losetup: " << dev;
  while (!dev.empty() && dev.back() == '\n') dev.pop_back();
  std::string out;
  const int rc = Sh("sgdisk -n 1:256:+16M -t 1:0700 " + dev, &out);
  // Detached before the ASSERT, so a failure does not leave the loop device attached.
  Sh("losetup -d " + dev);
  ASSERT_EQ(rc, 0) << out;
  auto d = DriveOnImage(img, 4096);
  ASSERT_EQ(d->PartitioningScheme(), 2);
  ASSERT_EQ(d->Partition_Count(), 1);
  EXPECT_EQ(d->BytesPerSector(), 4096u);
  // 256 * 4096 bytes = 1 MiB, shown as "1024.0 kB".
  EXPECT_EQ(d->Partition_StartSector(1), 256u);
  // 16 MiB / 4096 = 4096 sectors.
  EXPECT_EQ(d->Partition_SizeInSectors(1), std::to_string(16 * MiB / 4096));
  EXPECT_EQ(d->Partition_StartOffset(1), "1024.0 kB");
  // Read as 512-byte sectors the same image holds no GPT at sector 1.
  auto wrong = DriveOnImage(img, 512);
  // The header sits at byte 4096, which is sector 8 in 512-byte units, so nothing is found at
  // sector 1.
  EXPECT_EQ(wrong->Partition_Count(), 0);
}

}  // namespace
}  // namespace df::test
