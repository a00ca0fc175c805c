// The sector view, the snapshot menu entries and the benchmark panel of the window, driven offscreen
// over the simulated demo drives.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/clsDiskFacts.h"
#include "partitions/PartitionPage.h"
#include "platform/sim/SimFileBench.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/DriveTile.h"
#include "ui/MainWindow.h"
#include "WindowRig.h"

using namespace df;
using namespace df::ui;

namespace {

// Opens a window over the simulated demo drives and routes its message and file dialogs through
// recorders. messages collects every message text. asked records each file request's filter and
// save flag. fileAnswer is returned by every file request, and an empty answer acts as a cancelled
// dialog. Written files go into a per-process temporary folder.
struct SectorRig {
  MemorySettings settings;
  std::shared_ptr<platform::Platform> platform;
  std::vector<QString> messages;
  QString fileAnswer;
  std::vector<std::pair<QString, bool>> asked;  // filter, save
  std::unique_ptr<MainWindow> w;
  std::filesystem::path tmp;

  SectorRig() {
    std::string error;
    platform = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &error);
    EXPECT_TRUE(platform) << error;
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing files.
    tmp = std::filesystem::temp_directory_path() / ("df-ui-sectors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    WindowOptions o;
    o.simulated = true;
    o.message = [this](const QString& text, const QString&) { messages.push_back(text); };
    o.askFile = [this](const QString&, const QString& filter, bool save) {
      asked.emplace_back(filter, save);
      return fileAnswer;
    };
    w = std::make_unique<MainWindow>(platform, settings, o);
    w->show();
    w->Start();
    // Processing events lets the window finish starting up before a test inspects it.
    QCoreApplication::processEvents();
  }
  // The window is destroyed before its folder is removed; passing error_code keeps remove_all from
  // throwing out of the destructor.
  ~SectorRig() {
    w.reset();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  // Returns null when no action has that object name, so callers that dereference it expect the
  // action to exist.
  QAction* Action(const char* name) const { return w->findChild<QAction*>(QString::fromLatin1(name)); }
  std::string File(const char* name) const { return (tmp / name).string(); }
};

TEST(SectorPage, ToolButtonShowsTheMbrAndTheStripNavigates) {
  SectorRig rig;
  ASSERT_TRUE(rig.w->SelectByKey("1D"));  // the demo disk with a partitioned image
  QTest::mouseClick(rig.w->ToolButton(kToolSectors), Qt::LeftButton);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Sector);
  auto* sp = rig.w->Sectors();
  EXPECT_TRUE(sp->Strip()->isVisible());
  ASSERT_TRUE(sp->Model() && sp->Model()->read);
  EXPECT_EQ(sp->BrowserSector(), 0u);
  EXPECT_EQ(sp->Model()->lines[31].hex[14], "55");
  EXPECT_EQ(rig.w->Area()->Canvas()->Picture().width(), 1001);
  EXPECT_GE(rig.w->Area()->Canvas()->Picture().height(), 33 * rig.w->Area()->Canvas()->RowHeight());

  // Back from sector 0 leaves the view at sector 0.
  QTest::mouseClick(sp->BackButton(), Qt::LeftButton);
  EXPECT_EQ(sp->BrowserSector(), 0u);
  QTest::mouseClick(sp->ForwardButton(), Qt::LeftButton);
  EXPECT_EQ(sp->BrowserSector(), 1u);
  EXPECT_EQ(sp->SectorBox()->text(), "1");
  sp->SectorBox()->setText("2048");
  QTest::keyClick(sp->SectorBox(), Qt::Key_Return);
  EXPECT_EQ(sp->BrowserSector(), 2048u);
  // Text that is not a number is ignored, and the view stays at the last valid sector.
  sp->SectorBox()->setText("abc");
  QTest::keyClick(sp->SectorBox(), Qt::Key_Return);
  EXPECT_EQ(sp->BrowserSector(), 2048u);
  // Beyond the end: only the header and the reason, no message box loop.
  rig.w->ShowSector(1953525168ull);
  EXPECT_FALSE(sp->Model()->read);
  EXPECT_TRUE(rig.messages.empty());
  // Another page hides the strip.
  QTest::mouseClick(rig.w->ToolButton(kToolInfo), Qt::LeftButton);
  EXPECT_FALSE(sp->Strip()->isVisible());
}

TEST(SectorPage, SaveSectorAndSaveMbrWriteExactlyOneSector) {
  SectorRig rig;
  ASSERT_TRUE(rig.w->SelectByKey("1D"));
  QTest::mouseClick(rig.w->ToolButton(kToolSectors), Qt::LeftButton);
  auto* sp = rig.w->Sectors();
  // dump.bin is filled with 2000 bytes first, so a size of exactly 512 shows the save replaced the
  // old contents instead of appending to them.
  std::ofstream(rig.File("dump.bin"), std::ios::binary) << std::string(2000, 'x');
  // The answer has no extension; the file checked afterwards is dump.bin, and the filter asked for
  // is "*.bin".
  rig.fileAnswer = QString::fromStdString(rig.File("dump"));
  QTest::mouseClick(sp->SaveMbrButton(), Qt::LeftButton);
  ASSERT_EQ(std::filesystem::file_size(rig.File("dump.bin")), 512u);
  ASSERT_EQ(rig.asked.size(), 1u);
  EXPECT_EQ(rig.asked[0].first, "*.bin");
  // Cancelled: nothing is written.
  rig.fileAnswer.clear();
  sp->Show(5);
  QTest::mouseClick(sp->SaveButton(), Qt::LeftButton);
  // An empty answer with the extension added would be ".bin", and that file not existing shows
  // nothing was written.
  EXPECT_FALSE(std::filesystem::exists(rig.File(".bin")));
  // A sector that cannot be read is not offered for saving.
  rig.asked.clear();
  // For the unreadable sector, Save asks for no file name and reports one message containing
  // "could not be read".
  rig.w->ShowSector(1953525168ull);
  QTest::mouseClick(sp->SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(rig.asked.empty());
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_TRUE(rig.messages[0].contains("could not be read"));
}

TEST(SectorPage, PartitionButtonsOpenTheViewAtTheirSectors) {
  SectorRig rig;
  ASSERT_TRUE(rig.w->SelectPartitionByKey("5D", 1));  // the demo SSD's FAT32 partition
  auto drive = rig.w->App()->CurrentDrive;
  ASSERT_TRUE(drive);
  // The partition page model is built directly from the drive, and its vbrTarget and sixTarget
  // give the sectors the two tool buttons must open.
  const auto model = BuildPartitionPage(*drive, 1, false);
  ASSERT_TRUE(model.sixHasTarget) << "the demo partition is FAT32";
  EXPECT_EQ(rig.w->ToolButton(kToolMft)->text(), "FAT");
  QTest::mouseClick(rig.w->ToolButton(kToolVbr), Qt::LeftButton);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Sector);
  EXPECT_EQ(rig.w->Sectors()->BrowserSector(), model.vbrTarget);
  EXPECT_EQ(rig.w->Sectors()->Model()->lines[0].hex[0], "EB");  // the boot sector's jump
  QTest::mouseClick(rig.w->ToolButton(kToolMft), Qt::LeftButton);
  EXPECT_EQ(rig.w->Sectors()->BrowserSector(), model.sixTarget);
  // The pop-up menu holds the partition and its FAT root.
  QStringList captions;
  // Collects the captions of the top-level entries and one level of submenu entries.
  for (QAction* a : rig.w->Sectors()->Menu()->actions()) {
    captions << a->text();
    if (a->menu())
      for (QAction* s : a->menu()->actions()) captions << s->text();
  }
  EXPECT_TRUE(captions.contains("Goto MBR (Sector 0)"));
  EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [](const QString& c) { return c.endsWith(" (FAT Root)"); }))
      << captions.join("|").toStdString();
}

TEST(SnapshotMenu, SaveAndOpenAddADriveTile) {
  SectorRig rig;
  ASSERT_TRUE(rig.Action("mnuSaveDisk")->isVisible());
  ASSERT_TRUE(rig.Action("mnuOpenDisk")->isEnabled());
  ASSERT_TRUE(rig.w->SelectByKey("1D"));
  rig.fileAnswer = QString::fromStdString(rig.File("snap"));
  rig.Action("mnuSaveDisk")->trigger();
  // The saved snapshot gets ".ozd" added to its name and must be exactly 1416 bytes long.
  ASSERT_EQ(std::filesystem::file_size(rig.File("snap.ozd")), 1416u);
  const int tiles = rig.w->TileCount();
  const int drives = rig.w->App()->Catalogue().Count();
  rig.fileAnswer = QString::fromStdString(rig.File("snap.ozd"));
  rig.Action("mnuOpenDisk")->trigger();
  EXPECT_TRUE(rig.messages.empty()) << rig.messages.front().toStdString();
  EXPECT_EQ(rig.w->App()->Catalogue().Count(), drives + 1);
  EXPECT_EQ(rig.w->TileCount(), tiles + 1);  // a snapshot has no partitions
  // The opened snapshot must take the last catalogue position, drives + 1.
  auto snap = rig.w->App()->Catalogue().ByPosition(drives + 1);
  EXPECT_EQ(snap->Drive_Type(), kDriveTypeSnapshot);
  // Its tile shows the health of the drive it came from.
  const auto drive = TileDataFor(*rig.w->App()->Catalogue().ByKey("1D"), 50), copy = TileDataFor(*snap, 50);
  EXPECT_FALSE(drive.health.isEmpty());
  EXPECT_EQ(copy.health, drive.health);
  EXPECT_EQ(copy.healthRed, drive.healthRed);

  // A 300-byte file, shorter than the 1416-byte snapshot, must be rejected with one message naming
  // the file, and no drive may be added.
  std::ofstream(rig.File("cut.ozd"), std::ios::binary) << std::string(300, '\1');
  rig.fileAnswer = QString::fromStdString(rig.File("cut.ozd"));
  rig.Action("mnuOpenDisk")->trigger();
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_TRUE(rig.messages[0].contains("cut.ozd"));
  EXPECT_EQ(rig.w->App()->Catalogue().Count(), drives + 1);
}

TEST(BenchmarkPanel, ReachableFromTheToolBarAndRunsOffTheWindowThread) {
  SectorRig rig;
  // The simulated platform's bench must be a SimFileBench, so the test can add a folder and check
  // afterwards for leftover files.
  auto* io = dynamic_cast<sim::SimFileBench*>(rig.platform->bench.get());
  ASSERT_NE(io, nullptr);
  EXPECT_TRUE(rig.w->ToolButton(kToolBenchmark)->isVisible());
  QTest::mouseClick(rig.w->ToolButton(kToolBenchmark), Qt::LeftButton);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Benchmark);
  auto* b = rig.w->Benchmark();
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(rig.w->Area()->isVisible());
  EXPECT_TRUE(b->SizeOption(0)->isChecked());
  EXPECT_EQ(b->SizeOption(4)->text(), "1 GB");
  EXPECT_EQ(b->WriteLabel()->text(), "Write:");
  // The simulated drives mount nothing: nothing to test, and the panel says so.
  EXPECT_EQ(b->Partitions()->count(), 0);
  EXPECT_FALSE(b->StartButton()->isEnabled());
  EXPECT_FALSE(b->StatusLabel()->text().isEmpty());

  // Adds a 1 GiB folder (1 << 30 bytes) to the simulated bench and lists it in the combo box
  // directly, since the panel found no volumes of its own.
  io->AddFolder("/sim/vol", 1ull << 30);
  b->Partitions()->addItem("/sim/vol");
  b->SizeOption(1)->setChecked(true);
  // The spy is set up before StartTest so that the Finished signal cannot be missed.
  QSignalSpy done(b, &BenchmarkPage::Finished);
  b->StartTest();
  // Running is already true when StartTest returns, so the run continues off the window thread;
  // wait spins the event loop for up to ten seconds.
  EXPECT_TRUE(b->Running());
  ASSERT_TRUE(done.wait(10000));
  // Events are processed after the signal so that the label updates it triggered are in place
  // before the labels are read.
  QCoreApplication::processEvents();
  EXPECT_FALSE(b->Running());
  EXPECT_EQ(b->WriteLabel()->text(), "Write: 150 MByte/s");
  EXPECT_EQ(b->ReadLabel()->text(), "Read: 200 MByte/s");
  // The benchmark's ORDFBM.dat file must be gone from the folder once the run has finished.
  EXPECT_FALSE(io->HasFile("/sim/vol/ORDFBM.dat"));
  // Another tool button hides the panel.
  QTest::mouseClick(rig.w->ToolButton(kToolInfo), Qt::LeftButton);
  EXPECT_FALSE(b->isVisible());
}

}  // namespace

// The benchmark offers every volume the information page lists as mounted on the drive, also one the
// partition table does not lead to ("/" on a disk whose table holds no partition starting there).
TEST(BenchmarkPanel, ListsTheMountPointsTheInformationPageShows) {
  test::Machine m;
  ASSERT_TRUE(m.Mount(2, 0, "/"));
  ASSERT_TRUE(m.Mount(1, 1, "/mnt/data"));
  test::WindowRig rig(m.platform);
  rig.Open();
  ASSERT_TRUE(rig.w->SelectByKey("2D"));
  // The information page text is tab-separated, one key and value per line, so the mount point is
  // matched as a whole line.
  const QString info = rig.w->Area()->Canvas()->PageText();
  EXPECT_TRUE(info.contains("Mount Points\t/\n")) << info.toStdString();
  QComboBox* roots = rig.w->Benchmark()->Partitions();
  // "/" is the only entry, and with it listed the Start button is enabled.
  ASSERT_EQ(roots->count(), 1);
  EXPECT_EQ(roots->itemText(0), "/");
  EXPECT_TRUE(rig.w->Benchmark()->StartButton()->isEnabled());
  // A partition's mount point is listed once, from the partition table.
  ASSERT_TRUE(rig.w->SelectByKey("1D"));
  // Selecting drive 1D refills the list, which holds the partition's mount point exactly once.
  ASSERT_EQ(roots->count(), 1);
  EXPECT_EQ(roots->itemText(0), "/mnt/data");
}
