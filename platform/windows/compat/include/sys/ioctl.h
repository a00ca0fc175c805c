// ioctl for the Windows build: there is no such call; every request fails with ENOSYS. Only the
// simulated drives (which take their requests through a function object, not this call) understand
// the Linux request format.
#pragma once
#include <cerrno>

inline int ioctl(int, unsigned long, ...) {
  errno = ENOSYS;
  return -1;
}
