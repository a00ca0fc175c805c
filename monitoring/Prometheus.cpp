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

#include "monitoring/History.h"

namespace df::monitoring {

std::string PromLabelValue(const std::string& v) {
  std::string o;
  o.reserve(v.size());
  for (char c : v) {
    if (c == '\\') o += "\\\\";
    else if (c == '"') o += "\\\"";
    else if (c == '\n') o += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20) o += ' ';
    else o += c;
  }
  return o;
}

namespace {

std::string Num(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == std::floor(v) && std::fabs(v) < 1e15) return fmt::format("{:.0f}", v);
  return fmt::format("{}", v);
}

// Collects the samples of each metric so every family is written in one block with its HELP and TYPE.
class Families {
 public:
  void Add(const std::string& name, const std::string& help, const std::string& labels, double v) {
    auto& f = families_[name];
    if (f.help.empty()) {
      f.help = help;
      order_.push_back(name);
    }
    f.samples += name + "{" + labels + "} " + Num(v) + "\n";
  }
  std::string Text() const {
    std::string out;
    for (const auto& n : order_) {
      const auto& f = families_.at(n);
      out += "# HELP " + n + " " + f.help + "\n# TYPE " + n + " gauge\n" + f.samples;
    }
    return out;
  }

 private:
  struct Family {
    std::string help, samples;
  };
  std::map<std::string, Family> families_;
  std::vector<std::string> order_;
};

std::string L(const std::string& name, const std::string& value) { return name + "=\"" + PromLabelValue(value) + "\""; }

}  // namespace

std::string PrometheusText(const std::vector<DriveTick>& ticks) {
  Families f;
  for (const auto& t : ticks) {
    const auto& r = t.reading;
    const std::string drive = L("drive", r.key);
    f.Add("diskfacts_drive_info", "Identity of the drive; always 1.",
          drive + "," + L("device", r.device) + "," + L("model", r.product) + "," + L("serial", r.serial) + "," +
              L("firmware", r.firmware),
          1);
    f.Add("diskfacts_drive_sleeping", "1 when the drive was found in standby or sleep and left so.", drive,
          r.sleeping ? 1 : 0);
    if (!r.powerState.empty())
      f.Add("diskfacts_power_state", "Power mode the drive answered; always 1.", drive + "," + L("state", r.powerState),
            1);
    const bool failed = t.state == TickState::Failed;
    f.Add("diskfacts_read_ok",
          "1 when the values were read (or kept from before a sleep), 0 when the last read failed (its values are "
          "then left out).",
          drive, failed ? 0 : 1);
    f.Add("diskfacts_smart_available", "1 when the drive supports S.M.A.R.T.", drive, r.smartAvailable ? 1 : 0);
    if (!r.smartStatus.empty())
      f.Add("diskfacts_smart_status", "S.M.A.R.T. return status text; always 1.", drive + "," + L("status", r.smartStatus),
            1);
    // A drive that did not answer exports no values: the last ones read are not its state now.
    if (!r.valuesKnown || failed) continue;
    if (r.healthPercent)
      f.Add("diskfacts_health_ratio", "Health (hard disk) or remaining life (solid-state drive), 0 to 1.", drive,
            *r.healthPercent / 100.0);
    if (!r.verdict.empty())
      for (const char* v : {"Good", "Caution", "DANGEROUS!"})
        f.Add("diskfacts_health_verdict", "Health verdict; 1 for the drive's verdict, 0 for the others.",
              drive + "," + L("verdict", v), r.verdict == v ? 1 : 0);
    if (r.temperatureC)
      f.Add("diskfacts_temperature_celsius", "Current drive temperature.", drive, *r.temperatureC);
    if (r.powerOnSeconds)
      f.Add("diskfacts_power_on_seconds", "Power-on time the drive reports.", drive, *r.powerOnSeconds);
    for (const auto& a : r.attributes) {
      const std::string al = drive + "," + L("id", std::to_string(a.id)) + "," + L("name", a.name);
      f.Add("diskfacts_smart_attribute_value", "Normalized S.M.A.R.T. attribute value.", al, a.value);
      f.Add("diskfacts_smart_attribute_worst", "Worst normalized S.M.A.R.T. attribute value.", al, a.worst);
      f.Add("diskfacts_smart_attribute_threshold", "S.M.A.R.T. attribute threshold.", al, a.threshold);
      f.Add("diskfacts_smart_attribute_raw", "Raw S.M.A.R.T. attribute value (48 bits as a number).", al, a.raw);
    }
  }
  return f.Text();
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = fmt::format("{} {}: {}", what, path, std::strerror(err));
    return false;
  };
  std::string tmpl = path + ".XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return fail("Cannot create a temporary file beside", errno);
  fchmod(fd, 0644);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      return fail("Cannot write", err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return fail("Cannot write", err);
  }
  if (std::rename(tmpl.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return fail("Cannot replace", err);
  }
  return true;
}

}  // namespace df::monitoring
