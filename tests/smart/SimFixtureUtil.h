// Simulated drives for the S.M.A.R.T. tests, built in code: IDENTIFY words, attribute and threshold
// pages, a self-test log. Can also be written out as a fixture folder for the command-line tests.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/Fixture.h"
#include "smart/SmartPage.h"
#include "SmartTestUtil.h"

namespace df::test {

// Describes one simulated drive for MakeFixture. attrs and thresholds are paired by position, and
// slots past their sizes stay zero.
struct DriveDesc {
  std::string model = "SimDisk HDD 1000";
  std::string firmware = "1.0";
  bool smartEnabled = true;
  bool withThresholds = true;
  bool apm = true, aam = true;
  std::vector<SmartAttributeEntry> attrs;
  std::vector<std::uint8_t> thresholds;
};

// Stores s as an ATA string field. It is padded with spaces or cut to words * 2 characters, and
// the two characters of each word are swapped so the first lands in the high byte. Example: "1.0"
// in 4 words becomes "1.0     ", and word 23 gets '.' in its low byte and '1' in its high byte.
inline void PutAtaString(std::array<std::uint8_t, 512>& id, int firstWord, int words, const std::string& s) {
  std::string t = s;
  t.resize(static_cast<std::size_t>(words) * 2, ' ');
  for (int i = 0; i < words; ++i) {
    id[static_cast<std::size_t>(2 * (firstWord + i))] = static_cast<std::uint8_t>(t[static_cast<std::size_t>(2 * i + 1)]);
    id[static_cast<std::size_t>(2 * (firstWord + i) + 1)] = static_cast<std::uint8_t>(t[static_cast<std::size_t>(2 * i)]);
  }
}

// Low byte first, so 0x80FE is stored as FE then 80.
inline void PutWord(std::array<std::uint8_t, 512>& id, int w, std::uint16_t v) {
  id[static_cast<std::size_t>(2 * w)] = static_cast<std::uint8_t>(v);
  id[static_cast<std::size_t>(2 * w + 1)] = static_cast<std::uint8_t>(v >> 8);
}

inline DriveDesc HealthyDisk() {
  DriveDesc s;
  // Eight slots. SmartCliTest replaces the third one (attribute 5) to give it a raw count.
  s.attrs = {Attr(1, 100, {}, 0x0F, 100), Attr(3, 98, {0x10, 0x02}, 0x03, 97), Attr(5, 100, {}, 0x33, 100),
             Attr(9, 97, {0xD2, 0x04}, 0x32, 97), Attr(12, 100, {0x40}, 0x32, 100),
             Attr(194, 36, {36, 0, 20, 0, 45, 0}, 0x22, 50), Attr(197, 100, {}, 0x32, 100),
             Attr(198, 100, {}, 0x30, 100)};
  // Only the first three slots get non-zero thresholds.
  s.thresholds = {6, 21, 36, 0, 0, 0, 0, 0};
  return s;
}

inline sim::DriveFixture MakeFixture(const DriveDesc& s) {
  sim::DriveFixture fx;
  fx.name = "sim0";
  fx.folder = "/nonexistent/sim0";
  std::array<std::uint8_t, 512> id{};
  PutWord(id, 0, 0x0040);
  PutAtaString(id, 10, 10, "SIM0000001");
  PutAtaString(id, 23, 4, s.firmware);
  PutAtaString(id, 27, 20, s.model);
  PutWord(id, 49, 0x0200);
  PutWord(id, 60, 0xFFFF);
  PutWord(id, 61, 0x0FFF);
  PutWord(id, 76, 0x0006);
  PutWord(id, 80, 0x01F0);
  PutWord(id, 82, 0x0001);
  // Word 83 carries bit 3 with apm and bit 9 with aam. Word 86 gets bit 3 only with apm; these are
  // the bits the ApmAndAam test sets to make APM read as supported and enabled.
  PutWord(id, 83, static_cast<std::uint16_t>(0x4400 | (s.apm ? 0x0008 : 0) | (s.aam ? 0x0200 : 0)));
  PutWord(id, 84, 0x4000);
  // This word is the only place smartEnabled lands. The CLI tests clear it to get a drive whose
  // S.M.A.R.T. READ DATA is aborted.
  PutWord(id, 85, s.smartEnabled ? 0x0001 : 0x0000);
  PutWord(id, 86, static_cast<std::uint16_t>(0x0400 | (s.apm ? 0x0008 : 0)));
  PutWord(id, 87, 0x4000);
  PutWord(id, 91, 0x80FE);
  PutWord(id, 94, 0x80FE);
  PutWord(id, 100, 0x6DB0);
  PutWord(id, 101, 0x7470);
  fx.identify.assign(id.begin(), id.end());

  std::array<SmartAttributeEntry, kSmartSlots> attrs{};
  std::array<SmartThresholdEntry, kSmartSlots> th{};
  for (std::size_t i = 0; i < s.attrs.size(); ++i) attrs[i] = s.attrs[i];
  // A threshold takes the Id of the attribute in its own slot. A threshold beyond the attribute
  // count would pair with a zero Id.
  for (std::size_t i = 0; i < s.thresholds.size(); ++i) th[i] = {attrs[i].Id, s.thresholds[i]};
  std::array<std::uint8_t, smartpage::kCapabilitiesSize> caps{};
  // Indices are written as page offset minus 362, the first byte of the capability block.
  // SmartCapabilitiesTest reads 0x82 as completed without error with auto-offline on.
  caps[362 - 362] = 0x82;
  caps[364 - 362] = 0x58;  // 600 s
  caps[365 - 362] = 0x02;
  // Bytes 367, 368 and 370 hold the same values as the block the Flags test reads as having
  // selective self-test, error logging, data saving and the short and selective tests.
  caps[367 - 362] = 0x5B;
  caps[368 - 362] = 0x03;
  caps[370 - 362] = 0x01;
  // Self-test times in minutes: short 2, extended 120, conveyance 5. SmartCliTest expects the 2
  // minutes in its text output.
  caps[372 - 362] = 2;
  caps[373 - 362] = 120;
  caps[374 - 362] = 5;
  const auto data = smartpage::BuildDataPage(0x10, attrs, caps);
  fx.smartData.assign(data.begin(), data.end());
  // With withThresholds false, smartThresholds stays empty, and WriteFixtureFolder then writes no
  // threshold file.
  if (s.withThresholds) {
    const auto tp = smartpage::BuildThresholdPage(0x10, th);
    fx.smartThresholds.assign(tp.begin(), tp.end());
  }
  std::vector<std::uint8_t> log6(512, 0);
  log6[0] = 1;
  fx.logs[6] = log6;
  return fx;
}

inline void WriteBin(const std::filesystem::path& p, const std::vector<std::uint8_t>& v) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
}

// Writes the fixture as a drive folder (drive.json and the binary files) below `dir`.
inline void WriteFixtureFolder(const sim::DriveFixture& fx, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // drive.json is written as an empty object; all page data goes into the binary files next to it.
  std::ofstream(dir / "drive.json") << "{}\n";
  WriteBin(dir / "identify.bin", fx.identify);
  // Empty pages are skipped instead of being written as empty files.
  if (!fx.smartData.empty()) WriteBin(dir / "smart-data.bin", fx.smartData);
  if (!fx.smartThresholds.empty()) WriteBin(dir / "smart-thresholds.bin", fx.smartThresholds);
  for (const auto& [addr, pages] : fx.logs) {
    char name[16];
    // Two upper-case hex digits, so log 6 becomes log-06.bin.
    std::snprintf(name, sizeof name, "log-%02X.bin", addr);
    WriteBin(dir / name, pages);
  }
}

}  // namespace df::test
