// The Windows version record and the other system facts the operating-system decoding reads.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace df {

// OSVERSIONINFOEX as the platform hands it over.
struct WindowsVersionRecord {
  std::uint32_t majorVersion = 0;
  std::uint32_t minorVersion = 0;
  std::uint32_t buildNumber = 0;
  std::uint32_t platformId = 0;  // 1 Windows 9x, 2 NT, 3 CE
  std::string servicePackText;   // cut at its first NUL
  std::uint16_t servicePackMajor = 0;
  std::uint16_t servicePackMinor = 0;
  std::uint16_t suiteMask = 0;
  std::uint8_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
};

// The answers of the other platform queries.
struct WindowsSystemFacts {
  std::uint16_t processorArchitecture = 0;  // SYSTEM_INFO: 0 x86, 6 Itanium, 9 x64
  bool serverR2 = false;                    // GetSystemMetrics(SM_SERVERR2) != 0
  bool mediaCenter = false;                 // GetSystemMetrics(SM_MEDIACENTER) != 0
  bool tabletPC = false;                    // GetSystemMetrics(SM_TABLETPC) != 0
  std::uint32_t productInfo = 0;            // GetProductInfo(major, minor, 0, 0)
  std::vector<std::string> computerSystemProductNames;  // Win32_ComputerSystemProduct Name
  std::vector<std::string> processorNames;              // Win32_Processor Name
  std::optional<std::string> disableDeleteNotification; // the registry value, when present
};

}  // namespace df
