// The metrics export over the simulated drives: both formats pass promtool, a drive keeps its series
// when the catalogue order changes, a sleeping drive keeps its last values, smartctl_exporter's names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "monitoring/Metrics.h"
#include "monitoring/Prometheus.h"
#include "sim/SimCliUtil.h"

namespace df::monitoring {
namespace {
namespace fs = std::filesystem;

// Reads the whole file in binary mode, so CR and LF bytes pass unchanged. A file that cannot be
// opened gives an empty string, because the stream it copies from yields nothing.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sample lines (no comments) that carry this label text.
std::set<std::string> SamplesWith(const std::string& text, const std::string& labels) {
  // A set drops duplicates and line order, so two expositions compare equal only by the sample
  // lines they hold, in whatever order they were written.
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#' && line.find(labels) != std::string::npos) out.insert(line);
  return out;
}

// `command -v` exits with status 0 only when the shell finds promtool on the PATH.
bool HavePromtool() { return std::system("command -v promtool >/dev/null 2>&1") == 0; }

// promtool's findings on an exposition; empty when it accepts it. Its lint of a name the smartctl
// format has to keep (smartctl_exporter's "_count" gauge) is no finding.
std::string PromtoolFindings(const std::string& exposition) {
  // The pid in the name keeps parallel test processes apart. Calls within one process reuse the
  // same path one after the other.
  const fs::path file = fs::temp_directory_path() / ("df-metrics-" + std::to_string(::getpid()) + ".prom");
  const fs::path out = file.string() + ".out";
  { std::ofstream(file, std::ios::binary) << exposition; }
  // promtool reads the exposition on stdin. Both its stdout and its stderr go to the .out file, so
  // lint notes and errors are collected alike.
  const std::string cmd = "promtool check metrics < '" + file.string() + "' > '" + out.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::string findings;
  std::istringstream in(ReadAll(out));
  // Every output line becomes a finding unless it starts with the one known lint message (rfind
  // with position 0 is a prefix test). So a non-zero exit caused only by that lint still leaves
  // the findings empty and the exposition accepted.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("smartctl_device_power_cycle_count non-histogram and non-summary metrics should not have \"_count\"",
                   0) != 0)
      findings += line + "\n";
  // A non-zero exit with no output at all, for example when promtool could not run, is turned into
  // a finding so the check cannot pass silently.
  if (rc != 0 && findings.empty() && ReadAll(out).empty()) findings = "promtool failed without a message";
  fs::remove(file);
  fs::remove(out);
  return findings;
}

TEST(Metrics, DemoDrivesInBothFormatsPassPromtool) {
  if (!HavePromtool()) GTEST_SKIP() << "promtool is not installed";
  // Both formats are rendered over every demo drive, in separate CLI runs.
  for (const char* format : {"diskfacts", "smartctl"}) {
    SCOPED_TRACE(format);
    const auto r = test::RunCliStrings({"--simulate", DISKFACTS_DEMO_DRIVES, "metrics", "--format", format});
    ASSERT_EQ(r.rc, 0) << r.err;
    // Requires the device-info family of the chosen format, so an empty or wrong-format exposition
    // cannot pass promtool trivially.
    ASSERT_NE(r.out.find(std::string(format) == "smartctl" ? "smartctl_device{" : "diskfacts_drive_info{"),
              std::string::npos);
    EXPECT_EQ(PromtoolFindings(r.out), "") << r.out;
  }
}

// The catalogue key moves when a drive joins ahead of it; the drive's series stay the same.
TEST(Metrics, ADriveKeepsItsSeriesWhenTheCatalogueOrderChanges) {
  // The same x-disk fixture is exported twice: alone, and next to a second drive.
  test::FixtureDir alone("df-metrics-alone");
  alone.AddDemo("hdd-sata", "x-disk");
  test::FixtureDir both("df-metrics-both");
  both.AddDemo("ssd-sata", "a-disk");
  both.AddDemo("hdd-sata", "x-disk");
  for (const char* format : {"diskfacts", "smartctl"}) {
    SCOPED_TRACE(format);
    const auto r1 = test::RunCliStrings({"--simulate", alone.Path(), "metrics", "--format", format});
    const auto r2 = test::RunCliStrings({"--simulate", both.Path(), "metrics", "--format", format});
    ASSERT_EQ(r1.rc, 0) << r1.err;
    ASSERT_EQ(r2.rc, 0) << r2.err;
    // Only samples labelled with x-disk's device name are compared, so a-disk's own series do not
    // disturb the equality.
    const std::string id = "device=\"x-disk\"";
    const auto s1 = SamplesWith(r1.out, id);
    // More than 20 samples, so the equality below is not satisfied by two nearly empty sets.
    EXPECT_GT(s1.size(), 20u) << r1.out;
    EXPECT_EQ(s1, SamplesWith(r2.out, id));
    // Neither catalogue key appears quoted anywhere, so no label value carries a key.
    EXPECT_EQ(r2.out.find("\"0D\""), std::string::npos);
    EXPECT_EQ(r2.out.find("\"1D\""), std::string::npos);
  }
  // The run without --format emits diskfacts_ families, with the labels in the order device,
  // serial, wwn and the hdd-sata fixture's serial and WWN.
  const auto r = test::RunCliStrings({"--simulate", both.Path(), "metrics"});
  EXPECT_NE(r.out.find("diskfacts_temperature_celsius{device=\"x-disk\",serial=\"WD-WCC6Y0SIM001\",wwn=\"50014EE2B5A1C3D7\"}"),
            std::string::npos)
      << r.out;
}

// A drive in standby is not woken: it is exported as sleeping, without values it never gave.
TEST(Metrics, ADriveInStandbyIsExportedAsSleepingAndNotWoken) {
  test::FixtureDir dir("df-metrics-standby");
  // The fixture's power_mode puts the simulated drive in standby before the CLI starts.
  dir.AddDemo("hdd-sata", "d", {{"power_mode", "standby"}});
  // With --trace-commands each request sent to a drive is logged to stderr, which TraceLines
  // parses.
  const auto r = test::RunCliStrings({"--simulate", dir.Path(), "--trace-commands", "metrics"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string id = "{device=\"d\",serial=";
  EXPECT_NE(r.out.find("diskfacts_drive_sleeping" + id), std::string::npos) << r.out;
  for (const auto& line : SamplesWith(r.out, "diskfacts_drive_sleeping")) EXPECT_EQ(line.back(), '1') << line;
  // read_ok stays 1: a sleeping drive is not a failed read.
  for (const auto& line : SamplesWith(r.out, "diskfacts_read_ok")) EXPECT_EQ(line.back(), '1') << line;
  // No attribute samples at all, since the drive gave no values in this run.
  EXPECT_EQ(r.out.find("diskfacts_smart_attribute_raw"), std::string::npos) << r.out;
  // Nothing but CHECK POWER MODE went to the drive.
  int asked = 0;
  for (const auto& l : test::TraceLines(r.err)) {
    // Only ATA pass-through requests are counted; other trace transports are skipped. rfind with
    // position 0 is again a prefix test.
    if (l.value("transport", "").rfind("ata-pass-through", 0) != 0) continue;
    ++asked;
    EXPECT_EQ(l.value("command", ""), "0xE5") << l.dump();
  }
  // At least one command must be seen, so the per-command check above is not vacuous.
  EXPECT_GE(asked, 1);
}

// A sleeping drive read before keeps its last values, marked by the sleeping gauge; a failed read
// drops them.
TEST(Metrics, SleepingKeepsTheLastValuesAndAFailedReadDropsThem) {
  // The tick is built by hand, without the simulator.
  DriveTick t;
  t.reading.device = "/dev/sdc";
  t.reading.serial = "Z";
  t.reading.valuesKnown = true;
  t.reading.temperatureC = 33;
  t.reading.attributes.push_back({1, 5, "Reallocated Sectors Count", 100, 100, 36, 2, false, 0x33});
  t.state = TickState::Sleeping;
  std::string text = PrometheusText({t});
  // The device label is the kernel name without "/dev/": "/dev/sdc" becomes "sdc".
  EXPECT_NE(text.find("diskfacts_drive_sleeping{device=\"sdc\",serial=\"Z\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("diskfacts_temperature_celsius{device=\"sdc\",serial=\"Z\"} 33\n"), std::string::npos) << text;
  // The reading is unchanged and only the state differs, so dropping the values depends on the
  // state alone.
  t.state = TickState::Failed;
  text = PrometheusText({t});
  EXPECT_NE(text.find("diskfacts_read_ok{device=\"sdc\",serial=\"Z\"} 0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("diskfacts_temperature_celsius"), std::string::npos) << text;
  EXPECT_EQ(text.find("diskfacts_reallocated_sectors"), std::string::npos) << text;
}

// The smartctl format: smartctl_exporter's names, labels and units for the same model.
TEST(Metrics, SmartctlFormatUsesTheExportersNamesAndLabels) {
  DriveTick a;
  a.reading.device = "/dev/sda";
  // A serial containing a double quote checks escaping in smartctl_device's serial_number label,
  // which becomes S\"1.
  a.reading.serial = "S\"1";
  a.reading.product = "Disk";
  a.reading.firmware = "F1";
  a.reading.protocol = "ATA";
  a.reading.smartAvailable = a.reading.valuesKnown = true;
  a.reading.smartStatus = "Drive is OK";
  a.reading.temperatureC = 38;
  a.reading.powerOnSeconds = 7200;
  // 1e12 must come out as 1000000000000, not in exponent form.
  a.reading.capacityBytes = 1e12;
  a.reading.rotationRpm = 7200;
  // Flags 0x33 set bits 0, 1, 4 and 5, giving smartctl's short form PO--CK and the long names
  // below.
  a.reading.attributes.push_back({1, 5, "Reallocated Sectors Count", 100, 99, 36, 8, false, 0x33});
  a.reading.attributes.push_back({2, 12, "Power Cycle Count", 100, 100, 0, 77, false, 0x32});
  // Attribute 174 is expected under the name Unknown_Attribute in this format.
  a.reading.attributes.push_back({3, 174, "Unexpected Power Loss", 100, 100, 0, 3, false, 0x30});
  DriveTick n;
  n.reading.device = "/dev/nvme0n1";
  n.reading.protocol = "NVMe";
  n.reading.valuesKnown = true;
  // A status that is not "Drive is OK" gives smart_status 0; drive a's "Drive is OK" gives 1.
  n.reading.smartStatus = "Drive is not OK! Critical warning: x";
  nvme::HealthLog h;
  h.percentageUsed = 12;
  h.availableSpare = 100;
  h.spareThreshold = 10;
  h.criticalWarning = 2;
  h.mediaErrors.lo = 1;
  h.errorLogEntries.lo = 5;
  // An NVMe data unit is 512,000 bytes, so 1 unit read becomes 512000 bytes and 10 units written
  // become 5120000 bytes.
  h.dataUnitsRead.lo = 1;
  h.dataUnitsWritten.lo = 10;
  n.reading.nvmeHealth = h;
  // MetricsOf builds the model from the ticks, and the Smartctl format renders that same model
  // under the exporter's names.
  const std::string t = PrometheusText(MetricsOf({a, n}), MetricsFormat::Smartctl);
  const std::string attr = "smartctl_device_attribute{device=\"sda\",attribute_flags_long=\"prefailure,updated_online,event_count,auto_keep\","
                           "attribute_flags_short=\"PO--CK\",attribute_id=\"5\",attribute_name=\"Reallocated_Sector_Ct\",attribute_value_type=";
  for (const std::string& line : {
           std::string("smartctl_device{device=\"sda\",firmware_version=\"F1\",interface=\"sat\",model_name=\"Disk\","
                       "protocol=\"ATA\",serial_number=\"S\\\"1\"} 1\n"),
           std::string("smartctl_device_smart_status{device=\"sda\"} 1\n"),
           std::string("smartctl_device_smart_status{device=\"nvme0n1\"} 0\n"),
           std::string("smartctl_device_temperature{device=\"sda\",temperature_type=\"current\"} 38\n"),
           std::string("smartctl_device_power_on_seconds{device=\"sda\"} 7200\n"),
           std::string("smartctl_device_power_cycle_count{device=\"sda\"} 77\n"),
           std::string("smartctl_device_capacity_bytes{device=\"sda\"} 1000000000000\n"),
           std::string("smartctl_device_rotation_rate{device=\"sda\"} 7200\n"),
           attr + "\"raw\"} 8\n", attr + "\"value\"} 100\n", attr + "\"worst\"} 99\n", attr + "\"thresh\"} 36\n",
           std::string("attribute_id=\"174\",attribute_name=\"Unknown_Attribute\""),
           std::string("smartctl_device_percentage_used{device=\"nvme0n1\"} 12\n"),
           std::string("smartctl_device_available_spare{device=\"nvme0n1\"} 100\n"),
           std::string("smartctl_device_available_spare_threshold{device=\"nvme0n1\"} 10\n"),
           std::string("smartctl_device_critical_warning{device=\"nvme0n1\"} 2\n"),
           std::string("smartctl_device_media_errors{device=\"nvme0n1\"} 1\n"),
           std::string("smartctl_device_num_err_log_entries{device=\"nvme0n1\"} 5\n"),
           std::string("smartctl_device_bytes_read{device=\"nvme0n1\"} 512000\n"),
           std::string("smartctl_device_bytes_written{device=\"nvme0n1\"} 5120000\n"),
       })
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  // The smartctl format carries no diskfacts attribute family.
  EXPECT_EQ(t.find("diskfacts_smart_attribute"), std::string::npos);
}

// Label values are escaped whatever a drive reports; the file is 0644, synced and renamed, and a name
// without ".prom" is refused (the collector would never read it).
TEST(Metrics, TextfileRules) {
  // Backslash, double quote and newline are escaped. Tab and ESC each become a space, so
  // "d\te\x1b" ends as "d e ".
  EXPECT_EQ(PromLabelValue("a\\b\"c\nd\te\x1b"), "a\\\\b\\\"c\\nd e ");
  test::FixtureDir dir("df-metrics-file");
  const fs::path good = fs::path(dir.Path()) / "disks.prom";
  ::umask(0077);
  const auto ok = test::RunCliStrings({"--simulate", DISKFACTS_DEMO_DRIVES, "watch", "--count", "1", "--prometheus",
                                       good.string(), "--format", "smartctl"});
  ::umask(0022);
  ASSERT_EQ(ok.rc, 0) << ok.err;
  struct stat st {};
  ASSERT_EQ(::stat(good.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_NE(ReadAll(good).find("smartctl_device{"), std::string::npos);
  // The textfile holds no "# TIMESTAMP" line.
  EXPECT_EQ(ReadAll(good).find("# TIMESTAMP"), std::string::npos);
  const auto bad = test::RunCliStrings({"--simulate", DISKFACTS_DEMO_DRIVES, "watch", "--count", "1", "--prometheus",
                                        (fs::path(dir.Path()) / "disks.txt").string()});
  // A --prometheus name that does not end in ".prom" makes the command exit with status 2.
  EXPECT_EQ(bad.rc, 2);
  EXPECT_NE(bad.err.find(".prom"), std::string::npos) << bad.err;
  // The refused name is not created, not even empty.
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "disks.txt"));
}

}  // namespace
}  // namespace df::monitoring
