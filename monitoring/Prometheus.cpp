/*
 * Renders DriveMetrics as Prometheus text exposition and writes it out. A Families collector
 * gathers samples by metric name, keeping the order in which each name first appears and dropping
 * repeated series. Two per-drive renderers feed the collector: DiskFactsDrive, with this program's
 * families, and SmartctlDrive, with smartctl_exporter's names and labels. PrometheusText picks one
 * renderer for all drives and then calls Text once. WriteFileAtomically puts the result in place
 * by writing a temporary file in the same folder, syncing it and renaming it over the target.
 */
#include "monitoring/Prometheus.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace df::monitoring {

// The names are matched exactly and are case-sensitive. Any other string gives nothing, and the
// caller decides what to do with it.
std::optional<MetricsFormat> MetricsFormatFromName(const std::string& name) {
  if (name == "diskfacts") return MetricsFormat::DiskFacts;
  if (name == "smartctl") return MetricsFormat::Smartctl;
  return std::nullopt;
}

// Escapes backslash, double quote and line feed as the exposition format requires. Every other
// byte below 0x20, and DEL, becomes a blank, so a tab becomes a space. Bytes from 0x80 upward are
// copied unchanged, so UTF-8 text passes through as it is.
std::string PromLabelValue(const std::string& v) {
  std::string o;
  o.reserve(v.size());
  for (char c : v) {
    if (c == '\\') o += "\\\\";
    else if (c == '"') o += "\\\"";
    else if (c == '\n') o += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) o += ' ';
    else o += c;
  }
  return o;
}

namespace {

// Formats a sample value in the exposition's spelling. NaN and the infinities get the format's own
// words. Whole numbers below 1e15 in magnitude are printed without a decimal point (42.0 gives
// "42"). Other values use fmt's shortest form that reads back to the same number (0.87 stays
// "0.87").
std::string Num(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == std::floor(v) && std::fabs(v) < 1e15) return fmt::format("{:.0f}", v);
  return fmt::format("{}", v);
}

// Collects the samples of each metric so every family is written in one block with its HELP and TYPE.
// A series met twice (two drives that cannot be told apart) is written once: the first drive's.
class Families {
 public:
  // The first Add of a name records its help text and its place in the output order. Later Adds of
  // that name keep the first help text, whatever they pass.
  void Add(const char* name, const char* help, const std::string& labels, double v) {
    auto [it, added] = families_.try_emplace(name);
    auto& f = it->second;
    if (added) {
      f.help = help;
      order_.push_back(name);
    }
    // The series key is the name together with the full label text. Two drives with the same
    // labels therefore produce the same key, and the second sample is dropped.
    std::string sample = std::string(name) + "{" + labels + "}";
    if (!f.seen.insert(sample).second) return;
    f.samples += sample + " " + Num(v) + "\n";
  }
  // Writes each family in first-seen order with its HELP and TYPE lines, followed by all of its
  // samples. Every family is declared a gauge.
  std::string Text() const {
    std::string out;
    for (const auto& n : order_) {
      const auto& f = families_.at(n);
      out += "# HELP " + n + " " + f.help + "\n# TYPE " + n + " gauge\n" + f.samples;
    }
    return out;
  }

 private:
  // samples is the family's finished text. seen holds the keys of the series already written, and
  // it is used only to drop repeats.
  struct Family {
    std::string help, samples;
    std::set<std::string> seen;
  };
  // Looked up by name. order_ gives the output order, since the map itself is sorted
  // alphabetically.
  std::map<std::string, Family> families_;
  std::vector<std::string> order_;
};

// Builds name="value" with the value escaped, for example L("device", "sda") gives device="sda".
std::string L(const char* name, const std::string& value) {
  return std::string(name) + "=\"" + PromLabelValue(value) + "\"";
}

// The identity every series of a drive carries: the kernel's device name and the serial number, and
// the World Wide Name where the drive has one. The catalogue key is left out: it moves to another
// drive when the catalogue changes.
std::string Identity(const DriveMetrics& m) {
  // Device and serial are always present, even when they are empty.
  std::string s = L("device", m.device) + "," + L("serial", m.serial);
  if (!m.wwn.empty()) s += "," + L("wwn", m.wwn);
  return s;
}

// The names of bits 0 to 5 of the NVMe critical warning byte, indexed by bit position.
constexpr const char* kWarningBits[] = {"available_spare", "temperature", "reliability",
                                        "read_only",       "volatile_backup", "persistent_memory"};

// Writes this program's families for one drive. The info, sleeping, read_ok and smart_available
// series are always written. Capacity, rotation and power state are written whenever they are
// known. Everything after the valuesKnown check is written only for a drive whose values are
// current or kept from before a sleep.
void DiskFactsDrive(Families& f, const DriveMetrics& m) {
  const std::string id = Identity(m);
  f.Add("diskfacts_drive_info", "Identity of the drive; always 1. Join on device.",
        id + "," + L("model", m.model) + "," + L("firmware", m.firmware) + "," + L("interface", m.interfaceName) +
            "," + L("protocol", m.protocol),
        1);
  f.Add("diskfacts_drive_sleeping",
        "1 when the drive was found in standby or sleep and left so; its values are then the last ones read.", id,
        m.sleeping ? 1 : 0);
  if (!m.powerState.empty())
    f.Add("diskfacts_power_state", "Power mode the drive answered; always 1.", id + "," + L("state", m.powerState), 1);
  f.Add("diskfacts_read_ok",
        "1 when the values were read (or kept from before a sleep), 0 when the last read failed (its values are "
        "then left out).",
        id, m.readOk ? 1 : 0);
  f.Add("diskfacts_smart_available", "1 when the drive supports S.M.A.R.T.", id, m.smartAvailable ? 1 : 0);
  if (m.capacityBytes) f.Add("diskfacts_capacity_bytes", "Size of the drive in bytes.", id, *m.capacityBytes);
  if (m.rotationRpm)
    f.Add("diskfacts_rotation_rate_rpm", "Rotation rate; 0 for a solid-state drive.", id, *m.rotationRpm);
  if (!m.valuesKnown) return;
  if (!m.smartStatus.empty())
    f.Add("diskfacts_smart_status", "S.M.A.R.T. return status text; always 1.", id + "," + L("status", m.smartStatus),
          1);
  if (m.healthRatio)
    f.Add("diskfacts_health_ratio", "Health (hard disk) or remaining life (solid-state drive), 0 to 1.", id,
          *m.healthRatio);
  // Writes all three verdict series whenever a verdict is present, so a query can select the one
  // set to 1. For example, "Caution" gives Good 0, Caution 1 and DANGEROUS! 0. A verdict outside
  // these three leaves all of them at 0.
  if (!m.verdict.empty())
    for (const char* v : {"Good", "Caution", "DANGEROUS!"})
      f.Add("diskfacts_health_verdict", "Health verdict; 1 for the drive's verdict, 0 for the others.",
            id + "," + L("verdict", v), m.verdict == v ? 1 : 0);
  if (m.temperatureC) f.Add("diskfacts_temperature_celsius", "Current drive temperature.", id, *m.temperatureC);
  // The limit is written only beside a known temperature, so that a comparison rule always has
  // both sides.
  if (m.temperatureC && m.temperatureLimitC)
    f.Add("diskfacts_temperature_limit_celsius", "Temperature above which the drive is reported as too hot.", id,
          *m.temperatureLimitC);
  if (m.powerOnSeconds)
    f.Add("diskfacts_power_on_seconds", "Power-on time the drive reports.", id, *m.powerOnSeconds);
  if (m.powerCycles) f.Add("diskfacts_power_cycles", "Power cycles the drive counted.", id, *m.powerCycles);
  if (m.reallocated)
    f.Add("diskfacts_reallocated_sectors", "Reallocated sectors (raw value of attribute 5).", id, *m.reallocated);
  if (m.pending)
    f.Add("diskfacts_pending_sectors", "Sectors waiting to be remapped (raw value of attribute 197).", id,
          *m.pending);
  if (m.uncorrectable)
    f.Add("diskfacts_uncorrectable_sectors", "Uncorrectable sectors (raw value of attribute 198).", id,
          *m.uncorrectable);
  if (m.selfTestFailed)
    f.Add("diskfacts_self_test_failed", "1 when the last self-test ended with an error.", id,
          *m.selfTestFailed ? 1 : 0);
  for (const auto& a : m.attributes) {
    // Attribute series are told apart by id and by this program's name, added to the drive's
    // identity.
    const std::string al = id + "," + L("id", std::to_string(a.id)) + "," + L("name", a.name);
    f.Add("diskfacts_smart_attribute_value", "Normalized S.M.A.R.T. attribute value.", al, a.value);
    f.Add("diskfacts_smart_attribute_worst", "Worst normalized S.M.A.R.T. attribute value.", al, a.worst);
    f.Add("diskfacts_smart_attribute_threshold", "S.M.A.R.T. attribute threshold.", al, a.threshold);
    f.Add("diskfacts_smart_attribute_raw", "Raw S.M.A.R.T. attribute value (48 bits as a number).", al, a.raw);
  }
  if (const auto& n = m.nvme) {
    f.Add("diskfacts_nvme_percentage_used", "NVMe estimate of the life used, in percent (may pass 100).", id,
          n->percentageUsed);
    f.Add("diskfacts_nvme_available_spare_percent", "NVMe spare capacity left, in percent.", id, n->availableSpare);
    f.Add("diskfacts_nvme_available_spare_threshold_percent",
          "NVMe spare capacity below which the drive warns, in percent.", id, n->spareThreshold);
    f.Add("diskfacts_nvme_critical_warning", "NVMe critical warning byte (0 when no warning is set).", id,
          n->criticalWarning);
    // Splits the byte into one series per named bit: a value of 5 sets available_spare and
    // reliability to 1 and the other four to 0.
    const int bits = static_cast<int>(n->criticalWarning);
    for (std::size_t b = 0; b < std::size(kWarningBits); ++b)
      f.Add("diskfacts_nvme_critical_warning_bit", "One NVMe critical warning bit; 1 when set.",
            id + "," + L("bit", kWarningBits[b]), (bits >> b) & 1);
    f.Add("diskfacts_nvme_media_errors", "NVMe unrecovered data integrity errors.", id, n->mediaErrors);
    f.Add("diskfacts_nvme_error_log_entries", "NVMe error information log entries over the drive's life.", id,
          n->errorLogEntries);
    f.Add("diskfacts_nvme_read_bytes", "Bytes the host read (NVMe data units of 512,000 bytes).", id, n->bytesRead);
    f.Add("diskfacts_nvme_written_bytes", "Bytes the host wrote (NVMe data units of 512,000 bytes).", id,
          n->bytesWritten);
    f.Add("diskfacts_nvme_unsafe_shutdowns", "NVMe shutdowns without notice.", id, n->unsafeShutdowns);
  }
}

// The families of smartctl_exporter, with its metric names, label names and units. Its series are
// keyed by `device` alone; serial number, model and firmware are on smartctl_device.
void SmartctlDrive(Families& f, const DriveMetrics& m) {
  // smartctl_exporter's series carry only the device label, so two drives with the same device
  // name collapse into the first drive's series.
  const std::string dev = L("device", m.device);
  // Maps the protocol to smartctl's interface word: "NVMe" gives nvme, "ATA" gives sat, and any
  // other protocol, including an empty one, gives scsi.
  const std::string smartctlInterface = m.protocol == "NVMe" ? "nvme" : m.protocol == "ATA" ? "sat" : "scsi";
  f.Add("smartctl_device", "Device info",
        dev + "," + L("firmware_version", m.firmware) + "," + L("interface", smartctlInterface) + "," +
            L("model_name", m.model) + "," + L("protocol", m.protocol) + "," + L("serial_number", m.serial),
        1);
  // Not smartctl_exporter's, but what lets its users see a sleeping or silent drive.
  f.Add("diskfacts_drive_sleeping",
        "1 when the drive was found in standby or sleep and left so; its values are then the last ones read.",
        dev + "," + L("serial", m.serial), m.sleeping ? 1 : 0);
  // These two series carry the serial as well as the device, which keeps a drive that has no
  // device node distinguishable from another.
  f.Add("diskfacts_read_ok", "1 when the values were read (or kept from before a sleep), 0 when the last read failed.",
        dev + "," + L("serial", m.serial), m.readOk ? 1 : 0);
  if (m.capacityBytes) f.Add("smartctl_device_capacity_bytes", "Device capacity in bytes", dev, *m.capacityBytes);
  if (m.rotationRpm) f.Add("smartctl_device_rotation_rate", "Device rotation rate", dev, *m.rotationRpm);
  if (!m.valuesKnown) return;
  // Written only when the drive gave an overall assessment: 1 for passed, 0 for failed.
  if (m.smartPassed) f.Add("smartctl_device_smart_status", "General smart status", dev, *m.smartPassed ? 1 : 0);
  if (m.temperatureC)
    f.Add("smartctl_device_temperature", "Device temperature celsius", dev + "," + L("temperature_type", "current"),
          *m.temperatureC);
  if (m.powerOnSeconds) f.Add("smartctl_device_power_on_seconds", "Device power on seconds", dev, *m.powerOnSeconds);
  if (m.powerCycles) f.Add("smartctl_device_power_cycle_count", "Device power cycle count", dev, *m.powerCycles);
  for (const auto& a : m.attributes) {
    // The labels are written in smartctl_exporter's alphabetical order. The value type label is
    // left open, and each of the four Adds below closes it with its own quoted word, giving four
    // series per attribute.
    const std::string al = dev + "," + L("attribute_flags_long", SmartctlFlagsLong(a.flags)) + "," +
                           L("attribute_flags_short", SmartctlFlagsShort(a.flags)) + "," +
                           L("attribute_id", std::to_string(a.id)) + "," + L("attribute_name", a.smartctlName) +
                           ",attribute_value_type=";
    f.Add("smartctl_device_attribute", "Device attributes", al + "\"raw\"", a.raw);
    f.Add("smartctl_device_attribute", "Device attributes", al + "\"thresh\"", a.threshold);
    f.Add("smartctl_device_attribute", "Device attributes", al + "\"value\"", a.value);
    f.Add("smartctl_device_attribute", "Device attributes", al + "\"worst\"", a.worst);
  }
  if (const auto& n = m.nvme) {
    f.Add("smartctl_device_percentage_used", "Device write percentage used", dev, n->percentageUsed);
    f.Add("smartctl_device_available_spare", "Normalized percentage (0 to 100%) of the remaining spare capacity available",
          dev, n->availableSpare);
    f.Add("smartctl_device_available_spare_threshold",
          "When the Available Spare falls below the threshold indicated in this field, an asynchronous event "
          "completion may occur. The value is indicated as a normalized percentage (0 to 100%)",
          dev, n->spareThreshold);
    f.Add("smartctl_device_critical_warning", "This field indicates critical warnings for the state of the controller",
          dev, n->criticalWarning);
    f.Add("smartctl_device_media_errors", "Number of unrecovered data integrity errors", dev, n->mediaErrors);
    f.Add("smartctl_device_num_err_log_entries", "Number of error information log entries over the life of the controller",
          dev, n->errorLogEntries);
    f.Add("smartctl_device_bytes_read", "Bytes read", dev, n->bytesRead);
    f.Add("smartctl_device_bytes_written", "Bytes written", dev, n->bytesWritten);
  }
}

}  // namespace

// One format for all drives. Because families are shared across drives, each family's block lists
// the samples of every drive in drive order.
std::string PrometheusText(const std::vector<DriveMetrics>& drives, MetricsFormat format) {
  Families f;
  for (const auto& m : drives) {
    if (format == MetricsFormat::Smartctl) SmartctlDrive(f, m);
    else DiskFactsDrive(f, m);
  }
  return f.Text();
}

// A shortcut for this program's own format. No temperature limit is set, so the limit family is
// left out.
std::string PrometheusText(const std::vector<DriveTick>& ticks) {
  return PrometheusText(MetricsOf(ticks), MetricsFormat::DiskFacts);
}

// Writes the new contents beside the target and renames them over it, so the target is always
// either the old file or the new one. On any failure the temporary file is removed, the target is
// left alone and *error is set when error is given.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = fmt::format("{} {}: {}", what, path, std::strerror(err));
    return false;
  };
  // The temporary name does not end in ".prom": the textfile collector never reads it half-written.
  std::string tmpl = path + ".XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return fail("Cannot create a temporary file beside", errno);
  // errno is saved before close and unlink run, because either of them can change it, and the
  // message must report the failure that caused the abandon.
  auto abandon = [&](const char* what) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    return fail(what, err);
  };
  // Readable by node_exporter whatever the umask.
  if (::fchmod(fd, 0644) != 0) return abandon("Cannot set the mode of the file for");
  // write may store fewer bytes than it was asked to, so the loop resumes after the last stored
  // byte. A call interrupted by a signal is retried rather than treated as an error.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("Cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  // On the disk before it takes the old file's place: a crash leaves the old file or the new one,
  // never an empty one.
  if (::fsync(fd) != 0) return abandon("Cannot write");
  // A failed close can also mean the data was not stored. The descriptor is gone at this point, so
  // only the file is removed.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return fail("Cannot write", err);
  }
  // rename replaces the target in one step. Readers holding the old file keep the old contents,
  // and new opens see the new file.
  if (std::rename(tmpl.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return fail("Cannot replace", err);
  }
  return true;
}

}  // namespace df::monitoring
