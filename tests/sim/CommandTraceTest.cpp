// The command trace only watches: the tracing decorator hands every call of a device to the device
// unchanged and hands its answer back unchanged, so a command prints the same with and without
// --trace-commands.
#include <gtest/gtest.h>

#include <cstring>

#include "SimCliUtil.h"
#include "platform/CommandTrace.h"

namespace df::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new TempSettingsFile("diskfacts-sim-test.conf"));

// A device that records what reaches it and answers every member with something of its own.
struct Calls {
  std::vector<std::string> names;
  const void* ataReply = nullptr;
  const void* scsiReply = nullptr;
  const void* nvmeReply = nullptr;
  const int* sectorErr = nullptr;
  const void* identifyOut = nullptr;
};

class RecordingDevice final : public platform::IDevice {
 public:
  explicit RecordingDevice(Calls* calls) : c_(calls) {}
  bool SendAta(const platform::AtaRequest& rq, platform::AtaReply* reply) override {
    c_->names.push_back("ata " + std::to_string(rq.regs.command));
    c_->ataReply = reply;
    if (reply) {
      reply->requestOk = true;
      reply->regsValid = true;
      reply->regs.count = 0x5A;
    }
    return false;
  }
  bool SendScsi(const platform::ScsiRequest& rq, platform::ScsiReply* reply) override {
    c_->names.push_back("scsi " + std::to_string(rq.cdb ? rq.cdb[0] : 0));
    c_->scsiReply = reply;
    if (reply) reply->status = 0x02;
    return true;
  }
  long ReadSector(std::uint64_t lba, std::uint8_t* buffer512, int* err) override {
    c_->names.push_back("read " + std::to_string(lba));
    c_->sectorErr = err;
    std::memset(buffer512, 0x6B, 512);
    if (err) *err = 0;
    return 512;
  }
  bool KernelIdentify(std::array<std::uint8_t, 512>* out) override {
    c_->names.push_back("kernel-identify");
    c_->identifyOut = out;
    if (out) out->fill(0x11);
    return true;
  }
  bool SendNvmeAdmin(const platform::NvmeAdminRequest& rq, platform::NvmeAdminReply* reply) override {
    c_->names.push_back("nvme " + std::to_string(rq.opcode));
    c_->nvmeReply = reply;
    if (reply) reply->status = 0x4002;
    return false;
  }
  long NvmeNamespaceId() override {
    c_->names.push_back("nsid");
    return 7;
  }

 private:
  Calls* c_;
};

TEST(CommandTrace, EveryDeviceCallReachesTheDeviceAndItsAnswerComesBackUnchanged) {
  Calls calls;
  auto sink = std::make_shared<platform::CommandTraceSink>();
  std::vector<std::string> lines;
  sink->write = [&](const std::string& l) { lines.push_back(l); };
  platform::TracingDevice dev(std::make_unique<RecordingDevice>(&calls), sink, "0D", "/dev/sda");

  platform::AtaRequest ata;
  ata.regs.command = 0xE5;
  platform::AtaReply ataReply;
  EXPECT_FALSE(dev.SendAta(ata, &ataReply));
  EXPECT_EQ(calls.ataReply, &ataReply);
  EXPECT_TRUE(ataReply.regsValid);
  EXPECT_EQ(ataReply.regs.count, 0x5A);

  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  platform::ScsiRequest scsi;
  scsi.cdb = cdb;
  scsi.cdbLength = 6;
  platform::ScsiReply scsiReply;
  EXPECT_TRUE(dev.SendScsi(scsi, &scsiReply));
  EXPECT_EQ(calls.scsiReply, &scsiReply);
  EXPECT_EQ(scsiReply.status, 0x02);

  std::uint8_t sector[512] = {};
  int err = -1;
  EXPECT_EQ(dev.ReadSector(9, sector, &err), 512);
  EXPECT_EQ(calls.sectorErr, &err);
  EXPECT_EQ(sector[511], 0x6B);

  // Calls that send nothing: answered by the device, not by the decorator's defaults.
  std::array<std::uint8_t, 512> id{};
  EXPECT_TRUE(dev.KernelIdentify(&id));
  EXPECT_EQ(calls.identifyOut, &id);
  EXPECT_EQ(id[0], 0x11);
  EXPECT_EQ(dev.NvmeNamespaceId(), 7);

  platform::NvmeAdminRequest nvme;
  nvme.opcode = 0x06;
  platform::NvmeAdminReply nvmeReply;
  EXPECT_FALSE(dev.SendNvmeAdmin(nvme, &nvmeReply));
  EXPECT_EQ(calls.nvmeReply, &nvmeReply);
  EXPECT_EQ(nvmeReply.status, 0x4002);

  // A caller that wants no answer gets none made up for it: the device sees the null too.
  EXPECT_FALSE(dev.SendAta(ata, nullptr));
  EXPECT_EQ(calls.ataReply, nullptr);
  EXPECT_EQ(dev.ReadSector(1, sector, nullptr), 512);
  EXPECT_EQ(calls.sectorErr, nullptr);

  EXPECT_EQ(calls.names, (std::vector<std::string>{"ata 229", "scsi 18", "read 9", "kernel-identify", "nsid",
                                                    "nvme 6", "ata 229", "read 1"}));
  // One line per command sent; the two calls that send nothing write none.
  EXPECT_EQ(lines.size(), 6u);
}

// The same command, with and without the trace: the same output and the same messages.
TEST(CommandTrace, TracingChangesNothingACommandPrints) {
  FixtureDir dir("diskfacts-trace-same");
  dir.AddDemo("hdd-sata", "a-standby", {{"power_mode", "standby"}});
  dir.AddDemo("hdd-usb-jmicron", "b-usb");
  dir.AddDemo("ssd-worn-nvme", "c-nvme");
  dir.AddDemo("hdd-failing", "d-failing");
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"info", "--all"},
      {"--json", "props", "--all"},
      {"smart", "--all"},
      {"logs", "0D"},
      {"logs", "3D"},
      {"structure", "0D", "identify"},
      {"partitions", "0D"},
  };
  for (const auto& c : commands) {
    std::vector<std::string> plain = {"--simulate", dir.Path()};
    plain.insert(plain.end(), c.begin(), c.end());
    std::vector<std::string> traced = plain;
    traced.insert(traced.begin() + 2, "--trace-commands");
    const auto a = RunCliStrings(plain);
    const auto b = RunCliStrings(traced);
    const std::string what = c.size() > 1 ? c[0] + " " + c[1] : c[0];
    EXPECT_EQ(a.rc, b.rc) << what;
    EXPECT_EQ(a.out, b.out) << what;
    EXPECT_EQ(a.err, WithoutTrace(b.err)) << what;
    EXPECT_FALSE(TraceLines(b.err).empty()) << what;
  }
}

}  // namespace
}  // namespace df::test
