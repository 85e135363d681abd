// Linux backend, windows and display modes: the window class (our window procedure),
// the borderless window at its place and size, full-screen display modes. SDL2 video.
#include <cstdlib>

#include "platform/sdl/sdl_state.h"

namespace plat {
namespace sdl {

State& Get() {
  static State state;
  return state;
}

bool EnsureSdl() {
  State& s = Get();
  if (s.sdlReady) return true;
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return false;
  // Display modes and the X connection are given back however the process ends.
  std::atexit(SDL_Quit);
  SDL_StopTextInput();
  s.sdlReady = true;
  return true;
}

}  // namespace sdl

using sdl::Get;

Handle ModuleInstance() { return sdl::kInstance; }

std::uint16_t RegisterWindowClass(const char*, WindowProc proc, Handle) {
  if (proc == nullptr || !sdl::EnsureSdl()) return 0;
  Get().proc = proc;
  Get().classRegistered = true;
  return 0xC000;
}

bool UnregisterWindowClass(const char*, Handle) {
  sdl::State& s = Get();
  if (!s.classRegistered || s.window != nullptr) return false;
  s.classRegistered = false;
  s.proc = nullptr;
  return true;
}

std::int32_t SwitchDisplayMode(int width, int height, int bitsPerPixel, int frequency) {
  if (!sdl::EnsureSdl()) return kDispChangeFailed;
  const int count = SDL_GetNumDisplayModes(0);
  bool sizeExists = false;
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w != width || m.h != height) continue;
    sizeExists = true;
    const bool rateMatches = m.refresh_rate == frequency;
    const bool depthMatches = static_cast<int>(SDL_BITSPERPIXEL(m.format)) == bitsPerPixel ||
                              (bitsPerPixel == 32 && SDL_BITSPERPIXEL(m.format) == 24);
    if (rateMatches && depthMatches) {
      Get().mode = m;
      Get().modeSwitched = true;
      return 0;
    }
  }
  // The size exists at another rate or depth: the display keeps its mode (rejected);
  // no such size at all: the switch failed.
  return sizeExists ? -2 : kDispChangeFailed;
}

void RestoreDisplayMode() {
  sdl::State& s = Get();
  if (s.window != nullptr && s.modeSwitched) SDL_SetWindowFullscreen(s.window, 0);
  s.modeSwitched = false;
}

Handle CreatePopupWindow(std::uint32_t, const char*, const char* caption, std::uint32_t, int x, int y, int width,
                         int height, Handle) {
  sdl::State& s = Get();
  if (!s.classRegistered || s.window != nullptr || !sdl::EnsureSdl()) return 0;
  s.windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (s.modeSwitched) s.windowFlags |= SDL_WINDOW_FULLSCREEN;
  s.x = x;
  s.y = y;
  s.width = width;
  s.height = height;
  s.caption = caption ? caption : "";
  s.window = SDL_CreateWindow(s.caption.c_str(), x, y, width, height, s.windowFlags);
  if (s.window == nullptr) return 0;
  if (s.modeSwitched) SDL_SetWindowDisplayMode(s.window, &s.mode);
  sdl::ResetInputState();
  // The window procedure sees the creation, as it does on Windows.
  if (s.proc) s.proc(sdl::kWindow, kWmCreate, 0, 0);
  return sdl::kWindow;
}

bool DestroyPopupWindow(Handle wnd) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || s.window == nullptr) return false;
  SDL_DestroyWindow(s.window);
  s.window = nullptr;
  return true;
}

void ShowAndActivate(Handle wnd) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || s.window == nullptr) return;
  SDL_ShowWindow(s.window);
  SDL_RaiseWindow(s.window);
  SDL_SetWindowInputFocus(s.window);
}

}  // namespace plat
