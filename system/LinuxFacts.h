// The operating-system facts of a Linux system: distribution, kernel, architecture, virtual machine,
// processor name and whether TRIM is sent to solid-state drives.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "system/SystemFactsSource.h"

namespace df {

struct LinuxOsFacts {
  std::string prettyName;     // os-release PRETTY_NAME
  std::string kernelRelease;  // uname release
  std::string machine;        // uname machine
  std::string virtualMachine; // names of the detected virtual machines, or empty
  std::string cpuName;        // processor model name, blanks folded
  int trim = 255;             // 0 off, 1 on, 255 not known
};

// Reads everything through `source`; parts that cannot be read stay empty (trim 255).
LinuxOsFacts CollectLinuxFacts(const ISystemFactsSource& source);

namespace linux_facts {

// The value of a key of an os-release file, unquoted; empty when missing.
std::string OsReleaseValue(std::string_view osRelease, std::string_view key);
// PRETTY_NAME, else NAME and VERSION, else "Linux".
std::string PrettyName(std::string_view osRelease);
// "64bit", "32bit", "64bit (Itanium)" or "??bit" for a machine type.
std::string Architecture(std::string_view machine);
// The processor model name of /proc/cpuinfo, blanks folded; empty when none.
std::string CpuModelName(std::string_view cpuinfo);
bool HasHypervisorFlag(std::string_view cpuinfo);

struct DmiTexts {
  std::string sysVendor, productName, boardVendor, biosVendor;
};
// The virtual machine names; empty on real hardware.
std::string VirtualMachineNames(const DmiTexts& dmi, std::string_view availableClockSources, bool hypervisorFlag);

struct MountEntry {
  std::string device, mountPoint, type;
  std::vector<std::string> options;
};
std::vector<MountEntry> ParseMounts(std::string_view mounts);
bool HasOption(const MountEntry& m, std::string_view option);

// 1 when periodic TRIM is set up (fstrim.timer enabled or the weekly fstrim cron job) or a mounted
// solid-state drive (rotational 0) has the discard option (or a discard mode), 0 when neither, 255 when it cannot be told (mounts or systemd units unreadable).
int TrimSupport(const ISystemFactsSource& source);

// Pretty name, the kernel release in parentheses, then " on " + the virtual machine.
std::string FullName(const LinuxOsFacts& facts);

}  // namespace linux_facts
}  // namespace df
