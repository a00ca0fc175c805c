// The few POSIX calls of the portable core that the Windows C runtime (mingw-w64) lacks or names
// otherwise. The Windows build includes this header before every source file; Linux never sees it.
// Each replacement keeps the POSIX meaning the callers rely on, or says where it cannot.
#pragma once
#ifdef _WIN32

#include <cstdio>
#include <cstddef>
#include <cstring>
#include <filesystem>  // before the rename macro below: std::filesystem::rename keeps its name
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Handles are not inherited by programs this one starts (the program starts none on Windows).
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
// Files, not terminals or pipes, are opened; reads never block on them.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
// The C runtime knows neither sockets nor links in its file modes.
#ifndef S_ISSOCK
#define S_ISSOCK(m) 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif

extern "C" {
// Reads at an offset without moving the descriptor's position (ReadFile with an offset).
ssize_t df_compat_pread(int fd, void* buf, std::size_t count, long long offset);
// Creates and opens a file from a template ending in "XXXXXX", exclusive, binary, read-write.
int df_compat_mkostemp(char* templ, int flags);
// Renames, replacing an existing target as POSIX rename does (MoveFileEx with REPLACE_EXISTING).
int df_compat_rename(const char* from, const char* to);
// Flushes a file's data to the disk (FlushFileBuffers).
int df_compat_fsync(int fd);
}

// GNU memmem: the first place of `needle` in `hay`.
inline void* memmem(const void* hay, std::size_t hayLength, const void* needle, std::size_t needleLength) {
  if (needleLength == 0) return const_cast<void*>(hay);
  const auto* h = static_cast<const unsigned char*>(hay);
  const auto* n = static_cast<const unsigned char*>(needle);
  for (std::size_t i = 0; i + needleLength <= hayLength; ++i)
    if (h[i] == n[0] && std::memcmp(h + i, n, needleLength) == 0) return const_cast<unsigned char*>(h + i);
  return nullptr;
}

inline ssize_t pread(int fd, void* buf, std::size_t count, long long offset) {
  return df_compat_pread(fd, buf, count, offset);
}
inline int mkostemp(char* templ, int flags) { return df_compat_mkostemp(templ, flags); }
inline int fsync(int fd) { return df_compat_fsync(fd); }
// Windows files have no POSIX permission bits; the mode a caller asks for is kept by nobody.
inline int fchmod(int, unsigned) { return 0; }
// No links to follow: lstat is stat.
inline int lstat(const char* path, struct stat* st) { return stat(path, st); }
// std::filesystem::path::c_str() is a wide string on Windows.
inline int stat(const wchar_t* path, struct stat* st);
inline int lstat(const wchar_t* path, struct stat* st) { return stat(path, st); }
int df_compat_wstat(const wchar_t* path, struct stat* st);
inline int stat(const wchar_t* path, struct stat* st) { return df_compat_wstat(path, st); }
inline int open(const wchar_t* path, int flags, int mode = 0) { return _wopen(path, flags, mode); }

namespace std {
using ::df_compat_rename;
}
// POSIX rename replaces its target; the runtime's refuses when the target exists.
#define rename(from, to) df_compat_rename(from, to)

#endif  // _WIN32
