// Win32 backend, input: the cursor's screen position and show counter, mouse capture, and
// the file of a drop. Keys and mouse messages come from the system's queue as they are
// (window.cpp).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/state.h"
#include "platform/win32/wide.h"

namespace plat {

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) {
  POINT p{0, 0};
  GetCursorPos(&p);
  x = p.x;
  y = p.y;
}

void SetCursorScreenPos(std::int32_t x, std::int32_t y) { SetCursorPos(x, y); }

bool WindowHasFocus(Handle wnd) {
  win32::State& s = win32::Get();
  const bool went = s.focusWent;
  s.focusWent = false;
  return !went && GetFocus() == reinterpret_cast<HWND>(wnd);
}

bool PointerOverWindow(Handle wnd) {
  POINT p{0, 0};
  if (!GetCursorPos(&p)) return false;
  return WindowFromPoint(p) == reinterpret_cast<HWND>(wnd);
}

std::string DroppedFileName(WParam drop) {
  HDROP handle = reinterpret_cast<HDROP>(drop);
  if (handle == nullptr) return "";
  std::wstring name;
  const UINT length = DragQueryFileW(handle, 0, nullptr, 0);
  if (length > 0) {
    name.resize(length + 1);
    const UINT got = DragQueryFileW(handle, 0, name.data(), length + 1);
    name.resize(got);
  }
  DragFinish(handle);
  return win32::Utf8(name);
}

int ShowMouseCursor(bool show) { return ShowCursor(show ? TRUE : FALSE); }

// Both send WM_CAPTURECHANGED to the window that loses the capture, which can run the
// window procedure.
void CaptureMouse(Handle wnd) {
  SetCapture(reinterpret_cast<HWND>(wnd));
  win32::RethrowPendingError();
}

void ReleaseMouse() {
  ReleaseCapture();
  win32::RethrowPendingError();
}

}  // namespace plat
