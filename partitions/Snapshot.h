// Drive snapshot files (.ozd): the IDENTIFY data and the S.M.A.R.T. attribute and threshold slots
// of one drive, little-endian, in a fixed layout. Encoding and decoding are pure; Save and Load add
// the file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drives/Bytes.h"
#include "drives/DriveRecord.h"

namespace df::snapshot {

inline constexpr std::size_t kHeaderSize = 184;  // format, three flags, reserved
inline constexpr std::size_t kFlagIdentify = 4;
inline constexpr std::size_t kFlagAttributes = 8;
inline constexpr std::size_t kFlagThresholds = 12;
inline constexpr std::size_t kIdentifySize = 512;
inline constexpr std::size_t kSlotsSize = kSmartSlots * kSmartEntrySize;  // 360
inline constexpr std::size_t kFileSize = kHeaderSize + kIdentifySize + 2 * kSlotsSize;
static_assert(kFileSize == 1416);
inline constexpr std::uint32_t kFormat = 1;

struct Contents {
  bool hasIdentify = false;
  bool hasAttributes = false;
  bool hasThresholds = false;
  std::array<std::uint16_t, 256> identify{};
  std::array<SmartAttributeEntry, kSmartSlots> attributes{};
  std::array<SmartThresholdEntry, kSmartSlots> thresholds{};
};

// The 1416 bytes of a snapshot of this record (all three blocks).
std::vector<std::uint8_t> Encode(const DriveRecord& rec);
// The contents of a snapshot file; nothing, with *why set, when the bytes are not one: a wrong
// format value, a flag other than 0 or 1, a file shorter or longer than its flags say.
std::optional<Contents> Decode(Bytes file, std::string* why);

// The file name a save dialog's answer becomes: ".ozd" appended unless it ends in "ozd".
std::string OzdFileName(const std::string& chosen);
// Writes the snapshot; empty on success, else one line naming the file and the reason.
std::string Save(const DriveRecord& rec, const std::string& path);
// Reads a snapshot file; nothing, with *why naming the file and what is wrong, when it is not one.
// Anything but a regular file (a FIFO, a device, a folder) is refused without being read.
std::optional<Contents> Load(const std::string& path, std::string* why);

// Puts the contents into a record of a snapshot drive (type 101) with this number.
void Apply(const Contents& c, int driveNumber, DriveRecord& rec);
// The number of a snapshot opened at this many seconds after midnight: 1000 + the seconds, rounded.
int NumberAt(double secondsSinceMidnight);
// The same for now (local time).
int NumberNow();

}  // namespace df::snapshot
