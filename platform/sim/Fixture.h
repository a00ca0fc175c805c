// Fixture folders of simulated drives: one folder per drive (drive.json, identify.bin, optional pages).
// The whole folder is validated when it is loaded; a missing or short file gives a one-line error
// naming the file.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace df::sim {

struct DriveFixture {
  std::string folder;        // full path of the drive folder
  std::string name;          // the folder's own name (sort key)
  nlohmann::json meta;       // drive.json as read (other modules read their own keys from it)

  // drive.json keys, decoded (defaults when absent)
  std::string bridge = "none";       // none, jmicron, sat, sunplus, iodata, logitec, cypress
  int bridgeType = 0;                // 0 none, 1 jmicron, 2 sat, 3 sunplus, 4 iodata, 5 logitec, 6 cypress
  std::uint8_t bridgeDevice = 0xA0;  // bridge_device: 160 or 176
  int bus = 11;                      // bus: storage bus type code (default 11 = SATA)
  std::string vendor, product, revision, serial;  // storage descriptor strings (optional)
  std::string smartStatus = "ok";    // "ok" or "threshold-exceeded"
  std::uint8_t powerMode = 0xFF;     // CHECK POWER MODE answer (sector count register)
  std::optional<std::uint64_t> nativeMax;  // READ NATIVE MAX ADDRESS answer; default from IDENTIFY
  std::string imagePath;             // full path of the raw image (the disk's first bytes), empty when none
  std::uint64_t sectors = 0;         // disk size in sectors: the `sectors` key, else the image size
  // A drive that stops answering: `fault` (abort, no-answer, ioctl-error, no-data; empty: none) hits
  // every request after the first `fault_after` ones (0: from the start).
  std::string fault;
  std::uint64_t faultAfter = 0;

  // binary files; empty vector = file absent
  std::vector<std::uint8_t> identify;         // identify.bin, 512 bytes (required)
  std::vector<std::uint8_t> smartData;        // smart-data.bin, 512 bytes
  std::vector<std::uint8_t> smartThresholds;  // smart-thresholds.bin, 512 bytes
  std::vector<std::uint8_t> dco;              // dco.bin, 512 bytes
  std::map<int, std::vector<std::uint8_t>> logs;  // log-XX.bin: address -> all pages (n x 512)
  std::vector<std::uint8_t> sctTempHistory;   // sct-temp-history.bin, 512 bytes

  // NVMe controllers (drive.json "kind": "nvme"): identify.bin and the ATA pages are not used.
  std::string kind = "ata";                        // "ata" or "nvme"
  std::vector<std::uint8_t> nvmeIdentifyController;  // identify-ctrl.bin, 4096 bytes (required)
  std::vector<std::uint8_t> nvmeIdentifyNamespace;   // identify-ns.bin, 4096 bytes (absent: no namespace)
  std::map<int, std::vector<std::uint8_t>> nvmeLogs; // log-02.bin 512 (required), log-01.bin n × 64, log-06.bin 564
  std::vector<std::string> nvmeRefuse;  // "log-01", "log-02", "log-06", "selftest": answered as not supported
  std::uint32_t nvmeNamespaceId = 1;    // nvme_nsid: the namespace of the node; 0 for a controller node
  bool IsNvme() const { return kind == "nvme"; }
};

// Bridge names in drive.json and the BridgeType numbers of the transports.
int BridgeTypeFromName(const std::string& name);  // -1 when unknown

// Loads one drive folder (it holds drive.json) or every drive folder of a folder, sorted by name.
// Answers an empty vector and sets *error to one line naming the offending file on any problem.
std::vector<DriveFixture> LoadFixtures(const std::string& dir, std::string* error);

// Loads exactly one drive folder.
std::optional<DriveFixture> LoadFixture(const std::string& folder, std::string* error);

}  // namespace df::sim
