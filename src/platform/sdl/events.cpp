// Linux backend, messages and input: SDL events become window messages with the Win32
// numbers (virtual-key codes, client coordinates in lParam), the 500 ms timer arrives
// through the queue as WM_TIMER, the quit message, cursor position and capture, and the
// part of the default processing that the program relies on (Alt+F4 closes).
//
// Key and system-key messages follow the Windows rules, decided event by event from the
// order of the key events themselves: a key pressed while Alt is held (and Ctrl is not),
// and F10, give WM_SYSKEYDOWN/WM_SYSKEYUP; Alt itself goes down as a system key, and its
// release is a system key only when no other key went down after it, else a plain key-up.
// Letters take the virtual-key code of the active keyboard layout; keypad keys with
// NumLock off are the navigation keys they are labelled with, as on Windows.
//
// Mouse moves between two looks at the queue are merged into one, as Windows merges
// them. The move that SDL reports when the pointer leaves the window uncaptured is the
// leave point clamped to the window's edge, not a place the pointer was: Windows sends
// nothing then, so neither do we. The timer message is low priority, as on Windows: it
// is handed out only when no other message waits, and never more than one is pending.
#include "platform/sdl/sdl_state.h"

namespace plat {

using sdl::Get;

namespace {

constexpr int kVkAlt = 18;
constexpr int kVkCtrl = 17;
constexpr int kVkF4 = 115;
constexpr int kVkF10 = 121;

// lParam bits of a key message: repeat count 1, Alt held (the context code), the key
// was down before, the key is going up.
constexpr LParam kKeyRepeatOne = 1;
constexpr LParam kKeyContextAlt = LParam{1} << 29;
constexpr LParam kKeyWasDown = LParam{1} << 30;
constexpr LParam kKeyGoingUp = LParam{1} << 31;

int KeypadKey(SDL_Scancode sc, bool numLock) {
  // With NumLock on the keypad gives VK_NUMPAD0..9 and VK_DECIMAL; off, the navigation keys.
  switch (sc) {
    case SDL_SCANCODE_KP_0: return numLock ? 96 : 45;
    case SDL_SCANCODE_KP_1: return numLock ? 97 : 35;
    case SDL_SCANCODE_KP_2: return numLock ? 98 : 40;
    case SDL_SCANCODE_KP_3: return numLock ? 99 : 34;
    case SDL_SCANCODE_KP_4: return numLock ? 100 : 37;
    case SDL_SCANCODE_KP_5: return numLock ? 101 : 12;
    case SDL_SCANCODE_KP_6: return numLock ? 102 : 39;
    case SDL_SCANCODE_KP_7: return numLock ? 103 : 36;
    case SDL_SCANCODE_KP_8: return numLock ? 104 : 38;
    case SDL_SCANCODE_KP_9: return numLock ? 105 : 33;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? 110 : 46;
    default: return 0;
  }
}

int VirtualKey(const SDL_Keysym& key) {
  const SDL_Scancode sc = key.scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    // The layout's letter where it has one (AZERTY, Dvorak, ...); a key that gives no
    // Latin letter (Cyrillic, Greek) keeps the letter of its place, as Windows does.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return 65 + (key.sym - SDLK_a);
    return 65 + (sc - SDL_SCANCODE_A);
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return 49 + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return 48;
  if (const int kp = KeypadKey(sc, (key.mod & KMOD_NUM) != 0)) return kp;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 124 + (sc - SDL_SCANCODE_F13);
  switch (sc) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_CLEAR:
    case SDL_SCANCODE_KP_CLEAR: return 12;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 16;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return kVkCtrl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return kVkAlt;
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
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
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
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    default: return 0;
  }
}

Message& Back() {
  sdl::State& s = Get();
  return s.queue[(s.queueHead + s.queueCount - 1) % sdl::kQueueCapacity];
}

void KeyEvent(const SDL_KeyboardEvent& e) {
  sdl::State& s = Get();
  const int vk = VirtualKey(e.keysym);
  if (vk == 0) return;
  const bool down = e.type == SDL_KEYDOWN;
  bool system = false;
  if (vk == kVkAlt) {
    if (down) {
      system = !s.ctrlDown;
      if (system) s.altAlone = true;
    } else {
      system = s.altDown && s.altAlone;
      s.altAlone = false;
    }
  } else if (vk == kVkF10 || (s.altDown && !s.ctrlDown)) {
    system = true;
    s.altAlone = false;
  }
  LParam lParam = kKeyRepeatOne;
  if (system && (s.altDown || (vk == kVkAlt && down))) lParam |= kKeyContextAlt;
  if (e.repeat || !down) lParam |= kKeyWasDown;
  if (!down) lParam |= kKeyGoingUp;
  // The modifiers change after their own message, so that the message itself is decided
  // by the state before it.
  if (vk == kVkAlt) s.altDown = down;
  if (vk == kVkCtrl) s.ctrlDown = down;
  const std::uint32_t message =
      system ? (down ? kWmSysKeyDown : kWmSysKeyUp) : (down ? kWmKeyDown : kWmKeyUp);
  sdl::PushMessage(message, static_cast<WParam>(vk), lParam);
}

LParam Coordinates(Sint32 x, Sint32 y) { return MakeLParam(static_cast<unsigned>(x), static_cast<unsigned>(y)); }

void MouseMoved(Sint32 x, Sint32 y) {
  sdl::State& s = Get();
  if (s.queueCount > 0 && Back().message == kWmMouseMove) {
    Back().lParam = Coordinates(x, y);
    Back().time = SDL_GetTicks();
    return;
  }
  sdl::PushMessage(kWmMouseMove, 0, Coordinates(x, y));
}

void ButtonEvent(const SDL_MouseButtonEvent& e) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  std::uint32_t message;
  switch (e.button) {
    case SDL_BUTTON_LEFT: message = down ? kWmLButtonDown : kWmLButtonUp; break;
    case SDL_BUTTON_RIGHT: message = down ? kWmRButtonDown : kWmRButtonUp; break;
    case SDL_BUTTON_MIDDLE: message = down ? kWmMButtonDown : kWmMButtonUp; break;
    default: return;
  }
  sdl::PushMessage(message, 0, Coordinates(e.x, e.y));
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      KeyEvent(e.key);
      break;
    case SDL_MOUSEMOTION:
      if (Get().warpEchoPending && e.motion.x == Get().warpX && e.motion.y == Get().warpY) {
        Get().warpEchoPending = false;
        break;
      }
      Get().warpEchoPending = false;
      MouseMoved(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ButtonEvent(e.button);
      break;
    case SDL_MOUSEWHEEL:
      sdl::PushMessage(kWmMouseWheel, static_cast<WParam>(static_cast<std::uint32_t>(e.wheel.y * 120) << 16), 0);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        sdl::PushMessage(kWmClose, 0, 0);
      else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        sdl::PushMessage(kWmSize, 0, Coordinates(e.window.data1, e.window.data2));
      break;
    default:
      break;
  }
}

// The events waiting in SDL, in order. A mouse move directly followed by the window's
// leave event is the clamped leave point (see the opening comment) and is dropped.
void PumpEvents() {
  sdl::State& s = Get();
  SDL_Event e;
  SDL_Event held;
  bool holding = false;
  while (SDL_PollEvent(&e)) {
    if (holding) {
      const bool leave = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE;
      if (!(leave && !s.captured)) Translate(held);
      holding = false;
    }
    if (e.type == SDL_MOUSEMOTION) {
      held = e;
      holding = true;
      continue;
    }
    Translate(e);
  }
  if (holding) Translate(held);
}

}  // namespace

namespace sdl {

void PushMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  State& s = Get();
  if (s.queueCount == kQueueCapacity) return;
  Message& m = s.queue[(s.queueHead + s.queueCount) % kQueueCapacity];
  m = Message{};
  m.wnd = message == kWmQuit ? 0 : kWindow;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = s.sdlReady ? SDL_GetTicks() : 0;
  ++s.queueCount;
}

void ResetInputState() {
  State& s = Get();
  s.queueHead = 0;
  s.queueCount = 0;
  s.timerId = 0;
  s.altDown = s.ctrlDown = s.altAlone = false;
}

}  // namespace sdl

void StartTimer(Handle wnd, std::uintptr_t id, std::uint32_t milliseconds) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || !s.windowCreated) return;
  // Starting the timer again with the same id restarts its period.
  s.timerId = id;
  s.timerPeriod = milliseconds;
  s.timerDue = SDL_GetTicks() + milliseconds;
}

bool PeekNextMessage(Message& msg) {
  sdl::State& s = Get();
  if (s.sdlReady) PumpEvents();
  // A termination request asks the window to close, as a session end does on Windows.
  if (sdl::TakeTerminationRequest() && s.windowCreated) sdl::PushMessage(kWmClose, 0, 0);
  if (s.queueCount == 0 && s.timerId != 0 && s.windowCreated && static_cast<Sint32>(SDL_GetTicks() - s.timerDue) >= 0) {
    const Uint32 now = SDL_GetTicks();
    s.timerDue += s.timerPeriod;
    if (static_cast<Sint32>(now - s.timerDue) >= 0) s.timerDue = now + s.timerPeriod;
    sdl::PushMessage(kWmTimer, s.timerId, 0);
  }
  if (s.queueCount == 0) return false;
  msg = s.queue[s.queueHead];
  s.queueHead = (s.queueHead + 1) % sdl::kQueueCapacity;
  --s.queueCount;
  return true;
}

void TranslateKeyMessage(const Message&) {}

LResult DispatchToWindow(const Message& msg) {
  WindowProc proc = Get().proc;
  if (proc == nullptr || msg.wnd != sdl::kWindow) return 0;
  return proc(msg.wnd, msg.message, msg.wParam, msg.lParam);
}

void PostQuit(int exitCode) { sdl::PushMessage(kWmQuit, static_cast<WParam>(exitCode), 0); }

LResult DefaultWindowProc(Handle wnd, std::uint32_t message, WParam wParam, LParam lParam) {
  // Alt+F4 asks the window to close; the request comes back through the queue.
  if (wnd == sdl::kWindow && message == kWmSysKeyDown && wParam == kVkF4 && (lParam & kKeyContextAlt) != 0)
    sdl::PushMessage(kWmClose, 0, 0);
  return 0;
}

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) {
  int gx = 0, gy = 0;
  if (Get().sdlReady) SDL_GetGlobalMouseState(&gx, &gy);
  x = gx;
  y = gy;
}

void SetCursorScreenPos(std::int32_t x, std::int32_t y) {
  sdl::State& s = Get();
  if (!s.sdlReady) return;
  int oldX = 0, oldY = 0;
  SDL_GetGlobalMouseState(&oldX, &oldY);
  SDL_WarpMouseGlobal(x, y);
  if (s.window == nullptr) return;
  // Putting the cursor somewhere sends the window under it (or the one holding the
  // capture) a mouse move, even when it was there already, as on Windows.
  int left = 0, top = 0, w = 0, h = 0;
  SDL_GetWindowPosition(s.window, &left, &top);
  SDL_GetWindowSize(s.window, &w, &h);
  const Sint32 cx = x - left, cy = y - top;
  if (!s.captured && (cx < 0 || cy < 0 || cx >= w || cy >= h)) return;
  MouseMoved(cx, cy);
  // X reports the jump as a motion of its own a little later: that one is this move.
  s.warpEchoPending = oldX != x || oldY != y;
  s.warpX = cx;
  s.warpY = cy;
}

int ShowMouseCursor(bool show) {
  sdl::State& s = Get();
  s.cursorCounter += show ? 1 : -1;
  if (s.sdlReady) SDL_ShowCursor(s.cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s.cursorCounter;
}

void CaptureMouse(Handle wnd) {
  sdl::State& s = Get();
  if (wnd == sdl::kWindow && s.window != nullptr && SDL_CaptureMouse(SDL_TRUE) == 0) s.captured = true;
}

void ReleaseMouse() {
  sdl::State& s = Get();
  if (s.sdlReady) SDL_CaptureMouse(SDL_FALSE);
  s.captured = false;
}

}  // namespace plat
