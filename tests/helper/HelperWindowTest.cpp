// The window as a user without root rights: it reaches the drives through a helper that runs (as root,
// when the test does) on the other end of a socket, and shows their S.M.A.R.T. page.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "HelperProcess.h"

namespace df::test {
namespace {

namespace fs = std::filesystem;

std::string Window() {
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "ui" / "diskfacts").string();
}

// Runs the window with the helper's socket as fd 3, as user `nobody` when the test runs as root; answers its
// exit status.
int RunWindow(int helperFd, const std::vector<std::string>& args, std::string* err) {
  const std::string errFile = ::testing::TempDir() + "helper-window-" + std::to_string(::getpid()) + ".err";
  std::vector<std::string> argv;
  if (::geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  argv.push_back(Window());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "DISKFACTS_HELPER_FD=3", "HOME=/tmp",
                                  "XDG_RUNTIME_DIR=/tmp", "PATH=/usr/bin:/bin:/usr/sbin:/sbin"};
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, helperFd, 3);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, errFd, 1);
  posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, cargs[0], &fa, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(errFd);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  *err = Slurp(errFile);
  fs::remove(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HelperWindow, ANonRootWindowShowsSmartThroughTheHelper) {
  if (!fs::exists(Window())) GTEST_SKIP() << "the window is not built";
  ASSERT_FALSE(HelperBinary().empty());
  HelperProcess helper({HelperBinary(), "--simulate", DISKFACTS_DEMO_DRIVES, "--trace-commands"});
  const int fd = helper.TakeFd();
  ASSERT_GE(fd, 0);
  const fs::path dir = fs::path(::testing::TempDir()) / ("helper-window-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::all);
  const std::string png = (dir / "smart.png").string();

  std::string err;
  const int rc = RunWindow(fd, {"--select", "0D", "--page", "smart", "--screenshot", png}, &err);
  ::close(fd);
  // The S.M.A.R.T. page is offered only for a drive whose S.M.A.R.T. data were read.
  EXPECT_EQ(rc, 0) << err;
  EXPECT_TRUE(fs::exists(png)) << err;
  EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0, 10000u);
  // The window's commands went through the helper: READ DATA reached drive 0D there.
  bool readData = false;
  std::istringstream in(helper.ErrorOutput());
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '{') continue;
    const Json j = Json::parse(line);
    readData |= j.value("drive", "") == "0D" && j.value("command", "") == "0xB0" && j.value("features", "") == "0xD0";
  }
  EXPECT_TRUE(readData) << helper.ErrorOutput().substr(0, 3000);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace df::test
