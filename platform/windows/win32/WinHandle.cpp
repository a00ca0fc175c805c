/*
 * Thin Win32 wrappers. OpenDevice converts the UTF-8 path to UTF-16, opens the existing device and
 * hands the raw result to an owning Handle. Ioctl makes one synchronous DeviceIoControl call and
 * records either the returned byte count or the last error. Utf8 and Wide each convert in two
 * passes: one to learn the length, one to fill a buffer of exactly that size.
 */
#include "platform/windows/win32/WinHandle.h"

namespace df::platform::win {

Handle OpenDevice(const std::string& path, DWORD access) {
  return Handle(CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
}

IoctlResult Ioctl(HANDLE h, DWORD code, const void* in, std::size_t inLength, void* out, std::size_t outLength) {
  IoctlResult r;
  r.ok = DeviceIoControl(h, code, const_cast<void*>(in), static_cast<DWORD>(inLength), out,
                         static_cast<DWORD>(outLength), &r.bytesReturned, nullptr) != FALSE;
  if (!r.ok) r.error = GetLastError();
  return r;
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  // A sizing call that fails returns 0, so the result is an empty string and never a negative
  // size.
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

}  // namespace df::platform::win
