// Linux backend, messages and input: SDL events become window messages with the Win32
// numbers (virtual-key codes, client coordinates in lParam), the 500 ms timer arrives
// through the queue as WM_TIMER, the quit message, cursor position and capture.
//
// Keys pressed with Alt, and F10, become system-key messages, which the window
// procedure leaves to the default processing. Auto-repeat gives repeated key-downs.
// The timer message is low priority, as on Windows: it is handed out only when no
// other message waits, and never more than one is pending.
#include <deque>

#include "platform/sdl/sdl_state.h"

namespace plat {

using sdl::Get;

namespace {

std::deque<Message> queue;
std::uintptr_t timerId = 0;
Uint32 timerPeriod = 0;
Uint32 timerDue = 0;
int cursorCounter = 0;

int VirtualKey(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 65 + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 49 + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return 48;
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
  if (sc == SDL_SCANCODE_KP_0) return 96;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  switch (sc) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 16;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 17;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 18;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    default: return 0;
  }
}

void Push(std::uint32_t message, WParam wParam, LParam lParam) {
  Message m;
  m.wnd = sdl::kWindow;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = SDL_GetTicks();
  queue.push_back(m);
}

void KeyEvent(const SDL_KeyboardEvent& e) {
  const int vk = VirtualKey(e.keysym.scancode);
  if (vk == 0) return;
  const bool down = e.type == SDL_KEYDOWN;
  const bool alt = (SDL_GetModState() & KMOD_ALT) != 0 || vk == 18;
  const bool system = alt || vk == 121;  // with Alt, or F10
  const std::uint32_t message =
      system ? (down ? kWmSysKeyDown : kWmSysKeyUp) : (down ? kWmKeyDown : kWmKeyUp);
  Push(message, static_cast<WParam>(vk), 0);
}

LParam Coordinates(Sint32 x, Sint32 y) { return MakeLParam(static_cast<unsigned>(x), static_cast<unsigned>(y)); }

void ButtonEvent(const SDL_MouseButtonEvent& e) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  std::uint32_t message;
  switch (e.button) {
    case SDL_BUTTON_LEFT: message = down ? kWmLButtonDown : kWmLButtonUp; break;
    case SDL_BUTTON_RIGHT: message = down ? kWmRButtonDown : kWmRButtonUp; break;
    case SDL_BUTTON_MIDDLE: message = down ? kWmMButtonDown : kWmMButtonUp; break;
    default: return;
  }
  Push(message, 0, Coordinates(e.x, e.y));
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      KeyEvent(e.key);
      break;
    case SDL_MOUSEMOTION:
      Push(kWmMouseMove, 0, Coordinates(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ButtonEvent(e.button);
      break;
    case SDL_MOUSEWHEEL:
      Push(kWmMouseWheel, static_cast<WParam>(static_cast<std::uint32_t>(e.wheel.y * 120) << 16), 0);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        Push(kWmClose, 0, 0);
      else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        Push(kWmSize, 0, Coordinates(e.window.data1, e.window.data2));
      break;
    case SDL_QUIT:
      // A termination request (signal, session end) asks the window to close.
      Push(kWmClose, 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace

namespace sdl {
void ResetInputState() {
  queue.clear();
  timerId = 0;
}
}  // namespace sdl

void StartTimer(Handle wnd, std::uintptr_t id, std::uint32_t milliseconds) {
  if (wnd != sdl::kWindow) return;
  // Starting the timer again with the same id restarts its period.
  timerId = id;
  timerPeriod = milliseconds;
  timerDue = SDL_GetTicks() + milliseconds;
}

bool PeekNextMessage(Message& msg) {
  if (Get().sdlReady) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }
  if (queue.empty() && timerId != 0 && Get().window != nullptr &&
      static_cast<Sint32>(SDL_GetTicks() - timerDue) >= 0) {
    const Uint32 now = SDL_GetTicks();
    timerDue += timerPeriod;
    if (static_cast<Sint32>(now - timerDue) >= 0) timerDue = now + timerPeriod;
    Push(kWmTimer, timerId, 0);
  }
  if (queue.empty()) return false;
  msg = queue.front();
  queue.pop_front();
  return true;
}

void TranslateKeyMessage(const Message&) {}

LResult DispatchToWindow(const Message& msg) {
  WindowProc proc = Get().proc;
  if (proc == nullptr || msg.wnd != sdl::kWindow) return 0;
  return proc(msg.wnd, msg.message, msg.wParam, msg.lParam);
}

void PostQuit(int exitCode) {
  Message m;
  m.message = kWmQuit;
  m.wParam = static_cast<WParam>(exitCode);
  queue.push_back(m);
}

LResult DefaultWindowProc(Handle, std::uint32_t, WParam, LParam) { return 0; }

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) {
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  x = gx;
  y = gy;
}

void SetCursorScreenPos(std::int32_t x, std::int32_t y) { SDL_WarpMouseGlobal(x, y); }

int ShowMouseCursor(bool show) {
  cursorCounter += show ? 1 : -1;
  if (Get().sdlReady) SDL_ShowCursor(cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursorCounter;
}

void CaptureMouse(Handle wnd) {
  if (wnd == sdl::kWindow && Get().window != nullptr) SDL_CaptureMouse(SDL_TRUE);
}

void ReleaseMouse() {
  if (Get().sdlReady) SDL_CaptureMouse(SDL_FALSE);
}

}  // namespace plat
