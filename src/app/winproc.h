// The window procedure: key table, model switch, display toggles, frame-rate sample,
// mouse turn and capture, viewport on resize, quit on close.
#pragma once

#include <cstdint>

#include "app/model_table.h"
#include "platform/platform.h"

plat::LResult WindowProcedure(plat::Handle wnd, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);

// Once a frame: a digit key's model whose file was still on its way goes into the plate
// once the file is in (the current model stays until then); one whose file stopped
// arriving without being there is given up, the current model staying.
void PollArrivingModel();
// The next (steps > 0) or previous model of the digit keys' table, in the table's order
// (1 ... 9, 0, round again), chosen as its key would choose it; from a model opened from
// a file, the first or the last.
void StepModel(int steps);
