// Hostile drive folders: the simulation loader refuses each with one short line naming the file
// (and the key), without hanging, crashing or reading what is not a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Platform.h"
#include "platform/sim/Fixture.h"

namespace df::test {
namespace {

namespace fs = std::filesystem;

// The folder name carries the process id and a tag, so parallel runs do not collide. Leftovers
// from an earlier run are removed first. The destructor uses the error_code overload so cleanup
// never throws.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) {
    path = fs::temp_directory_path() / ("df-hostile-" + std::to_string(::getpid()) + "-" + tag);
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Parent folders are created first, and the bytes are written in binary mode.
void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

// The existing entry is removed first, so a fresh regular file replaces whatever is there instead
// of being written through it.
void Json(const fs::path& d, const std::string& text) {
  std::error_code ec;
  fs::remove(d / "drive.json", ec);
  Write(d / "drive.json", text);
}

// The smallest drive folder the loader accepts: a bridge of "none", bus 11 and a 512-byte
// identify.bin of zeros.
void GoodDrive(const fs::path& d) {
  Json(d, R"({"bridge": "none", "bus": 11})");
  Write(d / "identify.bin", std::string(512, '\0'));
}

// Each case names what it breaks, a lambda that breaks a good drive folder (given the folder
// outside it too), and the text the error must contain.
struct Case {
  const char* what;
  std::function<void(const fs::path& drive, const fs::path& outside)> make;
  std::string file;  // the file the message must name
  std::string key;   // the key it must name, when a value is refused
  std::string says;  // a word of the reason
};

TEST(HostileFixture, EachFolderIsRefusedWithOneLineNamingFileAndKey) {
  // A 100 KiB bridge name and 100000 unclosed '[' characters for the nesting case.
  const std::string longName(100 * 1024, 'x');
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "[";
  // The cases fall into four groups: non-regular files (device, FIFO, folder, symlink loop),
  // oversize files (3 MiB JSON, 1 MiB identify), out-of-range or wrongly typed JSON values, and
  // image paths that leave the folder. The sectors 2^54 and usb vendor_id 0x1152D cases sit just
  // past what the edges test accepts, which is 2^48 sectors and 0xFFFF.
  std::vector<Case> cases = {
      {"identify.bin links to /dev/zero",
       [](const fs::path& d, const fs::path&) {
         fs::remove(d / "identify.bin");
         // /dev/zero never ends, so reading it as a file would never finish.
         fs::create_symlink("/dev/zero", d / "identify.bin");
       },
       "identify.bin", "", "device"},
      {"drive.json is a FIFO",
       [](const fs::path& d, const fs::path&) {
         fs::remove(d / "drive.json");
         // Opening a FIFO for reading blocks until a writer appears, so the loader must refuse it
         // without opening it.
         ASSERT_EQ(::mkfifo((d / "drive.json").c_str(), 0600), 0);
       },
       "drive.json", "", "FIFO"},
      {"a log is a FIFO",
       [](const fs::path& d, const fs::path&) { ASSERT_EQ(::mkfifo((d / "log-06.bin").c_str(), 0600), 0); },
       "log-06.bin", "", "FIFO"},
      {"identify.bin is a folder",
       [](const fs::path& d, const fs::path&) {
         fs::remove(d / "identify.bin");
         fs::create_directory(d / "identify.bin");
       },
       "identify.bin", "", "folder"},
      {"smart-data.bin is a symlink loop",
       [](const fs::path& d, const fs::path&) {
         // The link points at itself, so resolving it fails with a loop.
         fs::create_symlink("smart-data.bin", d / "smart-data.bin");
       },
       "smart-data.bin", "", "loop"},
      {"drive.json is huge",
       [](const fs::path& d, const fs::path&) { Json(d, "{\"vendor\": \"" + std::string(3 << 20, 'v') + "\"}"); },
       "drive.json", "", "too large"},
      {"identify.bin is huge",
       [](const fs::path& d, const fs::path&) { Write(d / "identify.bin", std::string(1 << 20, 'i')); },
       "identify.bin", "", "too large"},
      {"deeply nested drive.json", [deep](const fs::path& d, const fs::path&) { Json(d, deep); }, "drive.json", "",
       "nested"},
      {"bus 2^63", [](const fs::path& d, const fs::path&) { Json(d, R"({"bus": 9223372036854775808})"); },
       "drive.json", "bus", "bus"},
      {"bus -1", [](const fs::path& d, const fs::path&) { Json(d, R"({"bus": -1})"); }, "drive.json", "bus", "bus"},
      {"bus 1e300", [](const fs::path& d, const fs::path&) { Json(d, R"({"bus": 1e300})"); }, "drive.json", "bus",
       "bus"},
      {"sectors -1", [](const fs::path& d, const fs::path&) { Json(d, R"({"sectors": -1})"); }, "drive.json",
       "sectors", "whole number"},
      {"sectors 2^54", [](const fs::path& d, const fs::path&) { Json(d, R"({"sectors": 18014398509481984})"); },
       "drive.json", "sectors", "whole number"},
      {"sectors 1e300", [](const fs::path& d, const fs::path&) { Json(d, R"({"sectors": 1e300})"); }, "drive.json",
       "sectors", "whole number"},
      {"native_max 1.5", [](const fs::path& d, const fs::path&) { Json(d, R"({"native_max": 1.5})"); }, "drive.json",
       "native_max", "whole number"},
      {"power_mode 256", [](const fs::path& d, const fs::path&) { Json(d, R"({"power_mode": 256})"); }, "drive.json",
       "power_mode", "range"},
      {"bridge_device 2^64-1",
       [](const fs::path& d, const fs::path&) { Json(d, R"({"bridge_device": 18446744073709551615})"); },
       "drive.json", "bridge_device", "160"},
      {"vendor is a number", [](const fs::path& d, const fs::path&) { Json(d, R"({"vendor": 12})"); }, "drive.json",
       "vendor", "text"},
      {"100 KB bridge name",
       [longName](const fs::path& d, const fs::path&) { Json(d, "{\"bridge\": \"" + longName + "\"}"); },
       "drive.json", "bridge", "bytes"},
      {"usb vendor id beyond 16 bits",
       [](const fs::path& d, const fs::path&) { Json(d, R"({"usb": {"vendor_id": "0x1152D"}})"); }, "drive.json",
       "usb.vendor_id", "whole number"},
      {"usb port negative", [](const fs::path& d, const fs::path&) { Json(d, R"({"usb": {"port": -3}})"); },
       "drive.json", "usb.port", "whole number"},
      {"controller is a list", [](const fs::path& d, const fs::path&) { Json(d, R"({"controller": [1]})"); },
       "drive.json", "controller", "object"},
      {"image climbs out with ..",
       [](const fs::path& d, const fs::path&) { Json(d, R"({"image": "../outside.img"})"); }, "drive.json", "image",
       "inside"},
      {"image is an absolute path", [](const fs::path& d, const fs::path&) { Json(d, R"({"image": "/etc/passwd"})"); },
       "drive.json", "image", "inside"},
      {"image is a symlink out of the folder",
       [](const fs::path& d, const fs::path& outside) {
         // "disk.img" names a file inside the folder but resolves to outside.img in the parent, so
         // the resolved target must be checked.
         fs::create_symlink(outside / "outside.img", d / "disk.img");
         Json(d, R"({"image": "disk.img"})");
       },
       "drive.json", "image", "outside"},
      {"image is a FIFO",
       [](const fs::path& d, const fs::path&) {
         // Here the message must name disk.img, the file actually refused, and not drive.json.
         ASSERT_EQ(::mkfifo((d / "disk.img").c_str(), 0600), 0);
         Json(d, R"({"image": "disk.img"})");
       },
       "disk.img", "", "FIFO"},
      {"image is a symlink loop",
       [](const fs::path& d, const fs::path&) {
         fs::create_symlink("disk.img", d / "disk.img");
         Json(d, R"({"image": "disk.img"})");
       },
       "disk.img", "", "loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's index in the vector is the tag, so every case gets a fresh folder.
    TempDir t(std::to_string(&c - cases.data()));
    const fs::path drives = t.path / "drives";
    // outside.img lies beside "drives" and gives the escaping cases a real file to point at.
    Write(t.path / "outside.img", std::string(4096, 'o'));
    GoodDrive(drives / "a-good");
    GoodDrive(drives / "b-bad");
    c.make(drives / "b-bad", t.path);
    std::string err;
    // One bad folder makes the whole load return nothing, so even "a-good" is not loaded.
    EXPECT_TRUE(sim::LoadFixtures(drives.string(), &err).empty());
    EXPECT_NE(err.find("b-bad"), std::string::npos) << err.substr(0, 300);
    EXPECT_NE(err.find(c.file), std::string::npos) << err.substr(0, 300);
    if (!c.key.empty()) {
      // The key is quoted in the message, for example "bus".
      EXPECT_NE(err.find("\"" + c.key + "\""), std::string::npos) << err.substr(0, 300);
    }
    EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 300);
    // The message is a single line; the 100 KB name shows that long values are cut.
    EXPECT_EQ(err.find('\n'), std::string::npos);
    EXPECT_LT(err.size(), 400u) << "long values are cut in messages";
    // the platform refuses it with the same line
    std::string perr;
    // Building the platform from the same folder must fail with the exact same message.
    EXPECT_EQ(platform::MakeSimulatedPlatform(drives.string(), &perr), nullptr);
    EXPECT_EQ(perr, err);
  }
}

TEST(HostileFixture, SoundValuesAtTheEdgesStillLoad) {
  TempDir t("edges");
  GoodDrive(t.path);
  Write(t.path / "img" / "disk.img", std::string(1024, '\0'));
  // This replaces GoodDrive's drive.json and keeps its identify.bin. Every value sits at an
  // accepted edge: sectors 2^48, native_max 2^48−1, power_mode 0, vendor_id 0xFFFF, port 255, and
  // max_transfer_length 2^32−1. The image may sit in a subfolder.
  Json(t.path, R"({"bus": 17, "sectors": 281474976710656, "native_max": 281474976710655, "power_mode": 0,
                   "image": "img/disk.img", "bridge_device": 176,
                   "usb": {"vendor_id": "0xFFFF", "product_id": 0, "speed": 3, "port": 255},
                   "controller": {"max_transfer_length": 4294967295}})");
  std::string err;
  const auto v = sim::LoadFixtures(t.path.string(), &err);
  ASSERT_EQ(v.size(), 1u) << err;
  EXPECT_EQ(v[0].bus, 17);
  EXPECT_EQ(v[0].sectors, 1ull << 48);
  EXPECT_EQ(v[0].nativeMax.value(), (1ull << 48) - 1);
  EXPECT_EQ(v[0].powerMode, 0);
  // Only the file name is compared, because the loaded path may be resolved to a different
  // absolute form.
  EXPECT_EQ(fs::path(v[0].imagePath).filename(), "disk.img");
}

TEST(HostileFixture, AnEmptySimulationFolderNameIsRefused) {
  std::string err;
  // An empty folder name loads nothing and must leave a message.
  EXPECT_TRUE(sim::LoadFixtures("", &err).empty());
  EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace df::test
