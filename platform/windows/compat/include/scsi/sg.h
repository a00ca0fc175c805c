// The SG_IO request layout of the Linux SCSI generic driver (version 3 interface), for the simulated
// drives of the Windows build.
#pragma once
#include <sys/ioctl.h>

#define SG_IO 0x2285
#define SG_DXFER_NONE (-1)
#define SG_DXFER_TO_DEV (-2)
#define SG_DXFER_FROM_DEV (-3)
#define SG_DXFER_TO_FROM_DEV (-4)
#define SG_INFO_CHECK 0x1

typedef struct sg_io_hdr {
  int interface_id;
  int dxfer_direction;
  unsigned char cmd_len;
  unsigned char mx_sb_len;
  unsigned short iovec_count;
  unsigned int dxfer_len;
  void* dxferp;
  unsigned char* cmdp;
  void* sbp;
  unsigned int timeout;
  unsigned int flags;
  int pack_id;
  void* usr_ptr;
  unsigned char status;
  unsigned char masked_status;
  unsigned char msg_status;
  unsigned char sb_len_wr;
  unsigned short host_status;
  unsigned short driver_status;
  int resid;
  unsigned int duration;
  unsigned int info;
} sg_io_hdr_t;
