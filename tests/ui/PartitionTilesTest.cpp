// Partition tiles in the drive list and the partition page, driven offscreen over the demo drives
// (the demo SSD carries a small partitioned image).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include <memory>

#include "app/clsDiskFacts.h"
#include "partitions/PartitionPage.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/MainWindow.h"
#include "WindowRig.h"

using namespace df;
using namespace df::ui;

namespace {

// Builds a shown, started MainWindow over all demo drives with in-memory settings. The window's
// message and text-prompt callbacks only record what they are given; the prompt returns `answer`,
// which a test sets before the click that asks. Members are destroyed in reverse order, so `w`
// goes before the platform, settings and lists it refers to.
struct PartsRig {
  MemorySettings settings;
  std::shared_ptr<platform::Platform> platform;
  std::vector<QString> messages;
  std::vector<QString> prompts;
  QString answer;
  std::unique_ptr<MainWindow> w;

  explicit PartsRig(const char* dap = nullptr) {
    // The optional DAP value is stored before the window is built so that Start reads it; the test
    // below passes "0" and gets a list of drives only.
    if (dap) settings.Save("DAP", dap);
    std::string error;
    platform = platform::MakeSimulatedPlatform(DISKFACTS_DEMO_DRIVES, &error);
    EXPECT_TRUE(platform) << error;
    WindowOptions o;
    o.simulated = true;
    o.message = [this](const QString& text, const QString&) { messages.push_back(text); };
    o.askText = [this](const QString& prompt, const QString&, const QString&) {
      prompts.push_back(prompt);
      return answer;
    };
    w = std::make_unique<MainWindow>(platform, settings, o);
    w->show();
    // Start fills the tile list; processEvents then runs whatever it queued.
    w->Start();
    QCoreApplication::processEvents();
  }
  // The first partition tile in the list, or nullptr.
  DriveTile* FirstPartitionTile() const {
    // Tiles are numbered from 1. A drive tile has partition index 0, so the first non-zero one is
    // the first partition of the first drive that has any.
    for (int i = 1; i <= w->TileCount(); ++i)
      if (w->Tile(i)->PartitionIndex() > 0) return w->Tile(i);
    return nullptr;
  }
  std::shared_ptr<clsDiskFacts> DriveOf(const DriveTile* t) const {
    // Finds the catalogue entry whose drive number matches the tile's disk index, or nullptr if
    // none does.
    for (const auto& e : w->App()->Catalogue())
      if (e.drive->Drive_Number() == t->DiskIndex()) return e.drive;
    return nullptr;
  }
  QAction* Action(const char* name) const { return w->findChild<QAction*>(QString::fromLatin1(name)); }
};

TEST(PartitionTiles, EveryDriveIsFollowedByItsPartitionsAndTheHeaderCountsThem) {
  PartsRig rig;
  // `tile` walks the list in step with the catalogue: each drive tile is followed directly by its
  // partitions. With two drives of 0 and 2 partitions: drive A is tile 1, drive B tile 2, its
  // partitions tiles 3 and 4, and `tile` ends at 5.
  int drives = 0, partitions = 0, tile = 1;
  for (const auto& e : rig.w->App()->Catalogue()) {
    ++drives;
    const int n = e.drive->Partition_Count();
    partitions += n;
    // Stops before `Tile(tile + p)` could reach past the last tile.
    ASSERT_LE(tile + n, rig.w->TileCount());
    EXPECT_EQ(rig.w->Tile(tile)->PartitionIndex(), 0);
    EXPECT_EQ(rig.w->Tile(tile)->DiskIndex(), e.drive->Drive_Number());
    for (int p = 1; p <= n; ++p) {
      const DriveTile* t = rig.w->Tile(tile + p);
      EXPECT_EQ(t->PartitionIndex(), p);
      EXPECT_EQ(t->DiskIndex(), e.drive->Drive_Number());
      // A partition tile's name is its drive character, " - " and its label.
      EXPECT_EQ(t->Data().name.toStdString(), e.drive->Partition_DriveChar(p) + " - " + e.drive->Partition_Label(p));
      EXPECT_EQ(t->Data().type.toStdString(), e.drive->Partition_Filesystem(p));
      // Only the start is compared, since the size text may go on after the total.
      EXPECT_TRUE(t->Data().size.startsWith("Total: " + QString::fromStdString(e.drive->Partition_Size(p))));
      EXPECT_EQ(t->Data().picture, 1);
      EXPECT_TRUE(t->Data().temperature.isEmpty());
      EXPECT_TRUE(t->Data().health.isEmpty());
    }
    tile += n + 1;
  }
  // `tile` ends one past the last tile, so the count is one less.
  EXPECT_EQ(rig.w->TileCount(), tile - 1);
  ASSERT_GT(partitions, 0) << "the demo SSD should carry a partitioned image";
  EXPECT_EQ(rig.w->TotalPartitions(), partitions);
  EXPECT_EQ(rig.w->Header(3)->text(),
            QString::number(drives) + " disks, " + QString::number(partitions) + " partitions");
  EXPECT_TRUE(rig.messages.empty());
}

TEST(PartitionTiles, WithoutShowDrivesAndPartitionsOnlyDrivesAreListed) {
  PartsRig rig("0");
  // With DAP set to "0", one tile per catalogue entry and no partition tiles; the header then
  // counts only disks.
  const int drives = rig.w->App()->Catalogue().Count();
  EXPECT_EQ(rig.w->TileCount(), drives);
  EXPECT_EQ(rig.FirstPartitionTile(), nullptr);
  EXPECT_EQ(rig.w->Header(3)->text(), QString::number(drives) + " disks");
}

TEST(PartitionTiles, FillBarTurnsRedBelow71PercentFree) {
  const struct {
    int free;
    QColor colour;
  } cases[] = {{100, QColor(0, 255, 0)}, {71, QColor(0, 255, 0)}, {70, QColor(255, 0, 0)}, {0, QColor(255, 0, 0)}};
  for (const auto& c : cases) EXPECT_EQ(FreeBarColour(c.free), c.colour) << c.free;
}

TEST(PartitionPage, ClickingAPartitionTileDrawsItsPageAndTheDriveTileBringsTheDriveBack) {
  PartsRig rig;
  DriveTile* t = rig.FirstPartitionTile();
  ASSERT_TRUE(t);
  // Clicks at (120, 40) inside the tile, which must select it and open the partition page.
  QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(120, 40));
  EXPECT_EQ(rig.w->SelectedTile(), t->TileIndex());
  EXPECT_TRUE(t->Selected());
  EXPECT_FALSE(rig.w->SelectedIsDisk());
  EXPECT_EQ(rig.w->SelectedPartition(), t->PartitionIndex());
  ASSERT_TRUE(rig.w->App()->CurrentDrive);
  EXPECT_EQ(rig.w->App()->CurrentDrive->Drive_Number(), t->DiskIndex());
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Partition);
  EXPECT_TRUE(rig.w->Area()->isVisible());
  EXPECT_FALSE(rig.w->Control()->isVisible());

  // Every row of the page model is on the canvas.
  auto drive = rig.DriveOf(t);
  ASSERT_TRUE(drive);
  // Builds the page model again on its own so that the canvas can be checked against it.
  const auto model = BuildPartitionPage(*drive, t->PartitionIndex(), false);
  int rows = 0;
  // Only entries of kind Row are counted; other kinds in the model are left out.
  for (const auto& r : model.rows) rows += r.kind == PageRow::Kind::Row ? 1 : 0;
  EXPECT_GE(rows, 12);  // the volume rows are always there
  const QImage& pic = rig.w->Area()->Canvas()->Picture();
  // The picture is as wide as the view but never narrower than 600.
  EXPECT_EQ(pic.width(), std::max(rig.w->Area()->ViewWidth(), 600));
  // At least one row height for each counted row, so no model row is left off the canvas.
  EXPECT_GE(pic.height(), rows * rig.w->Area()->Canvas()->RowHeight());
  // The simulated partitions are not mounted: their label cannot be changed, so no "change" button.
  EXPECT_FALSE(model.changeButton);
  EXPECT_FALSE(rig.w->Area()->Canvas()->CanvasButton(0)->isVisible());

  // The drive's own buttons give way to "VBR" (and "MFT"/"FAT"), which lead into the sector view.
  EXPECT_TRUE(rig.w->ToolButton(kToolInfo)->isChecked());
  for (int i : {kToolSmart, kToolSectors, kToolLogs}) EXPECT_FALSE(rig.w->ToolButton(i)->isVisible()) << i;
  // "Control" stays for an NTFS partition: it leads to the file scan.
  EXPECT_EQ(rig.w->ToolButton(kToolControl)->isVisible(), drive->Partition_Is_NTFS(t->PartitionIndex()));
  EXPECT_TRUE(rig.w->ToolButton(kToolVbr)->isVisible());
  EXPECT_TRUE(rig.w->ToolButton(kToolVbr)->isEnabled());
  // The MFT button shows only when the model gives a caption for it, and then carries that
  // caption.
  EXPECT_EQ(rig.w->ToolButton(kToolMft)->isVisible(), !model.sixCaption.empty());
  if (!model.sixCaption.empty()) {
    EXPECT_EQ(rig.w->ToolButton(kToolMft)->text().toStdString(), model.sixCaption);
  }
  EXPECT_TRUE(rig.w->ToolButton(kToolMft)->isEnabled());
  EXPECT_FALSE(rig.Action("mnuIdentifyStructure")->isVisible());

  // "Information" draws the partition page again.
  QTest::mouseClick(rig.w->ToolButton(kToolInfo), Qt::LeftButton);
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Partition);

  // The drive tile above brings the drive's page and buttons back.
  QTest::mouseClick(rig.w->Tile(t->TileIndex() - t->PartitionIndex()), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(rig.w->SelectedIsDisk());
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Info);
  for (int i : {kToolInfo, kToolSmart, kToolControl, kToolSectors, kToolLogs})
    EXPECT_TRUE(rig.w->ToolButton(i)->isVisible()) << i;
  EXPECT_FALSE(rig.w->ToolButton(kToolVbr)->isVisible());
  EXPECT_FALSE(rig.w->ToolButton(kToolMft)->isVisible());
  EXPECT_TRUE(rig.Action("mnuIdentifyStructure")->isVisible());
  EXPECT_TRUE(rig.messages.empty());
}

TEST(PartitionPage, SelectByKeyAndPartitionNumber) {
  PartsRig rig;
  DriveTile* t = rig.FirstPartitionTile();
  ASSERT_TRUE(t);
  // Builds the selection key from the tile's disk index.
  const std::string key = DriveCatalogue::KeyOf(t->DiskIndex());
  // An out-of-range partition number and an unknown drive key are both refused.
  EXPECT_FALSE(rig.w->SelectPartitionByKey(key, 999));
  EXPECT_FALSE(rig.w->SelectPartitionByKey("99D", 1));
  ASSERT_TRUE(rig.w->SelectPartitionByKey(key, t->PartitionIndex()));
  EXPECT_EQ(rig.w->SelectedTile(), t->TileIndex());
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Partition);
}

TEST(PartitionPage, ChangeIsOfferedForAMountedVolumeAsksForTheLabelAndSaysWhyItWasNotSet) {
  // Partition 1 of 1D (NTFS, no label) is mounted; the other partitions are not.
  test::Machine m;
  ASSERT_TRUE(m.Mount(1, 1, "/mnt/data"));
  test::WindowRig rig(m.platform);
  std::vector<QString> prompts, presets;
  QString answer;
  // Open receives a callback that edits the window options before the window is built; here it
  // records each prompt and its preset and returns `answer`.
  rig.Open([&](WindowOptions& o) {
    o.askText = [&](const QString& prompt, const QString&, const QString& preset) {
      prompts.push_back(prompt);
      presets.push_back(preset);
      return answer;
    };
  });
  ASSERT_TRUE(rig.w->SelectPartitionByKey("1D", 1));
  auto drive = rig.w->App()->CurrentDrive;
  ASSERT_TRUE(drive);
  ASSERT_EQ(drive->Partition_DriveChar(1), "/mnt/data");
  QPushButton* change = rig.w->Area()->Canvas()->CanvasButton(0);
  ASSERT_TRUE(change->isVisible());
  EXPECT_EQ(change->text(), "change");

  // An empty answer counts as cancelled: the prompt appears once, but no message follows.
  answer.clear();  // cancelled: nothing happens
  QTest::mouseClick(change, Qt::LeftButton);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].toStdString(), "Set Label for Partition /mnt/data");
  // A volume without a label starts with an empty box, not with the page's "no Label".
  EXPECT_EQ(drive->Partition_Label(1), "no Label");
  EXPECT_TRUE(presets[0].isEmpty()) << presets[0].toStdString();
  EXPECT_TRUE(rig.messages.empty());

  // The simulated volume cannot really be renamed; the user is told why.
  answer = "DATA";
  QTest::mouseClick(change, Qt::LeftButton);
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_TRUE(rig.messages[0].startsWith("The label was not changed: ")) << rig.messages[0].toStdString();
  EXPECT_EQ(rig.w->CurrentPage(), PageKind::Partition);

  // A partition that is not mounted offers no "change".
  ASSERT_TRUE(rig.w->SelectPartitionByKey("5D", 1));
  EXPECT_FALSE(rig.w->Area()->Canvas()->CanvasButton(0)->isVisible());
}

}  // namespace
