/*
 * Simulates an NVMe controller on a fixture: Execute checks each admin command field by field and
 * answers from the fixture's Identify pages and logs. Self-tests keep their own state (running_,
 * code_, start_, duration_) and a self-test log held in selfTestLog_. Progress is never pushed:
 * every query and command first calls Tick, which compares the shared SimClock against the start
 * time, writes the progress into the log header, and records a finished test. Record shifts the
 * log and stamps each result with power-on hours taken from the health log plus simulated time.
 */
#include "platform/sim/SimNvme.h"

#include <algorithm>

#include "drives/NvmeDecode.h"

namespace df::sim {

namespace {

// Simulated length of a short self-test in seconds.
constexpr double kShortSeconds = 120;

}  // namespace

SimNvmeController::SimNvmeController(const DriveFixture& fixture, std::shared_ptr<SimClock> clock)
    : fx_(fixture), clock_(std::move(clock)), nsid_(fixture.nvmeNamespaceId) {
  if (!clock_) clock_ = std::make_shared<SimClock>();
  const Bytes id = fx_.nvmeIdentifyController;
  // OACS; bit 4 (0x10) marks Device Self-test support and gates both the blank log below and the
  // self-test command.
  oacs_ = le16(id, 256);
  // Extended self-test time in minutes; 0 falls back to 10 minutes when a test starts.
  extendedMinutes_ = le16(id, 316);
  // A fixture's own self-test log wins; without one, a controller that supports self-tests starts
  // with every entry marked unused (result nibble 0x0F), and one that does not keeps an empty log.
  if (auto it = fx_.nvmeLogs.find(nvme::kLogSelfTest); it != fx_.nvmeLogs.end()) {
    selfTestLog_ = it->second;
  } else if (oacs_ & 0x10) {
    selfTestLog_.assign(nvme::kSelfTestLogSize, 0);
    for (std::size_t i = 0; i < nvme::kSelfTestEntries; ++i) selfTestLog_[4 + i * nvme::kSelfTestEntrySize] = 0x0F;
  }
}

bool SimNvmeController::Refused(const char* what) const {
  // A command or log is rejected when its name is listed in the fixture's refusal list.
  return std::find(fx_.nvmeRefuse.begin(), fx_.nvmeRefuse.end(), what) != fx_.nvmeRefuse.end();
}

std::uint64_t SimNvmeController::PowerOnHours() const {
  auto it = fx_.nvmeLogs.find(nvme::kLogHealth);
  // Power-on hours from the health log at byte 128 (low 64 bits), plus whole hours of simulated
  // time: base 1000 and a clock at 7200 s give 1002.
  const std::uint64_t base = it == fx_.nvmeLogs.end() ? 0 : le64(it->second, 128);
  return base + static_cast<std::uint64_t>(clock_->seconds / 3600);
}

void SimNvmeController::Record(std::uint8_t code, std::uint8_t result) {
  // A log shorter than the full size, such as the empty one of a controller without self-tests, is
  // left untouched.
  if (selfTestLog_.size() < nvme::kSelfTestLogSize) return;
  // Newest first: the results move down one entry, the oldest falls out.
  const auto first = selfTestLog_.begin() + 4;
  std::copy_backward(first, first + static_cast<long>((nvme::kSelfTestEntries - 1) * nvme::kSelfTestEntrySize),
                     selfTestLog_.end());
  std::fill(first, first + static_cast<long>(nvme::kSelfTestEntrySize), 0);
  // Byte 0 holds the test code in its high nibble and the result in its low one: an extended test
  // (2) that completed (0) gives 0x20, an aborted short test gives 0x11.
  first[0] = static_cast<std::uint8_t>((code << 4) | (result & 0x0F));
  first[1] = 0;
  const std::uint64_t poh = PowerOnHours();
  for (int i = 0; i < 8; ++i) first[4 + i] = static_cast<std::uint8_t>(poh >> (8 * i));
  // Header bytes 0 and 1 back to 0: no test in progress.
  selfTestLog_[0] = 0;
  selfTestLog_[1] = 0;
}

void SimNvmeController::Tick() {
  if (!running_) return;
  const double elapsed = clock_->seconds - start_;
  // A test ends at the first Tick at or past its duration, so the result is recorded only when
  // something asks.
  if (elapsed >= duration_) {
    running_ = false;
    Record(code_, 0);
    return;
  }
  selfTestLog_[0] = code_;
  // Progress is capped at 99 while running: an extended test of 600 s at 300 s shows 50, and 100
  // never appears before the result is recorded.
  selfTestLog_[1] = static_cast<std::uint8_t>(std::clamp(elapsed / duration_ * 100.0, 0.0, 99.0));
}

bool SimNvmeController::SelfTestRunning() {
  Tick();
  return running_;
}

std::uint8_t SimNvmeController::RunningCode() {
  Tick();
  return running_ ? code_ : 0;
}

std::vector<std::uint8_t> SimNvmeController::Log(int lid) {
  Tick();
  if (lid == nvme::kLogSelfTest) return selfTestLog_;
  auto it = fx_.nvmeLogs.find(lid);
  return it == fx_.nvmeLogs.end() ? std::vector<std::uint8_t>{} : it->second;
}

std::uint16_t SimNvmeController::Execute(const NvmeAdminIn& in, std::vector<std::uint8_t>* data) {
  if (data) data->clear();
  // The reply is always dataLength bytes, zero-filled past the end of the page; from is the byte
  // offset into the page.
  auto send = [&](const std::vector<std::uint8_t>& bytes, std::size_t from) {
    if (!data) return;
    data->assign(in.dataLength, 0);
    for (std::size_t i = 0; i < in.dataLength && from + i < bytes.size(); ++i) (*data)[i] = bytes[from + i];
  };
  switch (in.opcode) {
    case nvme::kOpIdentify: {
      // CDW10 holds CNS in bits 7:0 and the controller identifier in 31:16 (0 here); the page is 4096 bytes.
      if ((in.cdw10 & 0xFFFF00FF) != in.cdw10 || in.dataLength != nvme::kIdentifySize || in.cdw11 != 0)
        return kNvmeInvalidField;
      const std::uint8_t cns = in.cdw10 & 0xFF;
      if (cns == nvme::kCnsController) {
        send(fx_.nvmeIdentifyController, 0);
        return kNvmeOk;
      }
      if (cns == nvme::kCnsNamespace) {
        if (Refused("identify-ns")) return kNvmeInvalidField;
        if (fx_.nvmeIdentifyNamespace.empty() || nsid_ == 0 || in.nsid != nsid_) return kNvmeInvalidNamespace;
        send(fx_.nvmeIdentifyNamespace, 0);
        return kNvmeOk;
      }
      return kNvmeInvalidField;
    }
    case nvme::kOpGetLogPage: {
      const std::uint8_t lid = in.cdw10 & 0xFF;
      // NUMD is 0-based dwords split across CDW10 bits 31:16 (lower) and CDW11 bits 15:0 (upper):
      // NUMD 127 means (127+1)*4 = 512 bytes.
      const std::uint32_t numd = ((in.cdw11 & 0xFFFF) << 16) | (in.cdw10 >> 16);
      const std::uint64_t bytes = (static_cast<std::uint64_t>(numd) + 1) * 4;
      const std::uint64_t offset = (static_cast<std::uint64_t>(in.cdw13) << 32) | in.cdw12;
      // The transfer must be what NUMD says; LSP, RAE and the reserved bits stay 0.
      if (bytes != in.dataLength || (in.cdw10 & 0x0000FF00) != 0 || (in.cdw11 >> 16) != 0 || (offset & 3) != 0)
        return kNvmeInvalidField;
      // Namespace 0, all namespaces, or this node's own namespace are accepted.
      if (in.nsid != nvme::kAllNamespaces && in.nsid != 0 && in.nsid != nsid_) return kNvmeInvalidNamespace;
      const bool known = lid == nvme::kLogError || lid == nvme::kLogHealth || lid == nvme::kLogSelfTest;
      const char* name = lid == nvme::kLogError ? "log-01" : lid == nvme::kLogHealth ? "log-02" : "log-06";
      if (!known || Refused(name)) return kNvmeInvalidLogPage;
      const auto page = Log(lid);
      // A missing self-test log is an invalid log page, while a missing error or health log reads
      // as zeros.
      if (page.empty() && lid == nvme::kLogSelfTest) return kNvmeInvalidLogPage;
      // An offset past the page end is an invalid field, except offset 0 on an empty page.
      if (offset >= std::max<std::size_t>(page.size(), 1) && offset != 0) return kNvmeInvalidField;
      send(page, static_cast<std::size_t>(offset));  // an error log shorter than asked reads as empty entries
      return kNvmeOk;
    }
    case nvme::kOpDeviceSelfTest: {
      // Without OACS bit 4 the opcode itself is unknown to the controller.
      if (!(oacs_ & 0x10) || Refused("selftest")) return kNvmeInvalidOpcode;
      if (in.dataLength != 0) return kNvmeInvalidField;
      if (in.nsid != nvme::kAllNamespaces && in.nsid != 0 && in.nsid != nsid_) return kNvmeInvalidNamespace;
      const std::uint32_t stc = in.cdw10 & 0xF;
      // Only the 4-bit self-test code may be set in CDW10.
      if ((in.cdw10 & ~0xFu) != 0) return kNvmeInvalidField;
      Tick();
      // An abort with no test running still succeeds and records nothing.
      if (stc == nvme::kSelfTestAbort) {
        if (running_) {
          running_ = false;
          Record(code_, 1);  // aborted by a Device Self-test command
        }
        return kNvmeOk;
      }
      if (stc != nvme::kSelfTestShort && stc != nvme::kSelfTestExtended) return kNvmeInvalidField;
      if (running_) return kNvmeSelfTestInProgress;
      running_ = true;
      code_ = static_cast<std::uint8_t>(stc);
      start_ = clock_->seconds;
      // Extended duration: EDSTT 15 gives 900 s; 0 gives 600 s.
      duration_ = stc == nvme::kSelfTestShort ? kShortSeconds : (extendedMinutes_ ? extendedMinutes_ : 10) * 60.0;
      // This Tick writes the running code into the header at 0% right away.
      Tick();
      return kNvmeOk;
    }
    default:
      return kNvmeInvalidOpcode;
  }
}

}  // namespace df::sim
