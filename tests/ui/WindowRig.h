// A started main window over simulated drives, with settings in memory and the messages it would show
// collected; tests of the window's pages and panels build on it. Also a simulated machine on which
// volumes can be mounted and disks taken away while the window runs.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clsDiskFacts.h"
#include "platform/Sectors.h"
#include "platform/sim/SimulatedPlatform.h"
#include "settings/ISettings.h"
#include "ui/MainWindow.h"

namespace df::test {

// The simulated machine's disk list with volumes added and disks left out, changeable at any time.
class ChangingDisks final : public platform::IDiskEnumerator {
 public:
  explicit ChangingDisks(std::shared_ptr<platform::IDiskEnumerator> base) : base_(std::move(base)) {}
  std::vector<platform::VolumeEntry> volumes;
  std::vector<int> gone;  // disk numbers no longer there
  std::vector<platform::DiskEntry> EnumerateDisks() override {
    auto d = base_->EnumerateDisks();
    d.erase(std::remove_if(d.begin(), d.end(),
                           [this](const platform::DiskEntry& e) {
                             return std::find(gone.begin(), gone.end(), e.number) != gone.end();
                           }),
            d.end());
    return d;
  }
  std::vector<platform::VolumeEntry> EnumerateVolumes() override {
    auto v = base_->EnumerateVolumes();
    v.insert(v.end(), volumes.begin(), volumes.end());
    return v;
  }

 private:
  std::shared_ptr<platform::IDiskEnumerator> base_;
};

// Volume facts of the volumes mounted on the simulated machine.
class MountedVolumes final : public platform::IVolumeInfo {
 public:
  std::vector<platform::VolumeFacts> volumes;
  std::optional<platform::VolumeFacts> Volume(const std::string& mountPoint) override {
    for (const auto& v : volumes)
      if (v.mountPoint == mountPoint) return v;
    return std::nullopt;
  }
};

// A simulated machine whose disks and mounts the test changes.
struct Machine {
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<ChangingDisks> disks;
  std::shared_ptr<MountedVolumes> mounts = std::make_shared<MountedVolumes>();

  explicit Machine(const std::string& drives = DISKFACTS_DEMO_DRIVES) {
    std::string error;
    platform = platform::MakeSimulatedPlatform(drives, &error);
    EXPECT_TRUE(platform) << error;
    if (!platform) return;
    disks = std::make_shared<ChangingDisks>(platform->disks);
    platform->disks = disks;
    platform->volumes = mounts;
  }
  // Mounts partition `partition` (0: the whole disk, where no partition starts) of disk `number` at
  // `mountPoint`; false when the disk has no such partition.
  bool Mount(int number, int partition, const std::string& mountPoint) {
    platform::DiskEntry disk;
    for (const auto& e : disks->EnumerateDisks())
      if (e.number == number) disk = e;
    if (disk.number < 0) return false;
    std::uint64_t start = 0;
    if (partition > 0) {
      auto probe = std::make_shared<clsDiskFacts>(platform);
      probe->SetDevNode(disk.devNode);
      probe->KeepDisk(disk);
      probe->AddDisk(disk.number, disk.instanceId, kDriveTypePhysical);
      probe->GetDiskFacts();
      if (!probe->PartitionAt(partition)) return false;
      start = probe->Partition_StartSector(partition) * 512;
    } else {
      start = 1ull << 40;  // on the disk, but where no partition of the table starts
    }
    const std::string node = disk.devNode + "p" + std::to_string(partition);
    platform::VolumeEntry v;
    v.mountPoint = mountPoint;
    v.devNode = node;
    v.busType = disk.busType;
    v.firstExtentDisk = number;
    v.sizeBytes = 1 << 30;
    disks->volumes.push_back(v);
    platform::VolumeFacts f;
    f.mountPoint = mountPoint;
    f.devNode = node;
    f.startByte = start;
    f.fsType = "ntfs";
    f.totalBytes = 1 << 30;
    f.freeBytes = f.availBytes = 1 << 29;
    mounts->volumes.push_back(f);
    return true;
  }
  void Unmount(const std::string& mountPoint) {
    auto& v = disks->volumes;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& e) { return e.mountPoint == mountPoint; }), v.end());
    auto& f = mounts->volumes;
    f.erase(std::remove_if(f.begin(), f.end(), [&](const auto& e) { return e.mountPoint == mountPoint; }), f.end());
  }
};

struct WindowRig {
  MemorySettings settings;
  std::shared_ptr<platform::Platform> platform;
  std::vector<QString> messages;
  std::unique_ptr<ui::MainWindow> w;

  explicit WindowRig(const std::string& drives = DISKFACTS_DEMO_DRIVES) {
    std::string error;
    platform = platform::MakeSimulatedPlatform(drives, &error);
    EXPECT_TRUE(platform) << error;
    Open();
  }
  // Over a machine of the test's own (not opened yet: call Open).
  explicit WindowRig(std::shared_ptr<platform::Platform> p) : platform(std::move(p)) {}
  void Open(const std::function<void(ui::WindowOptions&)>& more = {}) {
    ui::WindowOptions o;
    o.simulated = true;
    o.message = [this](const QString& text, const QString&) { messages.push_back(text); };
    if (more) more(o);
    w = std::make_unique<ui::MainWindow>(platform, settings, o);
    w->show();
    w->Start();
    QCoreApplication::processEvents();
  }
};

}  // namespace df::test
