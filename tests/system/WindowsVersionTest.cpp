/*
 * Checks how a Windows version record and extra system facts become names. FullName combines
 * version, edition, product, service pack, suite and VM host. The helpers in windows_version are
 * also tested one by one: version code, edition, suite, product, service pack, build number,
 * architecture, VM detection, CPU name and TRIM. Record and Facts build inputs with every field
 * given. A parameterised suite covers full names, and table loops cover the helpers.
 */
#include <gtest/gtest.h>

#include "system/WindowsVersion.h"
#include "system/clsOperatingSystem.h"

namespace df {
namespace {

namespace wv = windows_version;

// platformId defaults to 2 because most rows test that platform. The Windows 9x and CE rows pass 1
// or 3 explicitly.
WindowsVersionRecord Record(std::uint32_t major, std::uint32_t minor, std::uint32_t build, std::string sp,
                            std::uint16_t spMajor, std::uint16_t spMinor, std::uint16_t suite,
                            std::uint8_t productType, std::uint32_t platformId = 2) {
  WindowsVersionRecord r;
  r.majorVersion = major;
  r.minorVersion = minor;
  r.buildNumber = build;
  r.platformId = platformId;
  r.servicePackText = std::move(sp);
  r.servicePackMajor = spMajor;
  r.servicePackMinor = spMinor;
  r.suiteMask = suite;
  r.productType = productType;
  return r;
}

// productInfo 0 and an empty product list add no product name and no VM suffix to the full name.
WindowsSystemFacts Facts(std::uint32_t productInfo = 0, std::vector<std::string> products = {}) {
  WindowsSystemFacts f;
  f.productInfo = productInfo;
  f.computerSystemProductNames = std::move(products);
  return f;
}

struct FullNameCase {
  const char* what;
  WindowsVersionRecord record;
  WindowsSystemFacts facts;
  int level;
  std::string expected;
};

// Lets googletest print the case label instead of the raw bytes of the struct.
void PrintTo(const FullNameCase& c, std::ostream* os) { *os << c.what; }

class WindowsFullName : public ::testing::TestWithParam<FullNameCase> {};

TEST_P(WindowsFullName, MatchesTheDocumentedText) {
  const auto& c = GetParam();
  const auto os = clsOperatingSystem::FromWindows(c.record, c.facts);
  EXPECT_EQ(os.FullName(c.level), c.expected) << c.what;
}

// Suite 0x100 with product type 1 gives the Professional edition, as the edition table below also
// shows.
const auto kXpSp3 = Record(5, 1, 2600, "Service Pack 3", 3, 0, 0x100, 1);

INSTANTIATE_TEST_SUITE_P(
    Examples, WindowsFullName,
    ::testing::Values(
        FullNameCase{"XP SP3, level 1", kXpSp3, Facts(), 1, "Windows XP Professional (5.1.2600) SP 3"},
        FullNameCase{"XP SP3, level 0: suite 0x100 has no name", kXpSp3, Facts(), 0,
                     "Windows XP Professional SP 3 (5.1.2600) "},
        FullNameCase{"XP SP3 Home", Record(5, 1, 2600, "Service Pack 3", 3, 0, 0x300, 1), Facts(), 1,
                     "Windows XP Home (5.1.2600) SP 3"},
        FullNameCase{"Windows 7 SP1 Ultimate", Record(6, 1, 7601, "Service Pack 1", 1, 0, 0x100, 1), Facts(1), 1,
                     "Windows 7 Ultimate SP 1 (6.1.7601) "},
        FullNameCase{"SP 1.1", Record(5, 1, 2600, "Service Pack 1", 1, 1, 0x100, 1), Facts(), 1,
                     "Windows XP Professional (5.1.2600) SP 1.1"},
        FullNameCase{"Windows 10 19H1", Record(10, 0, 18362, "", 0, 0, 0x100, 1), Facts(48), 1,
                     "Windows 10 Professional 19H1 (Version 1903) (10.0.18362) "},
        FullNameCase{"Windows 10 1803 in VirtualBox", Record(10, 0, 17134, "", 0, 0, 0x100, 1),
                     Facts(48, {"VirtualBox"}), 1,
                     "Windows 10 Professional April 2018 Update - Redstone 4 (Version 1803) (10.0.17134)  on "
                     "VirtualBox"},
        FullNameCase{"Server 2003 domain controller", Record(5, 2, 3790, "", 0, 0, 0x0, 2), Facts(), 1,
                     "Unknown Windows Version Server (5.2.3790) "},
        FullNameCase{"version 0.0, level 1", Record(0, 0, 0, "Service Pack 2", 2, 0, 0x1, 1), Facts(), 1,
                     "Unknown Windows Version ProfessionalSP 2"},
        FullNameCase{"version 0.0, level 0", Record(0, 0, 0, "Service Pack 2", 2, 0, 0x1, 1), Facts(), 0,
                     "Unknown Windows Version Professional SP 2Small Business Suite"},
        FullNameCase{"service-pack text cut at its NUL", Record(5, 1, 2600, std::string("Service Pack 3\0xx", 17),
                                                                3, 0, 0x100, 1),
                     Facts(), 1, "Windows XP Professional (5.1.2600) SP 3"}));

// Product type 2 on 5.2 without a suite mask gives version code 0, the same code as any unmatched
// version.
TEST(WindowsVersion, Server2003DomainControllerIsUnknown) {
  const auto os = clsOperatingSystem::FromWindows(Record(5, 2, 3790, "", 0, 0, 0x0, 2), Facts());
  EXPECT_EQ(os.Version(), 0);
  EXPECT_EQ(wv::VersionName(os.Version()), "Unknown Windows Version");
}

struct CodeCase {
  std::uint32_t platformId, major, minor;
  std::uint8_t productType;
  std::uint16_t suite;
  bool serverR2;
  int code;
  const char* name;
};

TEST(WindowsVersion, VersionCodeTable) {
  const CodeCase cases[] = {
      {3, 4, 0, 1, 0, false, 10, "Windows CE"},
      {2, 5, 0, 1, 0, false, 6, "Windows 2000"},
      {2, 5, 1, 1, 0, false, 7, "Windows XP"},
      {2, 5, 1, 3, 0, false, 8, "Windows .NET Server"},
      {2, 5, 2, 1, 0, false, 17, "Windows XP Professional x64 Edition"},
      {2, 5, 2, 3, 0, false, 14, "Windows Server 2003"},
      {2, 5, 2, 3, 0, true, 15, "Windows Server 2003 R2"},
      {2, 5, 2, 2, 0x8000, false, 16, "Unknown Windows Version"},
      {2, 5, 2, 2, 0x8001, false, 0, "Unknown Windows Version"},
      {2, 6, 0, 1, 0, false, 9, "Windows Vista"},
      {2, 6, 0, 3, 0, false, 11, "Windows Server 2008"},
      {2, 6, 1, 1, 0, false, 12, "Windows 7"},
      {2, 6, 1, 2, 0, false, 13, "Windows Server 2008 R2"},
      {2, 6, 2, 1, 0, false, 18, "Windows 8"},
      {2, 6, 2, 3, 0, false, 20, "Windows Server 8"},
      {2, 6, 3, 3, 0, false, 19, "Windows 8.1"},
      {2, 6, 4, 1, 0, false, 21, "Windows 10"},
      {2, 10, 0, 3, 0, false, 21, "Windows 10"},
      {2, 4, 0, 1, 0, false, 0, "Unknown Windows Version"},
      {1, 5, 1, 1, 0, false, 0, "Unknown Windows Version"},
      {2, 11, 0, 1, 0, false, 0, "Unknown Windows Version"},
  };
  for (const auto& c : cases) {
    // Build is held at 1000 in every row, so only platform, version, product type, suite and the
    // R2 flag vary.
    auto r = Record(c.major, c.minor, 1000, "", 0, 0, c.suite, c.productType, c.platformId);
    WindowsSystemFacts f;
    f.serverR2 = c.serverR2;
    const int code = wv::VersionCode(r, f);
    EXPECT_EQ(code, c.code) << c.platformId << " " << c.major << "." << c.minor << " type " << int(c.productType);
    // Each code maps back to its name. Code 16 still maps to the unknown text.
    EXPECT_EQ(wv::VersionName(code), c.name) << c.code;
  }
}

TEST(WindowsVersion, EditionByProductTypeSuiteAndMetrics) {
  struct Case {
    std::uint32_t major, minor;
    std::uint8_t productType;
    std::uint16_t suite;
    bool mediaCenter, tablet;
    std::string name;
  };
  // Media Center and Tablet PC metrics give editions without names. They count only from 5.1, so
  // on 5.0 the suite and product type decide.
  const Case cases[] = {
      {5, 1, 1, 0x200, false, false, "Home"},
      {5, 1, 1, 0x100, false, false, "Professional"},
      {5, 2, 3, 0x82, false, false, "Enterprise"},
      {5, 2, 3, 0x80, false, false, "Data Center"},
      {5, 2, 2, 0x0, false, false, "Server"},
      {5, 1, 1, 0x0, true, true, ""},   // Media Center edition: no name
      {5, 1, 1, 0x0, false, true, ""},  // Tablet PC edition: no name
      {5, 0, 1, 0x0, true, true, "Professional"},  // metrics count only for 5.1 and later
      {5, 1, 0, 0x0, false, false, ""},
  };
  for (const auto& c : cases) {
    WindowsSystemFacts f;
    f.mediaCenter = c.mediaCenter;
    f.tabletPC = c.tablet;
    EXPECT_EQ(wv::EditionName(wv::EditionCode(Record(c.major, c.minor, 1, "", 0, 0, c.suite, c.productType), f)),
              c.name)
        << c.major << "." << c.minor << " suite " << c.suite;
  }
  WindowsSystemFacts mc;
  mc.mediaCenter = true;
  // Media Center gives edition code 7 and Tablet PC gives 6, which the table above shows as
  // unnamed.
  EXPECT_EQ(wv::EditionCode(Record(5, 1, 1, "", 0, 0, 0, 1), mc), 7);
  WindowsSystemFacts tab;
  tab.tabletPC = true;
  EXPECT_EQ(wv::EditionCode(Record(5, 1, 1, "", 0, 0, 0, 1), tab), 6);
}

TEST(WindowsVersion, SuiteNameNeedsTheWholeMask) {
  EXPECT_EQ(wv::SuiteName(0x10), "Terminal Suite");
  EXPECT_EQ(wv::SuiteName(0x200), "Personal Suite");
  // The suite name matches the whole mask only, so combining 0x10 with 0x200 gives no name.
  EXPECT_EQ(wv::SuiteName(0x210), "");
  EXPECT_EQ(wv::SuiteName(0x100), "");
}

TEST(WindowsVersion, ProductNames) {
  // All six product codes share one name, while 0 and 13 give none.
  for (std::uint32_t enterprise : {10u, 14u, 15u, 38u, 41u, 72u}) EXPECT_EQ(wv::ProductName(enterprise), "Enterprise Server");
  EXPECT_EQ(wv::ProductName(48), "Professional");
  EXPECT_EQ(wv::ProductName(103), "Professional Media Center");
  EXPECT_EQ(wv::ProductName(0), "");
  EXPECT_EQ(wv::ProductName(13), "");
}

TEST(WindowsVersion, ServicePackForms) {
  struct Case {
    WindowsVersionRecord r;
    std::string expected;
  };
  // Service packs are written as major.minor, or as the text plus ".minor" when minor is not zero.
  // Windows 10 instead uses the name of the highest build threshold reached, so 18356 already
  // reads as 19H1 while 18355 is still 1809. Builds below 10240 and other versions give "".
  const Case cases[] = {
      {Record(5, 1, 2600, "", 2, 0, 0, 1), "2.0"},
      {Record(5, 1, 2600, "", 0, 3, 0, 1), "0.3"},
      {Record(5, 1, 2600, "", 0, 0, 0, 1), ""},
      {Record(5, 1, 2600, "Service Pack 1", 1, 1, 0, 1), "Service Pack 1.1"},
      {Record(5, 1, 2600, "Service Pack 2", 2, 0, 0, 1), "Service Pack 2"},
      {Record(10, 0, 18356, "", 0, 0, 0, 1), "19H1 (Version 1903)"},
      {Record(10, 0, 18355, "", 0, 0, 0, 1), "October 2018 Update - Redstone 5 (Version 1809)"},
      {Record(10, 0, 16299, "", 0, 0, 0, 1), " Fall Creators Update - Restone 3 (Version 1709)"},
      {Record(10, 0, 15063, "", 0, 0, 0, 1), "Creators Update - Redstone 2 (Version 1703)"},
      {Record(10, 0, 14393, "", 0, 0, 0, 1), "Anniversary Update - Redstone 1 (Version 1607)"},
      {Record(10, 0, 10586, "", 0, 0, 0, 1), "Threshold 2 (Version 1511)"},
      {Record(10, 0, 10240, "", 0, 0, 0, 1), "Threshold 1 (Version 1507)"},
      {Record(10, 0, 10239, "Service Pack 9", 9, 0, 0, 1), ""},
      {Record(6, 3, 9600, "", 0, 0, 0, 1), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wv::ServicePack(c.r), c.expected) << c.r.majorVersion << "." << c.r.buildNumber;
}

TEST(WindowsVersion, BuildNumberOfWindows9xKeepsLow16Bits) {
  // On platform 1 only the low 16 bits are kept, so 0x040A08AE becomes 0x08AE. On platform 2 the
  // full value stays.
  EXPECT_EQ(wv::BuildNumber(Record(4, 10, 0x040A08AE, "", 0, 0, 0, 0, 1)), 0x08AEu);
  EXPECT_EQ(wv::BuildNumber(Record(10, 0, 0x040A08AE, "", 0, 0, 0, 1, 2)), 0x040A08AEu);
}

TEST(WindowsVersion, ExtendedRecordAndSystemInfoChoice) {
  // Version 5.0 always needs the extended record. Version 4.0 needs it only with "Service Pack 6"
  // text, and platform 1 never does.
  EXPECT_TRUE(wv::NeedsExtendedRecord(Record(5, 0, 2195, "", 0, 0, 0, 1)));
  EXPECT_TRUE(wv::NeedsExtendedRecord(Record(4, 0, 1381, "Service Pack 6", 0, 0, 0, 1)));
  EXPECT_FALSE(wv::NeedsExtendedRecord(Record(4, 0, 1381, "Service Pack 5", 0, 0, 0, 1)));
  EXPECT_FALSE(wv::NeedsExtendedRecord(Record(4, 0, 1381, "", 0, 0, 0, 1)));
  EXPECT_FALSE(wv::NeedsExtendedRecord(Record(4, 10, 2222, "", 0, 0, 0, 0, 1)));
  // Native system info starts at 6.1, so 6.0 still uses the plain call.
  EXPECT_FALSE(wv::UsesNativeSystemInfo(Record(6, 0, 6000, "", 0, 0, 0, 1)));
  EXPECT_TRUE(wv::UsesNativeSystemInfo(Record(6, 1, 7601, "", 0, 0, 0, 1)));
  EXPECT_TRUE(wv::UsesNativeSystemInfo(Record(10, 0, 19045, "", 0, 0, 0, 1)));
}

TEST(WindowsVersion, Architecture) {
  EXPECT_EQ(wv::Architecture(0), "32bit");
  EXPECT_EQ(wv::Architecture(9), "64bit");
  EXPECT_EQ(wv::Architecture(6), "64bit (Itanium)");
  EXPECT_EQ(wv::Architecture(12), "??bit");
}

TEST(WindowsVersion, IsVirtualFromProductNames) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  // Blank names are skipped, and the vendor's "VMware" spelling becomes "VMWare". Otherwise
  // matching is case-sensitive, and several hits are joined with a blank in check order, not in
  // the order they appear in the string.
  const Case cases[] = {
      {{"VirtualBox"}, "VirtualBox"},
      {{"   ", "VMWare Virtual Platform"}, "VMWare"},
      {{"VMware Virtual Platform"}, "VMWare"},  // the vendor's own spelling
      {{"vmware virtual platform", "virtualbox"}, ""},  // otherwise case counts
      {{"Virtual PC on VirtualBox"}, "VirtualBox Virtual PC"},
      {{"VirtualBox", "VMWare"}, "VirtualBox VMWare"},
      {{"OptiPlex 7010"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wv::IsVirtual(c.names), c.expected);
}

TEST(WindowsVersion, CpuNameFoldsRunsOfBlanks) {
  // The first non-blank name is used, and runs of blanks fold to one space. An empty list gives
  // "".
  EXPECT_EQ(wv::WMICPUName({"  ", "Intel(R)      Core(TM) i7"}), "Intel(R) Core(TM) i7");
  EXPECT_EQ(wv::WMICPUName({"AMD  Ryzen   5  3600"}), "AMD Ryzen 5 3600");
  EXPECT_EQ(wv::WMICPUName({}), "");
}

TEST(WindowsVersion, TrimFromDisableDeleteNotification) {
  // The value is inverted: "1" means deletion notifications are disabled, so 0, and "0" gives 1.
  // Any other value, or no value, gives 255.
  EXPECT_EQ(wv::TRIM_OSSupport(std::string("1")), 0);
  EXPECT_EQ(wv::TRIM_OSSupport(std::string("0")), 1);
  EXPECT_EQ(wv::TRIM_OSSupport(std::string("2")), 255);
  EXPECT_EQ(wv::TRIM_OSSupport(std::nullopt), 255);
}

}  // namespace
}  // namespace df
