#include "app/Application.h"

#include <fmt/format.h>

#include "drives/DebugLog.h"

namespace df {

Application::Application(std::shared_ptr<platform::Platform> platform, ISettings& settings, StartupOptions options)
    : platform_(std::move(platform)), settings_(settings), options_(std::move(options)) {}

void Application::Message(const std::string& text, const std::string& title) const {
  if (options_.messageBox) options_.messageBox(text, title);
}

bool Application::Main(int osVersionCode) {
  int line = 2;
  try {
    if (osVersionCode < 6) {
      Message(kTooOldSystemMessage, kMessageTitle);
      return false;
    }
    line = 4;
    LogSelectiveSelfTest = std::make_unique<clsLogSelectiveSelfTest>();
    LogSelfTest = std::make_unique<clsLogSelfTest>();
    LogError = std::make_unique<clsLogError>();
    LogNCQ = std::make_unique<clsLogNCQ>();
    LogStreamError = std::make_unique<clsLogStreamError>();
    line = 5;
    ShowPartitions = FlagFromText(settings_.Get("DAP", "1"), true);
    line = 6;
    GetList();
    return true;
  } catch (const std::exception& e) {
    Message(fmt::format("Error 5 ({}), line {} in procedure Main of Modul Module1", e.what(), line), "");
    return false;
  }
}

void Application::GetList() {
  int line = 1;
  try {
    catalogue_ = DriveCatalogue();
    CurrentDrive.reset();
    int raidCounter = 0;
    if (!platform_ || !platform_->disks) return;

    line = 3;
    GetDriveListEx(kDiskInterfaceClass);

    // Linux shows the member disks of an md or device-mapper array next to the array, and each
    // member has its own S.M.A.R.T.; so the arrays are listed after the physical disks instead of
    // replacing them.
    line = 2;
    auto volumes = platform_->disks->EnumerateVolumes();
    for (const auto& v : volumes) {
      if (v.busType != 8) continue;
      bool found = false;
      for (const auto& e : catalogue_) {
        auto& d = *e.drive;
        if (d.Drive_Type() == kDriveTypeRaid && d.Record().Drive_ProductID == v.raidProduct &&
            d.Record().Drive_VendorID == v.raidVendor) {
          if (!v.mountPoint.empty()) d.AddPartition(v.mountPoint);
          if (v.raidSizeBytes > d.Record().Drive_LengthBytes) d.MutableRecord().Drive_LengthBytes = v.raidSizeBytes;
          found = true;
        }
      }
      if (!found) {
        auto drive = std::make_shared<clsDiskFacts>(platform_);
        drive->AddRAID(v.raidProduct, v.raidVendor, raidCounter);
        drive->SetDevNode(v.devNode);
        // The volume's size is the array's (the sum of what the array holds).
        drive->MutableRecord().Drive_LengthBytes = v.raidSizeBytes;
        if (!v.mountPoint.empty()) drive->AddPartition(v.mountPoint);
        if (options_.processEvents) options_.processEvents();
        catalogue_.Add(drive, DriveCatalogue::KeyOf(drive->Drive_Number()));
        ++raidCounter;
      }
    }

    line = 3;
    if (ShowPartitions) {
      for (const auto& v : volumes) {
        if (v.busType == 8 || v.mountPoint.empty() || v.firstExtentDisk < 0) continue;
        for (const auto& e : catalogue_)
          if (e.drive->Drive_Type() == kDriveTypePhysical && e.drive->Drive_Number() == v.firstExtentDisk)
            e.drive->AddPartition(v.mountPoint);
      }
    }

    line = 4;
    if (options_.acquire)
      for (const auto& e : catalogue_) e.drive->GetDiskFacts();
  } catch (const std::exception& e) {
    Message(fmt::format("Error 5 ({}) in line {} procedure GetList of Formular frmMain", e.what(), line), "");
  }
}

void Application::GetDriveListEx(const std::string& /*InterfaceClass*/) {
  int line = 1;
  try {
    auto disks = platform_->disks->EnumerateDisks();
    for (const auto& disk : disks) {
      line = 4;
      if (disk.number < 0 || disk.number >= kMaxPhysicalDrives) {
        DebugLog(fmt::format("GetDriveListEx: skipped {} (number {} out of range)", disk.devNode, disk.number));
        continue;
      }
      auto drive = std::make_shared<clsDiskFacts>(platform_);
      drive->SetDevNode(disk.devNode);
      drive->KeepDisk(disk);
      drive->AddDisk(disk.number, disk.instanceId, kDriveTypePhysical);
      if (options_.processEvents) options_.processEvents();
      drive->GetHiddenAreas();
      if (!catalogue_.Add(drive, DriveCatalogue::KeyOf(disk.number))) {
        DebugLog(fmt::format(
            "Error 457 (This key is already associated with an element of this collection) in line {} in "
            "procedure GetDriveListEx of Klassenmodul frmMain",
            line));
        return;
      }
    }
  } catch (const std::exception& e) {
    DebugLog(fmt::format("Error 5 ({}) in line {} in procedure GetDriveListEx of Klassenmodul frmMain", e.what(),
                         line));
  }
}

}  // namespace df
