/*
 * Checks the diskfacts exposition that PrometheusText builds from hand-made DriveTick values, and
 * the file replacement done by WriteFileAtomically. SampleTicks supplies four drives: a read ATA
 * drive, a sleeping drive never read, a failed drive that still holds old values, and a read NVMe
 * drive. One test looks for exact sample lines and required absences in the text, another runs
 * promtool over the same text, and a third checks that a rewrite replaces the contents, sets mode
 * 0644 and leaves no temporary file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "monitoring/Prometheus.h"

namespace df::monitoring {
namespace fs = std::filesystem;

namespace {

std::vector<DriveTick> SampleTicks() {
  DriveTick a;
  a.reading.key = "0D";
  a.reading.device = "/dev/sda";
  a.reading.wwn = "5000C500B1C2D3E4";
  a.reading.protocol = "ATA";
  a.reading.interfaceName = "sata";
  // A product with a double quote and a backslash checks escaping in the model label.
  a.reading.product = "Disk \"Q\" \\ 1";
  a.reading.serial = "S1";
  a.reading.firmware = "FW1";
  a.reading.smartAvailable = true;
  a.reading.valuesKnown = true;
  a.reading.powerState = "active or idle";
  a.reading.smartStatus = "OK";
  a.reading.temperatureC = 41;
  // healthPercent 87 is exported as the ratio 0.87.
  a.reading.healthPercent = 87;
  a.reading.verdict = "Caution";
  // 3600 × 12345 gives 44442000 seconds, the exact value expected in the power_on_seconds sample.
  a.reading.powerOnSeconds = 3600.0 * 12345;
  a.reading.attributes.push_back({1, 5, "Reallocated Sectors Count", 100, 100, 36, 12, false});
  a.reading.attributes.push_back({2, 194, "Temperature", 41, 55, 0, 41, true});
  DriveTick b;  // asleep, never read
  b.state = TickState::Sleeping;
  b.reading.key = "1D";
  b.reading.device = "/dev/sdb";
  b.reading.serial = "S2";
  b.reading.product = "Sleepy";
  b.reading.smartAvailable = true;
  b.reading.sleeping = true;
  b.reading.powerState = "standby";
  DriveTick c;  // gone
  c.state = TickState::Failed;
  c.reading.key = "2D";
  c.reading.device = "/dev/nvme0n1";
  c.reading.serial = "S3";
  c.reading.valuesKnown = true;  // read before: nothing of it may be exported now
  c.reading.temperatureC = 30;
  // Even an empty health log on the failed drive must produce no NVMe samples.
  c.reading.nvmeHealth = nvme::HealthLog{};
  DriveTick d;  // NVMe, read
  d.reading.key = "3D";
  d.reading.device = "/dev/nvme1n1";
  // A serial with a backslash and a newline must appear in the label as N\\1\n.
  d.reading.serial = "N\\1\n";
  d.reading.smartAvailable = true;
  d.reading.valuesKnown = true;
  d.reading.smartStatus = "Drive is OK";
  d.reading.temperatureC = 40;
  nvme::HealthLog h;
  h.percentageUsed = 91;
  h.availableSpare = 4;
  h.spareThreshold = 10;
  // 0x05 sets bits 0 and 2, so the available_spare and reliability bits read 1 and the temperature
  // bit reads 0.
  h.criticalWarning = 0x05;
  h.mediaErrors.lo = 7;
  h.errorLogEntries.lo = 12;
  // 2 data units become 2 × 512,000 = 1024000 bytes, and 3 units written become 1536000 bytes.
  h.dataUnitsRead.lo = 2;
  h.dataUnitsWritten.lo = 3;
  h.unsafeShutdowns.lo = 9;
  h.powerCycles.lo = 44;
  d.reading.nvmeHealth = h;
  return {a, b, c, d};
}

// Opened in text mode; on POSIX this reads the same bytes as binary mode.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Every series names its drive by kernel device name, serial and WWN; the catalogue key is no label.
TEST(Prometheus, SamplesCarryTheirDriveAndEscapedLabels) {
  const std::string t = PrometheusText(SampleTicks());
  // Drive a has a WWN, so the wwn label follows serial. The other drives have none, and their
  // samples carry device and serial only.
  const std::string a = "device=\"sda\",serial=\"S1\",wwn=\"5000C500B1C2D3E4\"";
  const std::string nv = "device=\"nvme1n1\",serial=\"N\\\\1\\n\"";
  for (const std::string& line : {
           "diskfacts_drive_info{" + a + ",model=\"Disk \\\"Q\\\" \\\\ 1\",firmware=\"FW1\",interface=\"sata\",protocol=\"ATA\"} 1\n",
           "diskfacts_temperature_celsius{" + a + "} 41\n",
           "diskfacts_health_ratio{" + a + "} 0.87\n",
           "diskfacts_health_verdict{" + a + ",verdict=\"Caution\"} 1\n",
           "diskfacts_health_verdict{" + a + ",verdict=\"Good\"} 0\n",
           "diskfacts_power_on_seconds{" + a + "} 44442000\n",
           "diskfacts_reallocated_sectors{" + a + "} 12\n",
           "diskfacts_smart_attribute_raw{" + a + ",id=\"5\",name=\"Reallocated Sectors Count\"} 12\n",
           "diskfacts_smart_attribute_threshold{" + a + ",id=\"5\",name=\"Reallocated Sectors Count\"} 36\n",
           std::string("diskfacts_drive_sleeping{device=\"sdb\",serial=\"S2\"} 1\n"),
           std::string("diskfacts_power_state{device=\"sdb\",serial=\"S2\",state=\"standby\"} 1\n"),
           std::string("diskfacts_read_ok{device=\"nvme0n1\",serial=\"S3\"} 0\n"),
           // NVMe health as numbers.
           "diskfacts_nvme_percentage_used{" + nv + "} 91\n",
           "diskfacts_nvme_available_spare_percent{" + nv + "} 4\n",
           "diskfacts_nvme_available_spare_threshold_percent{" + nv + "} 10\n",
           "diskfacts_nvme_critical_warning{" + nv + "} 5\n",
           "diskfacts_nvme_critical_warning_bit{" + nv + ",bit=\"available_spare\"} 1\n",
           "diskfacts_nvme_critical_warning_bit{" + nv + ",bit=\"temperature\"} 0\n",
           "diskfacts_nvme_critical_warning_bit{" + nv + ",bit=\"reliability\"} 1\n",
           "diskfacts_nvme_media_errors{" + nv + "} 7\n",
           "diskfacts_nvme_error_log_entries{" + nv + "} 12\n",
           "diskfacts_nvme_read_bytes{" + nv + "} 1024000\n",
           "diskfacts_nvme_written_bytes{" + nv + "} 1536000\n",
           "diskfacts_nvme_unsafe_shutdowns{" + nv + "} 9\n",
           "diskfacts_power_cycles{" + nv + "} 44\n",
       })
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  // No label named drive exists.
  EXPECT_EQ(t.find("drive=\""), std::string::npos) << t;
  // The catalogue key "0D" appears in no label value.
  EXPECT_EQ(t.find("\"0D\""), std::string::npos) << t;
  // No values for a drive that was never read, nor for one whose read failed.
  EXPECT_EQ(t.find("diskfacts_temperature_celsius{device=\"sdb\""), std::string::npos);
  EXPECT_EQ(t.find("diskfacts_temperature_celsius{device=\"nvme0n1\""), std::string::npos);
  EXPECT_EQ(t.find("diskfacts_nvme_percentage_used{device=\"nvme0n1\""), std::string::npos);
  // One HELP and TYPE per family.
  std::size_t n = 0;
  // Each match restarts the search one character later, counting every TYPE line of the
  // attribute-value family.
  for (auto p = t.find("# TYPE diskfacts_smart_attribute_value "); p != std::string::npos;
       p = t.find("# TYPE diskfacts_smart_attribute_value ", p + 1))
    ++n;
  // The family gets a single header even though drive a has two attributes.
  EXPECT_EQ(n, 1u);
}

TEST(Prometheus, FileIsReplacedAtomically) {
  const fs::path dir = fs::temp_directory_path() / ("df-prom-" + std::to_string(::getpid()));
  // Clearing the pid-named folder first keeps leftovers from an earlier run out of the one-entry
  // count below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "diskfacts.prom";
  std::string err;
  ASSERT_TRUE(WriteFileAtomically(file.string(), "a 1\n", &err)) << err;
  // The second write replaces an existing file rather than creating one.
  ASSERT_TRUE(WriteFileAtomically(file.string(), "b 2\n", &err)) << err;
  EXPECT_EQ(ReadAll(file), "b 2\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // readable by node_exporter
  // The folder holds only the target after two writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
  // A folder that does not exist: an error, nothing left behind.
  EXPECT_FALSE(WriteFileAtomically((dir / "no" / "x.prom").string(), "c 3\n", &err));
  // The error message names the path that could not be written.
  EXPECT_NE(err.find("no/x.prom"), std::string::npos);
  fs::remove_all(dir);
}

TEST(Prometheus, PromtoolAcceptsTheExposition) {
  if (std::system("command -v promtool >/dev/null 2>&1") != 0) GTEST_SKIP() << "promtool is not installed";
  const fs::path file = fs::temp_directory_path() / ("df-promtool-" + std::to_string(::getpid()) + ".prom");
  { std::ofstream(file) << PrometheusText(SampleTicks()); }
  const fs::path out = file.string() + ".out";
  const std::string cmd = "promtool check metrics < '" + file.string() + "' > '" + out.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  // Here any promtool finding fails the test; no lint line is filtered out.
  EXPECT_EQ(rc, 0) << ReadAll(out);
  fs::remove(file);
  fs::remove(out);
}

}  // namespace df::monitoring
