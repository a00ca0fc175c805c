/*
 * Queries the running Windows system for the inputs of the version decoding.
 * ReadWindowsVersionRecord must come first, because its record decides which system-info call
 * ReadWindowsSystemFacts makes and whether product info is requested. Each WMI query opens and
 * closes its own COM session, and the registry value is read as text so the decoding can compare
 * it.
 */
#include "system/WindowsFactsReader.h"

#include <windows.h>
// (windows.h first)
#include <oleauto.h>
#include <wbemidl.h>

#include <string>

#include "system/WindowsVersion.h"

namespace df {

namespace {

std::string Narrow(const wchar_t* w) {
  if (w == nullptr || *w == L'\0') return {};
  // With length -1 the count includes the terminating NUL, so n is one more than the text length;
  // 0 means failure and 1 means an empty result.
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

// The Name of every object a WQL query answers; empty on any failure.
std::vector<std::string> WmiNames(const wchar_t* query) {
  std::vector<std::string> names;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE (already initialised) also counts as success and still needs its CoUninitialize; a
  // failure such as a different threading mode leaves COM as it was and is not undone.
  const bool uninit = SUCCEEDED(init);
  // The security of the process may have been set already (RPC_E_TOO_LATE): that is fine.
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                       EOAC_NONE, nullptr);
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* result = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                 reinterpret_cast<void**>(&locator)))) {
    BSTR ns = SysAllocString(L"ROOT\\CIMV2");
    if (SUCCEEDED(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services))) {
      CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                        RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
      BSTR lang = SysAllocString(L"WQL");
      BSTR q = SysAllocString(query);
      if (SUCCEEDED(services->ExecQuery(lang, q, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                        &result))) {
        for (;;) {
          IWbemClassObject* obj = nullptr;
          ULONG got = 0;
          // Forward-only enumeration: each Next blocks for one object, and a failure or an empty
          // result ends the loop.
          if (FAILED(result->Next(WBEM_INFINITE, 1, &obj, &got)) || got == 0) break;
          VARIANT v;
          VariantInit(&v);
          // A Name that is not a string, such as a null, is skipped rather than stored as empty.
          if (SUCCEEDED(obj->Get(L"Name", 0, &v, nullptr, nullptr)) && v.vt == VT_BSTR) names.push_back(Narrow(v.bstrVal));
          VariantClear(&v);
          obj->Release();
        }
        // Releases run in reverse order of acquisition, each only on the path where its object was
        // obtained.
        result->Release();
      }
      SysFreeString(q);
      SysFreeString(lang);
      services->Release();
    }
    SysFreeString(ns);
    locator->Release();
  }
  if (uninit) CoUninitialize();
  return names;
}

std::optional<std::string> RegistryString(HKEY root, const wchar_t* key, const wchar_t* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, data = 0, size = sizeof data;
  std::optional<std::string> out;
  wchar_t text[64] = {};
  // The last slot is held back so a string that fills the buffer still ends in the zeroed NUL;
  // longer values fail and give nullopt.
  DWORD textSize = sizeof text - sizeof(wchar_t);
  // A first query learns only the type; the value is then read either as a DWORD, rendered in
  // decimal, or as a string, and any other type gives nullopt.
  if (RegQueryValueExW(k, name, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS) {
    if (type == REG_DWORD && RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS)
      out = std::to_string(data);
    else if ((type == REG_SZ || type == REG_EXPAND_SZ) &&
             RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &textSize) == ERROR_SUCCESS)
      out = Narrow(text);
  }
  RegCloseKey(k);
  return out;
}

}  // namespace

WindowsVersionRecord ReadWindowsVersionRecord() {
  WindowsVersionRecord r;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto rtlGetVersion =
      ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
  // Without RtlGetVersion the record stays all zero, which decodes as an unknown version.
  if (rtlGetVersion == nullptr) return r;
  // The basic record first; the extended one when the system has it.
  OSVERSIONINFOEXW v{};
  // The basic size is requested first; the extended fields are read only when NeedsExtendedRecord
  // says the system has them.
  v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  if (rtlGetVersion(&v) != 0) return r;
  r.majorVersion = v.dwMajorVersion;
  r.minorVersion = v.dwMinorVersion;
  r.buildNumber = v.dwBuildNumber;
  r.platformId = v.dwPlatformId;
  r.servicePackText = Narrow(v.szCSDVersion);
  if (windows_version::NeedsExtendedRecord(r)) {
    OSVERSIONINFOEXW x{};
    x.dwOSVersionInfoSize = sizeof x;
    if (rtlGetVersion(&x) == 0) {
      r.servicePackText = Narrow(x.szCSDVersion);
      r.servicePackMajor = x.wServicePackMajor;
      r.servicePackMinor = x.wServicePackMinor;
      r.suiteMask = x.wSuiteMask;
      r.productType = x.wProductType;
    }
  }
  return r;
}

WindowsSystemFacts ReadWindowsSystemFacts(const WindowsVersionRecord& r) {
  WindowsSystemFacts f;
  SYSTEM_INFO si{};
  // For example, 5.0 takes GetSystemInfo, while 5.1 and 10.0 take the native call.
  if (windows_version::UsesNativeSystemInfo(r))
    GetNativeSystemInfo(&si);
  else
    GetSystemInfo(&si);
  f.processorArchitecture = si.wProcessorArchitecture;
  f.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  f.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
  f.tabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
  DWORD product = 0;
  // Below major version 6 the product info stays 0, which names no product.
  if (r.majorVersion >= 6 && GetProductInfo(r.majorVersion, r.minorVersion, 0, 0, &product)) f.productInfo = product;
  f.computerSystemProductNames = WmiNames(L"Select * From Win32_ComputerSystemProduct");
  f.processorNames = WmiNames(L"SELECT Name FROM Win32_Processor");
  f.disableDeleteNotification = RegistryString(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\FileSystem",
                                               L"DisableDeleteNotification");
  return f;
}

}  // namespace df
