// A made-up history for the demo drives, so the History page and `history` can be seen without
// recording for a year: it ends in a drive's present reading and goes back in time as a drive of that
// age and kind would have been (counters growing with its power-on hours, a daily and yearly
// temperature swing, error counters growing in a few steps, wear growing with use). Written by
// tools/mkhistory; never used for a real drive.
#pragma once
#include <cstdint>

#include "monitoring/DriveSource.h"
#include "monitoring/HistoryStore.h"

namespace df::history {

struct DemoOptions {
  int days = 365;              // how far back the history goes (not before the drive's first hour)
  int intervalMinutes = 10;    // between two readings
  std::int64_t end = 0;        // UTC seconds of the present reading
  int offDays = 5;             // a gap of this many days (the machine was off) about four months back
};

// Writes the readings into `store` (one transaction) and returns how many; -1 when the reading is not
// one the history would store (not read, no identity).
int WriteDemoHistory(HistoryStore& store, const monitoring::DriveReading& present, const DemoOptions& options);

}  // namespace df::history
