// Linux backend, native Wayland: the two places where SDL's Wayland driver does not do
// what its X11 driver does, so that the rest of the backend reads the same on both.
//
// The cursor. A Wayland client cannot put the pointer anywhere: SDL's global warp fails
// there. Its warp inside the window, with the cursor hidden (as the program keeps it),
// locks the pointer instead, and from then on SDL moves its own idea of the pointer by the
// relative motion the compositor reports, starting from the point it was put at. That warp
// sends no motion of its own, and SDL's global mouse state keeps the old place. So on
// Wayland the cursor's screen position is kept here: the point it was last put at, moved
// by every motion event since; before the first of either, the window's centre, so that a
// frame before any pointer event measures no turn. The pointer entering the window (the
// focus coming back from another workspace, say) is no move: its motion sends no mouse
// move, and the look starts again from the point it puts the pointer at. Screen coordinates are the window's
// client coordinates plus the window's position as SDL gives it (the place the program
// asked for: Wayland tells a client nothing of where its window is), so the program
// measures against the same points as on X11.
//
// The display. When the compositor goes away SDL says only SDL_QUIT, as it does after the
// window's close request; the error on SDL's own Wayland connection tells the two apart,
// and a lost compositor ends the process at once, as a lost X server does.
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/sdl/state.h"

namespace plat::sdl {

namespace {

using DisplayErrorFn = int (*)(struct wl_display*);

// wl_display_get_error from the Wayland client library that SDL has loaded; null when it
// is not loaded. Looked up rather than linked, so that the program needs no Wayland
// library of its own on a system that has none.
DisplayErrorFn DisplayErrorFunction() {
  static const DisplayErrorFn fn = [] {
    void* lib = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    return lib ? reinterpret_cast<DisplayErrorFn>(::dlsym(lib, "wl_display_get_error")) : nullptr;
  }();
  return fn;
}

void WindowOrigin(int& left, int& top) {
  left = top = 0;
  if (Get().window != nullptr) SDL_GetWindowPosition(Get().window, &left, &top);
}

}  // namespace

void WaylandWindowMade() {
  State& s = Get();
  int left, top, w = 0, h = 0;
  WindowOrigin(left, top);
  SDL_GetWindowSize(s.window, &w, &h);
  s.cursorX = left + w / 2;
  s.cursorY = top + h / 2;
}

void WaylandPointerEntered() {
  // The compositor gives the pointer back where it is now, which the program cannot put
  // anywhere itself: the look starts afresh from there, as after a regained focus.
  State& s = Get();
  s.waylandEntryPending = true;
  s.focusWent = true;
}

bool WaylandCursorMoved(Sint32 x, Sint32 y) {
  State& s = Get();
  int left, top;
  WindowOrigin(left, top);
  s.cursorX = left + x;
  s.cursorY = top + y;
  const bool entry = s.waylandEntryPending;
  s.waylandEntryPending = false;
  return !entry;
}

void WaylandPutCursor(Sint32 x, Sint32 y) {
  // The pointer is locked where it is; SDL counts the next motion from this point.
  if (Get().window != nullptr) SDL_WarpMouseInWindow(Get().window, x, y);
}

void WaylandQuitEvent() {
  State& s = Get();
  if (s.window == nullptr) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(s.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
  const DisplayErrorFn displayError = DisplayErrorFunction();
  if (displayError != nullptr && displayError(info.info.wl.display) != 0) EndForLostDisplay();
}

}  // namespace plat::sdl
