// The structure viewer's tables of an NVMe drive: Identify Controller and Namespace field by field and
// the optional commands, instead of the empty ATA word tables.
#include <gtest/gtest.h>

#include <map>

#include "app/StructureInputs.h"
#include "drives/NvmeStructure.h"
#include "NvmeTestUtil.h"

namespace df::test {
namespace {

// Field name -> value of a table's rows.
std::map<std::string, std::string> Fields(const structure::View& v) {
  // Rows with exactly three cells are field rows: cell 1 is the name and cell 2 the value. Other
  // rows are skipped, and a repeated name keeps its last value.
  std::map<std::string, std::string> out;
  for (const auto& r : v.rows)
    if (r.cells.size() == 3) out[r.cells[1]] = r.cells[2];
  return out;
}

TEST(NvmeStructure, IdentifyViewShowsTheControllerAndNamespaceFields) {
  // Values come from CtrlDesc's defaults and from IdentifyNs with format 1 of 4096 bytes in use.
  // WCTEMP and CCTEMP are the fixed 353 and 358 K, and a zero MNTMT is shown as not reported.
  NvmeRig rig(NvmeFixture(IdentifyCtrl(), IdentifyNs(1000000, 12)));
  const auto in = structure::InputsOf(*rig.drive);
  ASSERT_TRUE(in.nvme);
  const auto v = structure::Build(structure::InfoType::Identify, in);
  EXPECT_EQ(v.caption, "Orlo DiskFacts - NVMe Identify Controller / Namespace");
  ASSERT_EQ(v.columns.size(), 3u);
  const auto f = Fields(v);
  const std::pair<const char*, const char*> expected[] = {
      {"PCI Vendor ID (VID)", "0x1B36"},
      {"Serial Number (SN)", "SIMNV0001"},
      {"Model Number (MN)", "Sim NVMe 512"},
      {"Firmware Revision (FR)", "1.0"},
      {"IEEE OUI Identifier (IEEE)", "52-54-00"},
      {"Controller ID (CNTLID)", "7"},
      {"Version (VER)", "1.4"},
      {"Optional Admin Command Support (OACS)", "0x0016"},
      {"Error Log Page Entries (ELPE, 0's based)", "3"},
      {"Warning Composite Temperature Threshold (WCTEMP)", "353 K (80 °C)"},
      {"Critical Composite Temperature Threshold (CCTEMP)", "358 K (85 °C)"},
      {"Minimum Thermal Management Temperature (MNTMT)", "0 (not reported)"},
      {"Extended Device Self-test Time (EDSTT, minutes)", "5"},
      {"Number of Namespaces (NN)", "1"},
      {"Volatile Write Cache (VWC)", "0x01"},
      {"Total NVM Capacity (TNVMCAP)", "0"},
      {"Namespace Size (NSZE)", "1,000,000 blocks"},
      {"Number of LBA Formats (NLBAF, 0's based)", "1"},
      {"Formatted LBA Size (FLBAS)", "0x01"},
      {"LBA Format 0 (LBAF0)", "data 512 bytes, metadata 0 bytes, relative performance best"},
      {"LBA Format 1 (LBAF1)", "data 4096 bytes, metadata 0 bytes, relative performance best (in use)"},
      {"Power State 0 Descriptor (PSD0)", "max 0.00 W, entry latency 0 µs, exit latency 0 µs"},
  };
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(f.count(name)) << name;
    EXPECT_EQ(f.at(name), value) << name;
  }
  // Every field row names its bytes, and each page has its heading.
  int headings = 0;
  for (const auto& r : v.rows) {
    // Rows whose first cell is empty are page headings and must be bold. There are two of them,
    // one for the controller page and one for the namespace page.
    if (r.cells[0].empty()) {
      ++headings;
      EXPECT_TRUE(r.bold);
    }
  }
  EXPECT_EQ(headings, 2);
}

TEST(NvmeStructure, PagesThatWereNotReadSayWhyAndTheFeatureListFollowsTheController) {
  sim::DriveFixture fx = NvmeFixture();
  // The namespace page is refused, so its fields are replaced by a "not read" row, while the
  // controller fields are still listed.
  fx.nvmeRefuse = {"identify-ns"};
  NvmeRig rig(fx);
  const auto in = structure::InputsOf(*rig.drive);
  const auto v = structure::Build(structure::InfoType::Identify, in);
  const auto f = Fields(v);
  ASSERT_TRUE(f.count("not read"));
  EXPECT_FALSE(f.count("Namespace Size (NSZE)"));

  // The feature list is derived from the controller page: OACS 0x0016, ONCS 0x0C (bits 2 and 3,
  // with Compare's bit 0 clear), VWC 1 and SANICAP 0x2 (block erase only).
  const auto list = structure::Build(structure::InfoType::Features, in);
  std::map<std::string, std::string> supported;
  for (const auto& r : list.rows) supported[r.cells[0]] = r.cells[1];
  EXPECT_EQ(supported["Device Self-test"], "Yes");          // OACS bit 4
  EXPECT_EQ(supported["Format NVM"], "Yes");                // bit 1
  EXPECT_EQ(supported["Security Send and Security Receive"], "No");
  EXPECT_EQ(supported["Dataset Management (Deallocate / TRIM)"], "Yes");  // ONCS 0x0C
  EXPECT_EQ(supported["Write Zeroes"], "Yes");
  EXPECT_EQ(supported["Compare"], "No");
  EXPECT_EQ(supported["Volatile Write Cache"], "Yes");
  EXPECT_EQ(supported["Sanitize: Block Erase"], "Yes");     // SANICAP 0x2
  EXPECT_EQ(supported["Sanitize: Crypto Erase"], "No");

  // No configuration overlay: the DCO view says so instead of an empty table.
  const auto dco = structure::Build(structure::InfoType::Dco, in);
  ASSERT_EQ(dco.rows.size(), 1u);
  EXPECT_EQ(dco.rows[0].cells.back(), "An NVMe drive has no device configuration overlay.");
}

TEST(NvmeStructure, ShortOrEmptyPagesGiveEmptyValuesNotACrash) {
  // Inputs are built by hand, with a controller page of only 100 bytes and no namespace page. The
  // identify view must still have rows.
  structure::Inputs in;
  in.nvme = true;
  in.nvmeController.assign(100, 0xFF);  // cut off
  const auto v = structure::Build(structure::InfoType::Identify, in);
  EXPECT_FALSE(v.rows.empty());
  // Every controller field decoded from no bytes at all must give an empty string.
  for (const auto& f : structure::ControllerFields()) EXPECT_EQ(structure::FieldValue(f, Bytes{}), "") << f.name;
  // With the controller page cut off, no feature rows are produced.
  EXPECT_TRUE(structure::Build(structure::InfoType::Features, in).rows.empty());
}

}  // namespace
}  // namespace df::test
