// The connection to the privileged helper (diskfacts-helper): a process started with its standard
// input and output on one end of a socket pair, spoken to in JSON lines. Calls may come from several
// threads; they are sent one at a time.
#pragma once
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace df::helper {

class HelperClient {
 public:
  using Json = nlohmann::json;

  // Starts `argv` (argv[0] is looked up in PATH when it has no slash). The helper may still be asking
  // for a password: WaitReady tells when it is there. nullptr with *why when it cannot be started.
  static std::shared_ptr<HelperClient> Start(const std::vector<std::string>& argv, std::string* why);
  // Speaks over `fd`, a socket already connected to a helper; the client owns it from now on.
  static std::shared_ptr<HelperClient> Attach(int fd);
  ~HelperClient();
  HelperClient(const HelperClient&) = delete;
  HelperClient& operator=(const HelperClient&) = delete;

  // Readable when the helper's first line (or the end of the connection) has arrived.
  int Fd() const { return fd_; }
  // Waits for the helper's first line, up to `timeoutMs` (-1: as long as it takes): true when the
  // helper introduced itself; false with *why when it ended (authentication declined or failed) or
  // said something else.
  bool WaitReady(int timeoutMs, std::string* why);
  bool Ready() const { return ready_; }
  // The helper's first line: its version, protocol and user id.
  const Json& Hello() const { return hello_; }
  // Sends one request and answers the helper's reply. A helper that is gone answers
  // {"ok": false, "errno": ENOTCONN, "error": ...}.
  Json Call(Json request);
  // False once the connection broke.
  bool Alive() const;

 private:
  HelperClient(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  // One line from the helper; false when the connection ended or nothing came within `timeoutMs`.
  bool ReadLine(std::string* line, int timeoutMs);
  void MarkDead(const std::string& why);

  mutable std::mutex mu_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string buffer_;
  bool ready_ = false;
  bool dead_ = false;
  std::string deadWhy_;
  Json hello_;
  long long nextId_ = 1;
};

// The helper program: the installed one, or beside the running program when it runs from the build tree.
std::string HelperProgramPath();

// Starts the helper the way this session reaches it:
//   DISKFACTS_HELPER_FD=N     N is a socket connected to a helper that runs already (tests);
//   DISKFACTS_HELPER="CMD …"  that command is started directly, without pkexec (tests, development);
//   otherwise                 pkexec with the helper program (polkit action org.orlo.diskfacts.helper).
// nullptr with *why when none of them can be started (no pkexec, no helper program).
std::shared_ptr<HelperClient> StartHelper(std::string* why);

}  // namespace df::helper
