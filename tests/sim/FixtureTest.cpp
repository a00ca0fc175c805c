// Fixture folders: validation with one-line errors naming the file; the generator and the demo drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <fstream>

#include "platform/Platform.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/FixtureGen.h"

namespace df::test {
namespace {

namespace fs = std::filesystem;

// The path is unique per test, built from the random seed and the test name. remove_all first
// clears leftovers of an earlier run with the same seed, and the destructor removes the folder.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("df-fixture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Writes size copies of the fill byte and creates the parent folders. A size of 0 makes an empty
// file.
void Write(const fs::path& p, std::size_t size, std::uint8_t fill = 0) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  std::string s(size, static_cast<char>(fill));
  f << s;
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p);
  f << text;
}

// The smallest folder that loads: drive.json with bridge "none", bus 11, status "ok" and
// power_mode 255, plus an identify.bin of 512 zero bytes.
void MinimalDrive(const fs::path& dir) {
  WriteText(dir / "drive.json", R"({"bridge": "none", "bus": 11, "smart_status": "ok", "power_mode": 255})");
  Write(dir / "identify.bin", 512);
}

TEST(Fixture, MinimalFolderLoads) {
  TempDir t;
  MinimalDrive(t.path / "a");
  std::string err;
  // The fixture is named after its folder under the root, here "a". It has no smart-data.bin, so
  // smartData stays empty.
  auto v = sim::LoadFixtures(t.path.string(), &err);
  ASSERT_EQ(v.size(), 1u) << err;
  EXPECT_EQ(v[0].name, "a");
  EXPECT_EQ(v[0].bridgeType, 0);
  EXPECT_EQ(v[0].bus, 11);
  EXPECT_TRUE(v[0].smartData.empty());
}

TEST(Fixture, ErrorsNameTheFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string file;
  };
  // Each case breaks one thing in c-bad, and the named file must appear in the error. Examples
  // include a log named in lower-case hex, a fault_after with no fault, and an image that is
  // missing or too short.
  std::vector<Case> cases = {
      {"missing identify", [](const fs::path& d) { fs::remove(d / "identify.bin"); }, "identify.bin"},
      {"short identify", [](const fs::path& d) { Write(d / "identify.bin", 100); }, "identify.bin"},
      {"short smart data", [](const fs::path& d) { Write(d / "smart-data.bin", 511); }, "smart-data.bin"},
      {"long thresholds", [](const fs::path& d) { Write(d / "smart-thresholds.bin", 513); }, "smart-thresholds.bin"},
      {"short dco", [](const fs::path& d) { Write(d / "dco.bin", 0); }, "dco.bin"},
      {"short log", [](const fs::path& d) { Write(d / "log-06.bin", 700); }, "log-06.bin"},
      {"lower-case log", [](const fs::path& d) { Write(d / "log-e0.bin", 512); }, "log-e0.bin"},
      {"short history", [](const fs::path& d) { Write(d / "sct-temp-history.bin", 12); }, "sct-temp-history.bin"},
      {"bad json", [](const fs::path& d) { WriteText(d / "drive.json", "{nope"); }, "drive.json"},
      {"missing json", [](const fs::path& d) { fs::remove(d / "drive.json"); }, "drive.json"},
      {"bad bridge", [](const fs::path& d) { WriteText(d / "drive.json", R"({"bridge": "acme"})"); }, "drive.json"},
      {"bad device", [](const fs::path& d) { WriteText(d / "drive.json", R"({"bridge_device": 161})"); }, "drive.json"},
      {"bad status", [](const fs::path& d) { WriteText(d / "drive.json", R"({"smart_status": "meh"})"); }, "drive.json"},
      {"bad fault", [](const fs::path& d) { WriteText(d / "drive.json", R"({"fault": "smoke"})"); }, "drive.json"},
      {"fault_after alone",
       [](const fs::path& d) { WriteText(d / "drive.json", R"({"fault_after": 3})"); }, "drive.json"},
      {"negative fault_after",
       [](const fs::path& d) { WriteText(d / "drive.json", R"({"fault": "abort", "fault_after": -1})"); },
       "drive.json"},
      {"missing image", [](const fs::path& d) { WriteText(d / "drive.json", R"({"image": "disk.img"})"); }, "disk.img"},
      {"short image",
       [](const fs::path& d) {
         WriteText(d / "drive.json", R"({"image": "disk.img"})");
         Write(d / "disk.img", 100);
       },
       "disk.img"},
  };
  for (const auto& c : cases) {
    // The path is the same on every iteration. It is removed when t goes out of scope and made
    // again on the next pass.
    TempDir t;
    // b-good is valid, yet the result must still be empty: one bad folder makes the whole load
    // fail.
    MinimalDrive(t.path / "b-good");
    MinimalDrive(t.path / "c-bad");
    c.make(t.path / "c-bad");
    std::string err;
    auto v = sim::LoadFixtures(t.path.string(), &err);
    EXPECT_TRUE(v.empty()) << c.what;
    EXPECT_NE(err.find(c.file), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find("c-bad"), std::string::npos) << c.what << ": " << err;
    // The error is a single line naming both the folder and the file.
    EXPECT_EQ(err.find('\n'), std::string::npos) << c.what;
    // the platform refuses it with the same line
    std::string perr;
    // The simulated platform refuses the same root and passes on the identical message.
    EXPECT_EQ(platform::MakeSimulatedPlatform(t.path.string(), &perr), nullptr);
    EXPECT_EQ(perr, err);
  }
  std::string err;
  // A missing root gives an error naming the path. An existing but empty root gives "no drive
  // folders".
  EXPECT_TRUE(sim::LoadFixtures("/nonexistent/folder", &err).empty());
  EXPECT_NE(err.find("/nonexistent/folder"), std::string::npos);
  TempDir empty;
  EXPECT_TRUE(sim::LoadFixtures(empty.path.string(), &err).empty());
  EXPECT_NE(err.find("no drive folders"), std::string::npos);
}

TEST(Fixture, KeysDecoded) {
  TempDir t;
  // The root itself is a drive folder here, and it loads as the one fixture.
  MinimalDrive(t.path);
  // Named values are decoded: bridge "cypress" becomes 6, bus "usb" becomes 7 and power_mode
  // "standby" becomes 0x00. vendor and product are kept as text in meta.
  WriteText(t.path / "drive.json",
            R"({"bridge": "cypress", "bridge_device": 176, "bus": "usb", "vendor": "V", "product": "P",
                "smart_status": "threshold-exceeded", "power_mode": "standby", "native_max": 1000, "sectors": 2000})");
  // An upper-case hex log name loads, and it may be longer than one sector: 1024 bytes.
  Write(t.path / "log-A0.bin", 1024);
  std::string err;
  auto v = sim::LoadFixtures(t.path.string(), &err);
  ASSERT_EQ(v.size(), 1u) << err;
  EXPECT_EQ(v[0].bridgeType, 6);
  EXPECT_EQ(v[0].bridgeDevice, 0xB0);
  EXPECT_EQ(v[0].bus, 7);
  EXPECT_EQ(v[0].powerMode, 0x00);
  EXPECT_EQ(v[0].nativeMax.value(), 1000u);
  EXPECT_EQ(v[0].sectors, 2000u);
  EXPECT_EQ(v[0].logs.at(0xA0).size(), 1024u);
  EXPECT_EQ(v[0].meta.at("vendor"), "V");
  // With no fault key, the fault is the empty text.
  EXPECT_EQ(v[0].fault, "");
  // Each accepted fault name loads together with fault_after 12.
  for (const char* fault : {"abort", "no-answer", "ioctl-error", "no-data"}) {
    WriteText(t.path / "drive.json", std::string(R"({"fault": ")") + fault + R"(", "fault_after": 12})");
    v = sim::LoadFixtures(t.path.string(), &err);
    ASSERT_EQ(v.size(), 1u) << err;
    EXPECT_EQ(v[0].fault, fault);
    EXPECT_EQ(v[0].faultAfter, 12u);
  }
}

TEST(FixtureGen, DemoDrivesMatchDescriptions) {
  // The descriptions folder is a sibling of the demo drives folder.
  const fs::path root = fs::path(DISKFACTS_DEMO_DRIVES).parent_path();
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(root / "descriptions")) {
    if (e.path().extension() != ".json") continue;
    ++count;
    std::ifstream f(e.path());
    auto d = nlohmann::json::parse(f);
    std::string err;
    // What the generator makes from each description must match the folder on disk exactly, in
    // file names and bytes. A stale folder fails with a hint to regenerate it.
    auto files = sim::BuildFixtureFiles(d, &err);
    ASSERT_FALSE(files.empty()) << e.path() << ": " << err;
    // The folder name comes from the description, or from the file stem.
    const fs::path folder = fs::path(DISKFACTS_DEMO_DRIVES) / sim::FixtureName(d, e.path().stem().string());
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::set<std::string> onDisk;
    for (const auto& x : fs::directory_iterator(folder)) onDisk.insert(x.path().filename().string());
    std::set<std::string> made;
    for (const auto& [name, bytes] : files) {
      made.insert(name);
      std::ifstream in(folder / name, std::ios::binary);
      std::vector<std::uint8_t> have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(have, bytes) << (folder / name) << " differs from what " << e.path().filename()
                             << " generates; run the demo-drives target";
    }
    EXPECT_EQ(onDisk, made) << folder;
    // and the folder loads
    EXPECT_TRUE(sim::LoadFixture(folder.string(), &err).has_value()) << err;
  }
  // At least three descriptions must have been checked, so an empty descriptions folder cannot
  // pass without checking anything.
  EXPECT_GE(count, 3u);
}

TEST(FixtureGen, ChecksumsAndWords) {
  nlohmann::json d = {
      {"identify", {{"model", "M"}, {"serial", "S"}, {"firmware", "F"}, {"sectors", 1000000},
                    {"features", {"smart", "48bit", "gpl", "apm"}}, {"apm", {{"enabled", true}, {"level", 0x40}}},
                    {"words", {{"217", 5400}}}}},
      {"smart", {{"attributes", {{{"id", 5}, {"flags", 51}, {"value", 100}, {"raw", {1, 2, 3}}, {"threshold", 36}}}}}},
      {"logs", {{"06", {{"self_tests", {{{"type", 2}, {"status", 0x25}, {"hours", 300}, {"lba", 1234}}}}}}}}};
  std::string err;
  auto f = sim::BuildFixtureFiles(d, &err);
  ASSERT_FALSE(f.empty()) << err;
  // Sum modulo 256 of 512 bytes from `from`. A block that carries its checksum sums to 0.
  auto sum = [](const std::vector<std::uint8_t>& b, std::size_t from = 0) {
    std::uint8_t s = 0;
    for (std::size_t i = from; i < from + 512; ++i) s = static_cast<std::uint8_t>(s + b[i]);
    return s;
  };
  const auto& id = f.at("identify.bin");
  // Byte 510 holds the 0xA5 signature, and the whole sector then sums to 0.
  EXPECT_EQ(id[510], 0xA5);
  EXPECT_EQ(sum(id), 0);
  // Entries in "words" are written little-endian at word index times 2: word 217 becomes 5400.
  EXPECT_EQ(id[2 * 217] | (id[2 * 217 + 1] << 8), 5400);
  // ATA strings swap the two bytes of each word. "M" padded with a space puts ' ' at byte 54 and
  // 'M' at byte 55.
  EXPECT_EQ(id[2 * 27], ' ');  // "M " byte-swapped
  EXPECT_EQ(id[2 * 27 + 1], 'M');
  // With APM enabled, bit 3 of word 86 is set and level 0x40 goes into the low byte of word 91.
  EXPECT_EQ(id[2 * 86] & 0x08, 0x08);
  EXPECT_EQ(id[2 * 91], 0x40);
  // The 1000000 sectors are spread low byte first from word 100 into word 101.
  EXPECT_EQ(id[2 * 100] | (id[2 * 100 + 1] << 8) | (id[2 * 101] << 16), 1000000);
  EXPECT_EQ(sum(f.at("smart-data.bin")), 0);
  EXPECT_EQ(sum(f.at("smart-thresholds.bin")), 0);
  // The attribute entry starts at byte 2 with its id. Raw bytes 1, 2 and 3 start at byte 7. The
  // threshold table puts the threshold right after the id.
  EXPECT_EQ(f.at("smart-data.bin")[2], 5);
  EXPECT_EQ(f.at("smart-data.bin")[7], 1);
  EXPECT_EQ(f.at("smart-data.bin")[9], 3);
  EXPECT_EQ(f.at("smart-thresholds.bin")[3], 36);
  // The self-test log carries its own checksum too. The test checks type 2, status 0x25 and LBA
  // 1234 at bytes 2, 3 and 7 to 8.
  const auto& st = f.at("log-06.bin");
  EXPECT_EQ(sum(st), 0);
  EXPECT_EQ(st[508], 1);
  EXPECT_EQ(st[2], 2);
  EXPECT_EQ(st[3], 0x25);
  EXPECT_EQ(st[7] | (st[8] << 8), 1234);
  // drive.json is generated as well and carries the sector count.
  auto j = nlohmann::json::parse(f.at("drive.json").begin(), f.at("drive.json").end());
  EXPECT_EQ(j.at("sectors"), 1000000);
  // bad descriptions: one message, no files
  EXPECT_TRUE(sim::BuildFixtureFiles(nlohmann::json::object(), &err).empty());
  EXPECT_NE(err.find("identify"), std::string::npos);
  nlohmann::json bad = d;
  bad["identify"]["words"] = {{"300", 1}};
  EXPECT_TRUE(sim::BuildFixtureFiles(bad, &err).empty());
  EXPECT_NE(err.find("300"), std::string::npos);
  // An NTFS volume whose MFT would run past the image, or with a file without a name.
  for (const auto& ntfs : {nlohmann::json{{"start", 2048}, {"files", nlohmann::json::array()}},
                           nlohmann::json{{"start", 1}, {"files", {{{"size", 5}}}}}}) {
    bad = d;
    bad["image"] = {{"size", 65536}, {"ntfs", ntfs}};
    EXPECT_TRUE(sim::BuildFixtureFiles(bad, &err).empty()) << ntfs.dump();
    EXPECT_NE(err.find("ntfs"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace df::test
