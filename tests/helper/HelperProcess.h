// A diskfacts-helper process for the tests: started with its standard input and output on a socket
// the test writes raw bytes to and reads answer lines from, its standard error in a file.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/helper/HelperClient.h"

extern char** environ;

namespace df::test {

using Json = nlohmann::json;

// The helper program of this build tree.
inline std::string HelperBinary() { return helper::HelperProgramPath(); }

// Runs a program to the end with its output and error streams in files; answers the exit status.
struct Ran {
  int rc = -1;
  std::string out, err;
};
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HelperProcess {
 public:
  // Starts `argv` (the helper, possibly behind setpriv) with `extraFd` given to it as fd 3 when >= 0.
  explicit HelperProcess(std::vector<std::string> argv) {
    errFile_ = ::testing::TempDir() + "helper-stderr-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFF) + ".txt";
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    ::close(err);
    fd_ = sv[0];
  }
  ~HelperProcess() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      for (int i = 0; i < 300 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(errFile_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  int Fd() const { return fd_; }
  pid_t Pid() const { return pid_; }
  std::string ErrorOutput() const { return Slurp(errFile_); }
  // Gives the socket away (to a window started with it); the test then speaks no more over it.
  int TakeFd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Still running (not ended, not crashed).
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  bool SendRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next line the helper writes; empty when none came within `timeoutMs`.
  std::string ReadLine(int timeoutMs = 20000) {
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return {};
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  Json ReadJson(int timeoutMs = 20000) {
    const std::string line = ReadLine(timeoutMs);
    Json j = Json::parse(line, nullptr, false);
    return j.is_discarded() ? Json() : j;
  }

  // One request, its answer.
  Json Request(const Json& rq) {
    if (!SendRaw(rq.dump() + "\n")) return Json();
    return ReadJson();
  }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string errFile_;
  std::string buffer_;
};

}  // namespace df::test
