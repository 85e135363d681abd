// Web backend, window and messages: the canvas as the window, display modes (accepted,
// nothing changes), a look at the queue, and what the frames show told to the page; the
// window class, the queue, the timer and the default procedure are shared with the Linux
// backend (shared/messages.cpp).
//
// Page events join the queue as they are pumped (input.cpp).
#include <emscripten.h>

#include "platform/web/state.h"

namespace plat {
namespace web {

namespace {

EM_JS(int, CanvasWidth, (), { return Module.canvas ? Module.canvas.width : 0; });
EM_JS(int, CanvasHeight, (), { return Module.canvas ? Module.canvas.height : 0; });
// The page's buttons follow what the frames show (vitrelle-page.js).
EM_JS(void, TellPageShown, (int model, int hologram, int help, int importLine), {
  var hooks = window.vitrelle;
  if (hooks && hooks.shown) hooks.shown(model, !!hologram, !!help, !!importLine);
});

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

// A hidden page gets no animation frames, and a swap waits for the next one: the
// browser itself keeps such a page from drawing, so the canvas counts as seen.
bool WindowCanBeSeen(Handle wnd) { return wnd == web::kWindow; }

// The page never blocks its thread: the sleep is the browser's turn, and its events come
// in meanwhile.
bool WaitForMessage(std::uint32_t milliseconds) {
  if (Get().queueCount > 0) return true;
  emscripten_sleep(milliseconds);
  web::PumpEvents();
  return Get().queueCount > 0;
}

void ReportShownState(std::int32_t model, bool hologram, bool help, bool importLine) {
  web::State& s = Get();
  if (model == s.shownModel && hologram == s.shownHologram && help == s.shownHelp && importLine == s.shownImport) return;
  s.shownModel = model;
  s.shownHologram = hologram;
  s.shownHelp = help;
  s.shownImport = importLine;
  web::TellPageShown(model, hologram ? 1 : 0, help ? 1 : 0, importLine ? 1 : 0);
}

bool PeekNextMessage(Message& msg) {
  web::PumpEvents();
  return shared::TakeNextMessage(msg);
}

}  // namespace plat
