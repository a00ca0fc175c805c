// The front end's partition commands over the demo drive that carries a partitioned image.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <map>
#include <sstream>

#include "CliRunner.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "partitions/Mft.h"
#include "app/clsDiskFacts.h"
#include "platform/Sectors.h"
#include "platform/sim/SimulatedPlatform.h"

namespace df::cli {
namespace {

const auto* const kEnv =
    ::testing::AddGlobalTestEnvironment(new test::TempSettingsFile("diskfacts-partitions-test.conf"));

using Run = test::CliResult;
Run Cli(std::vector<const char*> args) { return test::RunCliArgs(std::move(args)); }

const std::string kDemo = std::string(DISKFACTS_DEMO_DRIVES) + "/ssd-sata";

TEST(PartitionsCli, DemoDriveJsonKeyedByMemberNames) {
  auto r = Cli({"--simulate", kDemo.c_str(), "--json", "partitions", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["Drive_Partitioning_Scheme"], "MBR (Master Boot Record)");
  EXPECT_EQ(j["Drive_DiskIDMBR"], "0x7E11A5D1");
  ASSERT_EQ(j["partitions"].size(), 3u);
  const auto& fat = j["partitions"][0];
  EXPECT_EQ(fat["Partition_StartSector"], 2048);
  EXPECT_EQ(fat["Partition_Type"], 0x0C);
  EXPECT_EQ(fat["Partition_Bootable"], true);
  EXPECT_EQ(fat["Partition_VBR_FATRootStart"], 32 + 2 * 16);
  EXPECT_EQ(fat["Partition_Serial"], "5EC7A001");
  EXPECT_EQ(j["partitions"][1]["Partition_Filesystem"], "extended");
  const auto& linux = j["partitions"][2];
  EXPECT_EQ(linux["Partition_StartSector"], 6144);
  EXPECT_EQ(linux["Partition_Extended"], true);
  EXPECT_EQ(linux["Partition_Filesystem"], "Linux Ext4");
  EXPECT_FALSE(j.contains("PartitionNotes")) << j["PartitionNotes"].dump();
}

TEST(PartitionsCli, TextTableAndInfoRows) {
  auto r = Cli({"--simulate", kDemo.c_str(), "partitions"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("FAT32 & BIOS-Extensions"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Linux Ext4"), std::string::npos) << r.out;
  auto info = Cli({"--simulate", kDemo.c_str(), "info"});
  ASSERT_EQ(info.rc, 0) << info.err;
  EXPECT_NE(info.out.find("Partitioning Scheme: MBR (Master Boot Record)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Disk ID (MBR): 0x7E11A5D1"), std::string::npos);
  auto props = Cli({"--simulate", kDemo.c_str(), "--json", "props"});
  ASSERT_EQ(props.rc, 0);
  EXPECT_EQ(nlohmann::json::parse(props.out)["partitions"].size(), 3u);
}

TEST(PartitionsCli, PartitionPageRows) {
  auto r = Cli({"--simulate", kDemo.c_str(), "--json", "partition", "0D", "1"});
  ASSERT_EQ(r.rc, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  std::map<std::string, std::string> rows;
  std::vector<std::string> sections;
  for (const auto& row : j["rows"]) {
    if (row.contains("section")) sections.push_back(row["section"]);
    else rows[row["caption"]] = row["value"];
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"Partition Information", "Volume Boot Record"}));
  EXPECT_EQ(rows["Partition Char"], "(no Char)");
  EXPECT_EQ(rows["Partition Label"], "no Label");
  EXPECT_EQ(rows["Partitiontype"], "Primary");
  EXPECT_EQ(rows["Boot-Partition"], "Yes");
  EXPECT_EQ(rows["Offset"], "1024.0 kB");
  EXPECT_EQ(rows["OEM Name"], "MSWIN4.1 / FAT32   ");
  EXPECT_EQ(rows["Root Cluster"], "2 (64 absolut)");
  EXPECT_EQ(j["tool6"], "FAT");
  EXPECT_EQ(j["tool6Sector"], 2048 + 64);

  auto logical = Cli({"--simulate", kDemo.c_str(), "partition", "0D", "3"});
  ASSERT_EQ(logical.rc, 0);
  EXPECT_NE(logical.out.find("Partitiontype: Extended"), std::string::npos);
  EXPECT_EQ(logical.out.find("Installed OS"), std::string::npos);

  auto missing = Cli({"--simulate", kDemo.c_str(), "partition", "0D", "9"});
  EXPECT_EQ(missing.rc, 1);
  EXPECT_NE(missing.err.find("no partition 9"), std::string::npos);
}

TEST(PartitionsCli, FilesOnANonNtfsPartitionIsAClearError) {
  auto r = Cli({"--simulate", kDemo.c_str(), "files", "0D", "1"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("no NTFS"), std::string::npos) << r.err;
}

// The demo drive with an NTFS volume: what the boot sector, records 0, 1 and 3 and the file scan give
// matches the drive's description.
TEST(PartitionsCli, DemoNtfsVolumeMatchesItsDescription) {
  std::ifstream f(std::string(DISKFACTS_DEMO_DRIVES) + "/../descriptions/hdd-sata.json");
  const auto ntfs = nlohmann::json::parse(f)["image"]["ntfs"];
  const std::string drive = std::string(DISKFACTS_DEMO_DRIVES) + "/hdd-sata";
  auto r = Cli({"--simulate", drive.c_str(), "--json", "partitions", "0D"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto p = nlohmann::json::parse(r.out)["partitions"][0];
  EXPECT_EQ(p["Partition_Filesystem"], "NTFS 3.1");
  EXPECT_EQ(p["Partition_Serial"], "5E3C8A1F");
  EXPECT_EQ(p["Partition_VBR_MFTMirrSize"], "4.0 kB");
  EXPECT_EQ(p["Partition_VBR_MFTSector"], 4 * 8);
  const std::uint64_t records = 24 + ntfs["files"].size();
  EXPECT_EQ(p["Partition_VBR_MFTSize_Raw"], records * 1024);

  auto files = Cli({"--simulate", drive.c_str(), "--json", "files", "0D", "1"});
  ASSERT_EQ(files.rc, 0) << files.err;
  const auto j = nlohmann::json::parse(files.out);
  EXPECT_EQ(j["recordsRead"], records);
  EXPECT_EQ(j["damaged"], 0);
  std::map<std::string, nlohmann::json> byName;
  for (const auto& e : j["files"]) byName[e["name"]] = e;
  for (const auto& want : ntfs["files"]) {
    const std::string name = want["name"];
    ASSERT_TRUE(byName.count(name)) << name;
    const auto& got = byName[name];
    EXPECT_EQ(got["flags"], want.value("dir", false) ? 3 : 1) << name;
    if (!want.value("dir", false)) {
      EXPECT_EQ(got["size"], want["size"]) << name;
    }
  }
  for (const char* system : {"$MFT", "$MFTMirr", "$Volume", "$UpCase"}) EXPECT_TRUE(byName.count(system)) << system;
}

// `files --json` is written file by file; it is the same document as the whole tree dumped at once,
// also for no files and for names and problems that need escaping or are not UTF-8.
TEST(PartitionsCli, FilesJsonWrittenFileByFileEqualsTheTreeDump) {
  auto entry = [](std::uint64_t record, std::string name, std::string types) {
    parts::FileEntry f;
    f.recordNumber = record;
    f.name = std::move(name);
    f.size = record * 1000 + 7;
    f.flags = static_cast<std::uint16_t>(record % 4);
    f.fileAttributes = 0x20;
    f.attributeList = std::move(types);
    return f;
  };
  std::vector<parts::MftScanResult> cases(4);
  cases[0].problem = "the partition holds no NTFS file system";
  cases[1].files = {entry(0, "$MFT", " 10 30 80 B0")};
  cases[1].recordsRead = 24;
  cases[2].files = {entry(5, ".", " 10 30 90"), entry(64, "quote \" back\\slash\nline\ttab", " 10 30"),
                    entry(65, "bad \xFF\xFE utf-8 \xC3", ""), entry(66, "Größe \u65E5\u672C.txt", " 10"),
                    entry(67, "del \x7F unit \x1F end", " 10 30")};
  cases[2].recordsRead = 70;
  cases[2].damaged = 3;
  cases[2].notInUse = 2;
  cases[2].extensions = 1;
  cases[3].files = {entry(1, "a", " 10")};
  cases[3].problem = "the scan was stopped \"early\"\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& res = cases[i];
    auto arr = nlohmann::json::array();
    for (const auto& f : res.files)
      arr.push_back({{"record", f.recordNumber}, {"name", f.name}, {"size", f.size}, {"flags", f.flags},
                     {"fileAttributes", f.fileAttributes}, {"attributes", f.attributeList}});
    const std::string tree = JsonText({{"files", arr}, {"recordsRead", res.recordsRead}, {"damaged", res.damaged},
                                       {"notInUse", res.notInUse}, {"extensionRecords", res.extensions},
                                       {"problem", res.problem}}) + "\n";
    std::ostringstream streamed;
    WriteFilesJson(streamed, res);
    EXPECT_EQ(streamed.str(), tree) << "case " << i;
  }
  // And the command's own output on the demo volume reads back as the same document.
  const std::string drive = std::string(DISKFACTS_DEMO_DRIVES) + "/hdd-sata";
  auto files = Cli({"--simulate", drive.c_str(), "--json", "files", "0D", "1"});
  ASSERT_EQ(files.rc, 0) << files.err;
  EXPECT_EQ(JsonText(nlohmann::json::parse(files.out)) + "\n", files.out);
}

TEST(PartitionsCli, SimulatedSectorReaderReadsTheImageAndZerosBeyond) {
  std::string error;
  auto p = platform::MakeSimulatedPlatform(kDemo, &error);
  ASSERT_TRUE(p) << error;
  ASSERT_TRUE(p->sectors);
  int err = 0;
  auto r = p->sectors->OpenSectors(0, &err);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->LogicalBlockSize(), 512u);
  std::uint8_t buf[512];
  ASSERT_EQ(r->Read(0, buf, 512, &err), 512);
  EXPECT_EQ(buf[510], 0x55);
  ASSERT_EQ(r->Read(100ull * 1024 * 1024, buf, 512, &err), 512);  // past the image, inside the disk
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(r->Read(r->SizeBytes(), buf, 512, &err), 0);  // the end of the disk
  EXPECT_FALSE(p->sectors->OpenSectors(7, &err));

  // The drive object's sector buffer.
  clsDiskFacts d(p);
  d.MutableRecord().Drive_Number = 0;
  ASSERT_TRUE(d.Get_Sector(2048));
  EXPECT_EQ(d.Sector_Byte(0), 0xEB);
  EXPECT_EQ(d.Sector_Byte(511), 0xAA);
  EXPECT_EQ(d.Sector_Byte(512), 0);
  EXPECT_FALSE(d.Get_Sector(r->SizeBytes() / 512));  // past the end
}

TEST(PartitionsCli, UnopenableDiskGivesANoteAndNoPartitions) {
  std::string error;
  auto p = platform::MakeSimulatedPlatform(kDemo, &error);
  ASSERT_TRUE(p) << error;
  sim::SimulatorOf(*p)->Target(0)->SetUnopenable(true);
  clsDiskFacts d(p);
  d.MutableRecord().Drive_Number = 0;
  d.ReadPartitions();
  EXPECT_EQ(d.Partition_Count(), 0);
  // Nothing was read: no scheme, disk ID or boot loader is claimed.
  EXPECT_EQ(d.Drive_Partitioning_Scheme(), "n/a");
  EXPECT_EQ(d.Drive_DiskIDMBR(), "n/a");
  EXPECT_EQ(d.Drive_Bootloader(), "n/a");
  ASSERT_EQ(d.Partitions().Notes.size(), 1u);
  EXPECT_NE(d.Partitions().Notes[0].find("cannot be opened"), std::string::npos);
  std::vector<std::uint8_t> buf;
  EXPECT_FALSE(d.Drive_ReadSector(0, buf));
  EXPECT_FALSE(d.Get_Sector(0));
  EXPECT_EQ(d.Sector_Byte(510), 0);
  EXPECT_EQ(d.Sector_Byte(-1), 0);
}

}  // namespace
}  // namespace df::cli
