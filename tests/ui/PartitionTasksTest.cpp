// The partition tasks panel: "Control" for a selected NTFS partition, the file scan off the window's
// thread and its list, and a scan left running when the selection changes or the window goes.
// The QApplication comes from the environment of this test program (MainWindowTest.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <memory>

#include "app/clsDiskFacts.h"
#include "filelist/NtfsDriveFolder.h"
#include "partitions/FileList.h"
#include "ui/MainWindow.h"
#include "WindowRig.h"

using namespace df;
using namespace df::ui;

namespace {

struct TasksRig : test::WindowRig {
  using WindowRig::WindowRig;
  QPushButton* Tool(int i) const { return w->ToolButton(i); }
  // Waits until the panel's scan has been listed.
  bool WaitListed() const {
    return QTest::qWaitFor([this] { return !w->Tasks()->Running(); }, 30000);
  }
};

// Which tool buttons a partition shows, left to right.
std::vector<int> VisibleTools(const TasksRig& rig) {
  std::vector<std::pair<int, int>> shown;
  for (int i = 0; i < 8; ++i)
    if (!rig.Tool(i)->isHidden()) shown.emplace_back(rig.Tool(i)->x(), i);
  std::sort(shown.begin(), shown.end());
  std::vector<int> order;
  for (const auto& s : shown) order.push_back(s.second);
  return order;
}

TEST(PartitionTasks, ControlLeadsToTheFileScanOnlyForNtfsPartitions) {
  TasksRig rig(DISKFACTS_DEMO_DRIVES);
  const int driveControlX = rig.Tool(kToolControl)->x();
  // 1D carries an NTFS partition, 5D a FAT32 and an ext4 one.
  ASSERT_TRUE(rig.w->SelectPartitionByKey("1D", 1));
  ASSERT_TRUE(rig.w->App()->CurrentDrive->Partition_Is_NTFS(1));
  EXPECT_EQ(VisibleTools(rig), (std::vector<int>{kToolInfo, kToolControl, kToolVbr, kToolMft}));
  EXPECT_TRUE(rig.Tool(kToolControl)->isEnabled());
  QTest::mouseClick(rig.Tool(kToolControl), Qt::LeftButton);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::PartitionTasks);
  EXPECT_TRUE(rig.w->Tasks()->isVisible());
  EXPECT_FALSE(rig.w->Area()->isVisible());
  EXPECT_FALSE(rig.w->Control()->isVisible());
  EXPECT_EQ(rig.w->Tasks()->geometry(), rig.w->Control()->geometry());
  EXPECT_TRUE(rig.w->Tasks()->ScanButton()->isEnabled());
  EXPECT_EQ(rig.w->Tasks()->ScanButton()->text(), "Scan for Files");
  // Another tool brings the page area back and hides the panel.
  QTest::mouseClick(rig.Tool(kToolVbr), Qt::LeftButton);
  EXPECT_FALSE(rig.w->Tasks()->isVisible());
  EXPECT_TRUE(rig.w->Area()->isVisible());
  EXPECT_TRUE(rig.w->ShowPageByName("files"));
  EXPECT_TRUE(rig.w->Tasks()->isVisible());

  for (int p : {1, 3}) {
    ASSERT_TRUE(rig.w->SelectPartitionByKey("5D", p));
    EXPECT_FALSE(rig.w->App()->CurrentDrive->Partition_Is_NTFS(p));
    EXPECT_TRUE(rig.Tool(kToolControl)->isHidden()) << p;
    EXPECT_FALSE(rig.w->ShowPageByName("control")) << p;
    EXPECT_FALSE(rig.w->Tasks()->isVisible()) << p;
  }
  // A drive's "Control" stands at its own place again and leads to the drive's control panel.
  ASSERT_TRUE(rig.w->SelectByKey("1D"));
  EXPECT_EQ(rig.Tool(kToolControl)->x(), driveControlX);
  EXPECT_FALSE(rig.w->ShowPageByName("files"));
  ASSERT_TRUE(rig.w->ShowPageByName("control"));
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Control);
  EXPECT_TRUE(rig.w->Control()->isVisible());
  EXPECT_FALSE(rig.w->Tasks()->isVisible());
}

TEST(PartitionTasks, ABootRecordWithoutMftFactsShowsWhyTheScanCannotStart) {
  // The NTFS demo drive with its boot sector's MFT record size cleared.
  test::TempDir dir("tasks-broken-boot");
  const auto drive = dir.Path() / "drive";
  std::filesystem::create_directories(drive);
  for (const auto& e : std::filesystem::directory_iterator(std::string(DISKFACTS_DEMO_DRIVES) + "/hdd-sata"))
    std::filesystem::copy_file(e.path(), drive / e.path().filename());
  test::WriteAt((drive / "disk.img").string(), 2048 * 512 + 64, {0});
  TasksRig rig(dir.Path().string());
  ASSERT_TRUE(rig.w->SelectPartitionByKey("0D", 1));
  ASSERT_TRUE(rig.w->ShowPageByName("control"));
  PartitionTasks* t = rig.w->Tasks();
  QTest::mouseClick(t->ScanButton(), Qt::LeftButton);
  ASSERT_TRUE(rig.WaitListed());
  const auto expected = rig.w->App()->CurrentDrive->EnumFiles(1);
  ASSERT_FALSE(expected.problem.empty());
  EXPECT_TRUE(t->ProblemLabel()->isVisible());
  EXPECT_TRUE(t->ProblemLabel()->text().endsWith(QString::fromStdString(expected.problem)));
  EXPECT_EQ(t->Files()->rowCount(), 0);
  EXPECT_EQ(t->CountLabel()->text().toStdString(), filelist::Summary(expected));
  EXPECT_TRUE(t->ScanButton()->isEnabled());
}

TEST(PartitionTasks, ScanListsWhatTheModelGivesForTheVolume) {
  test::NtfsDriveFolder folder;
  if (!folder.Ready()) GTEST_SKIP() << folder.Why();
  TasksRig rig(folder.Path());
  ASSERT_TRUE(rig.w->SelectPartitionByKey("0D", 1));
  ASSERT_TRUE(rig.w->ShowPageByName("control"));
  auto drive = rig.w->App()->CurrentDrive;
  PartitionTasks* t = rig.w->Tasks();
  QString atFinished;
  bool filledAtFinished = true;
  QObject::connect(t, &PartitionTasks::Finished, t, [&] {
    atFinished = t->CountLabel()->text();
    filledAtFinished = t->Files()->rowCount() > 0;
  });
  QSignalSpy listed(t, &PartitionTasks::Listed);

  QTest::mouseClick(t->ScanButton(), Qt::LeftButton);
  EXPECT_TRUE(t->Running());
  EXPECT_FALSE(t->ScanButton()->isEnabled());
  EXPECT_EQ(t->EntriesLabel()->text(), QString::number(drive->Partition_VBR_MFT_MaxEntries(1)));
  EXPECT_GT(drive->Partition_VBR_MFT_MaxEntries(1), 0u);
  ASSERT_TRUE(rig.WaitListed());
  EXPECT_EQ(listed.count(), 1);
  EXPECT_EQ(atFinished, "Populate List, please wait ...");
  EXPECT_FALSE(filledAtFinished);

  const auto expected = drive->EnumFiles(1);
  ASSERT_TRUE(expected.problem.empty()) << expected.problem;
  EXPECT_FALSE(t->ProblemLabel()->isVisible());
  EXPECT_EQ(t->CountLabel()->text().toStdString(), filelist::Summary(expected));
  EXPECT_TRUE(t->ScanButton()->isEnabled());
  const auto& cols = filelist::Columns();
  ASSERT_EQ(t->Files()->rowCount(), static_cast<int>(expected.files.size()));
  ASSERT_EQ(t->Files()->columnCount(), static_cast<int>(cols.size()));
  for (int c = 0; c < t->Files()->columnCount(); ++c)
    EXPECT_EQ(t->Files()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), cols[c].caption);
  // The list starts in record order, as the scan found them.
  for (std::size_t r = 0; r < expected.files.size(); ++r)
    for (std::size_t c = 0; c < cols.size(); ++c)
      EXPECT_EQ(t->Files()->index(static_cast<int>(r), static_cast<int>(c)).data().toString().toStdString(),
                filelist::Cell(expected.files[r], cols[c].column))
          << "row " << r << " column " << c;
  for (const auto& [name, size] : test::NtfsDriveFolder::Files()) {
    bool found = false;
    for (const auto& f : expected.files) found = found || (f.name == name && f.size == size);
    EXPECT_TRUE(found) << name;
  }
  // Clicking the "Size" header sorts by value, largest last.
  int sizeColumn = 0;
  while (cols[static_cast<std::size_t>(sizeColumn)].column != filelist::Column::Size) ++sizeColumn;
  t->List()->sortByColumn(sizeColumn, Qt::AscendingOrder);
  const int last = t->Files()->rowCount() - 1;
  std::uint64_t largest = 0;
  for (const auto& f : expected.files) largest = std::max(largest, f.size);
  EXPECT_EQ(t->Files()->FileAt(last).size, largest);
  EXPECT_LE(t->Files()->FileAt(0).size, t->Files()->FileAt(1).size);
}

TEST(PartitionTasks, AScanLeftRunningIsDroppedWhenTheSelectionChangesOrTheWindowCloses) {
  test::NtfsDriveFolder folder;
  if (!folder.Ready()) GTEST_SKIP() << folder.Why();
  {
    TasksRig rig(folder.Path());
    ASSERT_TRUE(rig.w->SelectPartitionByKey("0D", 1));
    ASSERT_TRUE(rig.w->ShowPageByName("control"));
    PartitionTasks* t = rig.w->Tasks();
    QSignalSpy listed(t, &PartitionTasks::Listed);
    QTest::mouseClick(t->ScanButton(), Qt::LeftButton);
    ASSERT_TRUE(t->Running());
    // The drive tile: the panel forgets the partition and its scan.
    ASSERT_TRUE(rig.w->SelectByKey("0D"));
    EXPECT_FALSE(t->Running());
    EXPECT_FALSE(t->isVisible());
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(300);
    EXPECT_EQ(listed.count(), 0);
    EXPECT_EQ(t->Files()->rowCount(), 0);
    EXPECT_TRUE(t->CountLabel()->text().isEmpty());

    // Back on the partition: a new scan, and the window closes while it runs.
    ASSERT_TRUE(rig.w->SelectPartitionByKey("0D", 1));
    ASSERT_TRUE(rig.w->ShowPageByName("control"));
    QTest::mouseClick(t->ScanButton(), Qt::LeftButton);
    ASSERT_TRUE(t->Running());
    rig.w->close();
  }
  // The scan ends on its thread with nothing left to report to.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

}  // namespace
