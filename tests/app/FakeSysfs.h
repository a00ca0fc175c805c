// Builds a small sysfs-like tree in a temporary folder for the enumeration tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace df::testing {

// Each instance owns a separate tree under the temp folder, removed on destruction; Sys() and
// MountInfo() give the paths an enumerator is pointed at.
class FakeSysfs {
 public:
  FakeSysfs() {
    // The process id plus a per-process counter keeps the trees of concurrent test programs and of
    // several instances apart; remove_all clears anything left by an earlier run with the same id.
    root_ = std::filesystem::temp_directory_path() / ("df-sysfs-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter_++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "sys" / "block");
    std::filesystem::create_directories(root_ / "sys" / "dev" / "block");
    std::filesystem::create_directories(root_ / "sys" / "class" / "block");
  }
  ~FakeSysfs() { std::filesystem::remove_all(root_); }

  std::string Sys() const { return (root_ / "sys").string(); }
  std::string MountInfo() const { return (root_ / "mountinfo").string(); }

  // A whole disk at sys/devices/<devicePath>/block/<name> with its major:minor.
  void AddDisk(const std::string& devicePath, const std::string& name, const std::string& majMin,
               long sectors = 1000) {
    // The real folder lives under devices/, and block/, class/block/ and dev/block/<major:minor>
    // are symlinks to it, as in sysfs.
    auto dir = root_ / "sys" / "devices" / devicePath / "block" / name;
    std::filesystem::create_directories(dir);
    // size is a sector count, and Write appends a newline to every file, as sysfs files have.
    Write(dir / "size", std::to_string(sectors));
    Write(dir / "dev", majMin);
    // A disk with hardware behind it links to that device; the kernel's virtual devices do not.
    if (devicePath.rfind("virtual", 0) != 0) Link(dir / "device", root_ / "sys" / "devices" / devicePath);
    Link(root_ / "sys" / "block" / name, dir);
    Link(root_ / "sys" / "class" / "block" / name, dir);
    Link(root_ / "sys" / "dev" / "block" / majMin, dir);
  }

  void AddPartition(const std::string& devicePath, const std::string& disk, const std::string& name,
                    const std::string& majMin, long start, long sectors) {
    // A partition is a folder inside its disk's folder, marked by a partition file, and is linked
    // from class/block and dev/block but never from block/.
    auto dir = root_ / "sys" / "devices" / devicePath / "block" / disk / name;
    std::filesystem::create_directories(dir);
    Write(dir / "partition", "1");
    Write(dir / "dev", majMin);
    Write(dir / "start", std::to_string(start));
    Write(dir / "size", std::to_string(sectors));
    Link(root_ / "sys" / "class" / "block" / name, dir);
    Link(root_ / "sys" / "dev" / "block" / majMin, dir);
  }

  void Write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
  }
  void WriteSys(const std::string& rel, const std::string& text) { Write(root_ / "sys" / rel, text); }

  void Link(const std::filesystem::path& link, const std::filesystem::path& target) {
    std::filesystem::create_directories(link.parent_path());
    // The target is made relative to the link's folder, so the links keep working wherever root_
    // lies.
    std::filesystem::create_directory_symlink(std::filesystem::relative(target, link.parent_path()), link);
  }
  void LinkSys(const std::string& link, const std::string& target) {
    Link(root_ / "sys" / link, root_ / "sys" / target);
  }

  // Overwrites the whole mount table; in this class only this method writes that file.
  void SetMounts(const std::string& text) { std::ofstream(MountInfo()) << text; }

 private:
  // An inline static member, so one counter is shared by every FakeSysfs in the process.
  static inline int counter_ = 0;
  std::filesystem::path root_;
};

}  // namespace df::testing
