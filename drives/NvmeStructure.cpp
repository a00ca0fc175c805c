/*
 * Turns raw NVMe Identify Controller and Identify Namespace pages into rows for the structure
 * viewer. Each field comes from a table of offset, length, label and FieldKind, and FieldValue
 * turns the bytes into text. The lists of power-state descriptors and LBA formats are sized by
 * counts held in the pages themselves. NvmeIdentifyTable and NvmeFeatureList fill a View that
 * Build in StructureView.cpp has already created, setting its columns first and then appending
 * rows. A page shorter than nvme::kIdentifySize is never decoded.
 */
#include "drives/NvmeStructure.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "drives/NvmeDecode.h"
#include "drives/TextHelpers.h"

namespace df::structure {

namespace {

using K = FieldKind;

// The row that heads the fields of one page.
constexpr Rgb kHeadingRow{224, 224, 240};

// Identify Controller (NVM Express base, revision 1.4, figure 247), in byte order.
constexpr NvmeField kController[] = {
    {0, 2, "PCI Vendor ID (VID)", K::Hex},
    {2, 2, "PCI Subsystem Vendor ID (SSVID)", K::Hex},
    {4, 20, "Serial Number (SN)", K::Text},
    {24, 40, "Model Number (MN)", K::Text},
    {64, 8, "Firmware Revision (FR)", K::Text},
    {72, 1, "Recommended Arbitration Burst (RAB)", K::Decimal},
    {73, 3, "IEEE OUI Identifier (IEEE)", K::Oui},
    {76, 1, "Multi-Path I/O and Namespace Sharing (CMIC)", K::Hex},
    {77, 1, "Maximum Data Transfer Size (MDTS, 2^n pages)", K::Decimal},
    {78, 2, "Controller ID (CNTLID)", K::Decimal},
    {80, 4, "Version (VER)", K::Version},
    {84, 4, "RTD3 Resume Latency (RTD3R, µs)", K::Decimal},
    {88, 4, "RTD3 Entry Latency (RTD3E, µs)", K::Decimal},
    {92, 4, "Optional Asynchronous Events Supported (OAES)", K::Hex},
    {96, 4, "Controller Attributes (CTRATT)", K::Hex},
    {100, 2, "Read Recovery Levels Supported (RRLS)", K::Hex},
    {111, 1, "Controller Type (CNTRLTYPE)", K::Decimal},
    {112, 16, "FRU Globally Unique Identifier (FGUID)", K::HexBytes},
    {256, 2, "Optional Admin Command Support (OACS)", K::Hex},
    {258, 1, "Abort Command Limit (ACL, 0's based)", K::Decimal},
    {259, 1, "Asynchronous Event Request Limit (AERL, 0's based)", K::Decimal},
    {260, 1, "Firmware Updates (FRMW)", K::Hex},
    {261, 1, "Log Page Attributes (LPA)", K::Hex},
    {262, 1, "Error Log Page Entries (ELPE, 0's based)", K::Decimal},
    {263, 1, "Number of Power States Support (NPSS, 0's based)", K::Decimal},
    {264, 1, "Admin Vendor Specific Command Configuration (AVSCC)", K::Hex},
    {265, 1, "Autonomous Power State Transition Attributes (APSTA)", K::Hex},
    {266, 2, "Warning Composite Temperature Threshold (WCTEMP)", K::Kelvin},
    {268, 2, "Critical Composite Temperature Threshold (CCTEMP)", K::Kelvin},
    {270, 2, "Maximum Time for Firmware Activation (MTFA, 100 ms)", K::Decimal},
    {272, 4, "Host Memory Buffer Preferred Size (HMPRE, 4 KiB)", K::Decimal},
    {276, 4, "Host Memory Buffer Minimum Size (HMMIN, 4 KiB)", K::Decimal},
    {280, 16, "Total NVM Capacity (TNVMCAP)", K::Bytes128},
    {296, 16, "Unallocated NVM Capacity (UNVMCAP)", K::Bytes128},
    {312, 4, "Replay Protected Memory Block Support (RPMBS)", K::Hex},
    {316, 2, "Extended Device Self-test Time (EDSTT, minutes)", K::Decimal},
    {318, 1, "Device Self-test Options (DSTO)", K::Hex},
    {319, 1, "Firmware Update Granularity (FWUG, 4 KiB)", K::Decimal},
    {320, 2, "Keep Alive Support (KAS, 100 ms)", K::Decimal},
    {322, 2, "Host Controlled Thermal Management Attributes (HCTMA)", K::Hex},
    {324, 2, "Minimum Thermal Management Temperature (MNTMT)", K::Kelvin},
    {326, 2, "Maximum Thermal Management Temperature (MXTMT)", K::Kelvin},
    {328, 4, "Sanitize Capabilities (SANICAP)", K::Hex},
    {512, 1, "Submission Queue Entry Size (SQES)", K::Hex},
    {513, 1, "Completion Queue Entry Size (CQES)", K::Hex},
    {514, 2, "Maximum Outstanding Commands (MAXCMD)", K::Decimal},
    {516, 4, "Number of Namespaces (NN)", K::Decimal},
    {520, 2, "Optional NVM Command Support (ONCS)", K::Hex},
    {522, 2, "Fused Operation Support (FUSES)", K::Hex},
    {524, 1, "Format NVM Attributes (FNA)", K::Hex},
    {525, 1, "Volatile Write Cache (VWC)", K::Hex},
    {526, 2, "Atomic Write Unit Normal (AWUN, 0's based)", K::Decimal},
    {528, 2, "Atomic Write Unit Power Fail (AWUPF, 0's based)", K::Decimal},
    {530, 1, "NVM Vendor Specific Command Configuration (NVSCC)", K::Hex},
    {531, 1, "Namespace Write Protection Capabilities (NWPC)", K::Hex},
    {532, 2, "Atomic Compare & Write Unit (ACWU, 0's based)", K::Decimal},
    {536, 4, "SGL Support (SGLS)", K::Hex},
    {540, 4, "Maximum Number of Allowed Namespaces (MNAN)", K::Decimal},
    {768, 256, "NVM Subsystem NVMe Qualified Name (SUBNQN)", K::Text},
};

// Identify Namespace (figure 249), in byte order.
constexpr NvmeField kNamespace[] = {
    {0, 8, "Namespace Size (NSZE)", K::Blocks},
    {8, 8, "Namespace Capacity (NCAP)", K::Blocks},
    {16, 8, "Namespace Utilization (NUSE)", K::Blocks},
    {24, 1, "Namespace Features (NSFEAT)", K::Hex},
    {25, 1, "Number of LBA Formats (NLBAF, 0's based)", K::Decimal},
    {26, 1, "Formatted LBA Size (FLBAS)", K::Hex},
    {27, 1, "Metadata Capabilities (MC)", K::Hex},
    {28, 1, "End-to-end Data Protection Capabilities (DPC)", K::Hex},
    {29, 1, "End-to-end Data Protection Type Settings (DPS)", K::Hex},
    {30, 1, "Multi-path I/O and Namespace Sharing (NMIC)", K::Hex},
    {31, 1, "Reservation Capabilities (RESCAP)", K::Hex},
    {32, 1, "Format Progress Indicator (FPI)", K::Hex},
    {33, 1, "Deallocate Logical Block Features (DLFEAT)", K::Hex},
    {34, 2, "Namespace Atomic Write Unit Normal (NAWUN)", K::Decimal},
    {36, 2, "Namespace Atomic Write Unit Power Fail (NAWUPF)", K::Decimal},
    {38, 2, "Namespace Atomic Compare & Write Unit (NACWU)", K::Decimal},
    {40, 2, "Namespace Atomic Boundary Size Normal (NABSN)", K::Decimal},
    {42, 2, "Namespace Atomic Boundary Offset (NABO)", K::Decimal},
    {44, 2, "Namespace Atomic Boundary Size Power Fail (NABSPF)", K::Decimal},
    {46, 2, "Namespace Optimal I/O Boundary (NOIOB)", K::Decimal},
    {48, 16, "NVM Capacity (NVMCAP)", K::Bytes128},
    {104, 16, "Namespace Globally Unique Identifier (NGUID)", K::HexBytes},
    {120, 8, "IEEE Extended Unique Identifier (EUI64)", K::HexBytes},
};

// Optional commands and features: the byte of Identify Controller, its bit and the name.
struct FeatureBit {
  // Byte offset in Identify Controller of the little-endian word that holds the bit.
  int offset;
  // Width of that word in bytes (1, 2 or 4), passed to Number.
  int length;
  // Bit index within the word, where 0 is the least significant bit.
  int bit;
  const char* name;
};
// NvmeFeatureList walks this list in order, so the order here is the order of the rows on screen.
constexpr FeatureBit kFeatureBits[] = {
    {256, 2, 0, "Security Send and Security Receive"},
    {256, 2, 1, "Format NVM"},
    {256, 2, 2, "Firmware Commit and Firmware Image Download"},
    {256, 2, 3, "Namespace Management"},
    {256, 2, 4, "Device Self-test"},
    {256, 2, 5, "Directives"},
    {256, 2, 6, "NVMe-MI Send and NVMe-MI Receive"},
    {256, 2, 7, "Virtualization Management"},
    {256, 2, 8, "Doorbell Buffer Config"},
    {256, 2, 9, "Get LBA Status"},
    {520, 2, 0, "Compare"},
    {520, 2, 1, "Write Uncorrectable"},
    {520, 2, 2, "Dataset Management (Deallocate / TRIM)"},
    {520, 2, 3, "Write Zeroes"},
    {520, 2, 4, "Save field in Set Features, Select field in Get Features"},
    {520, 2, 5, "Reservations"},
    {520, 2, 6, "Timestamp"},
    {520, 2, 7, "Verify"},
    {525, 1, 0, "Volatile Write Cache"},
    {261, 1, 0, "S.M.A.R.T. / Health log per namespace"},
    {261, 1, 1, "Commands Supported and Effects log"},
    {261, 1, 2, "Extended data for Get Log Page"},
    {261, 1, 3, "Telemetry logs"},
    {260, 1, 0, "Firmware slot 1 read-only"},
    {265, 1, 0, "Autonomous Power State Transitions"},
    {328, 4, 0, "Sanitize: Crypto Erase"},
    {328, 4, 1, "Sanitize: Block Erase"},
    {328, 4, 2, "Sanitize: Overwrite"},
    {96, 4, 0, "128-bit Host Identifier"},
    {96, 4, 1, "Non-Operational Power State Permissive Mode"},
    {318, 1, 0, "Only one device self-test at a time (NVM subsystem)"},
    {536, 4, 0, "SGL (Scatter Gather Lists)"},
};

// Reads up to 8 bytes as a little-endian number, looping from the highest byte down so that the
// byte at offset ends up least significant. For example, bytes 0x34 0x12 give 0x1234. Any length
// above 8 is cut to the first 8 bytes.
std::uint64_t Number(Bytes p, int offset, int length) {
  std::uint64_t v = 0;
  for (int i = std::min(length, 8) - 1; i >= 0; --i) v = (v << 8) | u8(p, static_cast<std::size_t>(offset + i));
  return v;
}

// Stops at the first zero byte and shows any byte outside printable ASCII 0x20..0x7E as '?'. It
// then trims spaces from both ends, which cuts the blank padding of fixed-width fields.
std::string AsciiField(Bytes p, int offset, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) {
    const std::uint8_t c = u8(p, static_cast<std::size_t>(offset + i));
    if (c == 0) break;
    s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return TrimSpaces(s);
}

// The label goes in the middle cell so that it sits in the Field column of the three-column
// identify table.
Row HeadingRow(const std::string& text) {
  Row r;
  r.cells = {"", text, ""};
  r.bold = true;
  r.background = kHeadingRow;
  return r;
}

// Power-state descriptor i is 32 bytes long and starts at 2048 + 32*i. Byte 0 holds the 16-bit
// maximum power, byte 3 holds the flags, and the entry and exit latencies are 32-bit values at +4
// and +8.
std::string PowerStateText(Bytes p, int i) {
  const std::size_t at = 2048 + 32 * static_cast<std::size_t>(i);
  const std::uint16_t mp = le16(p, at);
  const std::uint8_t flags = u8(p, at + 3);
  // MXPS (bit 0): the power is in units of 0.0001 W instead of 0.01 W.
  const double watts = (flags & 0x01) ? mp / 10000.0 : mp / 100.0;
  // Flag bit 1 adds the non-operational note. For example, mp = 2500 with bit 0 clear gives "max
  // 25.00 W", and with bit 0 set it gives "max 0.25 W".
  return fmt::format("max {:.2f} W{}, entry latency {} µs, exit latency {} µs", watts,
                     (flags & 0x02) ? ", non-operational" : "", le32(p, at + 4), le32(p, at + 8));
}

// LBA format i is 4 bytes at 128 + 4*i: metadata size (16 bits), then the data size as a power of
// two, then relative performance in the low 2 bits.
std::string LbaFormatText(Bytes p, int i, int inUse) {
  const std::size_t at = 128 + 4 * static_cast<std::size_t>(i);
  const std::uint16_t ms = le16(p, at);
  const std::uint8_t lbads = u8(p, at + 2);
  // Masking to 2 bits keeps the index within the four entries of kPerformance.
  const std::uint8_t rp = u8(p, at + 3) & 0x03;
  static constexpr std::array<const char*, 4> kPerformance{"best", "better", "good", "degraded"};
  // Only exponents 9..31 are shown as a size. For example, 9 gives "512 bytes" and 12 gives "4096
  // bytes". Other values show "not available", which also keeps the shift below 64 bits.
  const std::string data = lbads >= 9 && lbads < 32 ? std::to_string(1ull << lbads) + " bytes" : "not available";
  return fmt::format("data {}, metadata {} bytes, relative performance {}{}", data, ms, kPerformance[rp],
                     i == inUse ? " (in use)" : "");
}

}  // namespace

// Both lists are exposed as spans over the constexpr tables, so callers see exactly the order used
// by NvmeIdentifyTable.
std::span<const NvmeField> ControllerFields() { return kController; }
std::span<const NvmeField> NamespaceFields() { return kNamespace; }

// A field that would run past the end of the page returns an empty string, so a short page gives
// blank values rather than reads beyond its end.
std::string FieldValue(const NvmeField& f, Bytes page) {
  if (static_cast<std::size_t>(f.offset + f.length) > page.size()) return {};
  switch (f.kind) {
    // The width is two hex digits per byte: a 2-byte field with bytes 0x34 0x12 gives "0x1234".
    case K::Hex: return fmt::format("0x{:0{}X}", Number(page, f.offset, f.length), 2 * f.length);
    case K::Decimal: return std::to_string(Number(page, f.offset, f.length));
    case K::Text: return AsciiField(page, f.offset, f.length);
    case K::Oui: {
      const std::uint64_t v = Number(page, f.offset, 3);
      // The three bytes are read little-endian and then printed most significant first. For
      // example, bytes 0x56 0x34 0x12 give "12-34-56".
      return fmt::format("{:02X}-{:02X}-{:02X}", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    case K::Version: {
      // A temporary ControllerIdentity exists only so the version word can reuse VersionText.
      nvme::ControllerIdentity c;
      c.version = static_cast<std::uint32_t>(Number(page, f.offset, 4));
      return c.VersionText();
    }
    case K::Kelvin: {
      const auto k = static_cast<std::uint16_t>(Number(page, f.offset, 2));
      const auto c = nvme::KelvinToCelsius(k);
      // When KelvinToCelsius gives no value, the field is shown as not reported instead of as a
      // temperature.
      return c ? fmt::format("{} K ({} °C)", k, *c) : std::string("0 (not reported)");
    }
    case K::Bytes128: {
      const nvme::U128 v = nvme::le128(page, static_cast<std::size_t>(f.offset));
      // Zero is returned early because FormatSize gives an empty string for values that are not
      // positive, which would leave "0 bytes ()".
      if (v.IsZero()) return "0";
      return nvme::Grouped(v) + " bytes (" + FormatSize(v.ToDouble(), false) + ")";
    }
    // Only the 64-bit count is read; wrapping it in U128 lets it share the digit grouping of the
    // 128-bit capacities.
    case K::Blocks: return nvme::Grouped(nvme::U128{le64(page, static_cast<std::size_t>(f.offset)), 0}) + " blocks";
    case K::HexBytes: {
      std::string s;
      // Unlike Hex, the bytes are printed in their stored order with no reversal and no 0x prefix.
      for (int i = 0; i < f.length; ++i) s += fmt::format("{:02X}", u8(page, static_cast<std::size_t>(f.offset + i)));
      return s;
    }
  }
  return {};
}

// Fills one View with the controller page first and the namespace page second, each under its own
// heading row. The column widths add up to tableWidth (100 + 420 + 380 = 900).
void NvmeIdentifyTable(View& v, const Inputs& in) {
  v.tableWidth = 900;
  v.columns = {{"Bytes", 100}, {"Field", 420}, {"Value", 380}};
  auto fields = [&v](std::span<const NvmeField> list, Bytes page) {
    for (const auto& f : list) {
      // Single bytes show one offset and longer fields show an inclusive range. For example,
      // offset 4 with length 20 gives "4-23".
      const std::string range =
          f.length == 1 ? std::to_string(f.offset) : fmt::format("{}-{}", f.offset, f.offset + f.length - 1);
      // The row is built as cells, not bold, no background.
      v.rows.push_back({{range, f.name, FieldValue(f, page)}, false, std::nullopt});
    }
  };
  const Bytes ctrl(in.nvmeController);
  v.rows.push_back(HeadingRow("Identify Controller (CNS 01h)"));
  // A missing or short controller page puts the stored error text in the Value column and skips
  // all controller decoding. The namespace section still follows.
  if (ctrl.size() < nvme::kIdentifySize) {
    v.rows.push_back({{"", "not read", in.nvmeControllerError}, false, std::nullopt});
  } else {
    fields(kController, ctrl);
    // NPSS is 0's based, so a stored 4 means 5 descriptors. The count is capped at 32 descriptors.
    const int states = std::min(u8(ctrl, 263) + 1, 32);
    for (int i = 0; i < states; ++i) {
      const int at = 2048 + 32 * i;
      v.rows.push_back({{fmt::format("{}-{}", at, at + 31), fmt::format("Power State {} Descriptor (PSD{})", i, i),
                         PowerStateText(ctrl, i)},
                        false, std::nullopt});
    }
  }
  const Bytes ns(in.nvmeNamespace);
  v.rows.push_back(HeadingRow("Identify Namespace (CNS 00h)"));
  // A short namespace page returns early, so nothing is appended after its "not read" row.
  if (ns.size() < nvme::kIdentifySize) {
    v.rows.push_back({{"", "not read", in.nvmeNamespaceError}, false, std::nullopt});
    return;
  }
  fields(kNamespace, ns);
  // NLBAF is also 0's based and is capped at 16 formats. The low 4 bits of FLBAS pick the format
  // that is marked "(in use)".
  const int formats = std::min(u8(ns, 25) + 1, 16);
  const int inUse = u8(ns, 26) & 0x0F;
  for (int i = 0; i < formats; ++i) {
    const int at = 128 + 4 * i;
    v.rows.push_back({{fmt::format("{}-{}", at, at + 3), fmt::format("LBA Format {} (LBAF{})", i, i),
                       LbaFormatText(ns, i, inUse)},
                      false, std::nullopt});
  }
}

// The columns are set before the length check, so an unread controller page still yields an empty
// table with headers.
void NvmeFeatureList(View& v, const Inputs& in) {
  v.tableWidth = 600;
  v.columns = {{"Feature", 400}, {"Supported", 100}, {"Enabled", 100}};
  const Bytes ctrl(in.nvmeController);
  if (ctrl.size() < nvme::kIdentifySize) return;
  for (const auto& f : kFeatureBits) {
    // For example, OACS = 0x0016 sets bits 1, 2 and 4, so Format NVM, Firmware Commit and Device
    // Self-test show "Yes".
    const bool supported = (Number(ctrl, f.offset, f.length) >> f.bit) & 1u;
    Row r;
    r.bold = supported;
    // The Enabled cell is always left blank here, and rows get no background colour, unlike the
    // ATA feature list.
    r.cells = {f.name, supported ? "Yes" : "No", ""};
    v.rows.push_back(std::move(r));
  }
}

}  // namespace df::structure
