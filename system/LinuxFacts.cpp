/*
 * Gathers Linux system facts from text read through ISystemFactsSource. os-release gives the
 * distribution name and uname the kernel and machine. /proc/cpuinfo gives the processor name and
 * hypervisor flag, DMI strings and clock sources give virtual machine names, and mounts plus sysfs
 * decide TRIM. The parsing helpers take plain text; CollectLinuxFacts is the one that reads the
 * files and fills LinuxOsFacts. A missing os-release yields "Linux", unreadable trim sources can
 * yield 255, and other unreadable sources leave their field empty.
 */
#include "system/LinuxFacts.h"

#include <algorithm>

#include "system/LinuxArchitectureTable.h"
#include "system/TextHelpers.h"
#include "system/VirtualMachineTable.h"
#include "system/WindowsVersion.h"

namespace df {

namespace linux_facts {

namespace {

// Splits text into lines without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
  // A final newline ends the loop without an empty last line, so "a\nb\n" gives {a, b}, while
  // "a\n\nb" gives {a, "", b}; a "\r" before a newline stays in its line.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::string Unquote(std::string_view v) {
  // Strips one matching pair of single or double quotes. Inside double quotes a backslash makes
  // the next character literal, so "say \"hi\"" becomes say "hi". Single-quoted values keep their
  // backslashes, and values not wrapped in a matching pair are returned unchanged.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    const char quote = v.front();
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (quote == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return std::string(v);
}

// Empty pieces are dropped, so repeated separators collapse: "a  b" split on spaces gives {a, b},
// and empty text gives no pieces.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    const auto end = s.find(sep, start);
    const auto piece = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty()) out.emplace_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// The value of a "key<tabs>: value" line of /proc/cpuinfo.
std::optional<std::string> CpuInfoField(std::string_view line, std::string_view key) {
  // Splits at the first colon and compares the trimmed key exactly, so "model name\t: X" matches
  // "model name" but not "model".
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (text::Trim(line.substr(0, colon), " \t") != key) return std::nullopt;
  return text::Trim(line.substr(colon + 1), " \t");
}

}  // namespace

std::string OsReleaseValue(std::string_view osRelease, std::string_view key) {
  // The first line whose trimmed key matches exactly wins; "\r" is trimmed from the value so files
  // with CRLF line ends still unquote.
  for (auto line : Lines(osRelease)) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || text::Trim(line.substr(0, eq), " \t") != key) continue;
    return Unquote(text::Trim(line.substr(eq + 1), " \t\r"));
  }
  return {};
}

std::string PrettyName(std::string_view osRelease) {
  std::string pretty = OsReleaseValue(osRelease, "PRETTY_NAME");
  if (!pretty.empty()) return pretty;
  std::string name = OsReleaseValue(osRelease, "NAME");
  const std::string version = OsReleaseValue(osRelease, "VERSION");
  // With no PRETTY_NAME, NAME=Foo and VERSION=2 give "Foo 2".
  if (!name.empty()) return version.empty() ? name : name + " " + version;
  return "Linux";
}

std::string Architecture(std::string_view machine) {
  namespace t = linux_tables;
  if (machine == "ia64") return "64bit (Itanium)";
  if (std::find(t::kMachines64.begin(), t::kMachines64.end(), machine) != t::kMachines64.end()) return "64bit";
  if (std::find(t::kMachines32.begin(), t::kMachines32.end(), machine) != t::kMachines32.end()) return "32bit";
  return "??bit";
}

std::string CpuModelName(std::string_view cpuinfo) {
  const auto lines = Lines(cpuinfo);
  // For each key in table order, the values from every processor block are collected and handed to
  // WMICPUName; the first key for which that gives a non-empty name wins.
  for (auto key : linux_tables::kCpuNameFields) {
    std::vector<std::string> names;
    for (auto line : lines)
      if (auto v = CpuInfoField(line, key)) names.push_back(*v);
    std::string name = windows_version::WMICPUName(names);
    if (!name.empty()) return name;
  }
  return {};
}

bool HasHypervisorFlag(std::string_view cpuinfo) {
  // Only the first "flags" line is examined: the function returns there whether or not
  // "hypervisor" is among its flags.
  for (auto line : Lines(cpuinfo)) {
    auto flags = CpuInfoField(line, "flags");
    if (!flags) continue;
    for (const auto& f : Split(*flags, ' '))
      if (f == "hypervisor") return true;
    return false;
  }
  return false;
}

std::string VirtualMachineNames(const DmiTexts& dmi, std::string_view availableClockSources, bool hypervisorFlag) {
  // The four DMI strings are joined with newlines so one search covers them all; an entry's second
  // needle, when set, may be found in a different string than its first. Each name is added once.
  const std::string all = dmi.sysVendor + "\n" + dmi.productName + "\n" + dmi.boardVendor + "\n" + dmi.biosVendor;
  std::vector<std::string_view> names;
  for (const auto& m : vm_table::kDmiMatches) {
    if (all.find(m.needle) == std::string::npos) continue;
    if (!m.alsoNeedle.empty() && all.find(m.alsoNeedle) == std::string::npos) continue;
    if (std::find(names.begin(), names.end(), m.name) == names.end()) names.push_back(m.name);
  }
  // Clock sources are consulted only when no DMI entry matched; a source must equal a whole word
  // of the list, and only the first matching table entry is added.
  if (names.empty()) {
    const auto sources = Split(availableClockSources, ' ');
    for (const auto& m : vm_table::kClockSourceMatches) {
      if (std::find(sources.begin(), sources.end(), text::Trim(m.clockSource)) != sources.end()) {
        names.push_back(m.name);
        break;
      }
    }
  }
  // The hypervisor flag alone adds the unnamed entry only when nothing else named the machine;
  // names are then joined with single spaces.
  if (names.empty() && hypervisorFlag) names.push_back(vm_table::kUnnamedHypervisor);
  std::string out;
  for (auto n : names) {
    if (!out.empty()) out += " ";
    out += n;
  }
  return out;
}

std::vector<MountEntry> ParseMounts(std::string_view mounts) {
  std::vector<MountEntry> out;
  for (auto line : Lines(mounts)) {
    auto fields = Split(line, ' ');
    // Lines with fewer than four space-separated fields are skipped; the fourth field is split on
    // commas into the options.
    if (fields.size() < 4) continue;
    out.push_back({fields[0], fields[1], fields[2], Split(fields[3], ',')});
  }
  return out;
}

bool HasOption(const MountEntry& m, std::string_view option) {
  return std::find(m.options.begin(), m.options.end(), option) != m.options.end();
}

namespace {

// The block device name (in /sys/block) of a mounted device node, or empty.
std::string BlockName(const ISystemFactsSource& src, const std::string& device) {
  constexpr std::string_view kMapper = "/dev/mapper/";
  // "/dev/mapper/NAME" is resolved by scanning the dm-* entries of /sys/block for the one whose
  // dm/name file holds NAME.
  if (device.rfind(kMapper, 0) == 0) {
    const std::string mapped = device.substr(kMapper.size());
    for (const auto& d : src.ListDirectory("/sys/block").value_or(std::vector<std::string>{})) {
      if (d.rfind("dm-", 0) != 0) continue;
      if (text::Trim(src.ReadText("/sys/block/" + d + "/dm/name").value_or(""), " \n") == mapped) return d;
    }
    return {};
  }
  // Other /dev/ paths give their last component, e.g. /dev/sda2 gives sda2; a device outside /dev
  // gives empty.
  if (device.rfind("/dev/", 0) != 0) return {};
  return device.substr(device.find_last_of('/') + 1);
}

// The rotational flag of a disk or of the disk a partition lies on; nullopt when unknown.
std::optional<bool> Rotational(const ISystemFactsSource& src, const std::string& name) {
  auto read = [&](const std::string& disk) -> std::optional<bool> {
    auto t = src.ReadText("/sys/block/" + disk + "/queue/rotational");
    if (!t) return std::nullopt;
    const std::string v = text::Trim(*t, " \n");
    if (v == "0") return false;
    if (v == "1") return true;
    return std::nullopt;
  };
  // A partition such as sda2 has no queue folder of its own, so when the direct read fails, the
  // disk whose /sys/block folder holds an entry of that name is read instead; values other than 0
  // and 1 count as unknown.
  if (auto r = read(name)) return r;
  for (const auto& d : src.ListDirectory("/sys/block").value_or(std::vector<std::string>{}))
    if (src.Exists("/sys/block/" + d + "/" + name)) return read(d);
  return std::nullopt;
}

}  // namespace

int TrimSupport(const ISystemFactsSource& src) {
  // Periodic TRIM: systemd's enabled timer, or the weekly cron job older distributions install.
  if (src.Exists("/etc/systemd/system/timers.target.wants/fstrim.timer") || src.Exists("/etc/cron.weekly/fstrim"))
    return 1;
  // /proc/self/mounts is the fallback when /proc/mounts cannot be read.
  auto mounts = src.ReadText("/proc/mounts");
  if (!mounts) mounts = src.ReadText("/proc/self/mounts");
  if (mounts) {
    for (const auto& m : ParseMounts(*mounts)) {
      // "discard" or a mode of it ("discard=async", the btrfs default on SSDs since Linux 5.6).
      const bool discard = std::any_of(m.options.begin(), m.options.end(), [](const std::string& o) {
        return o == "discard" || o.rfind("discard=", 0) == 0;
      });
      if (!discard) continue;
      const std::string name = BlockName(src, m.device);
      if (name.empty()) continue;
      // The comparison is true only when the flag was read as 0, so a device whose rotation is
      // unknown is passed over rather than counted.
      if (Rotational(src, name) == false) return 1;
    }
  }
  // Without systemd's unit folder a periodic TRIM may still be set up some other way.
  if (mounts && src.Exists("/etc/systemd/system")) return 0;
  return 255;
}

// For example, pretty name "Foo", kernel "6.1" and machine "Bar" give "Foo (6.1) on Bar"; an empty
// pretty name becomes "Linux".
std::string FullName(const LinuxOsFacts& facts) {
  std::string name = facts.prettyName.empty() ? std::string("Linux") : facts.prettyName;
  if (!facts.kernelRelease.empty()) name += " (" + facts.kernelRelease + ")";
  if (!facts.virtualMachine.empty()) name += " on " + facts.virtualMachine;
  return name;
}

}  // namespace linux_facts

LinuxOsFacts CollectLinuxFacts(const ISystemFactsSource& src) {
  namespace lf = linux_facts;
  LinuxOsFacts f;
  // /etc/os-release is tried first, then /usr/lib/os-release; with neither, PrettyName of empty
  // text gives "Linux".
  auto osRelease = src.ReadText("/etc/os-release");
  if (!osRelease) osRelease = src.ReadText("/usr/lib/os-release");
  f.prettyName = lf::PrettyName(osRelease.value_or(""));
  // Without uname data the kernel release and machine stay empty.
  if (auto k = src.Kernel()) {
    f.kernelRelease = k->release;
    f.machine = k->machine;
  }
  const std::string cpuinfo = src.ReadText("/proc/cpuinfo").value_or("");
  f.cpuName = lf::CpuModelName(cpuinfo);
  // Each DMI field comes from /sys/class/dmi/id, trimmed of spaces and newlines; an unreadable
  // file gives an empty string.
  auto dmi = [&](const char* field) {
    return text::Trim(src.ReadText(std::string("/sys/class/dmi/id/") + field).value_or(""), " \n");
  };
  const lf::DmiTexts texts{dmi("sys_vendor"), dmi("product_name"), dmi("board_vendor"), dmi("bios_vendor")};
  const std::string clocks =
      text::Trim(src.ReadText("/sys/devices/system/clocksource/clocksource0/available_clocksource").value_or(""),
                 " \n");
  // The virtual machine check takes the hypervisor flag from the cpuinfo text already read above,
  // so /proc/cpuinfo is read only once.
  f.virtualMachine = lf::VirtualMachineNames(texts, clocks, lf::HasHypervisorFlag(cpuinfo));
  f.trim = lf::TrimSupport(src);
  return f;
}

}  // namespace df
