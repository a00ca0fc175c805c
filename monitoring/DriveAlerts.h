// Alerts on what a refresh finds, beyond the window's temperature alert: a verdict that worsens,
// reallocated / pending / uncorrectable sector counts that grow, a self-test that ends with an error,
// an NVMe critical-warning bit that sets, a temperature above the limit. Each is raised once and
// again only after it cleared (a count: only when it grows past the value last alerted). Drives are
// known by serial number (or WWN, or device name), never by catalogue key, and the state can be saved
// and loaded so that a restart does not repeat alerts already given.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/Metrics.h"

namespace df::monitoring {

struct DriveAlert {
  std::string event;  // "temperature", "verdict", "reallocated", "pending", "uncorrectable", "self-test",
                      // "nvme-critical-warning"
  std::string device, serial, model;
  std::string text;   // one line for a person
};

class DriveAlertTracker {
 public:
  // The alerts this reading raises; a sleeping drive or one whose read failed changes nothing.
  std::vector<DriveAlert> Check(const DriveMetrics& m);
  // The state as JSON text, and back; a text that cannot be read leaves the state empty and says why.
  std::string Save() const;
  bool Load(const std::string& text, std::string* error);

 private:
  struct DriveState {
    int verdictLevel = 0;               // the worst verdict alerted since it was last Good (0..2)
    std::map<std::string, double> counts;  // count alerted last, or seen first
    bool hot = false;
    bool selfTestFailed = false;
    int warningBits = 0;                // critical-warning bits alerted and not cleared since
  };
  std::map<std::string, DriveState> drives_;
};

// The key a drive's alert state is kept under.
std::string AlertIdentity(const DriveMetrics& m);

}  // namespace df::monitoring
