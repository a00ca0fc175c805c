/*
 * Builds and refreshes the catalogue of drives. Main creates the program-wide log objects, reads
 * the partition setting and calls GetList. GetList empties the catalogue, has GetDriveListEx add
 * one object per listed disk, adds array volumes after them, attaches mount points and, when
 * acquisition is on, fills every entry. RelistIfChanged reruns GetList with keep_ and changed_
 * pointing at its own locals, so that Kept lets unchanged physical disks carry their former
 * objects over; both pointers are null outside that call. Each procedure stores a step number in
 * `line` so its error message names where it stopped.
 */
#include "app/Application.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/ListChanges.h"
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
    // Codes below 6 end start-up with the too-old message before any object is created.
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
    // The catalogue starts empty on every call and the current drive is forgotten; RelistIfChanged
    // restores it afterwards when its object survives.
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
      if (!IsArrayVolume(v)) continue;
      bool found = false;
      // Every RAID entry whose product and vendor match the volume is updated, not just the first,
      // and the size only grows: an entry of 500 GB meeting a volume of 1000 GB ends at 1000 GB.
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
    // Only physical drives get volume mount points here, and kept objects are left with those they
    // already hold; array volumes got theirs above whatever this flag says.
    if (ShowPartitions) {
      for (const auto& v : volumes) {
        for (const auto& e : catalogue_)
          if (e.drive->Drive_Type() == kDriveTypePhysical && VolumeOfDisk(v, e.drive->Drive_Number()) &&
              !Kept(e.key))
            e.drive->AddPartition(v.mountPoint);
      }
    }

    line = 4;
    // Acquisition runs after the whole list is built, so each drive is filled with its mount
    // points already attached; RelistIfChanged turns it off.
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
      if (!Listable(disk)) {
        DebugLog(fmt::format("GetDriveListEx: skipped {} (number {} out of range)", disk.devNode, disk.number));
        continue;
      }
      const std::string key = DriveCatalogue::KeyOf(disk.number);
      if (Kept(key)) {
        // A disk that did not change keeps its object: it is not asked anything again.
        catalogue_.Add(keep_->ByKey(key), key);
        continue;
      }
      auto drive = std::make_shared<clsDiskFacts>(platform_);
      drive->SetDevNode(disk.devNode);
      drive->KeepDisk(disk);
      drive->AddDisk(disk.number, disk.instanceId, kDriveTypePhysical);
      if (options_.processEvents) options_.processEvents();
      drive->GetHiddenAreas();
      // A second disk with the same number ends the enumeration, so the disks after it are not
      // listed.
      if (!catalogue_.Add(drive, key)) {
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

namespace df {

bool Application::Kept(const std::string& key) const {
  // Outside RelistIfChanged both pointers are null, so nothing is kept and every disk gets a new
  // object.
  if (!keep_ || !changed_ || !keep_->Contains(key)) return false;
  // RAID and snapshot objects are never carried over here: arrays are rebuilt by GetList, and
  // snapshots are added back by RelistIfChanged.
  if (keep_->ByKey(key)->Drive_Type() != kDriveTypePhysical) return false;
  return std::find(changed_->begin(), changed_->end(), key) == changed_->end();
}

bool Application::RelistIfChanged(std::vector<std::string>* changed) {
  if (!platform_ || !platform_->disks) return false;
  std::vector<std::string> keys;
  try {
    const auto now = StatesOf(platform_->disks->EnumerateDisks(), platform_->disks->EnumerateVolumes(), ShowPartitions);
    keys = ChangedKeys(StatesOf(catalogue_), now);
  } catch (const std::exception& e) {
    DebugLog(fmt::format("RelistIfChanged: {}", e.what()));
    return false;
  }
  if (changed) *changed = keys;
  if (keys.empty()) return false;
  // The former catalogue is copied into a local so keep_ can point at it while GetList rebuilds
  // catalogue_; the shared_ptr copies keep the old objects alive meanwhile.
  const DriveCatalogue before = catalogue_;
  const auto current = CurrentDrive;
  keep_ = &before;
  changed_ = &keys;
  const bool acquire = options_.acquire;
  // Acquisition is off during the rebuild so kept objects are sent nothing; the caller acquires
  // the objects of the changed keys.
  options_.acquire = false;
  GetList();
  options_.acquire = acquire;
  // The pointers are cleared before `before` and `keys` go out of scope; GetList catches
  // std::exception itself, so an error there still reaches this line.
  keep_ = nullptr;
  changed_ = nullptr;
  // Snapshots the user opened are not on the machine's list: they stay at the end.
  for (const auto& e : before)
    if (e.drive->Drive_Type() == kDriveTypeSnapshot && !catalogue_.Contains(e.key)) catalogue_.Add(e.drive, e.key);
  // The drive shown stays the current one when its object was kept.
  for (const auto& e : catalogue_)
    if (e.drive == current) CurrentDrive = current;
  return true;
}

}  // namespace df
