// The Windows side of PosixCompat.h.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows/compat/PosixCompat.h"

namespace {

// Maps the Windows errors this file's calls are expected to meet onto errno; every other code
// becomes EIO, so a failure never leaves errno at 0.
int ErrnoOf(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOSYS;
    default: return EIO;
  }
}

// Files and the standard streams in binary mode, as on POSIX systems: no CR added to "\n", no
// Ctrl-Z ending a read. Runs before main; the link pulls this file in through the symbol below.
struct BinaryMode {
  // _fmode only sets the default for files opened later; the three standard streams are already
  // open at this point, so each is switched with _setmode.
  BinaryMode() {
    _fmode = _O_BINARY;
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
};
const BinaryMode kBinaryMode;

}  // namespace

extern "C" {
int df_compat_binary_mode = 1;  // referenced by the link (-u) so that this file, and BinaryMode, are in
}

extern "C" ssize_t df_compat_pread(int fd, void* buf, std::size_t count, long long offset) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // A negative offset would become a huge unsigned position once split below, so it is refused; a
  // valid one is split into the OVERLAPPED halves, e.g. 0x100000200 gives OffsetHigh 1 and Offset
  // 0x200.
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  // ReadFile takes a DWORD length, so larger counts are capped and the caller sees a short read,
  // e.g. a 3 GiB request returns at most 0x7FFFFFFF bytes.
  const DWORD want = count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(h, buf, want, &got, &ov)) {
    const DWORD e = GetLastError();
    // A read at or past the end can fail with this error instead of succeeding with zero bytes; it
    // becomes the 0 POSIX returns at end of file.
    if (e == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoOf(e);
    return -1;
  }
  return static_cast<ssize_t>(got);
}

extern "C" int df_compat_mkostemp(char* templ, int flags) {
  const std::size_t n = std::strlen(templ);
  if (n < 6 || std::strcmp(templ + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Mixing tick count, process id and the template's address makes concurrent processes and calls
  // unlikely to try the same names first.
  unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                            reinterpret_cast<std::uintptr_t>(templ);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = n - 6; i < n; ++i) {
      // One 64-bit linear congruential step per character; the high bits pick the character
      // because the low bits of such a generator repeat with short periods, and sizeof - 1 leaves
      // out the NUL of kChars, giving 36 choices.
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      templ[i] = kChars[(seed >> 33) % (sizeof kChars - 1)];
    }
    // _O_EXCL makes the create fail with EEXIST when the name is taken; of the caller's flags only
    // _O_NOINHERIT is passed on.
    const int fd = _open(templ, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | (flags & _O_NOINHERIT),
                         _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

extern "C" int df_compat_rename(const char* from, const char* to) {
  // MOVEFILE_COPY_ALLOWED lets the move cross volumes by copying and deleting, so there the rename
  // is not a single step.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 0;
  errno = ErrnoOf(GetLastError());
  return -1;
}

extern "C" int df_compat_fsync(int fd) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (FlushFileBuffers(h)) return 0;
  errno = ErrnoOf(GetLastError());
  return -1;
}

int df_compat_wstat(const wchar_t* path, struct stat* st) {
  // The narrow form is what the callers' struct stat matches; a path this program handles is
  // representable in the active code page (it came from a narrow string).
  const int n = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the size counts the terminating NUL, so narrow holds n characters ending in NUL
  // and c_str() stops there; a failed conversion is reported as ENOENT.
  if (n <= 0) {
    errno = ENOENT;
    return -1;
  }
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, path, -1, narrow.data(), n, nullptr, nullptr);
  return stat(narrow.c_str(), st);
}

extern "C" void* df_compat_mmap(void*, std::size_t length, int prot, int flags, int fd, long long offset) {
  if (prot != 0x1 || flags != 0x2 || length == 0 || offset < 0) {
    errno = EINVAL;
    return reinterpret_cast<void*>(-1);
  }
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return reinterpret_cast<void*>(-1);
  }
  HANDLE m = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (m == nullptr) {
    errno = ErrnoOf(GetLastError());
    return reinterpret_cast<void*>(-1);
  }
  const auto off = static_cast<unsigned long long>(offset);
  void* p = MapViewOfFile(m, FILE_MAP_READ, static_cast<DWORD>(off >> 32), static_cast<DWORD>(off & 0xFFFFFFFFu), length);
  // The error is read before CloseHandle, which could otherwise replace it.
  const DWORD e = GetLastError();
  CloseHandle(m);  // the view keeps the mapping alive
  if (p == nullptr) {
    errno = ErrnoOf(e);
    return reinterpret_cast<void*>(-1);
  }
  return p;
}

// The length is ignored because UnmapViewOfFile releases the whole view; addr must be the exact
// pointer mmap returned.
extern "C" int df_compat_munmap(void* addr, std::size_t) {
  if (UnmapViewOfFile(addr)) return 0;
  errno = EINVAL;
  return -1;
}
