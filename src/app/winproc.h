// The window procedure: key table, model switch, display toggles, frame-rate sample,
// mouse turn and capture, viewport on resize, quit on close.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct ModelKey {
  int virtualKey;
  const char* file;
  std::int32_t state;
};
// The digit keys in the order they are tested: 1..9, then 0.
extern const ModelKey kModelTable[10];

plat::LResult WindowProcedure(plat::Handle wnd, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
