// Drive snapshots of catalogue drives: saving the selected drive, and opening a snapshot file as a
// drive of its own (type 101) that reads no device and no partition table.
#pragma once
#include <memory>
#include <string>

#include "app/DriveCatalogue.h"

namespace df {

// Writes the drive's snapshot to `path` (".ozd" appended unless the name ends in "ozd"); empty on
// success, else one line saying why nothing (or not all) was written. *written gets the file name used.
std::string Save_Disk(const clsDiskFacts& drive, const std::string& path, std::string* written = nullptr);

// Loads `path` as a new snapshot drive numbered `number` (the next free number when that key is
// taken), gathers its facts and appends it to the catalogue. nullptr with *why naming the file and
// the fault when the file is not a snapshot; nothing is added then.
std::shared_ptr<clsDiskFacts> Open_Disk(DriveCatalogue& catalogue, std::shared_ptr<platform::Platform> platform,
                                        const std::string& path, int number, std::string* why);

}  // namespace df
