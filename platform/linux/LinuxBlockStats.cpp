/*
 * Samples the completed read and write counts of a block device from its sysfs stat file, stamped
 * with a clock in 100-ns units. Sample maps a device node to the kernel's name, reads that name's
 * stat file, and hands the text to ParseBlockStat, which keeps the first and fifth fields.
 */
#include "platform/linux/LinuxBlockStats.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace df::platform {

namespace {

std::int64_t MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 3 s and 250 ns give 30,000,002: the nanoseconds are truncated to whole 100-ns
  // units.
  return static_cast<std::int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
}

// The kernel's name of the device behind a node: /dev/mapper/root -> dm-0, /dev/sda1 -> sda1.
std::string KernelName(const std::string& devNode) {
  std::error_code ec;
  auto real = std::filesystem::canonical(devNode, ec);
  // When the node cannot be resolved, its own file name is used instead.
  return (ec ? std::filesystem::path(devNode) : real).filename().string();
}

}  // namespace

LinuxBlockStats::LinuxBlockStats(std::string sysRoot, Clock clock)
    : sysRoot_(std::move(sysRoot)), clock_(clock ? std::move(clock) : Clock(MonotonicNow)) {}

std::optional<IoCounters> ParseBlockStat(const std::string& text) {
  std::istringstream in(text);
  std::uint64_t f[5]{};
  for (auto& v : f)
    if (!(in >> v)) return std::nullopt;
  IoCounters c;
  c.ReadCount = f[0];
  c.WriteCount = f[4];
  return c;
}

std::optional<IoCounters> LinuxBlockStats::Sample(const std::string& devNode) {
  const std::string name = KernelName(devNode);
  // These names would make the path point at class/block itself or at its parent, not at a device.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::ifstream in(std::filesystem::path(sysRoot_) / "class" / "block" / name / "stat");
  if (!in) return std::nullopt;
  std::string line;
  // Reading up to a NUL takes the whole text of the file, not just its first line.
  std::getline(in, line, '\0');
  auto c = ParseBlockStat(line);
  // The time is stamped only when the counters parsed.
  if (c) c->QueryTime = clock_();
  return c;
}

}  // namespace df::platform
