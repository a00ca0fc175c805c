// Drive snapshot files: the layout written, opening one as a drive of its own, and files that are not
// snapshots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "app/DriveSnapshot.h"
#include "app/InfoPage.h"
#include "partitions/Snapshot.h"
#include "reports/Report.h"
#include "smart/AttributePage.h"
#include "Util.h"

namespace df {
namespace {

std::vector<std::vector<std::string>> AttributeRows(clsDiskFacts& d) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& r : attrpage::BuildPage(d).rows) rows.push_back(r.cells);
  return rows;
}

TEST(Snapshot, FileHasTheFixedLayout) {
  test::DemoDrive demo("hdd-sata");
  const auto& rec = demo.drive->Record();
  const auto bytes = snapshot::Encode(rec);
  ASSERT_EQ(bytes.size(), 1416u);
  const Bytes b(bytes);
  EXPECT_EQ(le32(b, 0), 1u);
  EXPECT_EQ(le32(b, 4), 1u);
  EXPECT_EQ(le32(b, 8), 1u);
  EXPECT_EQ(le32(b, 12), 1u);
  for (std::size_t i = 16; i < 184; ++i) ASSERT_EQ(bytes[i], 0) << i;
  for (std::size_t w = 0; w < 256; ++w) ASSERT_EQ(le16(b, 184 + 2 * w), rec.IdentifyData[w]) << w;
  // First attribute slot at 696, first threshold slot at 1056.
  const auto& a = rec.smart.SMART_Attributes[0];
  EXPECT_EQ(bytes[696], a.Id);
  EXPECT_EQ(le16(b, 697), a.Flags);
  EXPECT_EQ(bytes[699], a.Value);
  EXPECT_EQ(bytes[700], a.Worst);
  EXPECT_EQ(bytes[701], a.Raw[0]);
  EXPECT_EQ(bytes[1056], rec.smart.SMART_Thresholds[0].Id);
  EXPECT_EQ(bytes[1057], rec.smart.SMART_Thresholds[0].Threshold);
  for (std::size_t i = 1058; i < 1068; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_NE(a.Id, 0);
}

TEST(Snapshot, WrittenAndOpenedAgainGivesTheSamePagesAndNoPartitions) {
  test::Tmp tmp("roundtrip");
  test::DemoDrive demo("hdd-sata");
  ASSERT_GT(demo.drive->Partition_Count(), 0);
  std::string written;
  ASSERT_EQ(Save_Disk(*demo.drive, tmp.File("disk"), &written), "");
  EXPECT_EQ(written, tmp.File("disk.ozd"));
  EXPECT_EQ(std::filesystem::file_size(written), 1416u);

  DriveCatalogue cat;
  std::string why;
  auto snap = Open_Disk(cat, demo.platform, written, snapshot::NumberAt(3600), &why);
  ASSERT_TRUE(snap) << why;
  EXPECT_EQ(snap->Drive_Type(), kDriveTypeSnapshot);
  EXPECT_EQ(snap->Drive_Number(), 4600);
  EXPECT_EQ(cat.ByKey("4600D"), snap);
  EXPECT_EQ(snap->Record().IdentifyData, demo.drive->Record().IdentifyData);
  EXPECT_EQ(snap->Drive_ProductID(), demo.drive->Drive_ProductID());
  EXPECT_EQ(snap->Drive_Serial(), demo.drive->Drive_Serial());
  EXPECT_EQ(AttributeRows(*snap), AttributeRows(*demo.drive));
  for (int i = 0; i < kSmartSlots; ++i)
    EXPECT_EQ(snap->Record().smart.SMART_Thresholds[i].Threshold,
              demo.drive->Record().smart.SMART_Thresholds[i].Threshold);
  EXPECT_EQ(snap->Partition_Count(), 0);
  EXPECT_EQ(snap->HealthPercent, demo.drive->HealthPercent);

  // A second snapshot opened in the same second takes the next number instead of being refused.
  auto second = Open_Disk(cat, demo.platform, written, snapshot::NumberAt(3600), &why);
  ASSERT_TRUE(second) << why;
  EXPECT_EQ(second->Drive_Number(), 4601);
  EXPECT_EQ(cat.Count(), 2);
  // Past 01:06:40 the number meets the RAID volumes' numbers; a RAID volume keeps its key.
  auto raid = std::make_shared<clsDiskFacts>(demo.platform);
  raid->AddRAID("Array", "md", 0);
  ASSERT_TRUE(cat.Add(raid, "5000D"));
  auto late = Open_Disk(cat, demo.platform, written, snapshot::NumberAt(4000), &why);
  ASSERT_TRUE(late) << why;
  EXPECT_EQ(late->Drive_Number(), 5001);
  EXPECT_EQ(cat.ByKey("5000D"), raid);
}

// What the pages, the report and the tile show of a drive's health, from the same functions.
struct Judgement {
  std::string verdict, healthStatus, driveStatus, infoStatus, reportHealth, reportStatus;
  float health;
};

std::string ReportLine(clsDiskFacts& d, const std::string& label) {
  std::ostringstream html;
  report::Options o;
  report::WriteDriveSection(html, d, o);
  const std::string text = html.str();
  const auto at = text.find(label);
  return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

Judgement JudgementOf(clsDiskFacts& d) {
  Judgement j{d.Healthy(), d.Drive_HealthStatus(), d.SMART_DriveStatus(), {}, {}, {}, d.Drive_HealthStatus_Only()};
  for (const auto& [caption, value] : infopage::SmartRows(d))
    if (caption == "S.M.A.R.T. Drive Status") j.infoStatus = value;
  j.reportHealth = ReportLine(d, "Health Status:");
  j.reportStatus = ReportLine(d, "S.M.A.R.T. Drive Status:");
  return j;
}

std::shared_ptr<clsDiskFacts> OpenedAgain(const test::DemoDrive& demo, const test::Tmp& tmp, DriveCatalogue& cat) {
  std::string written, why;
  EXPECT_EQ(Save_Disk(*demo.drive, tmp.File("snap"), &written), "");
  auto snap = Open_Disk(cat, demo.platform, written, snapshot::NumberAt(60), &why);
  EXPECT_TRUE(snap) << why;
  return snap;
}

// A snapshot is judged from its tables as the drive it came from: the same health, verdict and
// S.M.A.R.T. status on every page, in the report and on the tile (which show these properties). A
// drive whose attributes exceed a threshold tells so through RETURN STATUS; its snapshot from the tables.
TEST(Snapshot, JudgedFromItsTablesAsTheDriveItCameFrom) {
  test::Tmp tmp("judged");
  // hdd-failing with attribute 1 (pre-failure) brought down to its threshold; the drive says so.
  const auto failing = tmp.Path() / "tripped";
  std::filesystem::copy(test::kDemoDrives + "/hdd-failing", failing);
  {
    auto data = test::ReadAll((failing / "smart-data.bin").string());
    const auto thr = test::ReadAll((failing / "smart-thresholds.bin").string());
    ASSERT_EQ(data.size(), 512u);
    bool tripped = false;
    for (std::size_t o = 2; o < 362 && !tripped; o += 12)
      if (data[o] != 0 && (data[o + 1] & 1) && thr[o + 1] != 0) {
        data[o + 3] = thr[o + 1];
        tripped = true;
      }
    ASSERT_TRUE(tripped);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    data[511] = static_cast<std::uint8_t>(0x100 - sum);
    test::WriteAll((failing / "smart-data.bin").string(), data);
    auto meta = nlohmann::json::parse(std::ifstream(failing / "drive.json"));
    meta["smart_status"] = "threshold-exceeded";
    std::ofstream(failing / "drive.json") << meta.dump(2);
  }
  for (const std::string& folder : std::vector<std::string>{"hdd-sata", "hdd-failing", "hdd-seagate", "ssd-intel",
                                                            "ssd-sata", failing.string()}) {
    SCOPED_TRACE(folder);
    test::DemoDrive demo(folder);
    DriveCatalogue cat;
    auto snap = OpenedAgain(demo, tmp, cat);
    ASSERT_TRUE(snap);
    const Judgement a = JudgementOf(*demo.drive), b = JudgementOf(*snap);
    EXPECT_FALSE(a.verdict.empty());
    EXPECT_EQ(b.verdict, a.verdict);
    EXPECT_FALSE(a.healthStatus.empty());
    EXPECT_EQ(b.healthStatus, a.healthStatus);
    EXPECT_EQ(b.health, a.health);
    EXPECT_EQ(b.driveStatus, a.driveStatus);
    EXPECT_EQ(b.infoStatus, a.driveStatus);
    EXPECT_EQ(b.reportHealth, a.reportHealth);
    EXPECT_EQ(b.reportStatus, a.reportStatus);
    if (folder == failing.string()) {
      EXPECT_EQ(a.driveStatus, kSmartStatusNotOk);
      EXPECT_EQ(a.verdict, "DANGEROUS!");
    }
  }
}

// What the file does not hold reads "n/a": the capability block (self-test times and status,
// off-line collection), the data page's revision, the controller. A file without its threshold
// block gives no status and no verdict.
TEST(Snapshot, WhatTheFileDoesNotHoldReadsNotAvailable) {
  test::Tmp tmp("notheld");
  test::DemoDrive demo("hdd-failing");
  DriveCatalogue cat;
  auto snap = OpenedAgain(demo, tmp, cat);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->SMART_Info(), "Yes / Enabled (Revision: n/a)");
  EXPECT_EQ(snap->SMART_SC_SelftestExecutionStatus(), "n/a");
  EXPECT_EQ(snap->SMART_SC_ShortSTTime(), "n/a");
  EXPECT_EQ(snap->SMART_TESTS_Time(17), "n/a");
  EXPECT_FALSE(snap->SMART_TESTS_Available(16));
  EXPECT_FALSE(snap->Drives_Controller_OK());
  int shown = 0;
  for (const auto& [caption, value] : infopage::SmartRows(*snap)) {
    if (caption == "Selftest Execution Status" || caption == "Short self-test" ||
        caption == "Auto Offline Data Collection" || caption == "Supports Auto Save Timer") {
      EXPECT_EQ(value, "n/a") << caption;
      ++shown;
    }
  }
  EXPECT_EQ(shown, 4);
  for (const auto& r : infopage::Build(*snap, -1, false).rows) EXPECT_NE(r.caption, "Controller Information");
  // The drive itself has them.
  EXPECT_NE(demo.drive->SMART_SC_SelftestExecutionStatus(), "n/a");

  // Without the threshold block: no status, no verdict, and the reason.
  auto bytes = snapshot::Encode(demo.drive->Record());
  bytes[12] = 0;
  bytes.resize(bytes.size() - 360);
  const std::string noThresholds = tmp.File("nothr.ozd");
  test::WriteAll(noThresholds, bytes);
  std::string why;
  auto partial = Open_Disk(cat, demo.platform, noThresholds, snapshot::NumberAt(120), &why);
  ASSERT_TRUE(partial) << why;
  EXPECT_EQ(partial->SMART_DriveStatus(), "n/a");
  EXPECT_EQ(partial->Healthy(), "");
  EXPECT_EQ(partial->Drive_HealthStatus(), "");
  EXPECT_NE(partial->HealthUnavailableReason().find("no threshold table"), std::string::npos);
}

// Only a regular file is opened: a FIFO (which would wait for a writer), a folder and a device are
// refused at once with the reason.
TEST(Snapshot, OnlyRegularFilesAreOpened) {
  test::Tmp tmp("fifo");
  test::DemoDrive demo("hdd-sata");
  const std::string fifo = tmp.File("pipe.ozd");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : std::vector<std::string>{fifo, tmp.Path().string(), "/dev/null"}) {
    DriveCatalogue cat;
    auto opened = std::async(std::launch::async, [&] {
      std::string why;
      auto d = Open_Disk(cat, demo.platform, path, 1000, &why);
      return std::make_pair(d != nullptr, why);
    });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Give the blocked open a writer that leaves at once (the read then ends), so the test can end.
      const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      opened.wait();
      ADD_FAILURE() << path << ": opening blocked";
      continue;
    }
    const auto [ok, why] = opened.get();
    EXPECT_FALSE(ok) << path;
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_EQ(cat.Count(), 0);
  }
}

TEST(Snapshot, FilesThatAreNoSnapshotsAreRefusedWithTheReason) {
  test::DemoDrive demo("hdd-sata");
  const auto good = snapshot::Encode(demo.drive->Record());
  auto with = [&good](std::size_t at, std::uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  std::vector<std::uint8_t> headerOnly(184, 0);
  headerOnly[0] = 1;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"complete", good, ""},
      {"header only, no blocks", headerOnly, ""},
      {"empty", {}, "too short"},
      {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), "too short"},
      {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "truncated"},
      {"cut after IDENTIFY", std::vector<std::uint8_t>(good.begin(), good.begin() + 696), "truncated"},
      {"one byte more", [&] { auto b = good; b.push_back(0); return b; }(), "1 more"},
      {"format 2", with(0, 2), "format value 2"},
      {"text file", std::vector<std::uint8_t>(1416, 'A'), "format value"},
      {"flag 2", with(8, 2), "attribute flag"},
      {"flag 0 with the block there", with(12, 0), "360 more"},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto got = snapshot::Decode(c.bytes, &why);
    if (std::string(c.reason).empty()) {
      EXPECT_TRUE(got) << c.name << ": " << why;
    } else {
      EXPECT_FALSE(got) << c.name;
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
  }
  std::string why;
  const auto hdr = snapshot::Decode(headerOnly, &why);
  ASSERT_TRUE(hdr);
  EXPECT_FALSE(hdr->hasIdentify || hdr->hasAttributes || hdr->hasThresholds);
}

TEST(Snapshot, TruncatedFileAddsNoDrive) {
  test::Tmp tmp("trunc");
  test::DemoDrive demo("hdd-sata");
  auto bytes = snapshot::Encode(demo.drive->Record());
  bytes.resize(900);
  const std::string path = tmp.File("cut.ozd");
  test::WriteAll(path, bytes);
  DriveCatalogue cat;
  std::string why;
  EXPECT_FALSE(Open_Disk(cat, demo.platform, path, 1000, &why));
  EXPECT_EQ(cat.Count(), 0);
  EXPECT_NE(why.find(path), std::string::npos) << why;
  EXPECT_NE(why.find("truncated"), std::string::npos) << why;
  EXPECT_FALSE(Open_Disk(cat, demo.platform, tmp.File("missing.ozd"), 1000, &why));
  EXPECT_NE(why.find("missing.ozd"), std::string::npos) << why;
  // A huge file is not read whole.
  const std::string big = tmp.File("big.ozd");
  test::WriteAll(big, std::vector<std::uint8_t>(200000, 1));
  EXPECT_FALSE(Open_Disk(cat, demo.platform, big, 1000, &why));
  EXPECT_EQ(cat.Count(), 0);
}

TEST(Snapshot, NamesAndNumbers) {
  EXPECT_EQ(snapshot::OzdFileName("disk"), "disk.ozd");
  EXPECT_EQ(snapshot::OzdFileName("disk.ozd"), "disk.ozd");
  EXPECT_EQ(snapshot::OzdFileName("diskozd"), "diskozd");
  EXPECT_EQ(snapshot::OzdFileName("DISK.OZD"), "DISK.OZD.ozd");
  EXPECT_EQ(snapshot::NumberAt(0), 1000);
  EXPECT_EQ(snapshot::NumberAt(59.4), 1059);
  EXPECT_EQ(snapshot::NumberAt(86399.6), 87400);
  const int now = snapshot::NumberNow();
  EXPECT_GE(now, 1000);
  EXPECT_LE(now, 87400);
}

TEST(Snapshot, DriveWithoutIdentifyIsNotSaved) {
  test::Tmp tmp("noid");
  clsDiskFacts raid;
  raid.AddRAID("Array", "md", 0);
  EXPECT_NE(Save_Disk(raid, tmp.File("raid.ozd")), "");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("raid.ozd")));
}

TEST(SnapshotCli, SaveThenOpenAsADriveOfTypeSnapshot) {
  test::Tmp tmp("cli");
  const std::string demo = test::kDemoDrives;
  const std::string file = tmp.File("one");
  auto save = test::Cli({"--simulate", demo.c_str(), "snapshot", "save", "1D", file.c_str()});
  ASSERT_EQ(save.rc, 0) << save.err;
  EXPECT_NE(save.out.find(file + ".ozd"), std::string::npos) << save.out;
  const std::string ozd = file + ".ozd";
  auto plain = test::Cli({"--simulate", demo.c_str(), "--json", "list"});
  auto list = test::Cli({"--simulate", demo.c_str(), "--open", ozd.c_str(), "--json", "list"});
  ASSERT_EQ(list.rc, 0) << list.err;
  const auto j = nlohmann::json::parse(list.out);
  ASSERT_EQ(j.size(), nlohmann::json::parse(plain.out).size() + 1);  // the demo drives and the snapshot
  EXPECT_EQ(j.back()["type"], 101);
  EXPECT_GE(j.back()["number"].get<int>(), 1000);
  // The caption comes from the IDENTIFY data (the disk's also has the system's vendor name).
  EXPECT_NE(j[1]["caption"].get<std::string>().find(j.back()["caption"].get<std::string>()), std::string::npos);
  EXPECT_NE(list.err.find("opened as drive " + j.back()["key"].get<std::string>()), std::string::npos);

  // The snapshot is a drive like the others for every command: its S.M.A.R.T. page is the drive's.
  // Its number comes from the clock when it is opened, so a run that starts in the next second gives it
  // another key; that run names the key it gave, which the next try uses.
  std::string key = j.back()["key"];
  test::CliRun smartSnap{1, {}, {}};
  for (int attempt = 0; attempt < 10; ++attempt) {
    smartSnap = test::Cli({"--simulate", demo.c_str(), "--open", ozd.c_str(), "smart", key.c_str()});
    const auto at = smartSnap.err.find("opened as drive ");
    if (smartSnap.rc == 0 || at == std::string::npos) break;
    key = smartSnap.err.substr(at + 16, smartSnap.err.find('\n', at) - at - 16);
  }
  auto smartDisk = test::Cli({"--simulate", demo.c_str(), "smart", "1D"});
  ASSERT_EQ(smartSnap.rc, 0) << smartSnap.err;
  // The attribute table: from its header to the flags legend (the capabilities and the returned status
  // are no part of a snapshot).
  auto table = [](const std::string& out) {
    const auto b = out.find("S  W  Name");
    const auto e = out.find("Flags:", b);
    return b == std::string::npos || e == std::string::npos ? std::string() : out.substr(b, e - b);
  };
  EXPECT_FALSE(table(smartDisk.out).empty()) << smartDisk.out;
  EXPECT_EQ(table(smartSnap.out), table(smartDisk.out));

  test::WriteAll(tmp.File("bad.ozd"), std::vector<std::uint8_t>(700, 1));
  const std::string bad = tmp.File("bad.ozd");
  auto refused = test::Cli({"--simulate", demo.c_str(), "--open", bad.c_str(), "list"});
  EXPECT_EQ(refused.rc, 1);
  EXPECT_NE(refused.err.find(bad), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
}

}  // namespace
}  // namespace df
