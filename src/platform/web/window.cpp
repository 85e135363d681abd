// Web backend, window and messages: the canvas as the window, display modes (accepted,
// nothing changes) and a look at the queue; the window class, the queue, the timer and
// the default procedure are shared with the Linux backend (shared/messages.cpp).
//
// Page events join the queue as they are pumped (input.cpp).
#include <emscripten.h>

#include "platform/web/state.h"

namespace plat {
namespace web {

namespace {

EM_JS(int, CanvasWidth, (), { return Module.canvas ? Module.canvas.width : 0; });
EM_JS(int, CanvasHeight, (), { return Module.canvas ? Module.canvas.height : 0; });

}  // namespace

State& Get() {
  static State state;
  return state;
}

double Now() { return emscripten_get_now(); }

}  // namespace web

namespace shared {

WindowState& Window() { return web::Get(); }
std::uint32_t Ticks() { return static_cast<std::uint32_t>(web::Now()); }

}  // namespace shared

using web::Get;

// A page cannot change the screen's mode; the canvas fills the browser window either way.
std::int32_t SwitchDisplayMode(int, int, int, int) { return kDispChangeSuccessful; }

void RestoreDisplayMode() {}

Handle CreatePopupWindow(std::uint32_t, const char*, const char*, std::uint32_t, int x, int y, int width, int height,
                         Handle) {
  web::State& s = Get();
  if (!s.classRegistered || s.windowCreated) return 0;
  s.x = x;
  s.y = y;
  s.width = width;
  s.height = height;
  s.windowCreated = true;
  web::ResetMessageState();
  web::InstallListeners();
  // The cursor starts in the middle of the window.
  s.cursorX = x + width / 2;
  s.cursorY = y + height / 2;
  if (s.proc) s.proc(web::kWindow, kWmCreate, 0, 0);
  // The canvas has the size of the page, which the window is told as a window manager
  // tells it of a size it chose.
  const int w = web::CanvasWidth(), h = web::CanvasHeight();
  if (w > 0 && h > 0 && (w != width || h != height))
    web::PushMessage(kWmSize, 0, MakeLParam(static_cast<unsigned>(w), static_cast<unsigned>(h)));
  return web::kWindow;
}

bool DestroyPopupWindow(Handle wnd) {
  web::State& s = Get();
  if (wnd != web::kWindow || !s.windowCreated) return false;
  s.windowCreated = false;
  return true;
}

void ShowAndActivate(Handle wnd) {
  if (wnd != web::kWindow) return;
  EM_ASM({
    if (Module.canvas) Module.canvas.focus();
  });
}

bool PeekNextMessage(Message& msg) {
  web::PumpEvents();
  return shared::TakeNextMessage(msg);
}

// The browser's turn: its events come in while the program sleeps.
void WaitForMessage(std::uint32_t milliseconds) { emscripten_sleep(milliseconds); }

}  // namespace plat
