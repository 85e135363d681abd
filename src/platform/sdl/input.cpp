// Linux backend, input: SDL's key, mouse and window events become window messages with
// the Win32 numbers (virtual-key codes, client coordinates in lParam); the cursor's
// position (on native Wayland kept by wayland.cpp) and show counter; mouse capture; a
// file dropped onto the window.
//
// Key and system-key messages follow the Windows rules (shared/messages.cpp, with the web
// backend). Letters take the virtual-key code of the active keyboard layout; keypad keys with
// NumLock off are the navigation keys they are labelled with, as on Windows.
//
// Mouse moves between two looks at the queue are merged into one, as Windows merges
// them (shared/messages.cpp). The move that SDL reports when the pointer leaves the window uncaptured is the
// leave point clamped to the window's edge, not a place the pointer was: Windows sends
// nothing then, so neither do we.
#include "platform/sdl/state.h"

namespace plat {

using sdl::Get;

namespace {

int KeypadKey(SDL_Scancode sc, bool numLock) {
  // With NumLock on the keypad gives VK_NUMPAD0..9 and VK_DECIMAL; off, the navigation keys.
  switch (sc) {
    case SDL_SCANCODE_KP_0: return numLock ? kVkNumpad0 : kVkInsert;
    case SDL_SCANCODE_KP_1: return numLock ? kVkNumpad0 + 1 : kVkEnd;
    case SDL_SCANCODE_KP_2: return numLock ? kVkNumpad0 + 2 : kVkDown;
    case SDL_SCANCODE_KP_3: return numLock ? kVkNumpad0 + 3 : kVkPageDown;
    case SDL_SCANCODE_KP_4: return numLock ? kVkNumpad0 + 4 : kVkLeft;
    case SDL_SCANCODE_KP_5: return numLock ? kVkNumpad0 + 5 : kVkClear;
    case SDL_SCANCODE_KP_6: return numLock ? kVkNumpad0 + 6 : kVkRight;
    case SDL_SCANCODE_KP_7: return numLock ? kVkNumpad0 + 7 : kVkHome;
    case SDL_SCANCODE_KP_8: return numLock ? kVkNumpad0 + 8 : kVkUp;
    case SDL_SCANCODE_KP_9: return numLock ? kVkNumpad0 + 9 : kVkPageUp;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? kVkDecimal : kVkDelete;
    default: return 0;
  }
}

int VirtualKey(const SDL_Keysym& key) {
  const SDL_Scancode sc = key.scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    // The layout's letter where it has one (AZERTY, Dvorak, ...); a key that gives no
    // Latin letter (Cyrillic, Greek) keeps the letter of its place, as Windows does.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return kVkA + (key.sym - SDLK_a);
    return kVkA + (sc - SDL_SCANCODE_A);
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return kVkDigit0 + 1 + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return kVkDigit0;
  if (const int kp = KeypadKey(sc, (key.mod & KMOD_NUM) != 0)) return kp;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kVkF1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return kVkF13 + (sc - SDL_SCANCODE_F13);
  switch (sc) {
    case SDL_SCANCODE_BACKSPACE: return kVkBackspace;
    case SDL_SCANCODE_TAB: return kVkTab;
    case SDL_SCANCODE_CLEAR:
    case SDL_SCANCODE_KP_CLEAR: return kVkClear;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return kVkReturn;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kVkShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return kVkControl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return kVkAlt;
    case SDL_SCANCODE_PAUSE: return kVkPause;
    case SDL_SCANCODE_CAPSLOCK: return kVkCapsLock;
    case SDL_SCANCODE_ESCAPE: return kVkEscape;
    case SDL_SCANCODE_SPACE: return kVkSpace;
    case SDL_SCANCODE_PAGEUP: return kVkPageUp;
    case SDL_SCANCODE_PAGEDOWN: return kVkPageDown;
    case SDL_SCANCODE_END: return kVkEnd;
    case SDL_SCANCODE_HOME: return kVkHome;
    case SDL_SCANCODE_LEFT: return kVkLeft;
    case SDL_SCANCODE_UP: return kVkUp;
    case SDL_SCANCODE_RIGHT: return kVkRight;
    case SDL_SCANCODE_DOWN: return kVkDown;
    case SDL_SCANCODE_PRINTSCREEN: return kVkPrintScreen;
    case SDL_SCANCODE_INSERT: return kVkInsert;
    case SDL_SCANCODE_DELETE: return kVkDelete;
    case SDL_SCANCODE_LGUI: return kVkLeftWindows;
    case SDL_SCANCODE_RGUI: return kVkRightWindows;
    case SDL_SCANCODE_APPLICATION: return kVkApplications;
    case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
    case SDL_SCANCODE_KP_PLUS: return kVkAdd;
    case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
    case SDL_SCANCODE_KP_DIVIDE: return kVkDivide;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kVkNumLock;
    case SDL_SCANCODE_SCROLLLOCK: return kVkScrollLock;
    case SDL_SCANCODE_SEMICOLON: return kVkSemicolon;
    case SDL_SCANCODE_EQUALS: return kVkEquals;
    case SDL_SCANCODE_COMMA: return kVkComma;
    case SDL_SCANCODE_MINUS: return kVkMinus;
    case SDL_SCANCODE_PERIOD: return kVkPeriod;
    case SDL_SCANCODE_SLASH: return kVkSlash;
    case SDL_SCANCODE_GRAVE: return kVkGrave;
    case SDL_SCANCODE_LEFTBRACKET: return kVkLeftBracket;
    case SDL_SCANCODE_BACKSLASH: return kVkBackslash;
    case SDL_SCANCODE_RIGHTBRACKET: return kVkRightBracket;
    case SDL_SCANCODE_APOSTROPHE: return kVkApostrophe;
    case SDL_SCANCODE_NONUSBACKSLASH: return kVkNonUsBackslash;
    default: return 0;
  }
}

void ButtonEvent(const SDL_MouseButtonEvent& e) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  switch (e.button) {
    case SDL_BUTTON_LEFT: shared::ButtonMessage(shared::Button::kLeft, down, e.x, e.y); break;
    case SDL_BUTTON_RIGHT: shared::ButtonMessage(shared::Button::kRight, down, e.x, e.y); break;
    case SDL_BUTTON_MIDDLE: shared::ButtonMessage(shared::Button::kMiddle, down, e.x, e.y); break;
    default: break;
  }
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      shared::KeyMessage(VirtualKey(e.key.keysym), e.key.type == SDL_KEYDOWN, e.key.repeat != 0);
      break;
    case SDL_MOUSEMOTION:
      if (Get().warpEchoPending && e.motion.x == Get().warpX && e.motion.y == Get().warpY) {
        Get().warpEchoPending = false;
        break;
      }
      Get().warpEchoPending = false;
      if (Get().wayland && !sdl::WaylandCursorMoved(e.motion.x, e.motion.y)) break;
      shared::MouseMoved(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ButtonEvent(e.button);
      break;
    case SDL_MOUSEWHEEL:
      shared::WheelMessage(e.wheel.y);
      break;
    case SDL_DROPFILE:
      // A second file of the same drop is let go (shared::FileDropped).
      if (e.drop.file != nullptr) {
        shared::FileDropped(e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        sdl::PushMessage(kWmClose, 0, 0);
      else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        sdl::PushMessage(kWmSize, 0, shared::Coordinates(e.window.data1, e.window.data2));
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        Get().focusWent = true;
      else if (e.window.event == SDL_WINDOWEVENT_ENTER && Get().wayland)
        sdl::WaylandPointerEntered();
      break;
    case SDL_SYSWMEVENT:
      if (e.syswm.msg != nullptr) sdl::X11Event(*e.syswm.msg);
      break;
    case SDL_QUIT:
      // On X11 a lost display never gets here (window.cpp); the close request that SDL
      // also follows with this came as the window event above.
      if (Get().wayland) sdl::WaylandQuitEvent();
      break;
    default:
      break;
  }
}

}  // namespace

namespace sdl {

// The events waiting in SDL, in order. A mouse move directly followed by the window's
// leave event is the clamped leave point (see the opening comment) and is dropped.
void PumpEvents() {
  State& s = Get();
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

}  // namespace sdl

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) {
  sdl::State& s = Get();
  if (s.sdlReady && !s.wayland) SDL_GetGlobalMouseState(&s.cursorX, &s.cursorY);
  x = s.cursorX;
  y = s.cursorY;
}

void SetCursorScreenPos(std::int32_t x, std::int32_t y) {
  sdl::State& s = Get();
  if (!s.sdlReady) return;
  // The loop has just read the position: whether the cursor jumps is known without
  // asking X again.
  const bool jumps = s.cursorX != x || s.cursorY != y;
  if (!s.wayland) SDL_WarpMouseGlobal(x, y);
  s.cursorX = x;
  s.cursorY = y;
  if (s.window == nullptr) return;
  // Putting the cursor somewhere sends the window under it (or the one holding the
  // capture) a mouse move, even when it was there already, as on Windows.
  int left = 0, top = 0, w = 0, h = 0;
  SDL_GetWindowPosition(s.window, &left, &top);
  SDL_GetWindowSize(s.window, &w, &h);
  const Sint32 cx = x - left, cy = y - top;
  if (!s.captured && (cx < 0 || cy < 0 || cx >= w || cy >= h)) return;
  if (s.wayland) sdl::WaylandPutCursor(cx, cy);
  shared::MouseMoved(cx, cy);
  // X reports the jump as a motion of its own a little later: that one is this move.
  // Wayland's put sends none.
  s.warpEchoPending = jumps && !s.wayland;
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

bool WindowHasFocus(Handle wnd) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || s.window == nullptr) return false;
  const bool went = s.focusWent;
  s.focusWent = false;
  return !went && (SDL_GetWindowFlags(s.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool PointerOverWindow(Handle wnd) {
  sdl::State& s = Get();
  return wnd == sdl::kWindow && s.window != nullptr && SDL_GetMouseFocus() == s.window;
}

}  // namespace plat
