// NVMe drives through the simulator: the exact admin commands the program sends, the acquisition into
// the drive object, self-tests from start to log, and controllers that refuse or hold odd pages.
#include <gtest/gtest.h>

#include "NvmeTestUtil.h"
#include "app/InfoPage.h"
#include "platform/linux/NvmeDevice.h"
#include "smart/NvmeHealthPage.h"
#include "smart/NvmeLogPages.h"

namespace df::test {
namespace {

// rig.Admin lists the NVMe commands the simulated controller received, in order. The self-test log
// is read only because the default OACS 0x0016 advertises Device Self-test.
TEST(NvmeSim, AcquisitionIsFourAdminCommandsWithTheirExactFields) {
  NvmeRig rig(NvmeFixture());
  const auto cmds = rig.Admin();
  ASSERT_EQ(cmds.size(), 4u);
  // Identify Controller: opcode 06h, CNS 01h, no namespace, 4096 bytes in.
  EXPECT_EQ(cmds[0].nvme.opcode, 0x06);
  EXPECT_EQ(cmds[0].nvme.nsid, 0u);
  EXPECT_EQ(cmds[0].nvme.cdw10, 0x01u);
  EXPECT_EQ(cmds[0].nvme.data_len, 4096u);
  // A command that reads data must point at a buffer, so the address is never 0 here.
  EXPECT_NE(cmds[0].nvme.addr, 0u);
  // Identify Namespace of the node's namespace: CNS 00h.
  EXPECT_EQ(cmds[1].nvme.opcode, 0x06);
  EXPECT_EQ(cmds[1].nvme.nsid, 1u);
  EXPECT_EQ(cmds[1].nvme.cdw10, 0x00u);
  EXPECT_EQ(cmds[1].nvme.data_len, 4096u);
  // Get Log Page 02h, 128 dwords (NUMDL 127), all namespaces.
  EXPECT_EQ(cmds[2].nvme.opcode, 0x02);
  EXPECT_EQ(cmds[2].nvme.nsid, 0xFFFFFFFFu);
  EXPECT_EQ(cmds[2].nvme.cdw10, 0x007F0002u);
  EXPECT_EQ(cmds[2].nvme.cdw11, 0u);
  EXPECT_EQ(cmds[2].nvme.data_len, 512u);
  // Get Log Page 06h (the controller has self-tests), 141 dwords (NUMDL 140), all namespaces.
  EXPECT_EQ(cmds[3].nvme.opcode, 0x02);
  EXPECT_EQ(cmds[3].nvme.nsid, 0xFFFFFFFFu);
  EXPECT_EQ(cmds[3].nvme.cdw10, 0x008C0006u);
  EXPECT_EQ(cmds[3].nvme.cdw11, 0u);
  EXPECT_EQ(cmds[3].nvme.data_len, 564u);
  // Each command completed with status 0, and none set flags or used CDW12 to CDW15.
  for (const auto& c : cmds) {
    EXPECT_EQ(c.nvmeStatus, 0) << int(c.nvme.opcode);
    EXPECT_EQ(c.nvme.flags, 0);
    EXPECT_EQ(c.nvme.cdw12 | c.nvme.cdw13 | c.nvme.cdw14 | c.nvme.cdw15, 0u);
  }
  // Nothing else reached the controller: no SG_IO, no ATA command.
  EXPECT_TRUE(rig.Target().AtaCommands().empty());
}

TEST(NvmeSim, IdentityAndHealthInTheDriveObject) {
  // 1,000,000 blocks of 4096 bytes are 4,096,000,000 bytes, shown as 4.1 GB and 3.8 GiB. Life is
  // 100 - 7 = 93. 318 K is 45 °C, which is 113 °F. 4321 hours are 180 days (4320 hours) plus 1
  // hour.
  NvmeRig rig(NvmeFixture(IdentifyCtrl(), IdentifyNs(1000000, 12), HealthLog({.tempK = 318, .used = 7, .poh = 4321})));
  auto& d = *rig.drive;
  EXPECT_TRUE(d.IsNvme());
  EXPECT_EQ(d.Drive_ProductID(), "Sim NVMe 512");
  EXPECT_EQ(d.Drive_Serial(), "SIMNV0001");
  EXPECT_EQ(d.Drive_Firmware(), "1.0");
  EXPECT_TRUE(d.Drive_IsSSD());
  EXPECT_EQ(d.Record().Drive_LengthBytes, 4096000000);
  EXPECT_EQ(d.Drive_Size(false), "4.1 GB (3.8 GiB)");
  EXPECT_EQ(d.Drive_BusType(0), "NVMe");
  // The default version 0x00010400 has a tertiary number of 0, so only "1.4" is shown.
  EXPECT_EQ(d.NVMe_Version(), "1.4");
  EXPECT_EQ(d.NVMe_IEEE_OUI(), "52-54-00");
  EXPECT_TRUE(d.SMART_Available());
  EXPECT_TRUE(d.SmartValuesKnown());
  EXPECT_EQ(d.Healthy(), "Good");
  EXPECT_EQ(d.Drive_HealthStatus(), "Life: 93 % (Good)");
  EXPECT_FLOAT_EQ(d.Drive_HealthStatus_Only(), 93.0f);
  EXPECT_EQ(d.Temperature_Only(), "45 °C / 113 °F");
  EXPECT_EQ(d.RunTime(), "180 days, 1 hours");
}

TEST(NvmeSim, VerdictFollowsTheHealthLogNotTheAtaThresholds) {
  // 40 % life left is "DANGEROUS!" under the attribute rule; the health log's own rule finds nothing.
  NvmeRig worn(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), HealthLog({.used = 60})));
  EXPECT_EQ(worn.drive->Healthy(), "Good");
  // Spare 3 under threshold 10 is a Dangerous condition and also sets SMART_Failing, yet the
  // critical warning byte is still 0.
  NvmeRig spare(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), HealthLog({.spare = 3, .threshold = 10})));
  EXPECT_EQ(spare.drive->Healthy(), "DANGEROUS!");
  EXPECT_TRUE(spare.drive->SMART_Failing);
  // The drive status is the controller's own word: its critical warning byte.
  EXPECT_EQ(spare.drive->SMART_DriveStatus(), "Drive is OK");
  NvmeRig warned(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), HealthLog({.warning = 0x08})));
  EXPECT_EQ(warned.drive->SMART_DriveStatus(), "Drive is not OK! Critical warning: Media in read-only mode");
  EXPECT_EQ(warned.drive->Healthy(), "DANGEROUS!");
  // 250 % used gives Caution and floors the remaining life at 0.
  NvmeRig over(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), HealthLog({.used = 250})));
  EXPECT_EQ(over.drive->Healthy(), "Caution");
  EXPECT_FLOAT_EQ(over.drive->Drive_HealthStatus_Only(), 0.0f);
}

TEST(NvmeSim, NeutralValuesForOddControllers) {
  {  // 0 K: no temperature
    // 0 K is below the 213 K floor, so it is no temperature: Temperature_OK is false and the
    // health page's second row reads n/a.
    NvmeRig rig(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), HealthLog({.tempK = 0})));
    EXPECT_FALSE(rig.drive->Temperature_OK());
    EXPECT_EQ(rig.drive->Temperature(), "n/a");
    const auto page = nvmepage::Build(*rig.drive);
    EXPECT_EQ(page.rows.at(1).value, "n/a");
  }
  {  // a composite and a sensor temperature no drive can report: n/a, and no caution for the heat
    // 0xFFFF K is above 473 K and 5 K is below 213 K, so both read n/a. An unreadable temperature
    // must not raise the level of the composite row.
    auto h = HealthLog({.tempK = 0xFFFF});
    h[200] = 5;  // sensor 1: 5 K
    h[201] = 0;
    NvmeRig rig(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), h));
    EXPECT_FALSE(rig.drive->Temperature_OK());
    EXPECT_EQ(rig.drive->Temperature(), "n/a");
    const auto page = nvmepage::Build(*rig.drive);
    for (const auto& r : page.rows) {
      if (r.key == "composite_temperature") {
        EXPECT_EQ(r.value, "n/a");
        EXPECT_EQ(r.level, nvme::Level::Good);
      }
      if (r.key == "temperature_sensor_1") {
        EXPECT_EQ(r.value, "n/a");
      }
    }
  }
  {  // counters at their 128-bit maximum
    auto h = HealthLog();
    // Bytes 32 to 191 cover every 16-byte counter from data units read up to the error log entry
    // count, so all of them sit at 2^128 - 1. Media errors are non-zero, which alone gives
    // Caution.
    for (std::size_t off = 32; off < 192; ++off) h[off] = 0xFF;
    NvmeRig rig(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), h));
    EXPECT_EQ(rig.drive->Healthy(), "Caution");  // media errors
    const auto page = nvmepage::Build(*rig.drive);
    for (const auto& r : page.rows)
      if (r.key == "power_on_hours") {
        // The raw value is the exact 128-bit decimal, not clamped to 64 bits.
        EXPECT_EQ(r.raw, "340282366920938463463374607431768211455");
      }
    EXPECT_FALSE(rig.drive->RunTime().empty());
  }
  {  // a namespace of size 0
    // NSZE 0 gives a length of 0, and the size text then falls back to n/a.
    NvmeRig rig(NvmeFixture(IdentifyCtrl(), IdentifyNs(0), HealthLog()));
    EXPECT_EQ(rig.drive->Record().Drive_LengthBytes, 0);
    EXPECT_EQ(rig.drive->Drive_Size(true), "n/a");
    EXPECT_EQ(rig.drive->Healthy(), "Good");
  }
  {  // a controller node without namespaces: no Identify Namespace is sent
    CtrlDesc c;
    c.nn = 0;
    // NN 0 and namespace id 0 together stand for a controller node. The fixture gets an empty
    // namespace page, which is never asked for.
    auto fx = NvmeFixture(IdentifyCtrl(c), {}, HealthLog());
    fx.nvmeNamespaceId = 0;
    NvmeRig rig(fx);
    // Without the Identify Namespace command the two log reads move up to places 1 and 2.
    ASSERT_EQ(rig.Admin().size(), 3u);  // Identify Controller, the health and the self-test log
    EXPECT_EQ(rig.Admin()[1].nvme.opcode, 0x02);
    EXPECT_EQ(rig.Admin()[2].nvme.opcode, 0x02);
    EXPECT_FALSE(rig.drive->Nvme().namespaceRead);
    EXPECT_EQ(rig.drive->Drive_Size(false), "n/a");
    EXPECT_EQ(rig.drive->NVMe_LBAFormats(), "n/a");
    EXPECT_EQ(rig.drive->Healthy(), "Good");
    const auto info = infopage::Build(*rig.drive, -1, false);
    bool namespaces = false;
    for (const auto& r : info.rows)
      namespaces |= r.caption == "Namespaces (maximum)" && r.value == "0 (a controller node)";
    EXPECT_TRUE(namespaces);
  }
}

TEST(NvmeSim, RefusedHealthLogLeavesNoVerdict) {
  // "log-02" makes the simulator refuse the health log. Identity still comes from the two Identify
  // pages, but no verdict, life or run time is derived.
  auto fx = NvmeFixture();
  fx.nvmeRefuse = {"log-02"};
  NvmeRig rig(fx);
  auto& d = *rig.drive;
  EXPECT_EQ(d.Drive_ProductID(), "Sim NVMe 512");
  EXPECT_FALSE(d.SmartValuesKnown());
  EXPECT_EQ(d.Healthy(), "");
  EXPECT_EQ(d.Drive_HealthStatus(), "");
  EXPECT_EQ(d.RunTime(), "unavailable");
  // The refusal's status text is kept as the reason, so it can be shown where the health values
  // would be.
  EXPECT_NE(d.HealthUnavailableReason().find("Invalid Log Page"), std::string::npos) << d.HealthUnavailableReason();
  const auto page = nvmepage::Build(d);
  EXPECT_FALSE(page.read);
  EXPECT_TRUE(page.rows.empty());
}

TEST(NvmeSim, ControllerThatAnswersNothingIsNoCrash) {
  NvmeRig rig(NvmeFixture());
  // The fault is set after the rig has already acquired once. The second GetDiskFacts then fails
  // on every ioctl, and each later call must report failure instead of using the older data.
  rig.Target().SetFault(sim::SimFault::IoctlError);
  rig.drive->GetDiskFacts();
  EXPECT_FALSE(rig.drive->Nvme().controllerRead);
  EXPECT_FALSE(rig.drive->SMART_Available());
  EXPECT_EQ(rig.drive->Healthy(), "");
  EXPECT_FALSE(nvmepage::Build(*rig.drive).read);
  EXPECT_FALSE(rig.drive->NvmeSelfTest(nvme::kSelfTestShort));
  EXPECT_FALSE(rig.drive->ReadNvmeLog(nvme::kLogError).ok);
}

TEST(NvmeSim, SelfTestStartedFromControlShowsInTheLog) {
  NvmeRig rig(NvmeFixture(IdentifyCtrl(), IdentifyNs(10), HealthLog({.poh = 500})));
  auto& d = *rig.drive;
  // Commands from acquisition are cleared so that only the self-test command is counted.
  rig.Target().ClearReceived();
  ASSERT_TRUE(d.NvmeSelfTest(nvme::kSelfTestShort));
  const auto sent = rig.Admin();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].nvme.opcode, 0x14);
  // Code 1 is the short test. It goes to all namespaces and moves no data, so it has no buffer
  // address.
  EXPECT_EQ(sent[0].nvme.cdw10, 0x1u);
  EXPECT_EQ(sent[0].nvme.nsid, 0xFFFFFFFFu);
  EXPECT_EQ(sent[0].nvme.data_len, 0u);
  EXPECT_EQ(sent[0].nvme.addr, 0u);

  // The simulated test's progress follows the shared SimClock: after Advance(30) the log reports
  // 25 % done and no result yet.
  rig.clock->Advance(30);
  auto log = d.NvmeSelfTestLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->currentOperation, 1);
  EXPECT_EQ(log->currentCompletion, 25);
  EXPECT_TRUE(log->results.empty());
  // A second test while one runs: the controller says so.
  EXPECT_FALSE(d.NvmeSelfTest(nvme::kSelfTestExtended));
  EXPECT_NE(d.LastError().find("Self-test in Progress"), std::string::npos) << d.LastError();

  // After a further Advance(120) the short test has finished. Its result entry records the 500
  // power-on hours from the health log.
  rig.clock->Advance(120);
  log = d.NvmeSelfTestLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->currentOperation, 0);
  ASSERT_EQ(log->results.size(), 1u);
  EXPECT_EQ(log->results[0].code, 1);
  EXPECT_EQ(log->results[0].result, 0);
  EXPECT_EQ(log->results[0].powerOnHours, 500u);
  // The log view shows it too.
  const auto view = nvmelog::BuildView(d, nvme::kLogSelfTest);
  EXPECT_TRUE(view.readOk);
  EXPECT_EQ(view.json["results"][0]["result_text"], "Completed without error");

  // An extended test aborted: newest first, "aborted by a Device Self-test command".
  ASSERT_TRUE(d.NvmeSelfTest(nvme::kSelfTestExtended));
  rig.clock->Advance(60);
  ASSERT_TRUE(d.NvmeSelfTest(nvme::kSelfTestAbort));
  log = d.NvmeSelfTestLog();
  ASSERT_TRUE(log);
  ASSERT_EQ(log->results.size(), 2u);
  EXPECT_EQ(log->results[0].code, 2);
  EXPECT_EQ(log->results[0].result, 1);
}

TEST(NvmeSim, RefusedSelfTestAndLogsSayNotSupported) {
  auto fx = NvmeFixture();
  // The simulator refuses the self-test command and the error and self-test logs. Each refusal
  // must be reported as "not supported", not as a generic failure.
  fx.nvmeRefuse = {"selftest", "log-01", "log-06"};
  NvmeRig rig(fx);
  auto& d = *rig.drive;
  EXPECT_FALSE(d.NvmeSelfTest(nvme::kSelfTestShort));
  // rfind with start 0 is a starts-with check on the message.
  EXPECT_EQ(d.LastError().rfind("not supported", 0), 0u) << d.LastError();
  for (int lid : {1, 6}) {
    const auto r = d.ReadNvmeLog(static_cast<std::uint8_t>(lid));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.unsupported) << lid;
    const auto view = nvmelog::BuildView(d, lid);
    EXPECT_FALSE(view.readOk);
    EXPECT_EQ(view.rows.at(1).cells.at(0).text.rfind("not supported", 0), 0u) << view.rows.at(1).cells.at(0).text;
  }
  // Without the Device Self-test command nothing is sent at all.
  CtrlDesc c;
  // OACS 0 clears the Device Self-test bit, so the drive object must decline locally without
  // sending anything. The log list then has two entries.
  c.oacs = 0;
  NvmeRig plain(NvmeFixture(IdentifyCtrl(c)));
  plain.Target().ClearReceived();
  EXPECT_FALSE(plain.drive->NvmeSelfTest(nvme::kSelfTestShort));
  EXPECT_TRUE(plain.Admin().empty());
  EXPECT_EQ(nvmelog::BuildList(*plain.drive).entries.size(), 2u);
}

TEST(NvmeSim, ErrorLogReadsTheEntriesTheControllerHolds) {
  auto fx = NvmeFixture();
  // 256 bytes are four 64-byte entries. Entry 0 is left empty and entry 1 (offset 64) gets error
  // count 12 and status 0x0281 with the phase tag clear.
  Page errors(4 * 64, 0);
  Put(errors, 64, 12, 8);
  Put(errors, 76, 0x0281 << 1, 2);
  fx.nvmeLogs[0x01] = errors;
  NvmeRig rig(fx);
  rig.Target().ClearReceived();
  const auto view = nvmelog::BuildView(*rig.drive, nvme::kLogError);
  ASSERT_TRUE(view.readOk);
  const auto sent = rig.Admin();
  ASSERT_EQ(sent.size(), 1u);
  // 4 x 64 bytes = 256 bytes = 64 dwords, so NUMD is 63 (0x3F).
  EXPECT_EQ(sent[0].nvme.cdw10, 0x003F0001u);  // ELPE 3: four entries of 16 dwords
  EXPECT_EQ(sent[0].nvme.data_len, 256u);
  // entries_held reports the four entries the controller holds, while entries lists only the
  // non-empty one.
  EXPECT_EQ(view.json["entries_held"], 4);
  ASSERT_EQ(view.json["entries"].size(), 1u);
  EXPECT_EQ(view.json["entries"][0]["error_count"], 12);
  EXPECT_EQ(view.json["entries"][0]["status_text"], "Unrecovered Read Error");
}

TEST(NvmeSim, ControllerChecksTheCommandFields) {
  NvmeRig rig(NvmeFixture());
  // The device is opened directly, so each request reaches the simulated controller exactly as
  // built, without the drive object.
  auto dev = rig.platform->devices->Open(0, nullptr);
  ASSERT_TRUE(dev);
  std::vector<std::uint8_t> buf(512);
  struct Case {
    const char* what;
    platform::NvmeAdminRequest rq;
    std::uint16_t status;
  };
  auto req = [&](std::uint8_t op, std::uint32_t nsid, std::uint32_t cdw10, std::uint32_t len) {
    platform::NvmeAdminRequest r;
    r.opcode = op;
    r.nsid = nsid;
    r.cdw10 = cdw10;
    // A request with length 0 carries no buffer at all.
    r.data = len ? buf.data() : nullptr;
    r.dataLength = len;
    return r;
  };
  const Case cases[] = {
      {"health log, NUMD and length agree", req(0x02, 0xFFFFFFFF, 0x007F0002, 512), 0x000},
      {"NUMD says more than the buffer", req(0x02, 0xFFFFFFFF, 0x00FF0002, 512), 0x002},
      {"unknown log page", req(0x02, 0xFFFFFFFF, 0x007F00C0, 512), 0x109},
      {"identify with a short buffer", req(0x06, 0, 0x01, 512), 0x002},
      {"identify of another namespace", req(0x06, 5, 0x00, 0), 0x002},
      {"unknown opcode", req(0x7F, 0, 0, 0), 0x001},
      {"self-test code 3", req(0x14, 0xFFFFFFFF, 0x3, 0), 0x002},
  };
  for (const auto& c : cases) {
    platform::NvmeAdminReply rep;
    const bool ok = dev->SendNvmeAdmin(c.rq, &rep);
    // requestOk stays true in every case because the command reached the controller. Only the NVMe
    // status decides ok.
    EXPECT_EQ(ok, c.status == 0) << c.what;
    EXPECT_TRUE(rep.requestOk) << c.what;
    EXPECT_EQ(rep.status, c.status) << c.what;
  }
  // An NVMe node takes no ATA register sets and no SCSI command blocks.
  platform::AtaReply ata;
  EXPECT_FALSE(dev->SendAta({}, &ata));
  // 0x12 is the SCSI INQUIRY opcode with a 36-byte allocation length. The NVMe node must refuse it
  // just as it refuses the ATA request.
  std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  platform::ScsiRequest s;
  s.cdb = cdb;
  s.cdbLength = 6;
  platform::ScsiReply sr;
  EXPECT_FALSE(dev->SendScsi(s, &sr));
  EXPECT_EQ(platform::NvmeStatusText(0x109), "Invalid Log Page (status 0x109)");
}

TEST(NvmeSim, DemoDrivesJudgedAsDescribed) {
  // Demo fixtures are loaded from the DISKFACTS_DEMO_DRIVES folder by name through DemoNvme.
  NvmeRig good(DemoNvme("ssd-wd-black-nvme"));
  EXPECT_EQ(good.drive->Healthy(), "Good");
  EXPECT_EQ(good.drive->Drive_ProductID(), "WD_BLACK SN770 1TB");
  EXPECT_EQ(good.drive->Drive_Size(false), "1.0 TB (931.5 GiB)");
  NvmeRig worn(DemoNvme("ssd-worn-nvme"));
  const auto page = nvmepage::Build(*worn.drive);
  EXPECT_EQ(page.verdict.text, "DANGEROUS!");
  EXPECT_EQ(page.remainingLife, 3);
  // The worn demo drive has five reasons behind its Dangerous verdict and 3 % of its life left.
  EXPECT_EQ(page.verdict.reasons.size(), 5u);
  EXPECT_EQ(worn.drive->Drive_WWN(), "EUI-64 0025385B91B3A1C2");
}

}  // namespace
}  // namespace df::test
