// The `sector` command: the dump as the view shows it, raw bytes, and sectors beyond the disk.
#include <gtest/gtest.h>

#include "Util.h"

namespace df {
namespace {

TEST(SectorCli, DumpRawAndBeyondTheEnd) {
  const std::string demo = test::kDemoDrives;
  auto text = test::Cli({"--simulate", demo.c_str(), "sector", "1D", "0"});
  ASSERT_EQ(text.rc, 0) << text.err;
  // The first line is the "Sector 0" title and the next starts with the "Offset" header; the line
  // at 01F0 holds bytes 496 to 511, so the 55 AA signature ends it, followed by two spaces before
  // the character column.
  EXPECT_EQ(text.out.rfind("Sector 0\nOffset", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\n01F0 "), std::string::npos);
  EXPECT_NE(text.out.find("55 AA  "), std::string::npos);

  auto raw = test::Cli({"--simulate", demo.c_str(), "sector", "1D", "0", "--count", "2", "--raw"});
  ASSERT_EQ(raw.rc, 0) << raw.err;
  // --raw with --count 2 prints 2 × 512 = 1024 unformatted bytes; the first sector's signature is
  // at 510 and 511.
  ASSERT_EQ(raw.out.size(), 1024u);
  EXPECT_EQ(static_cast<unsigned char>(raw.out[510]), 0x55);
  EXPECT_EQ(static_cast<unsigned char>(raw.out[511]), 0xAA);

  auto json = test::Cli({"--simulate", demo.c_str(), "--json", "sector", "1D", "0"});
  ASSERT_EQ(json.rc, 0) << json.err;
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j[0]["lines"][31]["offset"], "01F0");
  EXPECT_EQ(j[0]["lines"][31]["hex"][15], "AA");

  auto far = test::Cli({"--simulate", demo.c_str(), "sector", "1D", "1953525168"});
  // A sector past the end gives exit code 1, nothing on stdout and the reason on stderr.
  EXPECT_EQ(far.rc, 1);
  EXPECT_EQ(far.out, "");
  EXPECT_NE(far.err.find("Sector 1953525168 could not be read"), std::string::npos) << far.err;

  auto bad = test::Cli({"--simulate", demo.c_str(), "sector", "1D", "-5"});
  // A negative sector is a usage error (code 2); a drive key with no drive gives 1.
  EXPECT_EQ(bad.rc, 2);
  auto none = test::Cli({"--simulate", demo.c_str(), "sector", "9D", "0"});
  EXPECT_EQ(none.rc, 1);
}

}  // namespace
}  // namespace df
