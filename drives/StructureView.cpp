/*
 * Builds the structure viewer's View for one of the four info types from an Inputs snapshot. Build
 * picks an NVMe or an ATA path for each type from in.nvme. The ATA paths use WordTable, which
 * shows 256 IDENTIFY or DCO words, and FeatureList, which tests word and mask pairs from
 * kFeatures. The NVMe paths are in NvmeStructure.cpp. Renderers read only the resulting View.
 */
#include "drives/StructureView.h"

#include "drives/NvmeStructure.h"

#include <fmt/format.h>

#include "drives/TextHelpers.h"

namespace df::structure {

namespace {

// Marks a FeatureTest row that has no enabled test. FeatureList checks enabledWord >= 0, so any
// negative value would act the same.
constexpr int kNone = -1;

// Feature rows: name, supported word and mask, enabled word and mask (kNone: no enabled test).
constexpr FeatureTest kFeatures[] = {
    {"Trusted Computing", 48, 0x0001, kNone, 0},
    {"DMA", 49, 0x0100, kNone, 0},
    {"IORDY", 49, 0x0800, kNone, 0},
    {"Sanitize", 59, 0x1000, kNone, 0},
    {"Crypto Scramble EXT command", 59, 0x2000, kNone, 0},
    {"Overwrite EXT command", 59, 0x4000, kNone, 0},
    {"Block Erase EXT command", 59, 0x8000, kNone, 0},
    {"Extended Number of User Addressable Sectors", 69, 0x0008, kNone, 0},
    {"Device Encrypts All User Data", 69, 0x0010, kNone, 0},
    {"Trimmed LBA range(s) returning zeroed data", 69, 0x0020, kNone, 0},
    {"Optional ATA device 28-bit commands", 69, 0x0040, kNone, 0},
    {"Download Microcode DMA", 69, 0x0100, kNone, 0},
    {"Set Max Set Password DMA", 69, 0x0200, kNone, 0},
    {"Set Max Unlock DMA", 69, 0x0200, kNone, 0},
    {"Write Buffer DMA", 69, 0x0400, kNone, 0},
    {"Read Buffer DMA", 69, 0x0800, kNone, 0},
    {"Device Configuration Identify DMA", 69, 0x1000, kNone, 0},
    {"Device Configuration Set DMA", 69, 0x1000, kNone, 0},
    {"Long Physical Sector Alignment Error Reporting Control", 69, 0x2000, kNone, 0},
    {"Deterministic data in trimmed LBA range(s)", 69, 0x4000, kNone, 0},
    {"CFast Specification", 69, 0x8000, kNone, 0},
    {"NCQ", 76, 0x0100, kNone, 0},
    {"SATA-150", 76, 0x0002, kNone, 0},
    {"SATA-300", 76, 0x0004, kNone, 0},
    {"SATA-600", 76, 0x0008, kNone, 0},
    {"SATA 3.2", 222, 0x0080, kNone, 0},
    {"S-ATA Phy Event Counters", 76, 0x0400, kNone, 0},
    {"Unload while NCQ commands are outstanding", 76, 0x0800, kNone, 0},
    {"NCQ priority information", 76, 0x1000, kNone, 0},
    {"Host Auto Partial to Slumber transitions", 76, 0x2000, kNone, 0},
    {"Device Auto Partial to Slumber transitions", 76, 0x4000, kNone, 0},
    {"READ LOG DMA EXT as equiv to READ LOG EXT", 76, 0x8000, kNone, 0},
    {"NCQ Streaming", 77, 0x0010, kNone, 0},
    {"NCQ Queue Management", 77, 0x0020, kNone, 0},
    {"RECEIVE/SEND FPDMA QUEUED", 77, 0x0040, kNone, 0},
    {"DevSleep to Reduce Power", 77, 0x0080, kNone, 0},
    {"non-zero buffer offsets", 78, 0x0002, 79, 0x0002},
    {"DMA Setup auto-activation", 78, 0x0004, 79, 0x0004},
    {"Device initiated power management", 78, 0x0008, 79, 0x0008},
    {"in-order data delivery", 78, 0x0010, 79, 0x0010},
    {"Hardware Feature Control", 78, 0x0020, 79, 0x0020},
    {"Software Settings Preservation", 78, 0x0040, 79, 0x0040},
    {"NCQ Autosense", 78, 0x0080, kNone, 0},
    {"Device Sleep", 78, 0x0100, 79, 0x0100},
    {"Hyprid Information", 78, 0x0200, 79, 0x0200},
    {"Device Initiated Interface Power Managment", 78, 0x0400, kNone, 0},
    {"Rebuild Assist", 78, 0x0800, 79, 0x0800},
    {"S.M.A.R.T.", 82, 0x0001, 85, 0x0001},
    {"Security", 82, 0x0002, 85, 0x0002},
    {"mandatory Power Management", 82, 0x0008, kNone, 0},
    {"Volatile write cache", 82, 0x0020, 85, 0x0020},
    {"Read look-ahead", 82, 0x0040, 85, 0x0040},
    {"Release interrupt", 82, 0x0080, 85, 0x0080},
    {"Service interrupt", 82, 0x0100, 85, 0x0100},
    {"Device Reset command", 82, 0x0200, kNone, 0},
    {"Write Buffer command", 82, 0x1000, kNone, 0},
    {"Read Buffer command", 82, 0x2000, kNone, 0},
    {"NOP command", 82, 0x4000, kNone, 0},
    {"HPA", 82, 0x0400, kNone, 0},
    {"48bit LBA", 83, 0x0400, kNone, 0},
    {"Download Microcode command", 83, 0x0001, kNone, 0},
    {"DCO", 83, 0x0800, kNone, 0},
    {"TCQ", 83, 0x0002, kNone, 0},
    {"APM", 83, 0x0008, 86, 0x0008},
    {"AAM", 83, 0x0200, 86, 0x0200},
    {"PUIS", 83, 0x0020, 86, 0x0020},
    {"S.M.A.R.T. error logging", 84, 0x0001, kNone, 0},
    {"S.M.A.R.T. self-test", 84, 0x0002, kNone, 0},
    {"Media serial number", 84, 0x0004, kNone, 0},
    {"Streaming feature", 84, 0x0010, kNone, 0},
    {"Write DMA FUA EXT command", 84, 0x0040, kNone, 0},
    {"Write Multiple FUA EXT command", 84, 0x0040, kNone, 0},
    {"64-bit World wide name", 84, 0x0100, kNone, 0},
    {"IDLE Immediate command", 84, 0x2000, kNone, 0},
    {"GPL", 84, 0x0020, kNone, 0},
    {"CFA", 86, 0x0004, kNone, 0},
    {"Free-Fall Control", 119, 0x0020, 120, 0x0020},
    {"Sense Data Reporting", 119, 0x0040, 120, 0x0040},
    {"Extended Power Conditions", 119, 0x0080, 120, 0x0080},
    {"Write-Read-Verify", 119, 0x0002, 120, 0x0002},
    {"Write Uncorrectable EXT command", 119, 0x0004, kNone, 0},
    {"Read Log DMA EXT command", 119, 0x0008, kNone, 0},
    {"Write Log DMA EXT command", 119, 0x0008, kNone, 0},
    {"Download Microcode mode 3", 119, 0x0010, kNone, 0},
    {"TRIM", 169, 0x0001, kNone, 0},
    {"SCT Command Transport", 206, 0x0001, kNone, 0},
    {"SCT Write Same command", 206, 0x0004, kNone, 0},
    {"SCT Error Recovery Control command", 206, 0x0008, kNone, 0},
    {"SCT Feature Control command", 206, 0x0010, kNone, 0},
    {"SCT Data Tables command", 206, 0x0020, kNone, 0},
    {"NV Cache Power Mode", 214, 0x0001, 214, 0x0002},
    {"NV Cache", 214, 0x0010, 214, 0x0010},
    {"Multiword DMA Mode 0", 63, 0x0001, 63, 0x0100},
    {"Multiword DMA Mode 1", 63, 0x0002, 63, 0x0200},
    {"Multiword DMA Mode 2", 63, 0x0004, 63, 0x0400},
    {"Ultra DMA Mode 0", 88, 0x0001, 88, 0x0100},
    {"Ultra DMA Mode 1", 88, 0x0002, 88, 0x0200},
    {"Ultra DMA Mode 2", 88, 0x0004, 88, 0x0400},
    {"Ultra DMA Mode 3", 88, 0x0008, 88, 0x0800},
    {"Ultra DMA Mode 4", 88, 0x0010, 88, 0x1000},
    {"Ultra DMA Mode 5", 88, 0x0020, 88, 0x2000},
    {"Ultra DMA Mode 6", 88, 0x0040, 88, 0x4000},
};
// Keeps the row count promised next to FeatureTable in the header in step with the list.
static_assert(std::size(kFeatures) == 102);

// The columns are set even when the words were not read, so the table shows its headers with no
// rows. The Meaning column is always left empty.
void WordTable(View& v, bool ok, const std::array<std::uint16_t, 256>& words) {
  v.tableWidth = 900;
  v.columns = {{"Word", 100}, {"Value (Hex)", 100}, {"Value (Bin)", 200}, {"Meaning", 500}};
  if (!ok) return;
  for (int i = 0; i < 256; ++i) {
    const std::uint16_t w = words[static_cast<std::size_t>(i)];
    // Each word is shown as four hex digits and 16 binary digits. For example, 0x8001 gives "8001"
    // and "1000000000000001".
    v.rows.push_back({{std::to_string(i), fmt::format("{:04X}", w), WordToBinary(w), ""}, false, std::nullopt});
  }
}

// All word indexes in kFeatures are below 256, which the word lambda relies on, since it indexes
// the array without checking.
void FeatureList(View& v, const Inputs& in) {
  v.tableWidth = 600;
  v.columns = {{"Feature", 400}, {"Supported", 100}, {"Enabled", 100}};
  if (!in.identifyOk) return;
  auto word = [&](int i) { return in.identify[static_cast<std::size_t>(i)]; };
  for (const FeatureTest& f : kFeatures) {
    Row r;
    // A feature is supported when any bit of its mask is set in the supported word.
    const bool supported = (word(f.supportedWord) & f.supportedMask) != 0;
    std::string enabled;
    if (f.enabledWord >= 0) {
      const bool on = (word(f.enabledWord) & f.enabledMask) != 0;
      // The green background follows the enabled bit alone, even on rows whose Enabled text stays
      // blank.
      if (on) r.background = kEnabledRow;
      // An enabled word that is all zero leaves the Enabled cell blank instead of "No". For
      // example, word 85 = 0 gives blank, while word 85 = 0x0001 tested with mask 0x0020 gives
      // "No".
      if (word(f.enabledWord) != 0) enabled = on ? "Yes" : "No";
    }
    r.bold = supported;
    r.cells = {f.name, supported ? "Yes" : "No", enabled};
    v.rows.push_back(std::move(r));
  }
}

}  // namespace

// The cast is valid because InfoType lists 0..3 in sequence. For example, 2 gives Features and 4
// gives nothing.
std::optional<InfoType> InfoTypeFrom(int number) {
  if (number < 0 || number > 3) return std::nullopt;
  return static_cast<InfoType>(number);
}

std::span<const FeatureTest> FeatureTable() { return kFeatures; }

// Every case sets the caption and the content. Only DebugLog produces text instead of a table.
View Build(InfoType type, const Inputs& in) {
  View v;
  v.type = type;
  switch (type) {
    case InfoType::DebugLog:
      v.caption = "Orlo DiskFacts - DebugLog";
      v.isText = true;
      v.text = in.debugLog;
      break;
    case InfoType::Identify:
      // The NVMe Identify path ends here with break, so the ATA word table is never built for an
      // NVMe drive.
      if (in.nvme) {
        v.caption = "Orlo DiskFacts - NVMe Identify Controller / Namespace";
        NvmeIdentifyTable(v, in);
        break;
      }
      v.caption = "Orlo DiskFacts - IDENTIFY DEVICE";
      WordTable(v, in.identifyOk, in.identify);
      break;
    case InfoType::Features:
      v.caption = "Orlo DiskFacts - Complete Feature / Command List";
      if (in.nvme)
        NvmeFeatureList(v, in);
      else
        FeatureList(v, in);
      break;
    case InfoType::Dco:
      v.caption = "Orlo DiskFacts - DEVICE CONFIGURATION OVERLAY IDENTIFY";
      // The note row is appended after whatever WordTable produced for the DCO words.
      WordTable(v, in.dcoOk, in.dco);
      // An NVMe drive has no configuration overlay: the empty table says so.
      if (in.nvme) v.rows.push_back({{"", "", "", "An NVMe drive has no device configuration overlay."}, false, std::nullopt});
      break;
  }
  return v;
}

}  // namespace df::structure
