// Shared pieces of the sector, snapshot, activity and speed-test tests.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/clsDiskFacts.h"
#include "cli/Commands.h"
#include "platform/sim/SimulatedPlatform.h"

namespace df::test {

// Root folder of the demo drives, taken from the DISKFACTS_DEMO_DRIVES build definition; DemoDrive
// joins relative folder names onto it.
inline const std::string kDemoDrives = DISKFACTS_DEMO_DRIVES;

class Tmp {
 public:
  explicit Tmp(const std::string& tag) {
    // The counter is shared by every Tmp in the process, and the pid is added to it, so names
    // differ within one run and between runs going at once. Example: the second Tmp("snap") in pid
    // 4242 is df-sectors-snap-4242-2.
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("df-sectors-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
  }
  ~Tmp() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, so a folder that
    // cannot be removed does not throw out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes. A file that cannot be opened leaves the stream failed, so the
  // result is an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The ofstream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before the caller's next line.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// A demo drive (a folder of demo/drives, or any drive folder by its absolute path) on its own
// simulated platform, gathered.
struct DemoDrive {
  explicit DemoDrive(const std::string& folder) {
    std::string err;
    // A leading '/' means an absolute drive folder; any other name is looked up under kDemoDrives.
    platform = platform::MakeSimulatedPlatform(folder.front() == '/' ? folder : kDemoDrives + "/" + folder, &err);
    drive = std::make_shared<clsDiskFacts>(platform);
    // Only the first enumerated disk is used. at(0) throws std::out_of_range if the platform lists
    // no disk. The disk is registered as index 0, physical, and the facts are gathered last.
    const auto disks = platform->disks->EnumerateDisks();
    drive->KeepDisk(disks.at(0));
    drive->SetDevNode(disks.at(0).devNode);
    drive->AddDisk(0, disks.at(0).instanceId, kDriveTypePhysical);
    drive->GetDiskFacts();
  }
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<clsDiskFacts> drive;
};

struct CliRun {
  int rc;
  std::string out, err;
};

inline CliRun Cli(std::vector<const char*> args) {
  // RunCli takes argc and argv, so a program name is put first to stand as argv[0].
  args.insert(args.begin(), "diskfacts-cli");
  std::ostringstream out, err;
  // Both streams are captured into strings, so nothing reaches the terminal and tests can compare
  // the text.
  const int rc = cli::RunCli(static_cast<int>(args.size()), args.data(), out, err);
  return {rc, out.str(), err.str()};
}

}  // namespace df::test
