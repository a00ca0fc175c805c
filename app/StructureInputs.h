// What the structure viewer reads of a drive object.
#pragma once
#include "app/clsDiskFacts.h"
#include "drives/DebugLog.h"
#include "drives/StructureView.h"

namespace df::structure {

// Fills the viewer's inputs from the drive object and the global debug log. All 256 IDENTIFY and
// DCO words are copied whatever the OK flags say, each one narrowed to 16 bits.
inline Inputs InputsOf(clsDiskFacts& drive) {
  Inputs in;
  in.identifyOk = drive.IDENTIFY_IS_OK();
  in.dcoOk = drive.DCO_IS_OK();
  for (int i = 0; i < 256; ++i) {
    in.identify[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(drive.IDENTIFY_DEVICE_STRUCTURE(i));
    in.dco[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(drive.DCO_STRUCTURE(i));
  }
  in.debugLog = GlobalDebugLog().Text();
  if (drive.IsNvme()) {
    const auto& n = drive.Nvme();
    in.nvme = true;
    // The NVMe identify structures are taken only when they were read, while both error texts are
    // always copied.
    if (n.controllerRead) in.nvmeController = n.identifyController;
    if (n.namespaceRead) in.nvmeNamespace = n.identifyNamespace;
    in.nvmeControllerError = n.controllerError;
    in.nvmeNamespaceError = n.namespaceError;
  }
  return in;
}

}  // namespace df::structure
