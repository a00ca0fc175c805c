/*
 * Runs the disk speed test and formats its figures. Run checks the chosen folder, then writes a
 * test file of 1 MiB blocks through IFileBench and reads it back, turning blocks and seconds into
 * MiB/s. Once the checks pass it tries to delete the file whatever the passes did. Roots lists the
 * mount points a drive offers, and SizeOfOption maps a size choice to a block count.
 */
#include "system/Benchmark.h"

#include <algorithm>

#include <fmt/format.h>

#include <cmath>

#include "partitions/PartitionFacts.h"

namespace df::bench {

std::string SpeedText(const char* caption, double mbPerSecond) {
  // Rounds to the nearest whole number, so 123.6 MiB/s gives "Write: 124 MByte/s".
  return fmt::format("{} {} MByte/s", caption, static_cast<long long>(std::nearbyint(mbPerSecond)));
}

int SizeOfOption(int option) {
  // Any index outside kSizesMB falls back to the first choice, 10 blocks.
  if (option < 0 || option >= static_cast<int>(kSizesMB.size())) return kSizesMB[0];
  return kSizesMB[static_cast<std::size_t>(option)];
}

std::vector<std::string> Roots(const PartitionFacts& drive) {
  std::vector<std::string> out;
  for (int p = 1; p <= drive.Partition_Count(); ++p) {
    const auto* r = drive.PartitionAt(p);
    if (r && !r->DriveChar.empty()) out.push_back(r->DriveChar);
  }
  // Every mount point the information page lists for the drive, also those the partition table does
  // not lead to (the table could not be read, a file system on the whole disk, an array).
  for (const auto& m : drive.Record().DriveLetters)
    if (!m.empty() && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

Result Run(platform::IFileBench& io, const std::string& root, int sizeMB,
           const std::function<bool(const Progress&)>& progress) {
  Result res;
  res.writeText = kWriteCaption;
  res.readText = kReadCaption;
  auto fail = [&res](std::string why) {
    res.error = std::move(why);
    return res;
  };
  if (sizeMB < 1) return fail(fmt::format("a test size of {} MB is too small", sizeMB));
  if (root.empty()) return fail("no volume chosen: the drive has no mounted partition");
  const auto folder = io.Folder(root);
  if (!folder || !folder->isDirectory) return fail(fmt::format("{} is not a folder that exists", root));
  if (folder->readOnly) return fail(fmt::format("{} is on a read-only file system", root));
  // Blocks are 1 MiB each, so sizeMB doubles as the block count; a 100 MB test needs 100 blocks'
  // worth of free bytes.
  const std::uint64_t blocks = static_cast<std::uint64_t>(sizeMB);
  const std::uint64_t need = blocks * platform::kBenchBlockBytes;
  if (folder->availBytes < need)
    return fail(fmt::format("{} has {} MB free, the test needs {} MB", root,
                            folder->availBytes / platform::kBenchBlockBytes, sizeMB));

  // A slash is added only when root lacks one, so "/mnt/usb" and "/mnt/usb/" both give
  // "/mnt/usb/ORDFBM.dat".
  const std::string path = (root.back() == '/' ? root : root + "/") + kFileName;
  // Builds a callback for each phase; with no progress function the callback always answers true,
  // so the test never stops early.
  auto tell = [&progress, blocks](Progress::Phase phase) {
    return [&progress, blocks, phase](std::uint64_t done) {
      return !progress || progress(Progress{phase, done, blocks});
    };
  };
  const auto w = io.Write(path, blocks, tell(Progress::Phase::Write));
  if (w.ok && w.seconds > 0) {
    // Speed is finished blocks over seconds, e.g. 100 blocks in 0.8 s gives 125 MiB/s.
    res.writeMBs = static_cast<double>(w.blocks) / w.seconds;
    res.writeText = SpeedText(kWriteCaption, res.writeMBs);
  }
  // The read pass runs only after a write that succeeded in measurable time; otherwise the write's
  // error or the zero-time message is kept.
  if (w.ok && w.seconds > 0) {
    const auto r = io.Read(path, blocks, tell(Progress::Phase::Read));
    res.method = r.method;
    if (r.ok && r.seconds > 0) {
      res.readMBs = static_cast<double>(r.blocks) / r.seconds;
      res.readText = SpeedText(kReadCaption, res.readMBs);
      res.ok = true;
    } else {
      res.error = r.ok ? "the read took no measurable time" : r.error;
    }
  } else {
    res.error = w.ok ? "the write took no measurable time" : w.error;
  }
  // The test file never stays behind, whatever happened.
  res.fileLeft = !io.Remove(path);
  // A leftover file makes the whole result fail, and its message is appended after any earlier
  // error, joined by "; ".
  if (res.fileLeft) {
    const std::string left = fmt::format("{} could not be removed", path);
    res.error = res.error.empty() ? left : res.error + "; " + left;
    res.ok = false;
  }
  return res;
}

}  // namespace df::bench
