// The S.M.A.R.T. page of an NVMe drive: the health table of the NVMe health page model, drawn on the
// page canvas in the attribute table's style.
#pragma once
#include "drives/NvmeFacts.h"
#include "ui/PageCanvas.h"

namespace df::ui {

void DrawNvmeHealthPage(PageCanvas* canvas, const NvmeFacts& drive);

}  // namespace df::ui
