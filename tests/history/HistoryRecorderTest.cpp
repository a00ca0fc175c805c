// The recorder of the refresh: only readings really read are stored, once per interval.
#include <gtest/gtest.h>

#include "HistoryTestUtil.h"
#include "app/Application.h"
#include "monitoring/HistoryFields.h"
#include "monitoring/HistoryModel.h"
#include "monitoring/HistoryRecorder.h"
#include "platform/sim/SimulatedPlatform.h"

namespace df::history {
namespace {

using monitoring::DriveReading;
using monitoring::DriveTick;
using monitoring::TickState;
using test::kT0;

// Builds a reading that passes every check the recorder makes: physical, S.M.A.R.T. available,
// values known and a serial given. Each case below breaks one of these. The product keeps a
// trailing blank so the test can show that the stored model loses it.
DriveReading ReadReading(const std::string& serial) {
  DriveReading r;
  r.key = "0D";
  r.product = "WDC WD40EFRX-68N32N0 ";
  r.serial = serial;
  r.firmware = "82.00A82";
  r.physical = true;
  r.smartAvailable = true;
  r.valuesKnown = true;
  r.verdict = "Good";
  r.healthPercent = 100;
  r.temperatureC = 33;
  // 3600 × 1234 seconds, so the stored power-on hours must come out as exactly 1234.
  r.powerOnSeconds = 3600.0 * 1234;
  r.attributes.push_back({1, 5, "Reallocated Sectors Count", 200, 200, 140, 0, false});
  return r;
}

TEST(HistoryRecorder, OnlyReadingsReallyReadFromADriveOfThisMachineAreStored) {
  struct Case {
    const char* what;
    TickState state;
    void (*change)(DriveReading&);
    bool stored;
  };
  // The "asleep, last values kept" case is a Read tick that is still not stored, so the tick state
  // alone does not decide storage; the reading's own flags are checked as well.
  const Case cases[] = {
      {"read", TickState::Read, [](DriveReading&) {}, true},
      {"left asleep", TickState::Sleeping, [](DriveReading& r) { r.sleeping = true; }, false},
      {"failed", TickState::Failed, [](DriveReading&) {}, false},
      {"asleep, last values kept", TickState::Read, [](DriveReading& r) { r.sleeping = true; }, false},
      {"values not read", TickState::Read, [](DriveReading& r) { r.valuesKnown = false; }, false},
      {"a snapshot", TickState::Read, [](DriveReading& r) { r.physical = false; }, false},
      {"no S.M.A.R.T.", TickState::Read, [](DriveReading& r) { r.smartAvailable = false; }, false},
      {"no serial, no WWN", TickState::Read, [](DriveReading& r) { r.serial.clear(); }, false},
  };
  test::TempFolder dir;
  DatabaseRecorder recorder(dir.File("h.sqlite"), 600);
  std::vector<DriveTick> ticks;
  // Each case gets its own serial (S0, S1, …), and the lookup loop below restarts the same counter
  // to find it again.
  int n = 0;
  for (const auto& c : cases) {
    DriveTick t;
    t.reading = ReadReading("S" + std::to_string(n++));
    c.change(t.reading);
    t.state = c.state;
    ticks.push_back(t);
  }
  // Record returns how many drives it stored: eight ticks go in and only the untouched Read case
  // counts.
  EXPECT_EQ(recorder.Record(ticks, kT0), 1);
  EXPECT_FALSE(recorder.TakeError());
  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  n = 0;
  for (const auto& c : cases) {
    // A drive that was never stored has no rows for its serial, so emptiness is compared with the
    // case's expected flag.
    const auto drives = store->FindBySerial("S" + std::to_string(n++));
    EXPECT_EQ(!drives.empty(), c.stored) << c.what;
  }
  // The model is stored without the padding blanks; the power-on seconds as hours.
  auto d = store->FindDrive({"WDC WD40EFRX-68N32N0", "S0", ""});
  ASSERT_TRUE(d);
  // A span whose two ends are both kT0 holds exactly the one reading written above.
  const auto rows = store->Readings(d->id, kT0, kT0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].powerOnHours, 1234);
  EXPECT_EQ(rows[0].verdictLast, 0);
  // Read again within the interval: not stored; 90 % of it later: stored.
  EXPECT_EQ(recorder.Record({ticks[0]}, kT0 + 300), 0);
  EXPECT_EQ(recorder.Record({ticks[0]}, kT0 + 540), 1);
}

TEST(HistoryRecorder, AnNvmeReadingStoresTheHealthLogFields) {
  DriveReading r = ReadReading("N1");
  r.attributes.clear();
  nvme::HealthLog h;
  h.valid = true;
  h.percentageUsed = 37;
  h.compositeTempK = 273 + 41;
  // The two-part counter with a zero second part gives the raw value 5.
  h.mediaErrors = {5, 0};
  h.dataUnitsWritten = {~0ull, 1};  // beyond a stored integer: the largest one
  r.nvmeHealth = h;
  // SampleOf converts the reading in memory, so the NVMe fields can be checked without a database.
  const auto s = SampleOf(r, kT0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, DriveKind::Nvme);
  // Finds an attribute by the NvmeField code cast to int; gives nullptr when that field was not
  // produced.
  auto field = [&](NvmeField f) -> const AttributeSample* {
    for (const auto& a : s->attributes)
      if (a.code == static_cast<int>(f)) return &a;
    return nullptr;
  };
  ASSERT_TRUE(field(NvmeField::PercentageUsed));
  EXPECT_EQ(field(NvmeField::PercentageUsed)->raw, 37);
  // Percentage used carries only a raw number, so the normalized value stays empty.
  EXPECT_FALSE(field(NvmeField::PercentageUsed)->value);
  // 314 K in the health log comes back as raw 41, so kelvin are turned into degrees Celsius.
  EXPECT_EQ(field(NvmeField::CompositeTemperature)->raw, 41);
  EXPECT_EQ(field(NvmeField::MediaErrors)->raw, 5);
  // A counter that does not fit a signed 64-bit integer is clamped to the largest one.
  EXPECT_EQ(field(NvmeField::DataUnitsWritten)->raw, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(field(NvmeField::MediaErrors)->name, "Media and Data Integrity Errors");
}

TEST(HistoryRecorder, AFileThatCannotBeWrittenIsReportedOncePerEpisode) {
  test::TempFolder dir;
  // A folder where the file should be.
  std::filesystem::create_directories(dir.Path() / "h.sqlite");
  DatabaseRecorder recorder(dir.File("h.sqlite"), 600);
  DriveTick t;
  t.reading = ReadReading("S1");
  EXPECT_EQ(recorder.Record({t}, kT0), 0);
  // The first failed write leaves a message naming the file, and TakeError hands it over.
  const auto e = recorder.TakeError();
  ASSERT_TRUE(e);
  EXPECT_NE(e->find("h.sqlite"), std::string::npos) << *e;
  // The same failure one interval later gives no new message: it is reported once per episode, not
  // at every record.
  EXPECT_EQ(recorder.Record({t}, kT0 + 600), 0);
  EXPECT_FALSE(recorder.TakeError());
}

// The real refresh over the simulated demo drives: a drive left in standby and a drive that is gone
// write nothing; the others one reading each.
TEST(HistoryRecorder, TheRefreshOfSimulatedDrivesStoresNothingForASleepingOrFailedDrive) {
  std::string err;
  auto platform = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &err);
  ASSERT_TRUE(platform) << err;
  MemorySettings settings;
  Application app(platform, settings);
  // Main must run first so the catalogue holds the simulated demo drives that the refresh loop
  // reads.
  ASSERT_TRUE(app.Main(10));
  std::vector<std::shared_ptr<clsDiskFacts>> drives;
  for (const auto& e : app.Catalogue()) drives.push_back(e.drive);
  ASSERT_GE(drives.size(), 3u);
  auto* sim = sim::SimulatorOf(*platform);
  ASSERT_TRUE(sim);
  monitoring::RefreshLoop loop;
  loop.SetDrives(drives);
  // The drive states are changed after the catalogue is built and before the tick, so only this
  // one refresh sees them.
  sim->Target(0)->Drive().SetPowerMode(0x00);  // spun down
  sim->RemoveDisk(drives[1]->DevNode());       // gone
  const auto ticks = loop.Tick({});
  ASSERT_EQ(ticks[0].state, TickState::Sleeping);
  ASSERT_EQ(ticks[1].state, TickState::Failed);

  test::TempFolder dir;
  DatabaseRecorder recorder(dir.File("h.sqlite"), 600);
  // The expected count is taken from ticks 2 onward with the same conditions the recorder applies,
  // so the test does not fix how many demo drives are readable.
  int expected = 0;
  for (std::size_t i = 2; i < ticks.size(); ++i)
    expected += ticks[i].state == TickState::Read && ticks[i].reading.valuesKnown && ticks[i].reading.physical;
  ASSERT_GT(expected, 0);
  EXPECT_EQ(recorder.Record(ticks, kT0), expected);
  auto store = test::OpenWritable(dir.File("h.sqlite"));
  ASSERT_TRUE(store);
  // One stored drive for each reading written shows that no two ticks merged into the same drive.
  EXPECT_EQ(static_cast<int>(store->Drives().size()), expected);
  for (int i : {0, 1}) EXPECT_TRUE(store->FindBySerial(ticks[static_cast<std::size_t>(i)].reading.serial).empty()) << i;
}

}  // namespace
}  // namespace df::history
