// mkfixture for NVMe controllers: descriptions whose "drive" has "kind": "nvme" make identify-ctrl.bin,
// identify-ns.bin, log-02.bin and, when described, log-01.bin and log-06.bin.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace df::sim {

bool IsNvmeDescription(const nlohmann::json& description);
// File name -> bytes of one NVMe drive folder; empty map and *error on a bad description.
std::map<std::string, std::vector<std::uint8_t>> BuildNvmeFixtureFiles(const nlohmann::json& description,
                                                                       std::string* error);

}  // namespace df::sim
