// Win32 backend, cursor: its screen position and the show counter. (Mouse capture sends
// messages to the window and lives with the message code in window.cpp.)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/platform.h"

namespace plat {

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) {
  POINT p{0, 0};
  GetCursorPos(&p);
  x = p.x;
  y = p.y;
}

void SetCursorScreenPos(std::int32_t x, std::int32_t y) { SetCursorPos(x, y); }

int ShowMouseCursor(bool show) { return ShowCursor(show ? TRUE : FALSE); }

}  // namespace plat
