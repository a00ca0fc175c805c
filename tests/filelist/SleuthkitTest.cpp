// The command line's file list of an NTFS volume filled through ntfs-3g with hard links, alternate
// data streams and files whose attributes spill into extension records, held against sleuthkit's
// `fls -r -p` over the same image: the same records under the same names (the root directory and the
// reserved records 12..23 may be listed besides), each file once, with the size of its data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "CliRunner.h"
#include "partitions/Helpers.h"

namespace df::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new TempSettingsFile("diskfacts-sleuthkit-test.conf"));

// Unmounts what it mounted, whatever way the test leaves.
class Mount {
 public:
  Mount(const std::string& image, const std::string& dir, const std::string& options) : dir_(dir) {
    ok_ = Sh("ntfs-3g -o " + options + " " + image + " " + dir, &output_) == 0;
  }
  ~Mount() { Unmount(); }
  void Unmount() {
    if (ok_) Sh("umount " + dir_);
    ok_ = false;
  }
  bool Ok() const { return ok_; }
  const std::string& Output() const { return output_; }

 private:
  std::string dir_, output_;
  bool ok_ = false;
};

// fls's allocated entries: record number -> the names it lists for it (the last path component, a
// stream's ":name" cut off). Deleted entries and the virtual $OrphanFiles folder are no files.
std::map<std::uint64_t, std::set<std::string>> FlsNames(const std::string& listing, std::uint64_t records) {
  std::map<std::uint64_t, std::set<std::string>> names;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::istringstream head(line.substr(0, tab));
    std::string type, number;
    head >> type >> number;
    if (number == "*") continue;  // deleted
    std::string path = line.substr(tab + 1);
    if (path.rfind("$OrphanFiles", 0) == 0) continue;
    const std::uint64_t record = std::stoull(number);
    if (record >= records) continue;  // a virtual entry of sleuthkit's own
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (const auto colon = name.find(':', 1); colon != std::string::npos) name.resize(colon);
    names[record].insert(name);
  }
  return names;
}

TEST(FileList, SameRecordsAndNamesAsSleuthkitOnAFilledVolume) {
  for (const char* tool : {"mkntfs", "ntfs-3g", "fls"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (sleuthkit gives fls, ntfs-3g the others)";
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "mounting with ntfs-3g needs root and /dev/fuse";
  TempDir dir("fls");
  // A simulated drive whose disk is the NTFS volume itself (a superfloppy); identity from a demo drive.
  const auto drive = dir.Path() / "drive";
  std::filesystem::create_directories(drive);
  for (const auto& e : std::filesystem::directory_iterator(std::string(DISKFACTS_DEMO_DRIVES) + "/hdd-sata"))
    if (e.path().filename() != "disk.img") std::filesystem::copy_file(e.path(), drive / e.path().filename());
  const std::string img = (drive / "disk.img").string();
  MakeSparse(img, 8u << 20);
  std::string out;
  ASSERT_EQ(Sh("mkntfs -q -F -f -s 512 " + img, &out), 0) << out;
  const std::string mnt = dir.File("mnt");
  ::mkdir(mnt.c_str(), 0700);
  Mount m(img, mnt, "streams_interface=windows");
  if (!m.Ok()) GTEST_SKIP() << "ntfs-3g cannot mount here: " << m.Output();
  // "linked": 30 hard links (the names fill its record and go on in extension records), then 30
  // streams and more data, so that its data stream too ends up in an extension record. "streams":
  // 40 alternate data streams. "sub" holds one more link to "linked" and a plain file.
  const std::string fill =
      "cd " + mnt + " && : > linked && "
      "for i in $(seq 1 30); do ln linked \"linked under a rather long name $i\"; done && "
      "head -c 3000 /dev/zero > linked && "
      "for i in $(seq 1 30); do head -c 300 /dev/zero > \"linked:stream$i\"; done && "
      "head -c 50000 /dev/zero >> linked && "
      "printf 'data\\n' > streams && "
      "for i in $(seq 1 40); do head -c $((i * 7)) /dev/zero > \"streams:s$i\"; done && "
      "mkdir sub && ln linked sub/another && head -c 1234 /dev/zero > sub/plain.txt && "
      "head -c 70000 /dev/zero > big.bin";
  ASSERT_EQ(Sh(fill, &out), 0) << out;
  m.Unmount();
  const std::map<std::string, std::uint64_t> sizes = {
      {"streams", 5}, {"plain.txt", 1234}, {"big.bin", 70000}, {"linked", 53000}};

  const std::string folder = drive.string();
  const auto r = RunCliArgs({"--simulate", folder.c_str(), "--json", "files", "0D", "1"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto listing = nlohmann::json::parse(r.out);
  EXPECT_GT(listing.at("extensionRecords").get<std::uint64_t>(), 0u) << "the fill made no extension records";
  const std::uint64_t records = listing.at("recordsRead").get<std::uint64_t>();
  ASSERT_EQ(Sh("fls -r -p " + img, &out), 0) << out;
  const auto fls = FlsNames(out, records);

  std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> ours;
  for (const auto& f : listing.at("files")) {
    const auto record = f.at("record").get<std::uint64_t>();
    EXPECT_TRUE(ours.emplace(record, std::make_pair(f.at("name").get<std::string>(), f.at("size").get<std::uint64_t>()))
                    .second)
        << "record " << record << " is listed twice";
  }
  std::set<std::uint64_t> ourRecords, flsRecords;
  for (const auto& [record, _] : ours)
    if (record != 5 && (record < 12 || record > 23)) ourRecords.insert(record);
  for (const auto& [record, _] : fls) flsRecords.insert(record);
  EXPECT_EQ(ourRecords, flsRecords);
  for (const auto& [record, names] : fls) {
    const auto it = ours.find(record);
    if (it == ours.end()) continue;  // reported above
    EXPECT_TRUE(names.count(it->second.first)) << "record " << record << " listed as \"" << it->second.first << "\"";
  }
  // Each file under one of its names, with its data's size.
  for (const auto& [name, size] : sizes) {
    const auto it = std::find_if(ours.begin(), ours.end(), [&](const auto& e) {
      const auto names = fls.find(e.first);
      return names != fls.end() && names->second.count(name);
    });
    ASSERT_NE(it, ours.end()) << name;
    EXPECT_EQ(it->second.second, size) << name;
  }
}

}  // namespace
}  // namespace df::test
