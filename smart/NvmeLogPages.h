// The NVMe logs as log-page models (the same rows the ATA log list and views use, so every renderer
// draws them unchanged): the list of the three logs and the decoded views of 01h (Error Information),
// 02h (SMART / Health Information) and 06h (Device Self-test).
#pragma once
#include "drives/NvmeFacts.h"
#include "smart/LogPages.h"

namespace df::nvmelog {

// "Error Information", "SMART / Health Information", "Device Self-test"; empty for other identifiers.
const char* LogName(int lid);

// 01h and 02h always, 06h when the controller has the Device Self-test command.
logpage::LogList BuildList(const NvmeFacts& drive);
// Reads the log now (Get Log Page) and decodes it; a refused page shows "not supported".
logpage::LogView BuildView(NvmeFacts& drive, int lid);

}  // namespace df::nvmelog
