// A Windows handle owned by one object, and DeviceIoControl into a byte buffer.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace df::platform::win {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Close();
      h_ = o.h_;
      o.h_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }
  void Close() {
    if (Valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Opens a device ("\\.\PhysicalDrive0", "\\.\C:") as an existing file, sharing reading and writing.
// `access` 0 asks for no rights (enough for the storage queries).
Handle OpenDevice(const std::string& path, DWORD access);

struct IoctlResult {
  bool ok = false;
  DWORD bytesReturned = 0;
  DWORD error = 0;  // GetLastError when not ok
};
// Sends `code` with `in` as input and `out` as output (the same buffer may be both).
IoctlResult Ioctl(HANDLE h, DWORD code, const void* in, std::size_t inLength, void* out, std::size_t outLength);

// The UTF-8 text of a wide string and back.
std::string Utf8(const std::wstring& w);
std::wstring Wide(const std::string& s);

}  // namespace df::platform::win
