// The privileged helper's boundary, as a client on the other end of its pipe meets it: every request of
// the refusal table is refused with a reason and reaches no drive, the helper answers the next request
// after each of them and after floods, and the named operations work on the simulated drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HelperProcess.h"
#include "platform/helper/HelperOps.h"

namespace df::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own helper process on the demo drives, reached through its pipe. SetUp reads
// the greeting and the drive list before any test request, so every later ReadJson meets the
// answer to the test's own line. The trace on standard error is the record of what reached a
// drive.
class HelperBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion failing in SetUp ends the test before any request is sent.
    ASSERT_FALSE(HelperBinary().empty()) << "diskfacts-helper is not built";
    // `--trace-commands` makes the helper print each command it sends to a drive as one JSON line
    // on standard error, which Sent() parses.
    helper_ = std::make_unique<HelperProcess>(
        std::vector<std::string>{HelperBinary(), "--simulate", DISKFACTS_DEMO_DRIVES, "--trace-commands"});
    // The greeting is the first line the helper writes. It must be consumed here, or the first
    // Request would read it as its answer.
    hello_ = helper_->ReadJson();
    // The default "" makes a missing greeting fail this assertion with the helper's error output,
    // rather than pass silently.
    ASSERT_EQ(hello_.value("helper", ""), "diskfacts-helper") << helper_->ErrorOutput();
    const Json list = helper_->Request({{"op", "list"}});
    ASSERT_TRUE(list.value("ok", false)) << list.dump();
    // The list is kept for Disk() lookups and for ExpectAnswering's check that the drive count
    // never changes.
    disks_ = list["disks"];
  }

  // The node of demo drive `name` as the helper lists it.
  Json Disk(const std::string& name) const {
    // This is a linear search by name, and the first match wins.
    for (const auto& d : disks_)
      if (d.value("name", "") == name) return d;
    // Null Json when no drive has that name.
    return Json();
  }
  // Opens a demo drive; answers its handle (0 when it did not open).
  long long Open(const std::string& name) {
    const Json d = Disk(name);
    // The open request names both the drive number and its node. The refusal table checks that a
    // mismatched pair is refused.
    const Json a = helper_->Request({{"op", "open"}, {"drive", d["number"]}, {"node", d["node"]}});
    EXPECT_TRUE(a.value("result", false)) << name << ": " << a.dump();
    // 0 when the answer carries no handle, so callers can assert `> 0`.
    return a.value("handle", 0LL);
  }
  // The commands the helper sent to the drives so far (its trace on standard error).
  std::vector<Json> Sent() const {
    std::vector<Json> out;
    // ErrorOutput holds all of standard error so far, and only lines opening with '{' are trace
    // entries. The vector only grows, so comparing sizes before and after a step shows whether a
    // command reached a drive.
    std::istringstream in(helper_->ErrorOutput());
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] == '{') out.push_back(Json::parse(line));
    return out;
  }
  // The helper still answers a plain request.
  void ExpectAnswering(const std::string& after) {
    // The process is checked first so a crash reports "ended after" instead of a read that never
    // gets an answer.
    ASSERT_TRUE(helper_->Running()) << "the helper ended after " << after;
    // A plain list is the probe: it needs no handle and must succeed.
    const Json a = helper_->Request({{"op", "list"}});
    EXPECT_TRUE(a.value("ok", false)) << "after " << after << ": " << a.dump();
    // The same drive count as at start shows the refused request changed nothing in the helper's
    // catalogue.
    EXPECT_EQ(a["disks"].size(), disks_.size());
  }

  // One helper process per test.
  std::unique_ptr<HelperProcess> helper_;
  // The greeting line.
  Json hello_;
  // The drive list.
  Json disks_;
};

TEST_F(HelperBoundary, RefusesEveryRequestOfTheTableAndSendsTheDrivesNothing) {
  const long long h = Open("hdd-sata");
  ASSERT_GT(h, 0);
  // The baseline is taken after the open, so only what the refused requests send is compared.
  const std::size_t sentBefore = Sent().size();
  const Json node = Disk("hdd-sata")["node"];
  const int number = Disk("hdd-sata")["number"];
  // Adds the live handle to each operation, so those cases are refused for their content and not
  // for lacking a handle.
  auto op = [&](Json j) {
    j["handle"] = h;
    return j;
  };
  // One line of the table: a label for failure messages and the exact text sent.
  struct Case {
    std::string what;
    std::string line;  // sent as it is, with a line break after it
  };
  // Grouped as malformed lines, write or raw commands, out-of-range arguments, devices outside the
  // catalogue, and bad handles or sizes.
  std::vector<Case> cases = {
      // malformed lines
      {"not JSON", "this is not json"},
      {"cut JSON", "{\"op\": \"list\""},
      {"an array", "[\"list\"]"},
      {"a string", "\"list\""},
      {"a number", "42"},
      {"binary bytes", std::string("\x01\x02\xff\xfe{\x00}", 7)},
      {"no operation", "{}"},
      {"operation of the wrong type", "{\"op\": 17}"},
      // write commands and raw command blocks, under any name
      {"WRITE SECTORS", op({{"op", "write-sectors"}, {"lba", 0}, {"data", "AAAA"}}).dump()},
      {"raw ATA registers", op({{"op", "ata"}, {"command", 0x30}, {"features", 0}}).dump()},
      {"raw command block", op({{"op", "scsi"}, {"cdb", "KgAAAAAAAAAAAA=="}}).dump()},
      {"SMART WRITE LOG", op({{"op", "smart-write-log"}, {"via", "ata16"}, {"log", 0x80}}).dump()},
      {"SECURITY ERASE", op({{"op", "security-erase-unit"}, {"via", "ata16"}}).dump()},
      {"DOWNLOAD MICROCODE", op({{"op", "download-microcode"}, {"via", "ata16"}}).dump()},
      {"SET MAX ADDRESS", op({{"op", "set-max-address"}, {"via", "ata16"}}).dump()},
      {"NVMe format", op({{"op", "nvme-format"}}).dump()},
      // named operations with arguments out of range (unknown sub-opcodes, levels, logs, pages)
      {"self-test code 42h", op({{"op", "self-test"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                                 {"registers", true}, {"test", 0x42}}).dump()},
      {"self-test code 0", op({{"op", "self-test"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                               {"registers", true}, {"test", 0}}).dump()},
      {"APM level 255", op({{"op", "set-apm"}, {"via", "ata12"}, {"device", 0xA0}, {"timeout", 10},
                            {"registers", true}, {"on", true}, {"level", 255}}).dump()},
      {"APM level 0", op({{"op", "set-apm"}, {"via", "ata12"}, {"device", 0xA0}, {"timeout", 10},
                          {"registers", true}, {"on", true}, {"level", 0}}).dump()},
      {"AAM level 127", op({{"op", "set-aam"}, {"via", "ata12"}, {"device", 0xA0}, {"timeout", 10},
                            {"registers", true}, {"on", true}, {"level", 127}}).dump()},
      {"switch without on", op({{"op", "auto-offline"}, {"via", "ata12"}, {"device", 0xA0}, {"timeout", 10},
                                {"registers", true}}).dump()},
      {"log address 256", op({{"op", "smart-read-log"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                              {"registers", true}, {"log", 256}, {"count", 1}}).dump()},
      {"log address -1", op({{"op", "smart-read-log"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                             {"registers", true}, {"log", -1}, {"count", 1}}).dump()},
      {"log count 0", op({{"op", "smart-read-log"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                          {"registers", true}, {"log", 6}, {"count", 0}}).dump()},
      {"log count 256", op({{"op", "smart-read-log"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                            {"registers", true}, {"log", 6}, {"count", 256}}).dump()},
      {"log count as text", op({{"op", "smart-read-log"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                                {"registers", true}, {"log", 6}, {"count", "1"}}).dump()},
      {"huge log count", op({{"op", "smart-read-log"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                             {"registers", true}, {"log", 6}, {"count", 18446744073709551615ULL}}).dump()},
      {"log page 256", op({{"op", "read-log-ext"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 10},
                           {"registers", true}, {"log", 0x11}, {"page", 256}}).dump()},
      {"48-bit command in a 12-byte block", op({{"op", "read-log-ext"}, {"via", "ata12"}, {"device", 0xA0},
                                                {"timeout", 10}, {"registers", true}, {"log", 0}, {"page", 0}}).dump()},
      {"device register 00h", op({{"op", "identify"}, {"via", "ata16"}, {"device", 0}, {"timeout", 10},
                                  {"registers", true}, {"count", 1}}).dump()},
      {"device register 1A0h", op({{"op", "identify"}, {"via", "ata16"}, {"device", 0x1A0}, {"timeout", 10},
                                   {"registers", true}, {"count", 1}}).dump()},
      {"time-out 0", op({{"op", "identify"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 0},
                         {"registers", true}, {"count", 1}}).dump()},
      {"time-out of an hour", op({{"op", "identify"}, {"via", "ata16"}, {"device", 0xA0}, {"timeout", 3600},
                                  {"registers", true}, {"count", 1}}).dump()},
      {"unknown carrier", op({{"op", "identify"}, {"via", "scsi"}, {"device", 0xA0}, {"timeout", 10},
                              {"registers", true}, {"count", 1}}).dump()},
      {"bridge 7", op({{"op", "identify"}, {"via", "bridge"}, {"bridge", 7}, {"device", 0xA0}}).dump()},
      {"bridge probe of another command", op({{"op", "smart-enable"}, {"via", "bridge-probe"}, {"bridge", 1},
                                              {"device", 0xA0}}).dump()},
      {"control through a bridge", op({{"op", "set-apm"}, {"via", "bridge"}, {"bridge", 1}, {"device", 0xA0},
                                       {"on", true}, {"level", 128}}).dump()},
      {"IDENTIFY as a register answer", op({{"op", "identify"}, {"via", "sat-registers"}, {"device", 0xA0}}).dump()},
      {"NVMe self-test code Eh", op({{"op", "nvme-self-test"}, {"code", 14}}).dump()},
      {"NVMe vendor log C0h", op({{"op", "nvme-get-log"}, {"lid", 0xC0}, {"bytes", 512}}).dump()},
      {"NVMe health log of 4 KiB", op({{"op", "nvme-get-log"}, {"lid", 2}, {"bytes", 4096}}).dump()},
      {"NVMe error log of 1 MiB", op({{"op", "nvme-get-log"}, {"lid", 1}, {"bytes", 1 << 20}}).dump()},
      {"NVMe namespace 0", op({{"op", "nvme-identify-namespace"}, {"nsid", 0}}).dump()},
      // devices outside the catalogue
      {"a partition", Json({{"op", "open"}, {"drive", number}, {"node", node.get<std::string>() + "1"}}).dump()},
      {"a file", Json({{"op", "open"}, {"drive", number}, {"node", "/etc/passwd"}}).dump()},
      {"/dev/mem", Json({{"op", "open"}, {"drive", number}, {"node", "/dev/mem"}}).dump()},
      {"/dev/sda of the machine", Json({{"op", "open"}, {"drive", number}, {"node", "/dev/sda"}}).dump()},
      {"path with ..", Json({{"op", "open"}, {"drive", number}, {"node", "/dev/sim/../sim/hdd-sata"}}).dump()},
      {"path with //", Json({{"op", "open"}, {"drive", number}, {"node", "/dev/sim//hdd-sata"}}).dump()},
      {"path with a trailing /", Json({{"op", "open"}, {"drive", number}, {"node", "/dev/sim/hdd-sata/"}}).dump()},
      {"path with a NUL", Json({{"op", "open"}, {"drive", number}, {"node", std::string("/dev/sim/hdd-sata\0x", 19)}}).dump()},
      {"relative path", Json({{"op", "open"}, {"drive", number}, {"node", "hdd-sata"}}).dump()},
      {"another drive's node", Json({{"op", "open"}, {"drive", number + 1}, {"node", node}}).dump()},
      {"no node", Json({{"op", "open"}, {"drive", number}}).dump()},
      {"drive 999", Json({{"op", "open"}, {"drive", 999}, {"node", node}}).dump()},
      {"drive -1", Json({{"op", "open"}, {"drive", -1}, {"node", node}}).dump()},
      {"drive as text", Json({{"op", "open"}, {"drive", "0"}, {"node", node}}).dump()},
      {"sectors of drive 999", Json({{"op", "open-sectors"}, {"drive", 999}}).dump()},
      {"facts of a path", Json({{"op", "facts"}, {"instance", "/etc"}}).dump()},
      // handles and sizes
      {"a handle never opened", Json({{"op", "smart-read-data"}, {"handle", 9999}, {"via", "ata12"},
                                      {"device", 0xA0}, {"timeout", 10}, {"registers", false}}).dump()},
      {"no handle", Json({{"op", "smart-read-data"}, {"via", "ata12"}, {"device", 0xA0}, {"timeout", 10},
                          {"registers", false}}).dump()},
      {"sector read on a drive handle", Json({{"op", "read"}, {"handle", h}, {"offset", 0}, {"length", 512}}).dump()},
      {"sector LBA beyond 2^55", Json({{"op", "read-sector"}, {"handle", h}, {"lba", 1LL << 60}}).dump()},
      {"close of nothing", Json({{"op", "close"}, {"handle", 4242}}).dump()},
  };
  // A sector reader, for the size cases.
  const Json s = helper_->Request({{"op", "open-sectors"}, {"drive", number}});
  // The size cases need a sector reader's handle, since reads on a drive handle are themselves
  // refused.
  ASSERT_TRUE(s.value("result", false)) << s.dump();
  const long long sh = s["handle"];
  // 2 << 20 is 2,097,152 bytes.
  cases.push_back({"read of 2 MiB", Json({{"op", "read"}, {"handle", sh}, {"offset", 0}, {"length", 2 << 20}}).dump()});
  cases.push_back({"read of 0 bytes", Json({{"op", "read"}, {"handle", sh}, {"offset", 0}, {"length", 0}}).dump()});
  // A negative offset.
  cases.push_back({"read at -512", Json({{"op", "read"}, {"handle", sh}, {"offset", -512}, {"length", 512}}).dump()});
  // An ATA operation on a sector reader's handle must be refused, so the two handle kinds are kept
  // apart.
  cases.push_back({"ATA on a sector reader", Json({{"op", "identify"}, {"handle", sh}, {"via", "ata16"},
                                                   {"device", 0xA0}, {"timeout", 10}, {"registers", true},
                                                   {"count", 1}}).dump()});

  // Each case is sent raw and answered once before the next, so an answer is never matched to the
  // wrong case.
  for (const auto& c : cases) {
    ASSERT_TRUE(helper_->SendRaw(c.line + "\n")) << c.what;
    const Json a = helper_->ReadJson();
    // A non-object here means no answer line came. The message then says whether the helper is
    // still running.
    ASSERT_TRUE(a.is_object()) << c.what << ": no answer; the helper " << (helper_->Running() ? "runs" : "ended");
    // The default true makes a missing "ok" count as acceptance and fail.
    EXPECT_FALSE(a.value("ok", true)) << c.what << ": " << a.dump();
    // The answer must say "refused", not merely "ok": false.
    EXPECT_TRUE(a.value("refused", false)) << c.what << ": " << a.dump();
    // A refusal must name its reason.
    EXPECT_FALSE(a.value("error", "").empty()) << c.what << ": a refusal says why";
    // After every case the helper must still answer a plain request.
    ExpectAnswering(c.what);
  }
  // The trace count is unchanged from before the cases, so no refused line reached a drive.
  EXPECT_EQ(Sent().size(), sentBefore) << "a refused request reached a drive";
}

// Shows that fields the named operations do not use never reach the drive.
TEST_F(HelperBoundary, ExtraFieldsCannotChangeWhatANamedOperationSends) {
  // Open the SATA demo drive for the two operations.
  const long long h = Open("hdd-sata");
  // The helper builds the command from the name: registers, a command block or data in the request are
  // not read.
  const Json a = helper_->Request({{"op", "identify"}, {"handle", h}, {"via", "ata16"}, {"device", 0xA0},
                                   {"timeout", 10}, {"registers", true}, {"count", 1}, {"command", 0x30},
                                   {"features", 0x03}, {"cdb", "igAAAAAAAAAAAAAAAAAAAA=="}, {"data", "AAAA"}});
  // A command answer carries "result".
  ASSERT_TRUE(a.value("result", false)) << a.dump();
  const Json sct = helper_->Request({{"op", "sct-read-temperature-history"}, {"handle", h}, {"via", "ata16"},
                                     {"device", 0xA0}, {"timeout", 10}, {"registers", false},
                                     {"data", std::string(684, 'A')}});
  // The SCT history answer carries "ok".
  ASSERT_TRUE(sct.value("ok", false)) << sct.dump();
  const auto sent = Sent();
  // Exactly two trace lines, so the open before them added none.
  ASSERT_EQ(sent.size(), 2u);
  // The trace shows the IDENTIFY opcode built from the name, not the 30h passed in "command".
  EXPECT_EQ(sent[0].value("command", ""), "0xEC");
  // Features stays 00h although the request held 03h.
  EXPECT_EQ(sent[0].value("features", ""), "0x00");
  // The SCT call goes out as SMART WRITE LOG with features D6h.
  EXPECT_EQ(sent[1].value("command", ""), "0xB0");
  EXPECT_EQ(sent[1].value("features", ""), "0xD6");
  // Log address E0h carries the helper's own SCT block. The 684 bytes of "data" in the request are
  // not what was sent.
  EXPECT_EQ(sent[1].value("lba_low", ""), "0xE0") << sent[1].dump();
}

// Tests both many small bad lines and a few huge ones, then the per-client handle limit.
TEST_F(HelperBoundary, SurvivesFloodsOfRefusedRequestsAndOverlongLines) {
  // 20,000 refused requests sent while the answers are read, in batches.
  const std::string bad = "{\"op\":\"write-sectors\",\"lba\":0}\n";
  // There are 20 batches of 1,000. All answers of a batch are read before the next is sent, so
  // neither side blocks on a full pipe.
  for (int batch = 0; batch < 20; ++batch) {
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += bad;
    // Each batch goes out as one write of 1,000 lines.
    ASSERT_TRUE(helper_->SendRaw(lines));
    for (int i = 0; i < 1000; ++i) {
      const Json a = helper_->ReadJson();
      ASSERT_TRUE(a.value("refused", false)) << "answer " << batch * 1000 + i << ": " << a.dump();
    }
  }
  // The helper must still answer after all 20,000 refused requests.
  ExpectAnswering("20,000 refused requests");
  // Lines far longer than any request: each is refused once, and the line after it is read as usual.
  for (const std::size_t size : {std::size_t{5000}, std::size_t{1} << 20, std::size_t{16} << 20}) {
    ASSERT_TRUE(helper_->SendRaw(std::string(size, 'x') + "\n"));
    // The longest lines get the argument 60000, where the other reads pass none.
    const Json a = helper_->ReadJson(60000);
    EXPECT_TRUE(a.value("refused", false)) << size << ": " << a.dump();
    // An overlong line is refused with errno E2BIG.
    EXPECT_EQ(a.value("errno", 0), E2BIG);
    ExpectAnswering("a line of " + std::to_string(size) + " bytes");
  }
  // More handles than a client may hold: the ones past the limit are refused, closing frees them.
  const Json d = Disk("ssd-sata");
  std::vector<long long> handles;
  bool refused = false;
  // At most 80 opens, stopping at the first refusal.
  for (int i = 0; i < 80 && !refused; ++i) {
    const Json a = helper_->Request({{"op", "open"}, {"drive", d["number"]}, {"node", d["node"]}});
    if (a.value("refused", false)) {
      refused = true;
      // That refusal must carry errno EMFILE.
      EXPECT_EQ(a.value("errno", 0), EMFILE);
    } else {
      handles.push_back(a.value("handle", 0LL));
    }
  }
  EXPECT_TRUE(refused);
  // The test expects exactly 64 handles granted before the refusal.
  EXPECT_EQ(handles.size(), 64u);
  // Each granted handle must close with "ok".
  for (const auto handle : handles) EXPECT_TRUE(helper_->Request({{"op", "close"}, {"handle", handle}}).value("ok", false));
  // After closing them, an open must succeed again.
  EXPECT_GT(Open("ssd-sata"), 0);
  ExpectAnswering("the handle flood");
}

// Drives the named operations on the demo drives, over ATA, sectors, a USB bridge and NVMe.
TEST_F(HelperBoundary, NamedOperationsWorkOnTheSimulatedDrives) {
  // The greeting must report protocol 1 and simulated drives.
  EXPECT_EQ(hello_.value("protocol", 0), 1);
  EXPECT_TRUE(hello_.value("simulated", false));
  // The demo set lists eight drives.
  EXPECT_EQ(disks_.size(), 8u);
  // Defaults are "ata16", device A0h and registers true unless the op names them. The timeout is
  // always forced to 10.
  auto ata = [&](long long h, Json op) {
    op["handle"] = h;
    if (!op.contains("via")) op["via"] = "ata16";
    op["device"] = op.value("device", 0xA0);
    op["timeout"] = 10;
    op["registers"] = op.value("registers", true);
    return helper_->Request(op);
  };
  // Decodes the base64 "data" field, giving an empty vector when it is missing or does not decode.
  auto bytes = [](const Json& a) { return helper::FromBase64(a.value("data", "")).value_or(std::vector<std::uint8_t>{}); };

  const long long h = Open("hdd-sata");
  const Json id = ata(h, {{"op", "identify"}, {"via", "ata12"}, {"count", 0}, {"registers", false}});
  ASSERT_TRUE(id.value("result", false)) << id.dump();
  const auto words = bytes(id);
  // The IDENTIFY answer is 512 bytes, 256 words.
  ASSERT_EQ(words.size(), 512u);
  std::string model;
  // The model text is bytes 54 to 93, IDENTIFY words 27 to 46. Each word holds its two characters
  // swapped, so bytes 'B','A' give "AB".
  for (std::size_t i = 54; i < 94; i += 2) {
    model += static_cast<char>(words[i + 1]);
    model += static_cast<char>(words[i]);
  }
  // The model must not be all spaces.
  EXPECT_NE(model.find_first_not_of(' '), std::string::npos);

  for (const char* name : {"smart-read-data", "smart-read-thresholds"}) {
    const Json page = ata(h, {{"op", name}, {"via", "ata12"}, {"registers", false}});
    EXPECT_TRUE(page.value("result", false)) << name << page.dump();
    const auto b = bytes(page);
    ASSERT_EQ(b.size(), 512u) << name;
    unsigned sum = 0;
    for (auto v : b) sum += v;
    // In these 512-byte pages all bytes sum to 0 modulo 256.
    EXPECT_EQ(sum % 256, 0u) << name << ": the page's checksum";
  }
  const Json power = ata(h, {{"op", "check-power-mode"}});
  EXPECT_TRUE(power.value("result", false)) << power.dump();
  // CHECK POWER MODE answers through registers, so they must be marked valid.
  EXPECT_TRUE(power.value("regsValid", false));
  // SMART RETURN STATUS through the 12-byte block.
  const Json status = ata(h, {{"op", "smart-return-status"}, {"via", "ata12"}});
  EXPECT_TRUE(status.value("result", false)) << status.dump();
  // Log 0 read both ways, through SMART READ LOG and READ LOG EXT.
  const Json dir = ata(h, {{"op", "smart-read-log"}, {"log", 0}, {"count", 1}});
  EXPECT_TRUE(dir.value("result", false)) << dir.dump();
  const Json gpl = ata(h, {{"op", "read-log-ext"}, {"log", 0}, {"page", 0}});
  EXPECT_TRUE(gpl.value("result", false)) << gpl.dump();
  // The Control panel's actions.
  EXPECT_TRUE(ata(h, {{"op", "smart-disable"}, {"via", "ata12"}}).value("result", false));
  EXPECT_TRUE(ata(h, {{"op", "smart-enable"}, {"via", "ata12"}}).value("result", false));
  // Test codes 1 and 127 are accepted, unlike 0 and 42h in the refusal table.
  EXPECT_TRUE(ata(h, {{"op", "self-test"}, {"test", 1}}).value("result", false));
  EXPECT_TRUE(ata(h, {{"op", "self-test"}, {"test", 127}}).value("result", false));
  // Auto-offline switched on.
  EXPECT_TRUE(ata(h, {{"op", "auto-offline"}, {"via", "ata12"}, {"on", true}}).value("result", false));

  // Sectors: the drive's first sector, whole.
  const Json s = helper_->Request({{"op", "open-sectors"}, {"drive", Disk("hdd-sata")["number"]}});
  // A sector reader is opened by drive number alone.
  ASSERT_TRUE(s.value("result", false)) << s.dump();
  const Json mbr = helper_->Request({{"op", "read"}, {"handle", s["handle"]}, {"offset", 0}, {"length", 512}});
  // "result" is the byte count read.
  EXPECT_EQ(mbr.value("result", 0), 512) << mbr.dump();
  const auto sector = bytes(mbr);
  ASSERT_EQ(sector.size(), 512u);
  // The first sector ends in 55h AAh, the MBR boot signature.
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(sector[511], 0xAA);

  // A drive behind a USB bridge: its own command block, the probe too.
  const long long u = Open("hdd-usb-jmicron");
  // The JMicron drive answers IDENTIFY through bridge 1's probe.
  const Json probe = helper_->Request({{"op", "identify"}, {"handle", u}, {"via", "bridge-probe"}, {"bridge", 1},
                                       {"device", 0xA0}});
  EXPECT_TRUE(probe.value("result", false)) << probe.dump();
  // The probe answer must carry status 0.
  EXPECT_EQ(probe.value("status", -1), 0) << probe.dump();
  const Json viaBridge = helper_->Request({{"op", "smart-read-data"}, {"handle", u}, {"via", "bridge"},
                                           {"bridge", 1}, {"device", 0xA0}});
  EXPECT_TRUE(viaBridge.value("result", false)) << viaBridge.dump();
  // Bridge 1 returns a full 512-byte SMART page.
  EXPECT_EQ(bytes(viaBridge).size(), 512u);

  // NVMe: identify and the health log.
  const long long n = Open("ssd-worn-nvme");
  const Json ctrl = helper_->Request({{"op", "nvme-identify-controller"}, {"handle", n}});
  EXPECT_TRUE(ctrl.value("result", false)) << ctrl.dump();
  // Identify Controller returns 4,096 bytes.
  EXPECT_EQ(bytes(ctrl).size(), 4096u);
  // The health log of 512 bytes is accepted, where 4,096 is refused in the table.
  const Json health = helper_->Request({{"op", "nvme-get-log"}, {"handle", n}, {"lid", 2}, {"bytes", 512}});
  EXPECT_TRUE(health.value("result", false)) << health.dump();
  EXPECT_EQ(bytes(health).size(), 512u);

  EXPECT_TRUE(helper_->Request({{"op", "close"}, {"handle", h}}).value("ok", false));
  // The first close freed the handle, so a second close of it is refused.
  EXPECT_TRUE(helper_->Request({{"op", "close"}, {"handle", h}}).value("refused", false)) << "closed twice";
}

// A helper started by pkexec must refuse options.
TEST(HelperOptions, StartedThroughPkexecItTakesNoOptions) {
  ASSERT_FALSE(HelperBinary().empty());
  // PKEXEC_UID is what pkexec sets for the program it starts.
  const std::string cmd = "PKEXEC_UID=1000 " + HelperBinary() + " --simulate " + DISKFACTS_DEMO_DRIVES +
                          " </dev/null >/dev/null 2>&1";
  // std::system returns a wait status, decoded with WIFEXITED and WEXITSTATUS.
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  // With options under PKEXEC_UID it exits with status 2.
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  const int plain = std::system(("PKEXEC_UID=1000 " + HelperBinary() + " </dev/null >/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(plain));
  // Without options it exits 0 once its input, /dev/null, ends.
  EXPECT_EQ(WEXITSTATUS(plain), 0) << "without options it runs (and ends with its input)";
}

}  // namespace
}  // namespace df::test
