// The NVMe part of a drive record: the pages the controller sent in the last acquisition and what
// they decode to. Empty (isNvme false) for every other drive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drives/NvmeDecode.h"

namespace df {

struct NvmeRecord {
  bool isNvme = false;        // the drive hangs on the NVMe bus: it is asked NVMe admin commands
  long namespaceId = -1;      // of the opened node; 0 for a controller node, -1 unknown
  bool controllerRead = false, namespaceRead = false, healthRead = false;
  std::string controllerError, namespaceError, healthError;  // why a page is missing (empty when read)
  std::vector<std::uint8_t> identifyController, identifyNamespace, healthLog;
  nvme::ControllerIdentity controller;
  nvme::NamespaceIdentity ns;
  nvme::HealthLog health;
  // The Device Self-test log (06h), read with the rest when the controller has self-tests.
  bool selfTestRead = false;
  std::string selfTestError;
  nvme::SelfTestLog selfTest;
};

}  // namespace df
