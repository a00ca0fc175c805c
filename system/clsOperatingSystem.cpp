/*
 * Keeps either a Windows record with its facts or already collected Linux facts in one variant.
 * Each getter checks for the Windows alternative and decodes it on every call; otherwise it
 * answers from the Linux facts.
 */
#include "system/clsOperatingSystem.h"

#include "system/WindowsVersion.h"
#ifdef _WIN32
#include "system/WindowsFactsReader.h"
#endif

namespace df {

namespace wv = windows_version;

clsOperatingSystem clsOperatingSystem::FromWindows(WindowsVersionRecord record, WindowsSystemFacts facts) {
  // The service-pack text ends at its first NUL.
  if (auto nul = record.servicePackText.find('\0'); nul != std::string::npos) record.servicePackText.resize(nul);
  return clsOperatingSystem(WindowsState{std::move(record), std::move(facts)});
}

clsOperatingSystem clsOperatingSystem::FromLinux(const ISystemFactsSource& source) {
  return FromLinuxFacts(CollectLinuxFacts(source));
}

clsOperatingSystem clsOperatingSystem::FromLinuxFacts(LinuxOsFacts facts) { return clsOperatingSystem(std::move(facts)); }

clsOperatingSystem clsOperatingSystem::ForThisMachine() {
#ifdef _WIN32
  const WindowsVersionRecord record = ReadWindowsVersionRecord();
  // The record is read first because the facts reader uses it to choose the system-info call and
  // to decide whether to ask for product info.
  return FromWindows(record, ReadWindowsSystemFacts(record));
#else
  // Reads the live tree from the host root, so Kernel comes from uname.
  return FromLinux(RealSystemFactsSource("/"));
#endif
}

int clsOperatingSystem::Version() const {
  if (const auto* w = std::get_if<WindowsState>(&state_)) return wv::VersionCode(w->record, w->facts);
  // 21 is the "Windows 10" code of the version table.
  return kLinuxVersionCode;
}

std::string clsOperatingSystem::FullName(int level) const {
  if (const auto* w = std::get_if<WindowsState>(&state_))
    return wv::FullName(w->record, w->facts, level, IsVirtual());
  // The variant has only two alternatives, so after a failed get_if the std::get here always finds
  // the Linux facts.
  return linux_facts::FullName(std::get<LinuxOsFacts>(state_));
}

std::string clsOperatingSystem::Architecture() const {
  if (const auto* w = std::get_if<WindowsState>(&state_)) return wv::Architecture(w->facts.processorArchitecture);
  return linux_facts::Architecture(std::get<LinuxOsFacts>(state_).machine);
}

std::string clsOperatingSystem::IsVirtual() const {
  if (const auto* w = std::get_if<WindowsState>(&state_)) return wv::IsVirtual(w->facts.computerSystemProductNames);
  return std::get<LinuxOsFacts>(state_).virtualMachine;
}

std::string clsOperatingSystem::WMICPUName() const {
  if (const auto* w = std::get_if<WindowsState>(&state_)) return wv::WMICPUName(w->facts.processorNames);
  return std::get<LinuxOsFacts>(state_).cpuName;
}

int clsOperatingSystem::TRIM_OSSupport() const {
  if (const auto* w = std::get_if<WindowsState>(&state_)) return wv::TRIM_OSSupport(w->facts.disableDeleteNotification);
  return std::get<LinuxOsFacts>(state_).trim;
}

}  // namespace df
