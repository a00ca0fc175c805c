// Device numbers for the Windows build: the C runtime reports none, so every file has device 0:0.
#pragma once
#define major(dev) (static_cast<unsigned>(dev) * 0u)
#define minor(dev) (static_cast<unsigned>(dev) * 0u)
