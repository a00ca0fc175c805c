// The ATA task requests of the Linux IDE/libata drivers, for the simulated drives of the Windows build.
#pragma once
#include <sys/ioctl.h>

#define HDIO_DRIVE_TASK 0x031e
#define HDIO_DRIVE_CMD 0x031f
#define HDIO_DRIVE_CMD_HDR_SIZE 4
