// A partition is checked as NTFS or FAT only when its boot sector says it is one; what the tables say
// of names and types of other partitions is read as they wrote it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "Helpers.h"
#include "partitions/PartitionPage.h"

namespace df::test {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

#define NEED(tool) \
  if (!HaveTool(tool)) GTEST_SKIP() << tool " is not installed"

using Sector = std::vector<std::uint8_t>;

void Put16(Sector& b, std::size_t o, std::uint16_t v) {
  b[o] = static_cast<std::uint8_t>(v);
  b[o + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The first bytes of partitions of several kinds, as their tools write them (enough of them to be
// recognised), and two broken NTFS and FAT boot sectors that must still be reported.
struct Kind {
  const char* name;
  const char* gptType;  // sgdisk type code
  std::uint8_t mbrType;
  std::vector<std::pair<std::size_t, Sector>> bytes;  // offset in the partition, bytes
  bool problem;
};

Sector Text(const char* s) { return Sector(s, s + std::strlen(s)); }

Sector BootSector(const char* oem, std::uint16_t bytesPerSector, std::uint8_t sectorsPerCluster,
                  const char* typeAt54 = nullptr, const char* typeAt82 = nullptr) {
  Sector b(512, 0);
  b[0] = 0xEB, b[1] = 0x52, b[2] = 0x90;
  std::memcpy(&b[3], oem, std::strlen(oem));
  Put16(b, 11, bytesPerSector);
  b[13] = sectorsPerCluster;
  if (typeAt54) std::memcpy(&b[54], typeAt54, std::strlen(typeAt54));
  if (typeAt82) std::memcpy(&b[82], typeAt82, std::strlen(typeAt82));
  b[510] = 0x55, b[511] = 0xAA;
  return b;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      // exFAT keeps bytes 11..63 zero: no bytes per sector where FAT has them.
      {"exFAT", "0700", 0x07, {{0, BootSector("EXFAT   ", 0, 0)}}, false},
      {"ext4", "8300", 0x83, {{1024 + 56, Sector{0x53, 0xEF}}}, false},
      {"swap", "8200", 0x82, {{4096 - 10, Text("SWAPSPACE2")}}, false},
      {"LVM", "8E00", 0x8E, {{512, Text("LABELONE")}, {512 + 24, Text("LVM2 001")}}, false},
      {"BSD disklabel", "A503", 0xA5, {{512, Sector{0x57, 0x45, 0x56, 0x82}}}, false},
      {"empty", "0700", 0x07, {}, false},
      {"NTFS without cluster size", "0700", 0x07, {{0, BootSector("NTFS    ", 512, 0)}}, true},
      {"FAT32 without sector size", "0700", 0x0C, {{0, BootSector("MSWIN4.1", 0, 8, nullptr, "FAT32   ")}}, true},
  };
  return kinds;
}

// Partition p of `d` holds kinds[p - 1].
void CheckProblems(const clsDiskFacts& d, const std::vector<Kind>& kinds, const std::string& scheme) {
  ASSERT_EQ(d.Partition_Count(), static_cast<int>(kinds.size())) << scheme;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const auto& k = kinds[i];
    const int p = static_cast<int>(i) + 1;
    EXPECT_EQ(d.Partition_VBR_Problem(p).empty(), !k.problem) << scheme << " " << k.name << ": " << d.Partition_VBR_Problem(p);
    const auto page = BuildPartitionPage(d, p, false);
    const bool row = std::any_of(page.rows.begin(), page.rows.end(),
                                 [](const PageRow& r) { return r.caption == "Boot Record Problem"; });
    EXPECT_EQ(row, k.problem) << scheme << " " << k.name;
  }
}

// A disk of `kinds`, one 1 MiB partition each, under a GPT or an MBR (at most four then).
std::shared_ptr<clsDiskFacts> DiskOf(const TempDir& dir, const std::vector<Kind>& kinds, bool gpt) {
  const std::string img = dir.File(gpt ? "gpt.img" : "mbr.img");
  MakeSparse(img, 24 * MiB);
  std::string cmd = "sgdisk", table = "label: dos\\n", out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::uint64_t start = 2048 * (i + 1);
    cmd += fmt::format(" -n {0}:{1}:{2} -t {0}:{3}", i + 1, start, start + 2047, kinds[i].gptType);
    table += fmt::format("start={}, size=2048, type={:x}\\n", start, kinds[i].mbrType);
  }
  const int rc = gpt ? Sh(cmd + " " + img, &out) : Sh("printf '" + table + "' | sfdisk -q " + img, &out);
  EXPECT_EQ(rc, 0) << out;
  for (std::size_t i = 0; i < kinds.size(); ++i)
    for (const auto& [off, bytes] : kinds[i].bytes) WriteAt(img, 2048 * (i + 1) * 512 + off, bytes);
  return DriveOnImage(img);
}

TEST(BootRecordClaims, OnlyNtfsAndFatBootSectorsAreChecked) {
  NEED("sgdisk");
  NEED("sfdisk");
  const auto& all = Kinds();
  {
    TempDir dir("claims-gpt");
    CheckProblems(*DiskOf(dir, all, true), all, "GPT");
  }
  for (std::size_t from = 0; from < all.size(); from += 4) {
    TempDir dir("claims-mbr");
    const std::vector<Kind> four(all.begin() + static_cast<std::ptrdiff_t>(from),
                                 all.begin() + static_cast<std::ptrdiff_t>(std::min(from + 4, all.size())));
    const auto d = DiskOf(dir, four, false);
    CheckProblems(*d, four, "MBR");
    for (std::size_t i = 0; i < four.size(); ++i) {
      // A partition typed NTFS whose first sector is empty or exFAT's is not decoded as NTFS.
      if (four[i].mbrType == 0x07 && !four[i].problem) {
        EXPECT_EQ(d->PartitionAt(static_cast<int>(i) + 1)->VBR.MFTRecordSize, 0.0) << four[i].name;
        // No volume file was read: its flags are not known to be sound.
        if (d->Partition_Is_NTFS(static_cast<int>(i) + 1)) {
          EXPECT_EQ(d->Partition_VBR_NTFSFlags(static_cast<int>(i) + 1), "n/a") << four[i].name;
        }
      }
    }
  }
}

// gdisk writes a name beyond the BMP as a surrogate pair; it reads back as the one character.
TEST(BootRecordClaims, GptNamesBeyondTheBmp) {
  NEED("sgdisk");
  TempDir dir("gptname");
  const std::string img = dir.File("disk.img");
  MakeSparse(img, 4 * MiB);
  std::string out;
  const std::string name = "Backup \xF0\x9F\x92\xBE \xC3\xA9t\xC3\xA9 \xE6\x97\xA5";  // "Backup 💾 été 日"
  ASSERT_EQ(Sh("sgdisk -n 1:2048:+1M -c '1:" + name + "' " + img, &out), 0) << out;
  const auto disk = ReadFile(img);
  ASSERT_EQ(disk[1024 + 56 + 14], 0x3D) << "sgdisk did not write a surrogate pair";
  ASSERT_EQ(disk[1024 + 56 + 15], 0xD8);
  auto d = DriveOnImage(img);
  ASSERT_EQ(d->Partition_Count(), 1);
  EXPECT_EQ(d->Partition_GPT_Name(1), name);
}

}  // namespace
}  // namespace df::test
