// The client side of the helper: requests that are none of the helper's operations are never sent, and
// the command line reached through the helper prints what it prints on the drives themselves, having
// sent the drives the very same commands.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "HelperProcess.h"
#include "drives/BridgeCommandBlocks.h"
#include "drives/NvmeDecode.h"
#include "platform/helper/HelperOps.h"

namespace df::test {
namespace {

namespace fs = std::filesystem;
using platform::AtaRequest;
using platform::DataDir;

// Builds a register request with device A0h. For command B0h it also sets the signature bytes
// 4Fh/C2h, so a case can clear them on purpose.
AtaRequest Ata(std::uint8_t command, std::uint8_t features, std::uint8_t count, std::uint8_t lbaLow,
               DataDir dir = DataDir::None, std::size_t length = 0, std::uint8_t* data = nullptr) {
  AtaRequest rq;
  rq.regs.command = command;
  rq.regs.features = features;
  rq.regs.count = count;
  rq.regs.lbaLow = lbaLow;
  rq.regs.device = 0xA0;
  if (command == 0xB0) {
    rq.regs.lbaMid = 0x4F;
    rq.regs.lbaHigh = 0xC2;
  }
  rq.dir = dir;
  rq.data = data;
  rq.dataLength = length;
  // Registers are wanted back unless data goes out to the drive.
  rq.wantRegisters = dir != DataDir::Out;
  return rq;
}

// For a request that is none of the helper's operations, DescribeAta yields an empty result, so
// the client never sends it.
TEST(HelperOps, RequestsThatAreNoOperationAreNeverDescribed) {
  std::uint8_t buf[512] = {};
  std::uint8_t otherSct[512] = {};
  otherSct[0] = 3;  // SCT feature control (would change a setting)
  otherSct[2] = 1;
  std::uint8_t tempHistory[512] = {};
  // This block differs from otherSct only in bytes 0 and 4. Its registers are the same, so the
  // verdict turns on the data.
  tempHistory[0] = 5;
  tempHistory[2] = 1;
  tempHistory[4] = 2;
  struct Case {
    const char* what;
    AtaRequest rq;
  };
  const std::vector<Case> refused = {
      {"WRITE SECTORS", Ata(0x30, 0, 1, 0, DataDir::Out, 512, buf)},
      {"WRITE DMA", Ata(0xCA, 0, 1, 0, DataDir::Out, 512, buf)},
      {"READ SECTORS as a command", Ata(0x20, 0, 1, 0, DataDir::In, 512, buf)},
      {"SECURITY ERASE UNIT", Ata(0xF4, 0, 0, 0, DataDir::Out, 512, buf)},
      {"DOWNLOAD MICROCODE", Ata(0x92, 0x07, 1, 0, DataDir::Out, 512, buf)},
      {"SET MAX ADDRESS", Ata(0xF9, 0, 0, 0)},
      {"DATA SET MANAGEMENT (TRIM)", Ata(0x06, 0x01, 1, 0, DataDir::Out, 512, buf)},
      {"SET FEATURES: write cache", Ata(0xEF, 0x02, 0, 0)},
      {"SMART WRITE LOG to a host log", Ata(0xB0, 0xD6, 1, 0x80, DataDir::Out, 512, buf)},
      {"SMART WRITE LOG with another SCT command", Ata(0xB0, 0xD6, 1, 0xE0, DataDir::Out, 512, otherSct)},
      {"SMART EXECUTE OFF-LINE captive", Ata(0xB0, 0xD4, 0, 0x81)},
      {"SMART with a wrong signature", [] {
         // Null data with a 512-byte length, and lbaMid cleared so the signature no longer
         // matches.
         auto r = Ata(0xB0, 0xD0, 1, 1, DataDir::In, 512, nullptr);
         r.regs.lbaMid = 0;
         return r;
       }()},
      {"IDENTIFY with a sector count of 5", Ata(0xEC, 0, 5, 0, DataDir::In, 512, buf)},
      {"IDENTIFY of 64 KiB", Ata(0xEC, 0, 1, 0, DataDir::In, 65536, buf)},
      {"APM level 255", Ata(0xEF, 0x05, 255, 0)},
      {"AAM level 5", Ata(0xEF, 0x42, 5, 0)},
  };
  for (const auto& c : refused) EXPECT_FALSE(helper::DescribeAta(c.rq)) << c.what;

  // The one SCT block the helper writes itself is an operation.
  const auto sct = helper::DescribeAta(Ata(0xB0, 0xD6, 1, 0xE0, DataDir::Out, 512, tempHistory));
  ASSERT_TRUE(sct);
  EXPECT_EQ(sct->value("op", ""), "sct-read-temperature-history");
  // The described operation carries no data, only the name.
  EXPECT_FALSE(sct->contains("data")) << "no data goes to the helper";

  // The buffers are static so the pointers in the request stay valid after return. Each call
  // replaces `keep`, so only one request is alive at a time.
  auto scsi = [](std::vector<std::uint8_t> cdb, DataDir dir, std::size_t length) {
    static std::uint8_t data[4096];
    static std::vector<std::uint8_t> keep;
    keep = std::move(cdb);
    platform::ScsiRequest rq;
    rq.cdb = keep.data();
    rq.cdbLength = static_cast<int>(keep.size());
    rq.dir = dir;
    rq.data = data;
    rq.dataLength = length;
    // The timeout and sense length equal the program's own INQUIRY, so only the CDB decides.
    rq.timeoutSeconds = 2;  // as the program sends INQUIRY
    rq.senseLength = 24;
    return helper::DescribeScsi(rq);
  };
  EXPECT_FALSE(scsi({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, DataDir::Out, 512)) << "WRITE (10)";
  EXPECT_FALSE(scsi({0x04, 0, 0, 0, 0, 0}, DataDir::None, 0)) << "FORMAT UNIT";
  EXPECT_FALSE(scsi({0x55, 0x10, 0, 0, 0, 0, 0, 0, 20, 0}, DataDir::Out, 20)) << "MODE SELECT";
  EXPECT_FALSE(scsi({0x85, 0x0B, 0x06, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0x30, 0}, DataDir::Out, 512))
      << "ATA PASS-THROUGH (16) with WRITE SECTORS";
  EXPECT_FALSE(scsi({0xDF, 0x10, 0, 0x02, 0, 0, 1, 0, 0, 0, 0xA0, 0x30}, DataDir::In, 512))
      << "a JMicron block carrying WRITE SECTORS";
  EXPECT_FALSE(scsi({0x12, 0, 0, 0, 0xFF, 0}, DataDir::In, 255)) << "INQUIRY of another length";
  // An allocation length of C0h (192) with a 192-byte buffer is accepted, while FFh/255 is
  // refused.
  EXPECT_TRUE(scsi({0x12, 0, 0, 0, 0xC0, 0}, DataDir::In, 192)) << "the program's INQUIRY";

  // The data pointer is null when the length is 0.
  auto nvme = [](std::uint8_t opcode, std::uint32_t nsid, std::uint32_t cdw10, std::uint32_t length) {
    static std::uint8_t data[16384];
    platform::NvmeAdminRequest rq;
    rq.opcode = opcode;
    rq.nsid = nsid;
    rq.cdw10 = cdw10;
    rq.dataLength = length;
    rq.data = length ? data : nullptr;
    return helper::DescribeNvme(rq);
  };
  EXPECT_FALSE(nvme(0x80, 1, 0, 0)) << "Format NVM";
  EXPECT_FALSE(nvme(0x10, 0, 0, 0)) << "Firmware Commit";
  EXPECT_FALSE(nvme(0x09, 0, 0x02, 0)) << "Set Features";
  EXPECT_FALSE(nvme(0x84, 1, 0, 0)) << "Sanitize";
  // In cdw10 the low byte is the log id and bits 16 and up hold dwords minus one: 127 + 1 = 128
  // dwords = 512 bytes. Log C0h is refused and 02h is accepted.
  EXPECT_FALSE(nvme(0x02, 0xFFFFFFFF, 0xC0 | (127u << 16), 512)) << "a vendor log";
  EXPECT_TRUE(nvme(0x02, 0xFFFFFFFF, 0x02 | (127u << 16), 512)) << "the health log";
}

// Every request the program's own code builds for the operations is rebuilt by the helper to the byte.
TEST(HelperOps, TheHelperRebuildsEachOperationExactly) {
  // A round trip: JSON, then BuildAta, then DescribeAta must give back exactly the original JSON.
  for (const char* name : {"identify", "check-power-mode", "smart-return-status", "smart-read-data", "self-test"}) {
    // Device B0h, not the usual A0h, checks that the device field survives the round trip.
    helper::Json op = {{"op", name}, {"via", "ata16"}, {"device", 0xB0}, {"timeout", 10}, {"registers", true}};
    if (std::string(name) == "identify") op["count"] = 1;
    if (std::string(name) == "self-test") op["test"] = 2;
    const auto built = helper::BuildAta(op, nullptr);
    ASSERT_TRUE(built) << name;
    const auto again = helper::DescribeAta(built->request);
    ASSERT_TRUE(again) << name;
    EXPECT_EQ(*again, op) << name;
  }
  // Each bridge's block of each operation that goes through bridges.
  for (const auto& bb : bridge::kBridgeBlocks)
    for (const char* name : {"identify", "smart-read-data", "smart-read-thresholds", "smart-return-status",
                             "check-power-mode", "smart-read-log", "read-log-ext", "self-test"}) {
      helper::Json op = {{"op", name}, {"via", "bridge"}, {"bridge", bb.code}, {"device", 0xB0}};
      // Names containing "log" need a log address, here 6.
      if (std::string(name).find("log") != std::string::npos) op["log"] = 6;
      if (std::string(name) == "self-test") op["test"] = 127;
      const auto built = helper::BuildScsi(op, nullptr);
      ASSERT_TRUE(built) << bb.name << " " << name;
      // The request points at the block and the buffer it travels with, also in a copy.
      const helper::BuiltScsi copy = *built;
      EXPECT_EQ(copy.request.cdb, copy.cdb.data()) << bb.name << " " << name;
      EXPECT_EQ(copy.request.data, copy.data.data()) << bb.name << " " << name;
      const auto again = helper::DescribeScsi(built->request);
      ASSERT_TRUE(again) << bb.name << " " << name;
      // Each bridge's block must describe back to the original JSON.
      EXPECT_EQ(*again, op) << bb.name << " " << name;
    }
}

// ---------------------------------------------------------------- the command line through the helper

std::string Program(const std::string& relative) {
  // The error code is ignored. On failure `self` is empty, and the result is a relative path.
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / relative).string();
}

Ran RunCli(const std::string& env, const std::string& args) {
  // The pid in the name keeps concurrent test runs from sharing files.
  const std::string base = ::testing::TempDir() + "helper-run-" + std::to_string(::getpid());
  const std::string cmd = env + " " + Program("cli/diskfacts-cli") + " " + args + " >" + base + ".out 2>" + base +
                          ".err </dev/null";
  const int rc = std::system(cmd.c_str());
  Ran r;
  // -1 when the program did not exit normally, for instance on a signal.
  r.rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = Slurp(base + ".out");
  r.err = Slurp(base + ".err");
  // The output files are removed after reading.
  fs::remove(base + ".out");
  fs::remove(base + ".err");
  return r;
}

std::vector<std::string> TraceOf(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '{') lines.push_back(line);
  // Sorted, so two runs match even if they send the same commands in another order.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(HelperCli, PrintsWhatItPrintsOnTheDrivesAndSendsThemTheSameCommands) {
  ASSERT_FALSE(HelperBinary().empty());
  const std::string demo = DISKFACTS_DEMO_DRIVES;
  // The single quotes keep the helper's whole command line as one environment value.
  const std::string viaHelper = "DISKFACTS_HELPER='" + HelperBinary() + " --simulate " + demo + " --trace-commands'";
  const std::vector<std::string> commands = {
      "--json props --all",
      "smart --all",
      "info 3D",
      "logs 0D",
      "log 0D 6",
      "log 1D E0",
      "log 1D 1",
      "partitions 1D",
      "files 1D 1",
      "sector 1D 63",
      "control 1D smart off",
      "control 1D selftest short",
      "control 1D apm 128",
      "control 3D selftest short",
      "--json smart 7D",
      "logs 6D",
  };
  for (const auto& c : commands) {
    // The direct run traces too, giving the commands to compare against.
    const Ran direct = RunCli("", "--simulate " + demo + " --trace-commands " + c);
    const Ran helped = RunCli(viaHelper, "--helper " + c);
    EXPECT_EQ(helped.rc, direct.rc) << c << "\n" << helped.err.substr(0, 2000);
    EXPECT_EQ(helped.out, direct.out) << c;
    const auto sentDirect = TraceOf(direct.err);
    const auto sentHelped = TraceOf(helped.err);
    // A non-empty trace keeps the comparison from passing vacuously.
    EXPECT_FALSE(sentDirect.empty()) << c;
    // The helper path must send the drives the same commands.
    EXPECT_EQ(sentHelped, sentDirect) << c << ": the drives got other commands through the helper";
  }
}

TEST(HelperCli, SaysSoWhenTheHelperCannotStart) {
  // A helper path that does not exist must fail with a non-zero exit.
  const Ran r = RunCli("DISKFACTS_HELPER=/nonexistent/diskfacts-helper", "--helper list");
  EXPECT_NE(r.rc, 0);
  // The message must say the helper is not running and that S.M.A.R.T. needs root.
  EXPECT_NE(r.err.find("the privileged helper is not running"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("S.M.A.R.T. needs root"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace df::test
