/*
 * Simulates the file speed test in memory: declared folders and written file sizes sit in two maps
 * guarded by mutex_, and no real file is touched. Write looks up the path's parent folder, creates
 * the file entry, runs a timed Pass capped by the folder's free space and stores the blocks
 * written. Read replays at most the blocks stored for that path. Pass advances the shared
 * SimClock, so a folder must be added with AddFolder before a Write into it can succeed.
 */
#include "platform/sim/SimFileBench.h"

namespace df::sim {

void SimFileBench::AddFolder(const std::string& folder, std::uint64_t availBytes, bool readOnly) {
  std::lock_guard lock(mutex_);
  platform::FolderFacts f;
  f.isDirectory = true;
  f.readOnly = readOnly;
  f.availBytes = availBytes;
  folders_[folder] = f;
}

bool SimFileBench::HasFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  return files_.count(path) > 0;
}

std::string SimFileBench::FolderOf(const std::string& path) const {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // Examples: "/a/b" gives "/a", "/x" gives "/", and "x" gives "", which matches no folder unless
  // one was added under the empty name.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<platform::FolderFacts> SimFileBench::Folder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  // Trailing slashes are dropped so "/data//" finds "/data"; the size check keeps "/" itself
  // intact.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  auto it = folders_.find(f);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

platform::BenchPass SimFileBench::Pass(std::uint64_t blocks, double mibs, const platform::BenchProgress& progress) {
  platform::BenchPass r;
  r.method = "simulated";
  // Each block costs 1/mibs simulated seconds, so 300 blocks at 150 take 2 seconds. A progress
  // callback that answers false ends the pass before ok is set, keeping the blocks done so far.
  for (std::uint64_t i = 0; i < blocks; ++i) {
    if (clock_) clock_->Advance(1.0 / mibs);
    r.seconds += 1.0 / mibs;
    r.blocks = i + 1;
    if (progress && !progress(r.blocks)) {
      r.error = "the test was stopped";
      return r;
    }
  }
  r.ok = true;
  return r;
}

platform::BenchPass SimFileBench::Write(const std::string& path, std::uint64_t blocks,
                                        const platform::BenchProgress& progress) {
  platform::FolderFacts folder;
  {
    std::lock_guard lock(mutex_);
    auto it = folders_.find(FolderOf(path));
    if (it == folders_.end()) {
      platform::BenchPass r;
      r.error = "cannot create " + path + ": No such file or directory";
      return r;
    }
    folder = it->second;
    if (folder.readOnly) {
      platform::BenchPass r;
      r.error = "cannot create " + path + ": Read-only file system";
      return r;
    }
    // The entry exists at 0 blocks before the transfer, so a stopped pass still leaves a file
    // behind. The lock is released before Pass, so progress callbacks and other threads are not
    // blocked by it.
    files_[path] = 0;
  }
  // Free space caps the pass: with room for 3 blocks and 5 asked, three are written, stored, and
  // the pass then fails with no space left.
  const std::uint64_t room = folder.availBytes / platform::kBenchBlockBytes;
  auto r = Pass(std::min(blocks, room), kWriteMiBs, progress);
  std::lock_guard lock(mutex_);
  files_[path] = r.blocks;
  // Only a completed pass is turned into this error; a stopped one keeps the error Pass gave it.
  if (r.ok && r.blocks < blocks) {
    r.ok = false;
    r.error = "cannot write " + path + ": No space left on device";
  }
  return r;
}

platform::BenchPass SimFileBench::Read(const std::string& path, std::uint64_t blocks,
                                       const platform::BenchProgress& progress) {
  std::uint64_t have = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) {
      platform::BenchPass r;
      r.error = "cannot open " + path + ": No such file or directory";
      return r;
    }
    have = it->second;
  }
  // Asking for more than was written fails after the stored blocks: a 4-block file read for 6
  // passes 4 blocks, then reports no data available.
  auto r = Pass(std::min(blocks, have), kReadMiBs, progress);
  if (r.ok && r.blocks < blocks) {
    r.ok = false;
    r.error = "cannot read " + path + ": No data available";
  }
  return r;
}

bool SimFileBench::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
  // Erasing an absent path also answers true.
  return true;
}

}  // namespace df::sim
