// NVMe pages built in code for the tests (small, readable fixtures), and drive objects wired to a
// simulated controller made from them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/clsDiskFacts.h"
#include "drives/NvmeDecode.h"
#include "platform/sim/Fixture.h"
#include "platform/sim/SimulatedPlatform.h"

namespace df::test {

using Page = std::vector<std::uint8_t>;

// Writes the low n bytes of v little-endian starting at off. p must already hold off + n bytes,
// since nothing here checks the bounds.
inline void Put(Page& p, std::size_t off, unsigned __int128 v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutText(Page& p, std::size_t off, std::size_t n, const std::string& s) {
  // Text shorter than n is padded with spaces and longer text is cut at n bytes.
  for (std::size_t i = 0; i < n; ++i) p[off + i] = static_cast<std::uint8_t>(i < s.size() ? s[i] : ' ');
}

// The defaults describe one controller with one namespace that supports format, self-test, a
// volatile write cache and block-erase sanitize. Tests change only the fields they are about.
struct CtrlDesc {
  std::string model = "Sim NVMe 512", serial = "SIMNV0001", firmware = "1.0";
  std::uint16_t vid = 0x1B36;
  std::uint32_t oui = 0x525400;
  std::uint16_t cntlid = 7;
  std::uint32_t version = 0x00010400;
  std::uint16_t oacs = 0x0016;  // format, firmware, self-test
  std::uint8_t elpe = 3;        // 4 error entries
  std::uint16_t edstt = 5;
  std::uint32_t nn = 1;
  std::uint8_t vwc = 1;
  std::uint32_t sanicap = 0x2;
};

inline Page IdentifyCtrl(const CtrlDesc& c = {}) {
  // A 4096-byte page with only the listed fields set. WCTEMP (266), CCTEMP (268) and ONCS (520)
  // are fixed, and everything else stays zero.
  Page p(4096, 0);
  Put(p, 0, c.vid, 2);
  PutText(p, 4, 20, c.serial);
  PutText(p, 24, 40, c.model);
  PutText(p, 64, 8, c.firmware);
  Put(p, 73, c.oui, 3);
  Put(p, 78, c.cntlid, 2);
  Put(p, 80, c.version, 4);
  Put(p, 256, c.oacs, 2);
  Put(p, 262, c.elpe, 1);
  Put(p, 266, 353, 2);  // 80 °C
  Put(p, 268, 358, 2);  // 85 °C
  Put(p, 316, c.edstt, 2);
  Put(p, 328, c.sanicap, 4);
  Put(p, 516, c.nn, 4);
  Put(p, 520, 0x0C, 2);
  Put(p, 525, c.vwc, 1);
  return p;
}

// `blocks` logical blocks of 2^shift bytes (format 1 in use; format 0 is 512 bytes).
inline Page IdentifyNs(std::uint64_t blocks, std::uint8_t shift = 12) {
  // NLBAF 1 and FLBAS 1 make two formats with format 1 in use. LBADS sits in bits 23:16 of each
  // descriptor, so 9 gives 512 bytes for format 0 and shift gives format 1.
  Page p(4096, 0);
  Put(p, 0, blocks, 8);
  Put(p, 8, blocks, 8);
  Put(p, 25, 1, 1);  // two formats
  Put(p, 26, 1, 1);
  Put(p, 128, 9u << 16, 4);
  Put(p, 132, static_cast<std::uint32_t>(shift) << 16, 4);
  return p;
}

// The defaults make a healthy log: 37 °C, spare well above its threshold, 3 % used, no media
// errors and no time above the warning temperature.
struct HealthDesc {
  std::uint8_t warning = 0;
  std::uint16_t tempK = 310;
  std::uint8_t spare = 100, threshold = 10, used = 3;
  unsigned __int128 media = 0, poh = 1000, written = 5000;
  std::uint32_t warnMinutes = 0;
};

inline Page HealthLog(const HealthDesc& h = {}) {
  // A 512-byte health log. Every 16-byte counter HealthDesc does not name stays zero.
  Page p(512, 0);
  p[0] = h.warning;
  Put(p, 1, h.tempK, 2);
  p[3] = h.spare;
  p[4] = h.threshold;
  p[5] = h.used;
  Put(p, 48, h.written, 16);
  Put(p, 128, h.poh, 16);
  Put(p, 160, h.media, 16);
  Put(p, 192, h.warnMinutes, 4);
  return p;
}

// The fixture names a NVMe node with the given Identify pages and keeps log pages by log id, so
// only log 02h exists unless a test adds more.
inline sim::DriveFixture NvmeFixture(Page ctrl = IdentifyCtrl(), Page ns = IdentifyNs(1000000),
                                     Page health = HealthLog()) {
  sim::DriveFixture fx;
  fx.name = "nvme0";
  fx.folder = "/nonexistent/nvme0";
  fx.kind = "nvme";
  fx.bus = 17;
  fx.nvmeIdentifyController = std::move(ctrl);
  fx.nvmeIdentifyNamespace = std::move(ns);
  fx.nvmeLogs[0x02] = std::move(health);
  return fx;
}

inline sim::DriveFixture DemoNvme(const std::string& name) {
  std::string err;
  // A fixture that does not load fails the calling test and yields an empty fixture, so the test
  // goes on without crashing.
  auto fx = sim::LoadFixture(std::string(DISKFACTS_DEMO_DRIVES) + "/" + name, &err);
  EXPECT_TRUE(fx.has_value()) << err;
  return fx ? *fx : sim::DriveFixture{};
}

// One simulated controller and a drive object for it, acquired.
struct NvmeRig {
  // One clock is shared by the targets and the test, so Advance moves the simulated self-test
  // forward.
  std::shared_ptr<sim::SimClock> clock = std::make_shared<sim::SimClock>();
  std::vector<std::shared_ptr<sim::SimTarget>> targets;
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<clsDiskFacts> drive;

  // The order matters: targets are built first, then a platform over them, then the first
  // enumerated disk (at(0) throws if there is none) is bound to the drive object and acquired.
  // Commands from acquisition are therefore already recorded when a test starts.
  explicit NvmeRig(const sim::DriveFixture& fx) {
    targets = sim::MakeTargets({fx}, clock);
    platform = sim::MakePlatformFromTargets(targets);
    const auto disk = platform->disks->EnumerateDisks().at(0);
    drive = std::make_shared<clsDiskFacts>(platform);
    drive->SetDevNode(disk.devNode);
    drive->KeepDisk(disk);
    drive->AddDisk(disk.number, disk.instanceId, kDriveTypePhysical);
    drive->GetDiskFacts();
  }
  sim::SimTarget& Target() { return *targets[0]; }
  // Returns a copy of the NVMe commands target 0 has received so far, which ClearReceived resets.
  std::vector<sim::ReceivedCommand> Admin() const { return targets[0]->NvmeCommands(); }
};

}  // namespace df::test
