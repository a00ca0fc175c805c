// The computer the program runs on: version, name, architecture, virtual machine, processor, TRIM.
#pragma once
#include <string>
#include <variant>

#include "system/LinuxFacts.h"
#include "system/SystemFactsSource.h"
#include "system/WindowsVersionRecord.h"

namespace df {

// The version code a Linux system answers: that of the newest system known, so start-up proceeds
// and every "at least" check holds.
inline constexpr int kLinuxVersionCode = 21;

class clsOperatingSystem {
 public:
  // Decodes a Windows version record and the other facts of that system.
  static clsOperatingSystem FromWindows(WindowsVersionRecord record, WindowsSystemFacts facts);
  // Reads the facts of a Linux system through `source`.
  static clsOperatingSystem FromLinux(const ISystemFactsSource& source);
  static clsOperatingSystem FromLinuxFacts(LinuxOsFacts facts);
  // The system this program runs on.
  static clsOperatingSystem ForThisMachine();

  int Version() const;
  // `level` 1 or 0 selects the form for Windows versions before major version 6.
  std::string FullName(int level) const;
  std::string Architecture() const;
  std::string IsVirtual() const;
  std::string WMICPUName() const;
  // 0 TRIM switched off, 1 switched on, 255 not known.
  int TRIM_OSSupport() const;

 private:
  struct WindowsState {
    WindowsVersionRecord record;
    WindowsSystemFacts facts;
  };
  explicit clsOperatingSystem(std::variant<WindowsState, LinuxOsFacts> state) : state_(std::move(state)) {}
  std::variant<WindowsState, LinuxOsFacts> state_;
};

}  // namespace df
