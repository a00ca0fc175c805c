#include "app/DriveSnapshot.h"

#include "partitions/Snapshot.h"

namespace df {

std::string Save_Disk(const clsDiskFacts& drive, const std::string& path, std::string* written) {
  if (path.empty()) return "no file name given";
  // A drive without IDENTIFY data would come back as a drive of zeros.
  if (drive.Record().IDENTIFY_IS_OK == kFalse16)
    return "the drive has no IDENTIFY data, so there is nothing to save in a snapshot";
  const std::string name = snapshot::OzdFileName(path);
  if (written) *written = name;
  return snapshot::Save(drive.Record(), name);
}

std::shared_ptr<clsDiskFacts> Open_Disk(DriveCatalogue& catalogue, std::shared_ptr<platform::Platform> platform,
                                        const std::string& path, int number, std::string* why) {
  auto contents = snapshot::Load(path, why);
  if (!contents) return nullptr;
  if (number < kFirstSnapshotNumber) number = kFirstSnapshotNumber;
  // Two snapshots opened within one second would share a number, and after 01:06:40 the numbers reach
  // those of the RAID volumes (5000 on): a number that is taken gives way to the next free one.
  for (int tries = 0; catalogue.Contains(DriveCatalogue::KeyOf(number)) && tries < 100000; ++tries) ++number;
  if (catalogue.Contains(DriveCatalogue::KeyOf(number))) {
    if (why) *why = path + ": no free drive number is left for another snapshot";
    return nullptr;
  }
  auto drive = std::make_shared<clsDiskFacts>(std::move(platform));
  snapshot::Apply(*contents, number, drive->MutableRecord());
  // The attribute values were read when the snapshot was taken.
  drive->SMART_NotRead = !contents->hasAttributes;
  drive->SMART_ThresholdsMissing = !contents->hasThresholds;
  drive->GetDiskFacts();
  catalogue.Add(drive, DriveCatalogue::KeyOf(number));
  return drive;
}

}  // namespace df
