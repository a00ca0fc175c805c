// Two processes writing one history file at once, and a writer killed in the middle of its work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "HistoryTestUtil.h"

namespace df::history {
namespace {

using test::DiskSample;
using test::kT0;

constexpr int kReadings = 100;

// Runs `body` in a child process; its return value is the child's exit code.
template <typename F>
pid_t Child(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(HistoryProcesses, TwoWritersAtOnceNeitherCorruptNorBlockEachOther) {
  test::TempFolder dir;
  const std::string file = dir.File("h.sqlite");
  // As the window and the service do: each records its own drives and the drive both of them see.
  auto writer = [&file](const std::string& own) {
    return [file, own] {
      std::string why;
      auto store = HistoryStore::Open(file, HistoryStore::Mode::ReadWrite, &why);
      if (!store) return 100;
      int failed = 0;
      for (int i = 0; i < kReadings; ++i) {
        const std::int64_t t = kT0 + 600 * i;
        for (const std::string& serial : {own, std::string("SHARED")}) {
          const auto r = store->Record(DiskSample(t, serial, {{5, i / 10}, {194, 30 + i % 7}}), 540, &why);
          if (r == RecordResult::Failed || r == RecordResult::ReadOnly) ++failed;
        }
      }
      return std::min(failed, 99);
    };
  };
  const pid_t a = Child(writer("A"));
  const pid_t b = Child(writer("B"));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(ExitCode(a), 0);
  EXPECT_EQ(ExitCode(b), 0);

  auto store = test::OpenWritable(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->IntegrityCheck(), "ok");
  for (const std::string serial : {"A", "B", "SHARED"}) {
    auto d = store->FindDrive(DiskSample(kT0, serial, {}).identity);
    ASSERT_TRUE(d) << serial;
    // The drive both saw is stored once per interval, not twice.
    EXPECT_EQ(store->ReadingCount(d->id), kReadings) << serial;
  }
}

TEST(HistoryProcesses, AWriterKilledInTheMiddleOfATransactionLeavesAReadableFile) {
  test::TempFolder dir;
  const std::string file = dir.File("h.sqlite");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child commits 20 readings one by one, then writes many more in one transaction that it never
  // finishes: it says so and goes on until it is killed.
  const pid_t pid = Child([&] {
    ::close(ready[0]);
    std::string why;
    auto store = HistoryStore::Open(file, HistoryStore::Mode::ReadWrite, &why);
    if (!store) return 1;
    std::int64_t t = kT0;
    for (int i = 0; i < 20; ++i, t += 600)
      if (store->Record(DiskSample(t, "S1", {{5, i}, {9, i}})) != RecordResult::Written) return 2;
    if (!store->Begin()) return 3;
    for (int i = 0;; ++i, t += 600) {
      store->Record(DiskSample(t, "S1", {{5, 100 + i}, {9, i}}));
      if (i == 2000 && ::write(ready[1], "x", 1) != 1) return 4;
    }
  });
  ASSERT_GT(pid, 0);
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(ExitCode(pid), 128 + SIGKILL);

  auto store = test::OpenWritable(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->IntegrityCheck(), "ok");
  auto d = store->FindDrive(DiskSample(kT0, "S1", {}).identity);
  ASSERT_TRUE(d);
  EXPECT_EQ(store->ReadingCount(d->id), 20);  // the committed readings, none of the unfinished ones
  EXPECT_EQ(store->LastReadingTime(d->id), kT0 + 19 * 600);
  EXPECT_EQ(store->Record(DiskSample(kT0 + 20 * 600, "S1", {{5, 20}})), RecordResult::Written);
}

TEST(HistoryProcesses, AWriterKilledAtARandomMomentLosesAtMostTheReadingBeingWritten) {
  test::TempFolder dir;
  const std::string file = dir.File("h.sqlite");
  int progress[2];
  ASSERT_EQ(::pipe(progress), 0);
  // The child reports each committed reading; it is killed somewhere in the middle of one.
  const pid_t pid = Child([&] {
    ::close(progress[0]);
    std::string why;
    auto store = HistoryStore::Open(file, HistoryStore::Mode::ReadWrite, &why);
    if (!store) return 1;
    for (int i = 0;; ++i) {
      if (store->Record(DiskSample(kT0 + 600 * i, "S1", {{5, i}, {9, i}, {194, i % 50}})) != RecordResult::Written)
        return 2;
      const int n = i + 1;
      if (::write(progress[1], &n, sizeof n) != sizeof n) return 3;
    }
  });
  ASSERT_GT(pid, 0);
  ::close(progress[1]);
  int committed = 0;
  while (committed < 60) ASSERT_EQ(::read(progress[0], &committed, sizeof committed), static_cast<ssize_t>(sizeof committed));
  ::kill(pid, SIGKILL);
  EXPECT_EQ(ExitCode(pid), 128 + SIGKILL);
  // Reports still in the pipe are readings committed before the kill.
  int n = 0;
  while (::read(progress[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) committed = n;
  ::close(progress[0]);

  auto store = test::OpenWritable(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->IntegrityCheck(), "ok");
  auto d = store->FindDrive(DiskSample(kT0, "S1", {}).identity);
  ASSERT_TRUE(d);
  const auto stored = store->ReadingCount(d->id);
  EXPECT_GE(stored, committed);
  EXPECT_LE(stored, committed + 1);  // the one committed but not yet reported
}

}  // namespace
}  // namespace df::history
