// Where the operating-system facts of a Linux system are read from: files, directories, the kernel.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace df {

struct KernelIdentity {
  std::string release;  // "6.1.0-18-amd64"
  std::string machine;  // "x86_64"
};

// Paths are absolute as on the running system ("/etc/os-release").
class ISystemFactsSource {
 public:
  virtual ~ISystemFactsSource() = default;
  // The whole file, or nullopt when it cannot be read.
  virtual std::optional<std::string> ReadText(const std::string& path) const = 0;
  // Whether a file, directory or link (also a dangling one) exists there.
  virtual bool Exists(const std::string& path) const = 0;
  // The names in a directory, or nullopt when it cannot be read.
  virtual std::optional<std::vector<std::string>> ListDirectory(const std::string& path) const = 0;
  virtual std::optional<KernelIdentity> Kernel() const = 0;
};

// The files of this machine, or of a copy of its tree below `root` (then the kernel identity comes
// from root/proc/sys/kernel/osrelease and root/proc/sys/kernel/arch).
class RealSystemFactsSource final : public ISystemFactsSource {
 public:
  explicit RealSystemFactsSource(std::string root = "/");
  std::optional<std::string> ReadText(const std::string& path) const override;
  bool Exists(const std::string& path) const override;
  std::optional<std::vector<std::string>> ListDirectory(const std::string& path) const override;
  std::optional<KernelIdentity> Kernel() const override;

 private:
  std::string Resolve(const std::string& path) const;
  std::string root_;
};

// Facts held in memory, for tests.
class FakeSystemFactsSource final : public ISystemFactsSource {
 public:
  void AddFile(const std::string& path, std::string text);
  // A link or empty file that is only checked for existence.
  void AddEntry(const std::string& path);
  void SetKernel(KernelIdentity k) { kernel_ = std::move(k); }

  std::optional<std::string> ReadText(const std::string& path) const override;
  bool Exists(const std::string& path) const override;
  std::optional<std::vector<std::string>> ListDirectory(const std::string& path) const override;
  std::optional<KernelIdentity> Kernel() const override { return kernel_; }

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> entries_;  // every path added and each of its parent directories
  std::optional<KernelIdentity> kernel_;
};

}  // namespace df
