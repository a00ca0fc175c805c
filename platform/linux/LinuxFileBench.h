// The speed test's file I/O on Linux: O_DIRECT with page-aligned buffers; where a file system refuses
// O_DIRECT, buffered I/O with fsync and the file's cached pages dropped before reading.
#pragma once
#include "platform/FileBench.h"

namespace df::platform {

class LinuxFileBench final : public IFileBench {
 public:
  std::optional<FolderFacts> Folder(const std::string& folder) override;
  BenchPass Write(const std::string& path, std::uint64_t blocks, const BenchProgress& progress) override;
  BenchPass Read(const std::string& path, std::uint64_t blocks, const BenchProgress& progress) override;
  bool Remove(const std::string& path) override;
};

}  // namespace df::platform
