// The deployment files of deploy/ name only metrics the exposition has: the Grafana dashboard's
// queries and the alerting rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "sim/SimCliUtil.h"

namespace df::monitoring {
namespace {
namespace fs = std::filesystem;

// Resolves the deployment files from the source tree named by DISKFACTS_SOURCE_DIR, so the tests
// do not depend on the directory they run in.
const fs::path kDeploy = fs::path(DISKFACTS_SOURCE_DIR) / "deploy";

// Reads the whole file as raw bytes. A missing file gives an empty string, so the JSON parse below
// throws and the test fails.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The metric families of the demo drives' exposition.
std::set<std::string> ExposedFamilies() {
  const auto r = test::RunCliStrings({"--simulate", DISKFACTS_DEMO_DRIVES, "metrics"});
  EXPECT_EQ(r.rc, 0) << r.err;
  std::set<std::string> names;
  // The trailing space in the pattern makes the capture end at the family name, as in "# TYPE
  // diskfacts_temperature_celsius gauge".
  const std::regex type("# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) ");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), type), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

// The metric names a query text uses: ours, and node_exporter's own textfile metrics.
std::set<std::string> MetricNames(const std::string& text) {
  std::set<std::string> names;
  // Word boundaries keep a name from being cut out of a longer word. For example,
  // "rate(node_textfile_scrape_error[5m])" yields node_textfile_scrape_error.
  const std::regex metric("\\b((diskfacts|node|smartctl)_[a-z0-9_]+)\\b");
  for (std::sregex_iterator it(text.begin(), text.end(), metric), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

// Walks the whole JSON tree and appends each expression string with a newline, so names from
// neighbouring expressions never run together.
void CollectExpressions(const nlohmann::json& j, std::string& out) {
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      if ((k == "expr" || k == "definition") && v.is_string()) out += v.get<std::string>() + "\n";
      else if (k == "query" && v.is_object() && v.contains("query")) out += v["query"].get<std::string>() + "\n";
      else CollectExpressions(v, out);
    }
  } else if (j.is_array()) {
    for (const auto& v : j) CollectExpressions(v, out);
  }
}

void ExpectAllExposed(const std::set<std::string>& used, const std::set<std::string>& exposed) {
  // node_exporter's textfile collector adds these about the file itself.
  const std::set<std::string> nodeExporter = {"node_textfile_mtime_seconds", "node_textfile_scrape_error"};
  // An empty set would pass the loop below trivially, so finding no names at all counts as a
  // failure.
  EXPECT_FALSE(used.empty());
  for (const auto& name : used) EXPECT_TRUE(exposed.count(name) || nodeExporter.count(name)) << name;
}

TEST(Deploy, EveryMetricTheDashboardQueriesIsExposed) {
  const auto dashboard = nlohmann::json::parse(ReadAll(kDeploy / "diskfacts-dashboard.json"));
  std::string exprs;
  CollectExpressions(dashboard, exprs);
  const auto used = MetricNames(exprs);
  // At least ten names shows the extraction really found the panels' queries.
  EXPECT_GE(used.size(), 10u) << exprs;
  ExpectAllExposed(used, ExposedFamilies());
}

TEST(Deploy, EveryMetricTheAlertRulesUseIsExposed) {
  std::string exprs;
  std::istringstream in(ReadAll(kDeploy / "diskfacts.rules.yml"));
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find("expr:"); at != std::string::npos) exprs += line.substr(at + 5) + "\n";
  const auto used = MetricNames(exprs);
  EXPECT_GE(used.size(), 10u) << exprs;
  ExpectAllExposed(used, ExposedFamilies());
}

}  // namespace
}  // namespace df::monitoring
