// Timed sequential writes and reads of one file in 1 MiB blocks, for the speed test. The write pass
// ends with the data on the disk (flushed), the read pass reads from the disk, not from the cache.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace df::platform {

inline constexpr std::size_t kBenchBlockBytes = 1048576;

struct BenchPass {
  bool ok = false;
  std::string error;         // one line when not ok
  double seconds = 0;        // time of the whole pass
  std::uint64_t blocks = 0;  // blocks transferred
  std::string method;        // how the cache was kept out ("O_DIRECT", "fsync + POSIX_FADV_DONTNEED")
};

// Called after each block with the number done; answering false stops the pass.
using BenchProgress = std::function<bool(std::uint64_t blocksDone)>;

struct FolderFacts {
  bool isDirectory = false;
  bool readOnly = false;
  std::uint64_t availBytes = 0;  // what an unprivileged writer may still use
};

class IFileBench {
 public:
  virtual ~IFileBench() = default;
  // What the file system at `folder` offers; nothing when the folder does not exist.
  virtual std::optional<FolderFacts> Folder(const std::string& folder) = 0;
  // Creates `path` anew (never through a link) and writes `blocks` blocks of zero bytes; the time
  // includes the flush to the disk.
  virtual BenchPass Write(const std::string& path, std::uint64_t blocks, const BenchProgress& progress) = 0;
  // Reads `blocks` blocks of `path` from the disk.
  virtual BenchPass Read(const std::string& path, std::uint64_t blocks, const BenchProgress& progress) = 0;
  // Removes the file; false when it is still there.
  virtual bool Remove(const std::string& path) = 0;
};

}  // namespace df::platform
