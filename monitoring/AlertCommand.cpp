#include "monitoring/AlertCommand.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace df::monitoring {

std::vector<std::string> CommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::string w;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) words.push_back(std::move(w));
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(std::move(w));
  return words;
}

#ifdef _WIN32
CommandOutcome RunAlertCommand(const std::vector<std::string>&, const DriveAlert&, double) {
  return {false, "alert commands are not supported on this system"};
}
#else

namespace {

// A variable's value as one line: line ends would let a value pose as a second line of a log.
std::string OneLine(const std::string& v) {
  std::string o;
  for (char c : v) o += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
  return o;
}

}  // namespace

CommandOutcome RunAlertCommand(const std::vector<std::string>& words, const DriveAlert& alert, double limitSeconds) {
  if (words.empty()) return {false, "no command"};
  // This process's environment without the alert's names, then the alert's values.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "DISKFACTS_", 10) != 0) env.emplace_back(*e);
  env.push_back("DISKFACTS_DEVICE=" + OneLine(alert.device));
  env.push_back("DISKFACTS_SERIAL=" + OneLine(alert.serial));
  env.push_back("DISKFACTS_MODEL=" + OneLine(alert.model));
  env.push_back("DISKFACTS_EVENT=" + OneLine(alert.event));
  env.push_back("DISKFACTS_TEXT=" + OneLine(alert.text));
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = words;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a command that hangs is stopped with everything it started; default
  // signal handling, whatever this process set.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Nothing to read: a command that asks the terminal gets end of file, not the user's keys.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return {false, fmt::format("could not be started: {}", std::strerror(rc))};

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
      if (WIFEXITED(status)) {
        // posix_spawnp reports a missing program through status 127 on some systems.
        return {false, fmt::format("exited with status {}", WEXITSTATUS(status))};
      }
      if (WIFSIGNALED(status)) return {false, fmt::format("ended by signal {}", WTERMSIG(status))};
      return {false, "ended abnormally"};
    }
    if (done < 0 && errno != EINTR) return {false, fmt::format("cannot be waited for: {}", std::strerror(errno))};
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return {false, fmt::format("stopped after its time limit of {:g} s", limitSeconds)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
#endif

}  // namespace df::monitoring
