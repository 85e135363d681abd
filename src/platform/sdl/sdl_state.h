// Linux backend, shared between its files: the one window the program makes, with its
// registered window procedure and the GL attributes chosen for it.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

namespace plat::sdl {

// Fixed handle values: the program makes one window, one device context, one context.
inline constexpr Handle kInstance = 0x1;
inline constexpr Handle kWindow = 0x10;
inline constexpr Handle kDeviceContext = 0x20;
inline constexpr Handle kRenderContext = 0x30;

struct State {
  bool sdlReady = false;
  WindowProc proc = nullptr;
  bool classRegistered = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool dcTaken = false;
  int chosenFormat = 0;
  // Window as asked for, kept so the window can be made again with a pixel format.
  Uint32 windowFlags = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string caption;
  // Display mode to use in full screen, set by a successful switch.
  bool modeSwitched = false;
  SDL_DisplayMode mode{};
};

State& Get();
bool EnsureSdl();
// Key and mouse events into window messages (events.cpp).
void ResetInputState();

}  // namespace plat::sdl
