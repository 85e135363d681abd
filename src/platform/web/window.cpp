// Web backend, window and messages: the window class (our window procedure), the canvas
// as the window, display modes (accepted, nothing changes), the timer, the message queue
// and the default procedure.
//
// Page events join the queue as they are pumped (input.cpp). The timer message is low
// priority, as on Windows: it is handed out only when no other message waits, and never
// more than one is pending.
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

void PushMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  State& s = Get();
  if (s.queueCount == kQueueCapacity) return;
  Message& m = s.queue[(s.queueHead + s.queueCount) % kQueueCapacity];
  m = Message{};
  m.wnd = message == kWmQuit ? 0 : kWindow;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<std::uint32_t>(Now());
  ++s.queueCount;
}

void ResetMessageState() {
  State& s = Get();
  s.queueHead = 0;
  s.queueCount = 0;
  s.timerId = 0;
  s.altDown = s.ctrlDown = s.altAlone = false;
  s.dropPending = false;
}

Message* NewestMessage() {
  State& s = Get();
  return s.queueCount > 0 ? &s.queue[(s.queueHead + s.queueCount - 1) % kQueueCapacity] : nullptr;
}

}  // namespace web

using web::Get;

Handle ModuleInstance() { return web::kInstance; }

std::uint16_t RegisterWindowClass(const char*, WindowProc proc, Handle) {
  if (proc == nullptr || Get().classRegistered) return 0;
  Get().proc = proc;
  Get().classRegistered = true;
  return 0xC000;
}

bool UnregisterWindowClass(const char*, Handle) {
  web::State& s = Get();
  if (!s.classRegistered || s.windowCreated) return false;
  s.classRegistered = false;
  s.proc = nullptr;
  return true;
}

// A page cannot change the screen"s mode; the canvas fills the browser window either way.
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

void StartTimer(Handle wnd, std::uintptr_t id, std::uint32_t milliseconds) {
  web::State& s = Get();
  if (wnd != web::kWindow || !s.windowCreated) return;
  s.timerId = id;
  s.timerPeriod = milliseconds;
  s.timerDue = web::Now() + milliseconds;
}

bool PeekNextMessage(Message& msg) {
  web::State& s = Get();
  web::PumpEvents();
  const double now = web::Now();
  if (s.queueCount == 0 && s.timerId != 0 && s.windowCreated && now >= s.timerDue) {
    s.timerDue += s.timerPeriod;
    if (now >= s.timerDue) s.timerDue = now + s.timerPeriod;
    web::PushMessage(kWmTimer, s.timerId, 0);
  }
  if (s.queueCount == 0) return false;
  msg = s.queue[s.queueHead];
  s.queueHead = (s.queueHead + 1) % web::kQueueCapacity;
  --s.queueCount;
  return true;
}

void TranslateKeyMessage(const Message&) {}

LResult DispatchToWindow(const Message& msg) {
  WindowProc proc = Get().proc;
  if (proc == nullptr || msg.wnd != web::kWindow) return 0;
  return proc(msg.wnd, msg.message, msg.wParam, msg.lParam);
}

void PostQuit(int exitCode) { web::PushMessage(kWmQuit, static_cast<WParam>(exitCode), 0); }

LResult DefaultWindowProc(Handle wnd, std::uint32_t message, WParam wParam, LParam lParam) {
  // Alt+F4 asks the window to close, when the browser lets the page have it.
  if (wnd == web::kWindow && message == kWmSysKeyDown && wParam == kVkF4 && (lParam & web::kKeyContextAlt) != 0)
    web::PushMessage(kWmClose, 0, 0);
  return 0;
}

}  // namespace plat
