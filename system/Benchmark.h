// The speed test: a file of n blocks of 1 MiB written to the root of a mounted volume, flushed, read
// back from the disk and removed again; the speeds as the benchmark page shows them.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileBench.h"

namespace df {
class PartitionFacts;
}

namespace df::bench {

inline constexpr const char* kFileName = "ORDFBM.dat";
// The "Test Size:" choices, in MB (blocks of 1 MiB).
inline constexpr std::array<int, 5> kSizesMB = {10, 50, 100, 500, 1024};
inline constexpr std::array<const char*, 5> kSizeCaptions = {"10 MB", "50 MB", "100 MB", "500 MB", "1 GB"};
inline constexpr const char* kWriteCaption = "Write:";
inline constexpr const char* kReadCaption = "Read:";

// "Write: 123 MByte/s".
std::string SpeedText(const char* caption, double mbPerSecond);
// The size of option i (0..4); 10 outside.
int SizeOfOption(int option);

// The roots the page offers for a drive: the mount point of every partition that has one.
std::vector<std::string> Roots(const PartitionFacts& drive);

struct Progress {
  enum class Phase { Write, Read };
  Phase phase = Phase::Write;
  std::uint64_t blocksDone = 0;
  std::uint64_t blocks = 0;
};

struct Result {
  bool ok = false;
  std::string error;        // one line when not ok (the texts below then say what was measured)
  std::string writeText;    // "Write: 123 MByte/s", or "Write:" when the pass did not finish
  std::string readText;
  double writeMBs = 0;      // MiB per second, unrounded
  double readMBs = 0;
  std::string method;       // how the read pass kept the cache out
  bool fileLeft = false;    // the test file could not be removed
};

// Runs the test in `root` with `sizeMB` blocks. `progress` is called after every block; answering
// false stops the test. The file is removed at the end, also after a failure.
Result Run(platform::IFileBench& io, const std::string& root, int sizeMB,
           const std::function<bool(const Progress&)>& progress = {});

}  // namespace df::bench
