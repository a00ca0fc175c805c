// Reads the Windows version record and the other system facts from the running Windows system
// (RtlGetVersion, GetNativeSystemInfo / GetSystemInfo, GetSystemMetrics, GetProductInfo, two WMI
// queries and one registry value). Built only for Windows.
#pragma once
#include "system/WindowsVersionRecord.h"

namespace df {

WindowsVersionRecord ReadWindowsVersionRecord();
WindowsSystemFacts ReadWindowsSystemFacts(const WindowsVersionRecord& record);

}  // namespace df
