// What the periodic work reads of one drive, independent of the drive's command set: a source per
// drive answers whether the drive sleeps (without waking it), re-reads its values, and hands out
// one reading. The ATA/S.M.A.R.T. source is built in; another kind of drive plugs in its own
// source through RegisterMonitorSource.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/NvmeDecode.h"

class clsDiskFacts;

namespace df::monitoring {

struct AttributeReading {
  int slot = 0;        // 1..30
  int id = 0;
  std::string name;
  int value = 0;
  int worst = 0;
  int threshold = 0;
  double raw = 0;      // the raw value as a number (the 48 raw bits)
  bool changed = false;  // the normalized value moved at the last read
  int flags = 0;       // the status flags word of the slot (bit 0 pre-failure, bit 1 on-line, ...)
};

struct DriveReading {
  std::string key;      // catalogue key, e.g. "0D"
  int number = 0;
  std::string device;   // device node, e.g. /dev/sda
  std::string product;  // Drive_ProductID
  std::string vendor;
  std::string serial;
  std::string firmware;
  bool smartAvailable = false;
  bool valuesKnown = false;   // health, temperature and attributes come from a read page
  bool sleeping = false;      // found in standby or sleep and left so
  std::string powerState;     // as the drive answered CHECK POWER MODE, "" when not known
  std::optional<int> temperatureC;  // nothing: the drive reports none
  std::string temperatureText;      // the drive object's "Temperature" text
  std::optional<double> healthPercent;
  std::string verdict;              // "Good", "Caution", "DANGEROUS!" or empty
  std::optional<double> powerOnSeconds;
  std::string smartStatus;          // the S.M.A.R.T. return status text
  std::vector<AttributeReading> attributes;  // slots with a non-zero id, in slot order
  // Identity and kind for the history database.
  std::string wwn;        // 16 hex digits: the ATA World Wide Name or the NVMe EUI-64; "" when none
  bool physical = false;  // a drive of this machine (not a snapshot or an array volume)
  bool ssd = false;
  std::optional<nvme::HealthLog> nvmeHealth;  // the health log behind the values of an NVMe drive
  // What the metrics export names a drive by and describes it with.
  std::string protocol;   // "ATA", "NVMe" or "SCSI"
  std::string interfaceName;  // "sata", "pata", "usb", "nvme" or "scsi"
  double capacityBytes = 0;   // 0 when not known
  std::optional<int> rotationRpm;  // 0 for a solid-state drive; nothing when not reported
  std::optional<bool> selfTestFailed;  // the last self-test ended with an error; nothing when not known
};

class IMonitoredDrive {
 public:
  virtual ~IMonitoredDrive() = default;
  virtual std::string Key() const = 0;
  // Asks the drive for its power mode with a command that never spins it up; true when it is in
  // standby or sleep. A drive that cannot answer counts as awake.
  virtual bool Sleeping() = 0;
  // Re-reads the values (this may spin the drive up); false when the drive cannot be read.
  virtual bool Refresh() = 0;
  virtual DriveReading Reading() const = 0;
  // The drive object behind the source (the window's tiles and pages show it).
  virtual std::shared_ptr<clsDiskFacts> Drive() const = 0;
  // A source of its own that reads the same drive and touches nothing of this one, so that another
  // thread may run its Sleeping and Refresh; nullptr when the drive can only be refreshed in place.
  virtual std::unique_ptr<IMonitoredDrive> Detached() const { return nullptr; }
  // Takes over what Sleeping and Refresh of a source made by Detached read.
  virtual void Adopt(const IMonitoredDrive& detached) { (void)detached; }
};

// Makes the source for one drive object, or nullptr when the drive is not of its kind.
using MonitorSourceFactory = std::function<std::unique_ptr<IMonitoredDrive>(const std::shared_ptr<clsDiskFacts>&)>;
// Factories registered here are asked first, newest first; the ATA/S.M.A.R.T. source answers the rest.
void RegisterMonitorSource(MonitorSourceFactory factory);
std::unique_ptr<IMonitoredDrive> MonitorSourceFor(const std::shared_ptr<clsDiskFacts>& drive);

// The reading of an ATA/S.M.A.R.T. drive object as it stands (nothing is sent to the drive).
DriveReading ReadingOf(const clsDiskFacts& drive, const std::string& key);

}  // namespace df::monitoring
