// Shared pieces of the partition tests: temporary folders, running the making tools, and a drive
// object whose sectors come from an image file.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/clsDiskFacts.h"
#include "platform/Sectors.h"
#include "platform/linux/LinuxSectors.h"

namespace df::test {

// Builds a shell line with `command -v`, which exits with status 0 only when the tool is found on
// the PATH, so the result is true only then.
inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command line (the tests' own fixed commands over temp paths); its stdout, and the status.
inline int Sh(const std::string& cmd, std::string* out = nullptr) {
  // Appending 2>&1 merges stderr into the captured text, so out carries error messages too; -1
  // means the pipe could not be opened.
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::string text;
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // pclose returns a wait status, not the bare exit code: 0 still means success, but a nonzero
  // exit code comes back shifted.
  const int rc = ::pclose(p);
  if (out) *out = text;
  return rc;
}

class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    // The counter keeps two TempDirs with the same tag in one process apart, and the pid keeps
    // parallel test processes apart; for example, the second "gpt" folder of process 4242 is
    // df-parts-gpt-4242-2.
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("df-parts-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void MakeSparse(const std::string& path, std::uint64_t bytes) {
  // Any earlier file is removed and an empty one is made, so resize_file grows it from nothing and
  // every byte reads as zero.
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, bytes);
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteAt(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  // Opening with in as well as out keeps the existing bytes instead of truncating; the file must
  // already exist.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sector access of drive 0 from an image file; volume facts from this machine.
class ImageOpener final : public platform::ISectorOpener {
 public:
  explicit ImageOpener(std::string path, std::uint32_t blockSize = 0) : path_(std::move(path)), bs_(blockSize) {}
  std::unique_ptr<platform::ISectorReader> OpenSectors(int driveNumber, int* err) override {
    // Only drive 0 is backed by the image; any other number fails with ENOENT.
    if (driveNumber != 0) {
      if (err) *err = ENOENT;
      return nullptr;
    }
    return platform::FileSectorReader::Open(path_, err, bs_);
  }

 private:
  std::string path_;
  std::uint32_t bs_;
};

inline std::shared_ptr<clsDiskFacts> DriveOnImage(const std::string& image, std::uint32_t blockSize = 0,
                                                  std::vector<std::string> mountPoints = {}) {
  auto p = std::make_shared<platform::Platform>();
  p->sectors = std::make_shared<ImageOpener>(image, blockSize);
  p->volumes = std::make_shared<platform::LinuxVolumeInfo>();
  auto d = std::make_shared<clsDiskFacts>(p);
  // Drive 0 is set before ReadPartitions so that reads reach ImageOpener's image.
  d->MutableRecord().Drive_Number = 0;
  for (const auto& m : mountPoints) d->AddPartition(m);
  d->ReadPartitions();
  return d;
}

}  // namespace df::test
