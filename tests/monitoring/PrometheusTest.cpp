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
  a.reading.product = "Disk \"Q\" \\ 1";
  a.reading.serial = "S1";
  a.reading.firmware = "FW1";
  a.reading.smartAvailable = true;
  a.reading.valuesKnown = true;
  a.reading.powerState = "active or idle";
  a.reading.smartStatus = "OK";
  a.reading.temperatureC = 41;
  a.reading.healthPercent = 87;
  a.reading.verdict = "Caution";
  a.reading.powerOnSeconds = 3600.0 * 12345;
  a.reading.attributes.push_back({1, 5, "Reallocated Sectors Count", 100, 100, 36, 12, false});
  a.reading.attributes.push_back({2, 194, "Temperature", 41, 55, 0, 41, true});
  DriveTick b;  // asleep, never read
  b.state = TickState::Sleeping;
  b.reading.key = "1D";
  b.reading.device = "/dev/sdb";
  b.reading.product = "Sleepy";
  b.reading.smartAvailable = true;
  b.reading.sleeping = true;
  b.reading.powerState = "standby";
  DriveTick c;  // gone
  c.state = TickState::Failed;
  c.reading.key = "2D";
  return {a, b, c};
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Prometheus, SamplesCarryTheirDriveAndEscapedLabels) {
  const std::string t = PrometheusText(SampleTicks());
  for (const char* line : {
           "diskfacts_drive_info{drive=\"0D\",device=\"/dev/sda\",model=\"Disk \\\"Q\\\" \\\\ 1\",serial=\"S1\",firmware=\"FW1\"} 1\n",
           "diskfacts_temperature_celsius{drive=\"0D\"} 41\n",
           "diskfacts_health_ratio{drive=\"0D\"} 0.87\n",
           "diskfacts_health_verdict{drive=\"0D\",verdict=\"Caution\"} 1\n",
           "diskfacts_health_verdict{drive=\"0D\",verdict=\"Good\"} 0\n",
           "diskfacts_power_on_seconds{drive=\"0D\"} 44442000\n",
           "diskfacts_smart_attribute_raw{drive=\"0D\",id=\"5\",name=\"Reallocated Sectors Count\"} 12\n",
           "diskfacts_smart_attribute_threshold{drive=\"0D\",id=\"5\",name=\"Reallocated Sectors Count\"} 36\n",
           "diskfacts_drive_sleeping{drive=\"1D\"} 1\n",
           "diskfacts_power_state{drive=\"1D\",state=\"standby\"} 1\n",
           "diskfacts_read_ok{drive=\"2D\"} 0\n",
       })
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  // No values for a drive that was never read.
  EXPECT_EQ(t.find("diskfacts_temperature_celsius{drive=\"1D\"}"), std::string::npos);
  // One HELP and TYPE per family.
  std::size_t n = 0;
  for (auto p = t.find("# TYPE diskfacts_smart_attribute_value "); p != std::string::npos;
       p = t.find("# TYPE diskfacts_smart_attribute_value ", p + 1))
    ++n;
  EXPECT_EQ(n, 1u);
}

TEST(Prometheus, FileIsReplacedAtomically) {
  const fs::path dir = fs::temp_directory_path() / ("df-prom-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "diskfacts.prom";
  std::string err;
  ASSERT_TRUE(WriteFileAtomically(file.string(), "a 1\n", &err)) << err;
  ASSERT_TRUE(WriteFileAtomically(file.string(), "b 2\n", &err)) << err;
  EXPECT_EQ(ReadAll(file), "b 2\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // readable by node_exporter
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
  // A folder that does not exist: an error, nothing left behind.
  EXPECT_FALSE(WriteFileAtomically((dir / "no" / "x.prom").string(), "c 3\n", &err));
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
  EXPECT_EQ(rc, 0) << ReadAll(out);
  fs::remove(file);
  fs::remove(out);
}

}  // namespace df::monitoring
