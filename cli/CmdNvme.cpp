/*
 * Renders an NVMe drive's SMART / Health Information page as text or JSON, fills the NVMe property
 * set, and runs NVMe self-tests. Each renderer calls nvmepage::Build on the drive itself, and the
 * health outputs also add the caption/value rows of SmartInfoRows. The control path checks for a
 * refusal reason before sending a self-test and can then poll the self-test log until the
 * operation ends. Failures are reported with the drive's own last-error text.
 */
#include <fmt/format.h>

#include <algorithm>

#include "cli/Nvme.h"
#include "cli/Props.h"
#include "smart/NvmeHealthPage.h"

namespace df::cli {

namespace {

// Counts code points rather than bytes, so captions with multi-byte characters still line up when
// padded.
std::size_t Width(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
std::string Pad(const std::string& s, std::size_t w) { return s + std::string(w > Width(s) ? w - Width(s) : 0, ' '); }

// Writes one object per health row in page order, with the level converted to its text form.
nlohmann::json RowsJson(const nvmepage::Page& page) {
  auto arr = nlohmann::json::array();
  for (const auto& r : page.rows)
    arr.push_back({{"key", r.key},
                   {"caption", r.caption},
                   {"value", r.value},
                   {"raw", r.raw},
                   {"level", nvme::LevelText(r.level)}});
  return arr;
}

// One line for a self-test log: what runs now, or the newest result.
std::string SelfTestLine(const nvme::SelfTestLog& s) {
  // A running operation takes precedence over the logged results; otherwise the first result, the
  // newest, is summarised.
  if (s.currentOperation != 0) return nvme::SelfTestStatusText(s);
  if (s.results.empty()) return "No self-test in progress; no results logged";
  const auto& r = s.results.front();
  return fmt::format("No self-test in progress; last: {} self-test, {} (at {} power-on hours)",
                     nvme::SelfTestCodeText(r.code), nvme::SelfTestResultText(r.result), r.powerOnHours);
}

int Failed(Context& ctx, const clsDiskFacts& d) {
  // The system error text is preferred. With both texts empty nothing is printed, but the exit
  // code is still 1.
  const std::string& reason = !d.LastSystemError().empty() ? d.LastSystemError() : d.LastError();
  if (!reason.empty()) ctx.Err() << "diskfacts-cli: " << reason << "\n";
  return 1;
}

}  // namespace

void PrintNvmeSmart(std::ostream& out, clsDiskFacts& d) {
  const auto page = nvmepage::Build(d);
  out << "NVMe health: " << d.Drives_Caption() << " (SMART / Health Information log)\n";
  // When the page was not read, only the reason and an unavailable health line are printed; the
  // rows and SmartInfoRows are skipped.
  if (!page.read) {
    out << page.unavailable << "\nHealth: " << clsDiskFacts::kUnavailable << "\n";
    return;
  }
  out << page.status << "\n";
  for (const auto& r : page.verdict.reasons) out << "  " << r << "\n";
  out << "\n";
  // The Field column is as wide as the longest caption, and never narrower than "Field". The W
  // column is fixed at four and holds the level mark.
  std::size_t w = Width("Field");
  for (const auto& r : page.rows) w = std::max(w, Width(r.caption));
  out << "W   " << Pad("Field", w) << "  Value\n";
  for (const auto& r : page.rows) out << Pad(nvmepage::LevelMark(r.level), 4) << Pad(r.caption, w) << "  " << r.value << "\n";
  out << "W: ! - caution, !! - dangerous\n\n";
  const auto rows = SmartInfoRows(d);
  std::size_t cw = 0;
  for (const auto& [c, v] : rows) cw = std::max(cw, Width(c));
  for (const auto& [c, v] : rows) {
    // A "S.M.A.R.T." row with an empty value acts as a section heading and is printed underlined
    // instead of as a padded pair.
    if (c == "S.M.A.R.T." && v.empty()) {
      out << "\nS.M.A.R.T.\n----------\n";
      continue;
    }
    out << Pad(c, cw) << "  " << v << "\n";
  }
}

nlohmann::json NvmeSmartJson(clsDiskFacts& d) {
  const auto page = nvmepage::Build(d);
  nlohmann::json j;
  AddSmartProps(d, j);
  j["layout"] = "nvme";
  // verdict is blanked when the page was not read, while reasons and the other fields are written
  // as the page holds them.
  j["nvme"] = {{"read", page.read},
               {"unavailable", page.unavailable},
               {"verdict", page.read ? page.verdict.text : std::string()},
               {"reasons", page.verdict.reasons},
               {"remaining_life", page.remainingLife},
               {"status", page.status},
               {"rows", RowsJson(page)}};
  auto info = nlohmann::json::array();
  // Each info row becomes a two-element array [caption, value], which keeps the order and any
  // repeated caption.
  for (const auto& [c, v] : SmartInfoRows(d)) info.push_back({c, v});
  j["info"] = info;
  return j;
}

int RunNvmeControl(Context& ctx, clsDiskFacts& d, const std::string& act, const std::string& arg, bool wait) {
  // selftest-status only reads the log; every other action except selftest is refused before
  // anything is sent.
  if (act == "selftest-status") {
    std::string why;
    const auto log = d.NvmeSelfTestLog(&why);
    if (!log) {
      ctx.Out() << "Status: could not be read (" << why << ")\n";
      return 1;
    }
    ctx.Out() << SelfTestLine(*log) << "\n";
    return 0;
  }
  if (act != "selftest") {
    ctx.Err() << "diskfacts-cli: " << act << " " << arg
              << " refused: an NVMe drive has no such ATA setting; nothing was sent\n";
    return 1;
  }
  // Any argument other than short or extended selects abort.
  const std::uint8_t code = arg == "short"      ? nvme::kSelfTestShort
                            : arg == "extended" ? nvme::kSelfTestExtended
                                                : nvme::kSelfTestAbort;
  // A non-empty refusal reason stops the command before the self-test is sent.
  if (const std::string why = d.NvmeSelfTestRefusal(code); !why.empty()) {
    ctx.Err() << "diskfacts-cli: selftest " << arg << " refused: " << why << "; nothing was sent\n";
    return 1;
  }
  if (code != nvme::kSelfTestAbort) ctx.Out() << "Expected time: " << d.NvmeSelfTestTime(code) << "\n";
  const bool ok = d.NvmeSelfTest(code);
  ctx.Out() << (code == nvme::kSelfTestAbort ? "Self-test abort" : code == nvme::kSelfTestShort ? "Self-test" : "Extended self-test")
            << ": " << (ok ? "succeeded" : "failed") << "\n";
  if (!ok) return Failed(ctx, d);
  // Without --wait, or for an abort, the command ends as soon as the request succeeds.
  if (!wait || code == nvme::kSelfTestAbort) return 0;
  // Follow the test: the self-test log every 10 seconds, one line per change.
  std::string last;
  for (;;) {
    std::string why;
    const auto log = d.NvmeSelfTestLog(&why);
    if (!log) {
      ctx.Out() << "Status: could not be read (" << why << ")\n";
      return 1;
    }
    const std::string line = SelfTestLine(*log);
    if (line != last) ctx.Out() << line << "\n" << std::flush;
    last = line;
    // The loop ends when no operation is running. Exit 0 needs a newest logged result with code 0,
    // and an empty result list counts as failure.
    if (log->currentOperation == 0) return !log->results.empty() && log->results.front().result == 0 ? 0 : 1;
    ctx.Wait(10.0);
  }
}

void AddNvmeProps(clsDiskFacts& d, nlohmann::json& props) {
  props["NVMe"] = d.IsNvme();
  if (!d.IsNvme()) return;
  const auto& n = d.Nvme();
  props["NVMe_ControllerRead"] = n.controllerRead;
  props["NVMe_NamespaceRead"] = n.namespaceRead;
  props["NVMe_HealthRead"] = n.healthRead;
  props["NVMe_Version"] = d.NVMe_Version();
  props["NVMe_IEEE_OUI"] = d.NVMe_IEEE_OUI();
  props["NVMe_ControllerID"] = d.NVMe_ControllerID();
  props["NVMe_Namespaces"] = d.NVMe_Namespaces();
  props["NVMe_NamespaceID"] = n.namespaceId;
  props["NVMe_PCIVendorID"] = d.NVMe_PCIVendorID();
  props["NVMe_PCIVendor"] = d.NVMe_PCIVendor();
  props["NVMe_LBAFormats"] = d.NVMe_LBAFormats();
  props["NVMe_BlockSize"] = n.ns.BlockSize();
  props["NVMe_NamespaceBlocks"] = n.ns.size;
  props["NVMe_Features"] = d.NVMe_Features();
  props["NVMe_VolatileWriteCache"] = n.controller.VolatileWriteCache();
  props["NVMe_FormatNVM"] = n.controller.FormatSupported();
  props["NVMe_SelfTest"] = n.controller.SelfTestSupported();
  props["NVMe_Sanitize"] = n.controller.SanitizeSupported();
  props["NVMe_Capacity"] = d.NVMe_Capacity();
  props["NVMe_TemperatureThresholds"] = d.NVMe_TemperatureThresholds();
  // The count is the stored field plus one, so a stored 63 is reported as 64.
  props["NVMe_ErrorLogEntriesHeld"] = static_cast<int>(n.controller.errorLogEntries) + 1;
  props["NVMe_ShortSelfTestTime"] = d.NvmeSelfTestTime(nvme::kSelfTestShort);
  props["NVMe_ExtendedSelfTestTime"] = d.NvmeSelfTestTime(nvme::kSelfTestExtended);
  if (!n.controllerError.empty()) props["NVMe_ControllerError"] = n.controllerError;
  if (!n.namespaceError.empty()) props["NVMe_NamespaceError"] = n.namespaceError;
  if (!n.healthError.empty()) props["NVMe_HealthError"] = n.healthError;
  const auto page = nvmepage::Build(d);
  props["NVMe_Verdict"] = page.read ? page.verdict.text : std::string();
  props["NVMe_VerdictReasons"] = page.verdict.reasons;
  // RemainingLife is JSON null when the page was not read, so a 0 here is always a read value.
  props["NVMe_RemainingLife"] = page.read ? nlohmann::json(page.remainingLife) : nlohmann::json();
  auto health = nlohmann::json::object();
  // Health rows are keyed by their row key, so a repeated key keeps only the last row.
  for (const auto& r : page.rows) health[r.key] = {{"value", r.value}, {"raw", r.raw}, {"level", nvme::LevelText(r.level)}};
  props["NVMe_Health"] = health;
}

}  // namespace df::cli
