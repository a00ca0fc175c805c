/*
 * Turns a raw version record and the other system facts into codes and texts. VersionCode and
 * EditionCode derive numeric codes, the name tables turn those codes into words, and FullName
 * joins version, product or edition, service pack, build and suite, shortening "Service Pack" to
 * "SP".
 */
#include "system/WindowsVersion.h"

#include "system/TextHelpers.h"
#include "system/WindowsVersionTables.h"

namespace df::windows_version {

namespace t = windows_tables;

namespace {
// Platform ids as in the record's platformId; the suite bits below feed EditionCode.
constexpr std::uint32_t kPlatformWin9x = 1;
constexpr std::uint32_t kPlatformNT = 2;
constexpr std::uint32_t kPlatformCE = 3;
constexpr std::uint16_t kSuiteEnterprise = 0x2;
constexpr std::uint16_t kSuiteDataCenter = 0x80;
constexpr std::uint16_t kSuitePersonal = 0x200;
}  // namespace

bool NeedsExtendedRecord(const WindowsVersionRecord& r) {
  if (r.platformId != kPlatformNT) return false;
  if (r.majorVersion > 4) return true;
  // Version 4 needs a service-pack digit at index 13: "Service Pack 6" gives '6', which is above
  // 5, so true; "Service Pack 5" or a shorter text gives false.
  if (r.majorVersion != 4 || r.servicePackText.size() < 14) return false;
  const char digit = r.servicePackText[13];  // "Service Pack 6": the 14th character
  return digit >= '0' && digit <= '9' && digit - '0' > 5;
}

bool UsesNativeSystemInfo(const WindowsVersionRecord& r) { return !(r.minorVersion == 0 && r.majorVersion < 10); }

int VersionCode(const WindowsVersionRecord& r, const WindowsSystemFacts& f) {
  // Examples: a 5.1 workstation gives 7 ("Windows XP"), a 6.1 server gives 13 ("Windows Server
  // 2008 R2"), and any 10.x gives 21; Windows 9x and unmatched NT numbers give 0, which names as
  // unknown.
  if (r.platformId == kPlatformCE) return 10;
  if (r.platformId != kPlatformNT) return 0;
  const auto major = r.majorVersion, minor = r.minorVersion;
  if (major == 5 && minor == 0) return 6;
  if (major == 5 && minor == 1) return r.productType == 1 ? 7 : 8;
  if (major == 5 && minor == 2) {
    if (r.productType == 1) return 17;
    if (r.productType == 3) return f.serverR2 ? 15 : 14;
    // A 5.2 domain controller gives 16 only with a suite mask of exactly 0x8000, otherwise 0;
    // neither code has a table name.
    return r.suiteMask == 0x8000 ? 16 : 0;
  }
  if (major == 6 && minor == 0) return r.productType == 1 ? 9 : 11;
  if (major == 6 && minor == 1) return r.productType == 1 ? 12 : 13;
  if (major == 6 && minor == 2) return r.productType == 1 ? 18 : 20;
  if (major == 6 && minor == 3) return 19;
  if ((major == 6 && minor == 4) || major == 10) return 21;
  return 0;
}

std::string VersionName(int versionCode) {
  if (versionCode < 0) return std::string(t::kUnknownVersionName);
  return std::string(t::NameOf(t::kVersionNames, static_cast<std::uint32_t>(versionCode), t::kUnknownVersionName));
}

int EditionCode(const WindowsVersionRecord& r, const WindowsSystemFacts& f) {
  int code = 0;
  if (r.productType == 1)
    code = (r.suiteMask & kSuitePersonal) ? 1 : 2;
  else if (r.productType == 2 || r.productType == 3)
    code = (r.suiteMask & kSuiteEnterprise) ? 4 : (r.suiteMask & kSuiteDataCenter) ? 5 : 3;
  // On 5.x with a nonzero minor version, Media Center and then Tablet PC override the suite-based
  // code.
  if (r.majorVersion == 5 && r.minorVersion > 0) {
    if (f.mediaCenter)
      code = 7;
    else if (f.tabletPC)
      code = 6;
  }
  return code;
}

std::string EditionName(int editionCode) {
  if (editionCode < 0) return {};
  return std::string(t::NameOf(t::kEditionNames, static_cast<std::uint32_t>(editionCode)));
}

std::string SuiteName(std::uint16_t suiteMask) { return std::string(t::NameOf(t::kSuiteNames, suiteMask)); }

std::string ProductName(std::uint32_t productInfo) { return std::string(t::NameOf(t::kProductNames, productInfo)); }

std::string ServicePack(const WindowsVersionRecord& r) {
  // For 10.0 the build picks the newest update at or below it: builds 17134 through 17762 give the
  // April 2018 text, and below 10240 the text is empty.
  if (r.majorVersion == 10 && r.minorVersion == 0) {
    for (const auto& u : t::kWindows10Updates)
      if (r.buildNumber >= u.minimumBuild) return std::string(u.name);
    return {};
  }
  if (r.servicePackText.empty()) {
    // Without text, numbers 2 and 1 give "2.1"; with the text "Service Pack 2" and minor 1 the
    // result is "Service Pack 2.1".
    if (r.servicePackMajor != 0 || r.servicePackMinor != 0)
      return std::to_string(r.servicePackMajor) + "." + std::to_string(r.servicePackMinor);
    return {};
  }
  if (r.servicePackMinor != 0) return r.servicePackText + "." + std::to_string(r.servicePackMinor);
  return r.servicePackText;
}

std::uint32_t BuildNumber(const WindowsVersionRecord& r) {
  // Windows 9x keeps only the low 16 bits: 0x040A0450 gives 0x0450, that is 1104.
  return r.platformId == kPlatformWin9x ? (r.buildNumber & 0xFFFFu) : r.buildNumber;
}

std::string FullName(const WindowsVersionRecord& r, const WindowsSystemFacts& f, int level,
                     const std::string& isVirtual) {
  const std::string V = VersionName(VersionCode(r, f));
  const std::string S = ServicePack(r);
  const std::string U = SuiteName(r.suiteMask);
  const std::string N =
      std::to_string(r.majorVersion) + "." + std::to_string(r.minorVersion) + "." + std::to_string(BuildNumber(r));
  // A 0.0 record, as ReadWindowsVersionRecord leaves it on failure, omits the number part.
  const bool numbered = r.majorVersion != 0 || r.minorVersion != 0;
  std::string name;
  if (r.majorVersion >= 6) {
    // Parts are joined with fixed blanks, so empty parts leave their blanks: a 6.1.7601
    // workstation with product 1, "Service Pack 1" and an unnamed suite yields "Windows 7 Ultimate
    // SP 1 (6.1.7601) ".
    name = V + " " + ProductName(f.productInfo) + " " + S + " (" + N + ") " + U;
  } else {
    const std::string E = EditionName(EditionCode(r, f));
    if (level == 1)
      name = numbered ? V + " " + E + " (" + N + ") " + S : V + " " + E + S;
    else
      name = numbered ? V + " " + E + " " + S + " (" + N + ") " + U : V + " " + E + " " + S + U;
  }
  name = text::ReplaceAll(std::move(name), "Service Pack", "SP");
  // Appended after the SP replacement, so the virtual-machine text is never shortened.
  if (!isVirtual.empty()) name += " on " + isVirtual;
  return name;
}

std::string Architecture(std::uint16_t processorArchitecture) {
  switch (processorArchitecture) {
    case 0: return "32bit";
    case 9: return "64bit";
    case 6: return "64bit (Itanium)";
    default: return "??bit";
  }
}

std::string IsVirtual(const std::vector<std::string>& computerSystemProductNames) {
  std::string found;
  for (const auto& raw : computerSystemProductNames) {
    const std::string name = text::Trim(raw);
    if (name.empty()) continue;
    // Each name is tested against all three needles, so two VirtualBox names give "VirtualBox
    // VirtualBox"; the final trim drops the leading blank.
    if (name.find("VirtualBox") != std::string::npos) found += " VirtualBox";
    // VMware names its product "VMware ..."; the spelling "VMWare" alone would never match it.
    if (name.find("VMWare") != std::string::npos || name.find("VMware") != std::string::npos) found += " VMWare";
    if (name.find("Virtual PC") != std::string::npos) found += " Virtual PC";
  }
  return text::Trim(found);
}

std::string WMICPUName(const std::vector<std::string>& processorNames) {
  for (const auto& raw : processorNames) {
    const std::string name = text::Trim(raw);
    if (!name.empty()) return text::FoldBlanks(name);
  }
  return {};
}

int TRIM_OSSupport(const std::optional<std::string>& disableDeleteNotification) {
  // The reader turns a DWORD into decimal text, so 1 arrives as "1"; any other text, such as "2",
  // gives 255.
  if (!disableDeleteNotification) return 255;
  if (*disableDeleteNotification == "1") return 0;
  if (*disableDeleteNotification == "0") return 1;
  return 255;
}

}  // namespace df::windows_version
