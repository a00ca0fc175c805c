// Decoding of the Windows version record: version code, names, service pack, build and full name.
#pragma once
#include <string>
#include <vector>

#include "system/WindowsVersionRecord.h"

namespace df::windows_version {

// Whether the extended record (service pack numbers, suite mask, product type) is requested:
// NT with a major version above 4, or 4 with a service-pack digit above 5.
bool NeedsExtendedRecord(const WindowsVersionRecord& r);
// Whether the native system information is taken (all but major versions below 10 with minor 0).
bool UsesNativeSystemInfo(const WindowsVersionRecord& r);

int VersionCode(const WindowsVersionRecord& r, const WindowsSystemFacts& f);
std::string VersionName(int versionCode);
int EditionCode(const WindowsVersionRecord& r, const WindowsSystemFacts& f);
std::string EditionName(int editionCode);
std::string SuiteName(std::uint16_t suiteMask);
std::string ProductName(std::uint32_t productInfo);
std::string ServicePack(const WindowsVersionRecord& r);
std::uint32_t BuildNumber(const WindowsVersionRecord& r);
// The system's name; `level` 1 or 0 chooses the form for major versions below 6. `isVirtual` is
// appended after " on " when not empty.
std::string FullName(const WindowsVersionRecord& r, const WindowsSystemFacts& f, int level,
                     const std::string& isVirtual);

std::string Architecture(std::uint16_t processorArchitecture);
// " VirtualBox", " VMWare", " Virtual PC" per product name that holds them (case counts; VMware is
// recognised in both spellings), trimmed.
std::string IsVirtual(const std::vector<std::string>& computerSystemProductNames);
// The first processor name that is not blank, with runs of blanks folded to one.
std::string WMICPUName(const std::vector<std::string>& processorNames);
// DisableDeleteNotification: "1" -> 0, "0" -> 1, else (or missing) 255.
int TRIM_OSSupport(const std::optional<std::string>& disableDeleteNotification);

}  // namespace df::windows_version
