/*
 * Builds the per-drive monitor sources and the readings they hand out. MonitorSourceFor searches a
 * registry of factories, guarded by one mutex, newest first; when none claims a drive, AtaSource
 * wraps it, passing sleep checks and refreshes to the drive object and building its reading with
 * ReadingOf. ReadingOf only copies what the drive object already holds, decoding a few IDENTIFY
 * words for WWN, rotation rate and interface.
 */
#include "monitoring/DriveSource.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "app/DriveCatalogue.h"
#include "app/clsDiskFacts.h"
#include "smart/SmartRaw.h"

namespace df::monitoring {

namespace {

// Any unit other than the three named is taken as hours, so a count of 1000 gives 3,600,000 s.
double SecondsOf(double count, int unit) {
  switch (unit) {
    case smartraw::kUnitSeconds: return count;
    case smartraw::kUnitTwoMinutes: return count * 120.0;
    case smartraw::kUnitMinutes: return count * 60.0;
    default: return count * 3600.0;
  }
}

// The World Wide Name as 16 hex digits (NAA 5 in IDENTIFY words 108-111), or an NVMe namespace's EUI-64.
std::string WwnOf(const clsDiskFacts& d) {
  if (d.IsNvme()) return d.Nvme().ns.Eui64Text();
  const auto& w = d.Record().IdentifyData;
  // Only NAA type 5 in the top four bits of word 108 counts: 0x5000 passes since 0x5000 >> 12 is
  // 5; anything else gives no WWN.
  if ((w[108] >> 12) != 5) return {};
  return fmt::format("{:04X}{:04X}{:04X}{:04X}", w[108], w[109], w[110], w[111]);
}

// Rotation rate from IDENTIFY word 217: 1 is a solid-state drive, 0x0401..0xFFFE revolutions per minute.
std::optional<int> RotationOf(const clsDiskFacts& d) {
  if (d.IsNvme()) return 0;
  if (!d.IDENTIFY_IS_OK()) return std::nullopt;
  const unsigned w = static_cast<std::uint16_t>(d.Record().IdentifyData[217]);
  if (w == 1) return 0;
  // A drive reporting 7200 (0x1C20) is in range; 0, 2..0x0400 and 0xFFFF report nothing.
  if (w >= 0x0401 && w <= 0xFFFE) return static_cast<int>(w);
  return std::nullopt;
}

void InterfaceOf(const clsDiskFacts& d, DriveReading& r) {
  if (d.IsNvme()) {
    r.protocol = "NVMe";
    r.interfaceName = "nvme";
  } else if (d.IDENTIFY_IS_OK()) {
    r.protocol = "ATA";
    const unsigned sata = static_cast<std::uint16_t>(d.Record().IdentifyData[76]);
    // USB takes precedence; otherwise a word 76 of 0 or 0xFFFF reports no SATA capabilities and
    // counts as PATA.
    r.interfaceName = d.Drive_IsUSBConnected() ? "usb" : (sata != 0 && sata != 0xFFFF) ? "sata" : "pata";
  } else {
    r.protocol = "SCSI";
    r.interfaceName = d.Drive_IsUSBConnected() ? "usb" : "scsi";
  }
}

class AtaSource final : public IMonitoredDrive {
 public:
  explicit AtaSource(std::shared_ptr<clsDiskFacts> d) : d_(std::move(d)) {}
  std::string Key() const override { return DriveCatalogue::KeyOf(d_->Drive_Number()); }
  bool Sleeping() override { return d_->InStandbyNow(); }
  bool Refresh() override { return d_->RefreshForMonitor(); }
  DriveReading Reading() const override { return ReadingOf(*d_, Key()); }
  std::shared_ptr<clsDiskFacts> Drive() const override { return d_; }
  // The probe is a separate drive object, so the detached source shares nothing with d_ and
  // another thread may refresh it; without a probe the drive is refreshed in place.
  std::unique_ptr<IMonitoredDrive> Detached() const override {
    auto probe = d_->MonitorProbe();
    if (!probe) return nullptr;
    return std::make_unique<AtaSource>(std::shared_ptr<clsDiskFacts>(std::move(probe)));
  }
  void Adopt(const IMonitoredDrive& detached) override {
    // A detached source of another type is ignored, leaving this drive's values as they were.
    if (const auto* o = dynamic_cast<const AtaSource*>(&detached)) d_->AdoptMonitorRead(*o->d_);
  }

 private:
  std::shared_ptr<clsDiskFacts> d_;
};

// Function-local statics are built on first use, so registration from another file's static
// initializers finds them ready.
std::mutex& FactoriesMutex() {
  static std::mutex m;
  return m;
}
std::vector<MonitorSourceFactory>& Factories() {
  static std::vector<MonitorSourceFactory> f;
  return f;
}

}  // namespace

void RegisterMonitorSource(MonitorSourceFactory factory) {
  std::lock_guard lock(FactoriesMutex());
  Factories().push_back(std::move(factory));
}

std::unique_ptr<IMonitoredDrive> MonitorSourceFor(const std::shared_ptr<clsDiskFacts>& drive) {
  if (!drive) return nullptr;
  {
    std::lock_guard lock(FactoriesMutex());
    auto& f = Factories();
    // The lock stays held while factories run, so a factory must not call RegisterMonitorSource;
    // walking in reverse lets the newest registration win.
    for (auto it = f.rbegin(); it != f.rend(); ++it)
      if (auto s = (*it)(drive)) return s;
  }
  // Every non-null drive gets a source, since AtaSource takes whatever no factory claimed.
  return std::make_unique<AtaSource>(drive);
}

DriveReading ReadingOf(const clsDiskFacts& d, const std::string& key) {
  DriveReading r;
  r.key = key;
  r.number = d.Drive_Number();
  r.device = d.DevNode();
  r.product = d.Drive_ProductID();
  r.vendor = d.Drive_VendorID();
  r.serial = d.Drive_Serial();
  r.firmware = d.Drive_Firmware();
  r.smartAvailable = d.SMART_Available();
  r.sleeping = d.Drive_Sleeping();
  r.powerState = d.Drive_PowerState();
  r.smartStatus = d.SMART_DriveStatus();
  r.valuesKnown = d.SmartValuesKnown();
  r.wwn = WwnOf(d);
  r.physical = d.Drive_Type() == df::kDriveTypePhysical;
  r.ssd = d.Drive_IsSSD();
  InterfaceOf(d, r);
  r.capacityBytes = d.Drive_SizeBytes();
  r.rotationRpm = RotationOf(d);
  // A drive whose values were not read keeps the identity and kind set above but gets no
  // temperature, health, verdict or attributes.
  if (!r.valuesKnown) return r;
  if (d.IsNvme() && d.Nvme().healthRead) r.nvmeHealth = d.Nvme().health;
  // Rounded to the nearest degree: 41.6 becomes 42.
  if (d.Temperature_OK()) r.temperatureC = static_cast<int>(std::lround(d.Temperature_Only3()));
  r.temperatureText = d.Temperature();
  r.healthPercent = d.Drive_HealthStatus_Only();
  r.verdict = d.Healthy();
  r.powerOnSeconds = SecondsOf(d.PowerOnCount, d.PowerOnUnit());
  r.selfTestFailed = d.SelfTestEndedWithError();
  // Slots 1..30 are scanned in order, and an id of 0 or less marks an empty slot, so attributes
  // come out in slot order without empty entries.
  for (int slot = 1; slot <= 30; ++slot) {
    const int id = d.SMART_AttributeID(slot);
    if (id <= 0) continue;
    AttributeReading a;
    a.slot = slot;
    a.id = id;
    a.name = d.SMART_Name(slot);
    a.value = d.SMART_Value(slot);
    a.worst = d.SMART_Worst(slot);
    a.threshold = d.SMART_THRESHOLD(slot);
    a.raw = d.SMART_Data(slot);
    a.flags = d.SMART_Flags(slot);
    a.changed = d.SMART_ValueDelta(slot) != 0;
    r.attributes.push_back(std::move(a));
  }
  return r;
}

}  // namespace df::monitoring
