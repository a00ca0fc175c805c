// mkfixture for demo disk images: a small NTFS volume written into an image, with a boot sector, a
// master file table of the system files and the described files, its mirror and the volume's name
// and version; enough for the boot-record facts and the file scan, with no file contents.
//   "ntfs": {"start": 2048, "sectors": 1953519616, "serial": "0x1C2B3A4D5E6F7081", "label": "DATA",
//            "files": [{"name": "readme.txt", "size": 1234}, {"name": "Photos", "dir": true}]}
#pragma once
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace df::sim {

// Writes the volume described by `ntfs` into `image` (whole-disk bytes); throws std::runtime_error when
// the description is bad or the volume's boot sector and MFT do not fit the image.
void WriteNtfsVolume(std::vector<std::uint8_t>& image, const nlohmann::json& ntfs);

}  // namespace df::sim
