#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "monitoring/History.h"
#include "monitoring/Timers.h"

namespace df::monitoring {
namespace fs = std::filesystem;

namespace {

DriveReading TwoAttributeDrive() {
  DriveReading d;
  d.key = "0D";
  d.smartAvailable = true;
  d.valuesKnown = true;
  d.attributes.push_back({1, 1, "Raw Read Error Rate", 200, 200, 51, 0, false});
  d.attributes.push_back({2, 194, "Temperature", 114, 100, 0, 281474976710655.0, false});
  return d;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HistoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("df-history-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

TEST(History, TxtIsAppendedUnlessTheNameEndsInLowerCaseTxt) {
  struct Case {
    const char* chosen;
    const char* used;
  } cases[] = {{"log.txt", "log.txt"}, {"log", "log.txt"}, {"log.TXT", "log.TXT.txt"}, {"log.txt.bak", "log.txt.bak.txt"},
               {"/tmp/a b", "/tmp/a b.txt"}};
  for (const auto& c : cases) EXPECT_EQ(HistoryFileName(c.chosen), c.used) << c.chosen;
}

TEST(History, HeaderAndLineAlignThreeColumnsPerAttribute) {
  const auto d = TwoAttributeDrive();
  EXPECT_EQ(HistoryHeader(d),
            "Orlo DiskFacts S.M.A.R.T.\r\n\r\n\r\nTime\tRaw Read Error Rate\tValue\tRaw\tTemperature\tValue\tRaw\r\n");
  // A raw value of 0 is "0"; the largest 48-bit raw value is written whole, without exponent.
  EXPECT_EQ(HistoryLine("07:05:09", d), "07:05:09\t\t200\t0\t\t114\t281474976710655\r\n");
  EXPECT_EQ(ClockText(7, 5, 9), "07:05:09");
  EXPECT_EQ(ClockText(23, 59, 0), "23:59:00");
}

TEST(History, TextIsWindows1252) {
  EXPECT_EQ(ToWindows1252("Temp \xC2\xB0" "C"), "Temp \xB0" "C");
  EXPECT_EQ(ToWindows1252("\xE2\x82\xAC"), "\x80");      // euro sign
  EXPECT_EQ(ToWindows1252("\xE2\x80\x93"), "\x96");      // en dash
  EXPECT_EQ(ToWindows1252("\xE4\xB8\xAD"), "?");         // no byte for it
  EXPECT_EQ(ToWindows1252("a\xC3"), "a?");              // cut-off sequence
  EXPECT_EQ(ToWindows1252("\xFF\xFE"), "??");
}

TEST_F(HistoryFiles, RecorderFollowsTheRulesOfTheMenuAndThePage) {
  HistoryRecorder r;
  const auto drive = TwoAttributeDrive();
  MonitorTimers timers;
  auto choose = [&](long index, std::optional<std::string> file, const DriveReading& d) {
    timers.history.Stop();
    const auto res = r.Start(index, file, d);
    if (res == HistoryRecorder::StartResult::Started) timers.SetHistoryTimer(index, 0);
    return res;
  };
  EXPECT_EQ(choose(0, (dir_ / "h").string(), drive), HistoryRecorder::StartResult::Off);
  EXPECT_EQ(choose(2, std::nullopt, drive), HistoryRecorder::StartResult::Cancelled);
  DriveReading noSmart;
  noSmart.key = "1D";
  // A drive without S.M.A.R.T. asks for a file, then records nothing and starts no timer.
  EXPECT_EQ(choose(2, (dir_ / "none").string(), noSmart), HistoryRecorder::StartResult::NoSmart);
  EXPECT_FALSE(fs::exists(dir_ / "none.txt"));
  EXPECT_FALSE(timers.history.Running());

  ASSERT_EQ(choose(2, (dir_ / "h").string(), drive), HistoryRecorder::StartResult::Started);
  EXPECT_TRUE(timers.history.Running());
  const fs::path file = dir_ / "h.txt";
  const std::string header = ReadAll(file);
  // Information page showing: nothing is written; a sleeping (unread) drive: nothing either.
  EXPECT_FALSE(r.Tick(false, drive, "10:00:00"));
  EXPECT_FALSE(r.Tick(true, std::nullopt, "10:05:00"));
  EXPECT_EQ(ReadAll(file), header);
  EXPECT_TRUE(r.Tick(true, drive, "10:10:00"));
  EXPECT_TRUE(r.Tick(true, drive, "10:15:00"));
  EXPECT_EQ(ReadAll(file), header + HistoryLine("10:10:00", drive) + HistoryLine("10:15:00", drive));
  // The same choice again asks for a file and truncates it.
  ASSERT_EQ(choose(2, file.string(), drive), HistoryRecorder::StartResult::Started);
  EXPECT_EQ(ReadAll(file), header);
}

TEST_F(HistoryFiles, AnUnwritableFileIsReportedOncePerEpisode) {
  HistoryWriter w;
  const auto d = TwoAttributeDrive();
  EXPECT_FALSE(w.Create((dir_ / "missing-folder" / "h.txt").string(), d));
  auto first = w.TakeError();
  ASSERT_TRUE(first);
  EXPECT_NE(first->find("missing-folder"), std::string::npos);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(w.Append("10:00:00", d));
  EXPECT_FALSE(w.TakeError());  // one message, not one per tick
  // The folder appears: writing works again, and a later failure is a new episode.
  fs::create_directories(dir_ / "missing-folder");
  EXPECT_TRUE(w.Append("10:01:00", d));
  fs::remove_all(dir_ / "missing-folder");
  EXPECT_FALSE(w.Append("10:02:00", d));
  EXPECT_TRUE(w.TakeError());
}

namespace {

// Tab-separated cells of each line after the three title lines.
std::vector<std::size_t> CellsPerLine(const std::string& file) {
  std::vector<std::size_t> cells;
  std::istringstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (++n <= 3) continue;
    cells.push_back(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1);
  }
  return cells;
}

}  // namespace

TEST_F(HistoryFiles, StartedWhileTheDriveSleepsTheColumnsComeWithItsFirstRead) {
  DriveReading asleep;  // as the drive object reads before its first page: S.M.A.R.T., no values yet
  asleep.key = "0D";
  asleep.smartAvailable = true;
  asleep.sleeping = true;
  HistoryRecorder r;
  const fs::path file = dir_ / "h.txt";
  ASSERT_EQ(r.Start(2, file.string(), asleep), HistoryRecorder::StartResult::Started);
  EXPECT_EQ(ReadAll(file), HistoryTitle());
  EXPECT_FALSE(r.Tick(true, std::nullopt, "10:00:00"));  // still asleep
  const auto d = TwoAttributeDrive();
  EXPECT_TRUE(r.Tick(true, d, "10:05:00"));
  EXPECT_TRUE(r.Tick(true, d, "10:10:00"));
  EXPECT_EQ(ReadAll(file), HistoryHeader(d) + HistoryLine("10:05:00", d) + HistoryLine("10:10:00", d));
  // No line has more columns than the header.
  const auto cells = CellsPerLine(ReadAll(file));
  ASSERT_EQ(cells.size(), 3u);
  for (std::size_t c : cells) EXPECT_EQ(c, cells[0]);
}

TEST_F(HistoryFiles, AfterAShortWriteTheNextLineStartsOnItsOwn) {
  const auto d = TwoAttributeDrive();
  HistoryWriter w;
  const fs::path file = dir_ / "h.txt";
  ASSERT_TRUE(w.Create(file.string(), d));
  ASSERT_TRUE(w.Append("10:00:00", d));
  const auto before = fs::file_size(file);
  // The disk fills up: room for five more bytes only, so the next line is cut short.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(before + 5);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool cut = w.Append("10:05:00", d);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(cut);
  EXPECT_TRUE(w.TakeError());
  ASSERT_EQ(fs::file_size(file), before + 5);  // a piece of the line is in the file
  // Room again: the next line is whole and on a line of its own.
  ASSERT_TRUE(w.Append("10:10:00", d));
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find("\r\n" + HistoryLine("10:10:00", d)), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - HistoryLine("10:10:00", d).size()), HistoryLine("10:10:00", d));
  const std::string cutPiece = HistoryLine("10:05:00", d).substr(0, 5);
  EXPECT_NE(text.find(cutPiece + "\r\n10:10:00"), std::string::npos) << text;
}

TEST_F(HistoryFiles, APathThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const auto d = TwoAttributeDrive();
  const fs::path fifo = dir_ / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader holds the FIFO open, so a writer would not even block: it is refused all the same.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const fs::path folder = dir_ / "folder.txt";
  fs::create_directories(folder);
  struct Case {
    fs::path path;
    const char* says;
  } cases[] = {{fifo, "FIFO"}, {folder, "folder"}, {"/dev/null", "device"}};
  for (const auto& c : cases) {
    HistoryWriter w;
    EXPECT_FALSE(w.Create(c.path.string(), d)) << c.path;
    const auto e = w.TakeError();
    ASSERT_TRUE(e) << c.path;
    EXPECT_NE(e->find(c.says), std::string::npos) << *e;
    EXPECT_NE(e->find(c.path.string()), std::string::npos) << *e;
  }
  // A file that becomes a FIFO after the start is refused at the next line.
  HistoryWriter w;
  const fs::path file = dir_ / "h.txt";
  ASSERT_TRUE(w.Create(file.string(), d));
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const int reader2 = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader2, 0);
  EXPECT_FALSE(w.Append("10:00:00", d));
  ASSERT_TRUE(w.TakeError());
  char buf[16];
  EXPECT_LE(::read(reader2, buf, sizeof buf), 0);  // nothing went into the pipe
  ::close(reader);
  ::close(reader2);
}

}  // namespace df::monitoring
