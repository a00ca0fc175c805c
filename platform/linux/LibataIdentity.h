// The IDENTIFY words libata read when it attached a disk, as sysfs shows them
// (/sys/class/ata_device/devX.Y/id: 256 words in hexadecimal). Reading them sends the drive nothing,
// so a sleeping disk keeps sleeping.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace df::platform {

// 256 hexadecimal words separated by white space, word n at bytes 2n (low) and 2n+1 (high).
// False for anything else (fewer or more words, a word above FFFFh, all words zero).
bool ParseLibataIdText(std::string_view text, std::array<std::uint8_t, 512>* out);

// The `id` file of the ATA device behind the block device major:minor, below the sysfs root `sysRoot`
// ("/sys"): the block device's path leads to its ataN port; the port's device is the one whose number
// matches the SCSI target (dev N.T, or N.C.0 behind a port multiplier), or the only one.
std::optional<std::string> FindLibataIdFile(const std::string& sysRoot, unsigned major, unsigned minor);

// The cached IDENTIFY data of the block device open as fd; false when it is no libata disk.
bool ReadLibataIdentifyForFd(int fd, const std::string& sysRoot, std::array<std::uint8_t, 512>* out);

}  // namespace df::platform
