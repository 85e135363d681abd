// The mouse look of each frame and whether the window may take the pointer.
#include "app/mouse_look.h"

#include <cstdint>

#include "app/clip.h"
#include "app/mainform.h"
#include "assets/Alltypes.h"
#include "platform/platform.h"

void LookWithMouse() {
  if (!plat::WindowHasFocus(hWnd)) {
    // The pointer is the focused window's: it stays wherever the user takes it.
    lookPointerIn = lookCentred = false;
    return;
  }
  if (!lookPointerIn) lookPointerIn = plat::PointerOverWindow(hWnd);
  if (!lookPointerIn) return;

  const std::int32_t cx = mainform->Width / 2;
  const std::int32_t cy = mainform->Height / 2;
  if (lookCentred) {
    std::int32_t px = 0, py = 0;
    plat::GetCursorScreenPos(px, py);
    // The cursor away from the look point is the user's hand on the mouse: the camera is
    // theirs again.
    if (px != cx || py != cy) CameraTakenByUser();
    camYaw = camYaw + static_cast<float>((cx - px) / 20);
    camPitch = camPitch + static_cast<float>((py - cy) / 20);
    if (camPitch > 60.0f)
      camPitch = 60.0f;
    else if (camPitch < -60.0f)
      camPitch = -60.0f;
  }
  // Where the pointer was before the first look is no move of the user's in this window:
  // it counts from the point put here.
  plat::SetCursorScreenPos(cx, cy);
  lookCentred = true;
}

bool MouseMoveTurns() { return lookCentred; }
