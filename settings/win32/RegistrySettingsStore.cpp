/*
 * Reads and writes the per-user settings as string values under HKEY_CURRENT_USER, converting
 * between UTF-8 and the registry's UTF-16 at each call, and keeps the same contract on an INI file
 * through the profile functions. Each registry method opens its key, acts and closes it again, so
 * no handle outlives a call; a failed open returns the default, does nothing, or returns an empty
 * map. The INI store holds only the file name, and its Get goes through All, so each read parses
 * the whole section again.
 */
#include "settings/win32/RegistrySettingsStore.h"

#include <windows.h>

#include <vector>

#include "settings/SettingsKeys.h"

namespace df {

namespace {

// Two passes: the first call with a null buffer asks for the length in UTF-16 units, and the
// second fills a string of that size. A failed length query gives an empty string rather than a
// negative size.
std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* w, std::size_t len) {
  if (len == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

// The application key that DeleteAll removes as a whole; RegistrySettingsKey adds the section
// below it.
std::string ApplicationKey() { return std::string(kClassicSettingsRoot) + "\\" + std::string(kSettingsApplication); }

// The text of a string value (REG_SZ, or REG_EXPAND_SZ left unexpanded), without its terminating NULs.
bool ReadString(HKEY key, const std::wstring& name, std::string* out) {
  DWORD type = 0, bytes = 0;
  // The first query only learns the type and the size in bytes. A missing value, or one of any
  // non-string type, reads as absent, so Get answers the default.
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The buffer is zero-filled and one unit longer than reported: 10 bytes give 6 wchar_t.
  std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) != ERROR_SUCCESS)
    return false;
  // got now holds the bytes actually written; every trailing NUL is dropped so none ends up in the
  // text.
  std::size_t len = got / sizeof(wchar_t);
  while (len > 0 && buf[len - 1] == L'\0') --len;
  *out = Utf8(buf.data(), len);
  return true;
}

}  // namespace

std::string RegistrySettingsKey() { return ApplicationKey() + "\\" + std::string(kSettingsSection); }

std::string RegistrySettingsStore::Get(const std::string& key, const std::string& def) const {
  HKEY k = nullptr;
  // Opened read-only on each call; a missing key, as after DeleteAll or before any Save, answers
  // the default.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(RegistrySettingsKey()).c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return def;
  std::string value;
  const bool ok = ReadString(k, Wide(key), &value);
  RegCloseKey(k);
  return ok ? value : def;
}

// A failing write (no rights, no such hive) is ignored.
void RegistrySettingsStore::Save(const std::string& key, const std::string& value) {
  HKEY k = nullptr;
  // RegCreateKeyExW opens the key or creates the whole path, so the first Save after a reset
  // rebuilds the application and section keys.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(RegistrySettingsKey()).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &k, nullptr) != ERROR_SUCCESS)
    return;
  const std::wstring w = Wide(value);
  // The size counts the terminating NUL: the value "12" is 3 wchar_t, or 6 bytes.
  RegSetValueExW(k, Wide(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                 static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

void RegistrySettingsStore::DeleteAll() {
  HKEY root = nullptr;
  // The parent is opened rather than the application key, because the application key itself is
  // the one deleted.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kClassicSettingsRoot).c_str(), 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS)
    return;
  // The tree below the application key goes first, then the key itself; the results of both calls
  // are ignored.
  RegDeleteTreeW(root, Wide(std::string(kSettingsApplication)).c_str());
  RegDeleteKeyW(root, Wide(std::string(kSettingsApplication)).c_str());
  RegCloseKey(root);
}

std::map<std::string, std::string> RegistrySettingsStore::All() const {
  std::map<std::string, std::string> out;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(RegistrySettingsKey()).c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];  // the longest value name the registry allows, and its NUL
    DWORD nameLen = static_cast<DWORD>(sizeof name / sizeof name[0]);
    const LONG rc = RegEnumValueW(k, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A value that fails to enumerate is skipped; only ERROR_NO_MORE_ITEMS ends the loop.
    if (rc != ERROR_SUCCESS) continue;
    const std::wstring wname(name, nameLen);
    std::string value;
    // Non-string values are left out, matching what Get would answer for them.
    if (ReadString(k, wname, &value)) out[Utf8(wname.data(), wname.size())] = value;
  }
  RegCloseKey(k);
  return out;
}

std::string ProfileSettingsStore::Get(const std::string& key, const std::string& def) const {
  // Rereads the whole section for each key; a key that is absent, or a file that is missing, gives
  // the default.
  const auto all = All();
  const auto it = all.find(key);
  return it == all.end() ? def : it->second;
}

void ProfileSettingsStore::Save(const std::string& key, const std::string& value) {
  WritePrivateProfileStringW(Wide(std::string(kSettingsSection)).c_str(), Wide(key).c_str(), Wide(value).c_str(),
                             Wide(file_).c_str());
}

void ProfileSettingsStore::DeleteAll() {
  // Every section of the file goes, as deleting the application removes every section.
  std::vector<wchar_t> names(65536, L'\0');
  const DWORD n = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), Wide(file_).c_str());
  for (DWORD i = 0; i < n && names[i] != L'\0';) {
    const std::wstring section(&names[i]);
    // A null key name removes the whole section.
    WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, Wide(file_).c_str());
    i += static_cast<DWORD>(section.size()) + 1;
  }
}

std::map<std::string, std::string> ProfileSettingsStore::All() const {
  std::map<std::string, std::string> out;
  std::vector<wchar_t> buf(65536, L'\0');
  const DWORD n = GetPrivateProfileSectionW(Wide(std::string(kSettingsSection)).c_str(), buf.data(),
                                            static_cast<DWORD>(buf.size()), Wide(file_).c_str());
  // Each entry is "key=value" followed by a NUL. The split is at the first '=', so "a=b=c" gives
  // key "a" and value "b=c"; entries without '=' are skipped.
  for (DWORD i = 0; i < n && buf[i] != L'\0';) {
    const std::wstring line(&buf[i]);
    i += static_cast<DWORD>(line.size()) + 1;
    const auto eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    out[Utf8(line.data(), eq)] = Utf8(line.data() + eq + 1, line.size() - eq - 1);
  }
  return out;
}

}  // namespace df
