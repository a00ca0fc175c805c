// Read-only file mapping for the Windows build (CreateFileMapping / MapViewOfFile behind mmap).
#pragma once
#include <cstddef>

#include <sys/types.h>

#define PROT_READ 0x1
#define MAP_PRIVATE 0x2
#define MAP_FAILED (reinterpret_cast<void*>(-1))

extern "C" {
// Maps `length` bytes of the open file `fd` from `offset` for reading; only PROT_READ and
// MAP_PRIVATE are understood. MAP_FAILED with errno set on failure.
void* df_compat_mmap(void* addr, std::size_t length, int prot, int flags, int fd, long long offset);
int df_compat_munmap(void* addr, std::size_t length);
}
inline void* mmap(void* addr, std::size_t length, int prot, int flags, int fd, long long offset) {
  return df_compat_mmap(addr, length, prot, flags, fd, offset);
}
inline int munmap(void* addr, std::size_t length) { return df_compat_munmap(addr, length); }
