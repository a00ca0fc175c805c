/*
 * Returns the running executable's folder in UTF-8, or an empty string when the path is
 * unreadable, fills the 32768-character buffer (cut off) or holds no separator.
 */
#include "platform/windows/ProgramFolder.h"

#include <windows.h>

#include "platform/windows/win32/WinHandle.h"

namespace df::platform::win {

std::string ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string() : Utf8(path.substr(0, slash));
}

}  // namespace df::platform::win
