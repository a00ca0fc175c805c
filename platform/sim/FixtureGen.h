// Builds simulated-drive folders from readable descriptions (demo/descriptions/*.json, format in
// demo/README.md): IDENTIFY words with their checksum, S.M.A.R.T. pages with checksums, log pages,
// SCT pages, DCO data, an optional small disk image with an MBR.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace df::sim {

// File name -> bytes of one drive folder (drive.json included). Empty map and *error on a bad description.
std::map<std::string, std::vector<std::uint8_t>> BuildFixtureFiles(const nlohmann::json& description,
                                                                   std::string* error);

// The folder name of a description: its "name" key, else `fallback`.
std::string FixtureName(const nlohmann::json& description, const std::string& fallback);

// A number of a description: a JSON number or a string in C notation ("0x1F", "017", "42"). Throws
// std::runtime_error naming `what` when it is neither.
std::uint64_t DescriptionNumber(const nlohmann::json& v, const std::string& what);

// Writes the folder `outDir` (created; files of an earlier run that the description no longer makes are
// removed). Answers false and sets *error on failure.
bool WriteFixtureFolder(const nlohmann::json& description, const std::string& outDir, std::string* error);

}  // namespace df::sim
