// Start-up and the drive catalogue: finds the drives, fills them, and holds the program-wide objects.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DriveCatalogue.h"
#include "platform/Platform.h"
#include "settings/ISettings.h"
#include "smart/clsLogError.h"
#include "smart/clsLogNCQ.h"
#include "smart/clsLogSelectiveSelfTest.h"
#include "smart/clsLogSelfTest.h"
#include "smart/clsLogStreamError.h"

namespace df {

// The message start-up shows on a system older than the oldest supported one.
inline constexpr const char* kTooOldSystemMessage = "DiskFacts runs on Win 2000 or higher!";
inline constexpr const char* kMessageTitle = "Orlo DiskFacts";

struct StartupOptions {
  // Fill every drive after listing it (the acquisition). A plain listing can skip it.
  bool acquire = true;
  // Called after each drive is added, so a window can process its pending events.
  std::function<void()> processEvents;
  // Shows a message box (text, title); start-up errors and the too-old message go here.
  std::function<void(const std::string&, const std::string&)> messageBox;
};

class Application {
 public:
  Application(std::shared_ptr<platform::Platform> platform, ISettings& settings, StartupOptions options = {});

  // Start-up steps after the version check; answers false when the program must end.
  bool Main(int osVersionCode);

  void GetList();
  void GetDriveListEx(const std::string& InterfaceClass);
  // A device change: lists the machine again and compares it with the catalogue. When no disk of the
  // list arrived, left or changed (node, size, serial number, mount points) nothing happens and false
  // is answered. Otherwise the catalogue is built anew, keeping the drive objects of the disks that
  // did not change as they are (nothing is sent to them) and the snapshots that were opened; *changed
  // gets the keys that arrived, left or changed (the caller acquires the new objects). True.
  bool RelistIfChanged(std::vector<std::string>* changed = nullptr);

  DriveCatalogue& Catalogue() { return catalogue_; }
  const DriveCatalogue& Catalogue() const { return catalogue_; }
  std::shared_ptr<clsDiskFacts> CurrentDrive;
  bool ShowPartitions = true;

  const std::string EnumKeyPath = "SYSTEM\\CurrentControlSet\\Enum";
  const std::string ClassKeyPath = "SYSTEM\\CurrentControlSet\\Control\\Class";

  std::unique_ptr<clsLogSelectiveSelfTest> LogSelectiveSelfTest;
  std::unique_ptr<clsLogSelfTest> LogSelfTest;
  std::unique_ptr<clsLogError> LogError;
  // The SCT status and temperature history are each drive's own (SmartLogFacts::LogSCT).
  std::unique_ptr<clsLogNCQ> LogNCQ;
  std::unique_ptr<clsLogStreamError> LogStreamError;

  const std::shared_ptr<platform::Platform>& PlatformPtr() const { return platform_; }

 private:
  void Message(const std::string& text, const std::string& title) const;
  // During RelistIfChanged: the disk under `key` keeps its former object.
  bool Kept(const std::string& key) const;
  std::shared_ptr<platform::Platform> platform_;
  ISettings& settings_;
  StartupOptions options_;
  DriveCatalogue catalogue_;
  // While RelistIfChanged runs: the objects to keep (disks not in `changed_`).
  const DriveCatalogue* keep_ = nullptr;
  const std::vector<std::string>* changed_ = nullptr;
};

// The disk interface class the enumeration asks for.
inline constexpr const char* kDiskInterfaceClass = "{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}";

}  // namespace df
