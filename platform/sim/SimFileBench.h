// The speed test on the simulated machine: folders a test declares, files that exist only in memory,
// and transfers that take their time on the simulated clock (writes at 150, reads at 200 MiB/s).
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/FileBench.h"
#include "platform/sim/SimDrive.h"

namespace df::sim {

class SimFileBench final : public platform::IFileBench {
 public:
  static constexpr double kWriteMiBs = 150;
  static constexpr double kReadMiBs = 200;
  explicit SimFileBench(std::shared_ptr<SimClock> clock) : clock_(std::move(clock)) {}

  void AddFolder(const std::string& folder, std::uint64_t availBytes, bool readOnly = false);
  bool HasFile(const std::string& path);

  std::optional<platform::FolderFacts> Folder(const std::string& folder) override;
  platform::BenchPass Write(const std::string& path, std::uint64_t blocks, const platform::BenchProgress& progress) override;
  platform::BenchPass Read(const std::string& path, std::uint64_t blocks, const platform::BenchProgress& progress) override;
  bool Remove(const std::string& path) override;

 private:
  platform::BenchPass Pass(std::uint64_t blocks, double mibs, const platform::BenchProgress& progress);
  std::string FolderOf(const std::string& path) const;

  std::shared_ptr<SimClock> clock_;
  std::mutex mutex_;
  std::map<std::string, platform::FolderFacts> folders_;
  std::map<std::string, std::uint64_t> files_;  // path -> blocks
};

}  // namespace df::sim
