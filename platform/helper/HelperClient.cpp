/*
 * Starts or adopts the privileged helper process and exchanges newline-terminated JSON with it
 * over one stream socket. Start spawns the helper with both its standard input and output on one
 * end of a socket pair, Attach adopts a socket that is already connected, and StartHelper chooses
 * between them from the environment. WaitReady must succeed before Call sends anything: it reads
 * the helper's first line and checks that it names the expected program. Call stamps each request
 * with a fresh id, sends it whole and reads lines until the reply with that id arrives, all under
 * one mutex. Any failure marks the client dead for good, after which every Call answers ENOTCONN
 * at once.
 */
#include "platform/helper/HelperClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace df::helper {

namespace {

// A device command may take a minute (the longest time-out of a request) and a sector read of 1 MiB
// some seconds; a helper silent for longer is taken for hung.
constexpr int kAnswerTimeoutMs = 180000;

bool IsExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, a fixed default list is searched; empty entries are skipped rather than taken
  // as the current directory.
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && IsExecutable(dir + "/" + name)) return dir + "/" + name;
  return {};
}

}  // namespace

std::shared_ptr<HelperClient> HelperClient::Start(const std::vector<std::string>& argv, std::string* why) {
  if (argv.empty() || argv[0].empty()) {
    if (why) *why = "no helper command";
    return nullptr;
  }
  int sv[2];
  // SOCK_CLOEXEC keeps both ends out of any spawned program. The helper still gets sv[1] on its
  // standard input and output, because descriptors made by dup2 do not carry the close-on-exec
  // flag.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    if (why) *why = std::string("socketpair: ") + std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  // After the spawn, the parent drops its own copy of the helper's end, whether or not the spawn
  // worked. That way recv sees end of file once the helper exits, instead of waiting on a socket
  // the parent itself keeps open.
  posix_spawn_file_actions_destroy(&fa);
  ::close(sv[1]);
  if (rc != 0) {
    ::close(sv[0]);
    // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
    if (why) *why = argv[0] + ": " + std::strerror(rc);
    return nullptr;
  }
  return std::shared_ptr<HelperClient>(new HelperClient(sv[0], pid));
}

std::shared_ptr<HelperClient> HelperClient::Attach(int fd) {
  if (fd < 0) return nullptr;
  // A pid of -1 marks a client with no child of its own: the destructor then only closes the
  // socket.
  return std::shared_ptr<HelperClient>(new HelperClient(fd, -1));
}

HelperClient::~HelperClient() {
  // The helper ends when its input does.
  if (fd_ >= 0) ::close(fd_);
  // Closing the socket first gives the helper end of input. It then has about half a second (50
  // checks, 10 ms apart) to exit before SIGTERM; waitpid returning either the pid or -1 ends the
  // wait.
  if (pid_ > 0) {
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still busy with a device command: it ends after it; a helper of the same user is told to go now.
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, WNOHANG);
  }
}

bool HelperClient::Alive() const {
  std::lock_guard lock(mu_);
  return !dead_;
}

// Callers hold mu_. Only the first reason is kept, so later errors caused by the same break don't
// hide it.
void HelperClient::MarkDead(const std::string& why) {
  dead_ = true;
  if (deadWhy_.empty()) deadWhy_ = why;
}

bool HelperClient::ReadLine(std::string* line, int timeoutMs) {
  // A negative time-out means no deadline, and poll is given -1. One deadline covers every recv
  // for this line: with a 1000 ms limit and 400 ms already spent on a partial line, 600 ms remain.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // Buffered lines are served first; any bytes after the newline stay in buffer_ for the next
    // call.
    const auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    // A time-out (r == 0) or a poll error answers false without marking the client dead; only end
    // of file does that.
    if (r <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      MarkDead("the helper ended");
      return false;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

bool HelperClient::WaitReady(int timeoutMs, std::string* why) {
  std::lock_guard lock(mu_);
  if (ready_) return true;
  std::string line;
  // A dead client and a missing line both end the client, so a repeated WaitReady after a failure
  // fails at once through dead_.
  if (dead_ || !ReadLine(&line, timeoutMs)) {
    if (why)
      *why = dead_ ? "the helper ended before it was ready (authentication declined or failed?)"
                   : "the helper did not answer in time";
    MarkDead("the helper did not start");
    return false;
  }
  Json hello = Json::parse(line, nullptr, false);
  // The first line must be a JSON object whose "helper" member names the expected program; any
  // other text ends the client.
  if (hello.is_discarded() || !hello.is_object() || hello.value("helper", std::string()) != "diskfacts-helper") {
    if (why) *why = "the program started is not diskfacts-helper";
    MarkDead("not the helper");
    return false;
  }
  hello_ = std::move(hello);
  ready_ = true;
  return true;
}

HelperClient::Json HelperClient::Call(Json request) {
  std::lock_guard lock(mu_);
  auto gone = [this](const std::string& why) {
    MarkDead(why);
    return Json{{"ok", false}, {"errno", ENOTCONN}, {"error", "the privileged helper is not running (" + deadWhy_ + ")"}};
  };
  // Calling before WaitReady succeeded is refused with "not started", and this too marks the
  // client dead.
  if (dead_ || !ready_) return gone(dead_ ? deadWhy_ : "not started");
  const long long id = nextId_++;
  // Ids start at 1 and rise with each call, so only the reply carrying this id is taken as the
  // answer.
  request["id"] = id;
  const std::string line = request.dump() + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A short send carries on from the
    // first byte not yet sent.
    const ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return gone("the connection to the helper broke");
    done += static_cast<std::size_t>(n);
  }
  for (;;) {
    std::string answer;
    // Each line gets the full answer time-out afresh, so a stream of replies with other ids can
    // keep a call waiting longer than one time-out.
    if (!ReadLine(&answer, kAnswerTimeoutMs)) return gone(dead_ ? deadWhy_ : "the helper stopped answering");
    Json j = Json::parse(answer, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return gone("the helper answered something that is not JSON");
    const auto it = j.find("id");
    // The matching reply is answered as the helper sent it; its "ok" member is not checked here.
    if (it != j.end() && it->is_number_integer() && it->get<long long>() == id) return j;
    // An answer to an earlier request nobody waits for any more: skipped.
  }
}

std::string HelperProgramPath() {
  // Installed: PREFIX/bin/diskfacts and PREFIX/libexec/diskfacts-helper. The build tree: build/ui/diskfacts
  // and build/cli/diskfacts-cli beside build/helper/diskfacts-helper.
  std::error_code ec;
  // /proc/self/exe names the running program, and two levels up is the prefix. A program in
  // /usr/bin gives /usr, so /usr/libexec is tried before /usr/helper.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto prefix = self.parent_path().parent_path();
  for (const auto& p : {prefix / "libexec" / "diskfacts-helper", prefix / "helper" / "diskfacts-helper"})
    if (IsExecutable(p.string())) return p.string();
  return {};
}

std::shared_ptr<HelperClient> StartHelper(std::string* why) {
  if (const char* fd = std::getenv("DISKFACTS_HELPER_FD"); fd && *fd) {
    char* end = nullptr;
    const long n = std::strtol(fd, &end, 10);
    struct stat st {};
    // Refuses text that is not wholly decimal, numbers outside 3..65535 (so the standard streams
    // are never taken), and descriptors that are not open sockets.
    if (end == fd || *end != '\0' || n < 3 || n > 65535 || ::fstat(static_cast<int>(n), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      if (why) *why = "DISKFACTS_HELPER_FD is no socket of this process";
      return nullptr;
    }
    ::fcntl(static_cast<int>(n), F_SETFD, FD_CLOEXEC);
    return HelperClient::Attach(static_cast<int>(n));
  }
  if (const char* cmd = std::getenv("DISKFACTS_HELPER"); cmd && *cmd) {
    std::vector<std::string> argv;
    std::stringstream words(cmd);
    std::string w;
    while (words >> w) argv.push_back(w);
    return HelperClient::Start(argv, why);
  }
  const std::string helper = HelperProgramPath();
  if (helper.empty()) {
    if (why) *why = "diskfacts-helper is not installed";
    return nullptr;
  }
  const std::string pkexec = FindInPath("pkexec");
  if (pkexec.empty()) {
    if (why) *why = "pkexec is not installed (package pkexec)";
    return nullptr;
  }
  // Authentication through pkexec may wait on the user; WaitReady is what tells when it is over.
  return HelperClient::Start({pkexec, helper}, why);
}

}  // namespace df::helper
