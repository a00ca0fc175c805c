// diskfacts-helper: the privileged part of DiskFacts. Started once per session (through pkexec) by the
// window or the command line, it reads one JSON request per line on its standard input and writes one
// JSON answer per line on its standard output, until its input ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "helper/HelperServer.h"
#include "platform/CommandTrace.h"
#include "platform/Platform.h"
#include "platform/helper/HelperOps.h"

#ifndef DISKFACTS_VERSION
#define DISKFACTS_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: diskfacts-helper [--simulate DIR] [--trace-commands]\n"
    "The privileged helper of DiskFacts: reads one JSON request per line on standard input and answers\n"
    "one JSON line each on standard output, until standard input ends. The window and diskfacts-cli\n"
    "start it through pkexec; started so it takes no options.\n"
    "  --simulate DIR     serve the simulated drives in DIR instead of this machine's (for tests)\n"
    "  --trace-commands   write every command sent to a device as one JSON line on standard error\n"
    "  --version          print the version\n";

bool WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string simulate;
  bool trace = false;
  // Started through pkexec, the helper runs as root for another user: it takes no options then, so
  // nobody can have it read fixture files or write anywhere on their behalf.
  const bool elevated = std::getenv("PKEXEC_UID") != nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--version") {
      std::printf("diskfacts-helper %s\n", DISKFACTS_VERSION);
      return 0;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (elevated) {
      std::fprintf(stderr, "diskfacts-helper: started through pkexec it takes no options\n");
      return 2;
    }
    if (a == "--simulate" && i + 1 < argc && argv[i + 1][0] != '\0') {
      simulate = argv[++i];
    } else if (a == "--trace-commands") {
      trace = true;
    } else {
      std::fprintf(stderr, "diskfacts-helper: unknown option '%.60s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // A reader that went away ends the helper through a failed write, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  ::umask(077);
  if (::chdir("/") != 0) return 1;

  std::shared_ptr<df::platform::Platform> simulated;
  if (!simulate.empty()) {
    std::string error;
    simulated = df::platform::MakeSimulatedPlatform(simulate, &error);
    if (!simulated) {
      std::fprintf(stderr, "diskfacts-helper: %s\n", error.c_str());
      return 1;
    }
  }
  std::shared_ptr<df::platform::CommandTraceSink> sink;
  if (trace) {
    sink = std::make_shared<df::platform::CommandTraceSink>();
    sink->write = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
  df::helper::HelperServer server([&](bool loop) {
    auto p = simulated ? simulated : df::platform::MakeLinuxPlatform(loop);
    if (sink) df::platform::EnableCommandTrace(*p, sink);
    return p;
  });

  if (!WriteAll(1, server.Hello(simulated != nullptr) + "\n")) return 1;
  std::string pending;
  bool discarding = false;  // inside a line that was too long: everything up to its end is dropped
  std::vector<char> buf(65536);
  for (;;) {
    const ssize_t n = ::read(0, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::size_t start = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      if (buf[i] != '\n') continue;
      if (discarding) {
        discarding = false;
      } else if (pending.size() + (i - start) > df::helper::kMaxRequestLine) {
        if (!WriteAll(1, server.TooLong() + "\n")) return 0;
      } else {
        pending.append(buf.data() + start, i - start);
        const std::string answer = pending.empty() ? std::string() : server.Handle(pending);
        if (!answer.empty() && !WriteAll(1, answer + "\n")) return 0;
      }
      pending.clear();
      start = i + 1;
    }
    if (!discarding) {
      pending.append(buf.data() + start, static_cast<std::size_t>(n) - start);
      if (pending.size() > df::helper::kMaxRequestLine) {
        pending.clear();
        discarding = true;
        if (!WriteAll(1, server.TooLong() + "\n")) return 0;
      }
    }
  }
  return 0;
}
