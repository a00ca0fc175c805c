// A simulated drive folder whose disk image holds one NTFS partition made by mkntfs, with a few files
// copied in by ntfscp. Without the ntfs-3g tools `Ready()` is false and the tests skip.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "partitions/Helpers.h"

namespace df::test {

class NtfsDriveFolder {
 public:
  // The file names and sizes put on the volume.
  static const std::vector<std::pair<std::string, std::size_t>>& Files() {
    static const std::vector<std::pair<std::string, std::size_t>> files = {
        {"readme.txt", 1200}, {"Photos 2024.zip", 54648}, {"report.pdf", 9}, {"notes.md", 100}};
    return files;
  }

  NtfsDriveFolder() : dir_("ntfs-folder") {
    if (!HaveTool("sfdisk") || !HaveTool("mkntfs") || !HaveTool("ntfscp")) {
      why_ = "sfdisk, mkntfs or ntfscp is not installed";
      return;
    }
    const auto drive = dir_.Path() / "drive";
    std::filesystem::create_directories(drive);
    // The drive's identity and S.M.A.R.T. facts come from a demo drive; only the image is new.
    for (const auto& e : std::filesystem::directory_iterator(std::string(DISKFACTS_DEMO_DRIVES) + "/hdd-sata"))
      if (e.path().filename() != "disk.img") std::filesystem::copy_file(e.path(), drive / e.path().filename());
    const std::string img = (drive / "disk.img").string();
    const std::string fs = dir_.File("ntfs.img");
    MakeSparse(img, 24ull << 20);
    MakeSparse(fs, 45056ull * 512);
    std::string out;
    if (Sh("printf 'label: dos\\nstart=2048, size=45056, type=7\\n' | sfdisk -q " + img, &out) != 0 ||
        Sh("mkntfs -q -F -f -s 512 -p 2048 " + fs, &out) != 0) {
      why_ = "making the image failed: " + out;
      return;
    }
    for (const auto& [name, size] : Files()) {
      const std::string src = dir_.File("src");
      std::ofstream(src, std::ios::binary) << std::string(size, 'x');
      if (Sh("ntfscp -f " + fs + " " + src + " '" + name + "'", &out) != 0) {
        why_ = "ntfscp failed: " + out;
        return;
      }
    }
    if (Sh("dd if=" + fs + " of=" + img + " bs=512 seek=2048 conv=notrunc,sparse status=none", &out) != 0) {
      why_ = "dd failed: " + out;
      return;
    }
    ready_ = true;
  }
  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }
  // The folder to simulate: the drive in it is "0D" with NTFS as partition 1.
  std::string Path() const { return dir_.Path().string(); }

 private:
  TempDir dir_;
  bool ready_ = false;
  std::string why_;
};

}  // namespace df::test
