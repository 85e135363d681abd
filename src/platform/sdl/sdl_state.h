// Linux backend, shared between its files: the one window the program makes, with its
// registered window procedure, the GL attributes chosen for it, the message queue and
// the keyboard state that decides between key and system-key messages.
#pragma once

#include <SDL.h>

#include <csignal>

#include "platform/platform.h"

namespace plat::sdl {

// Fixed handle values: the program makes one window, one device context, one context.
inline constexpr Handle kInstance = 0x1;
inline constexpr Handle kWindow = 0x10;
inline constexpr Handle kDeviceContext = 0x20;
inline constexpr Handle kRenderContext = 0x30;

// Posted and input messages waiting for the loop. Fixed, so that the frame path never
// allocates; a full queue drops the newest message, as a full Windows queue refuses a post.
inline constexpr int kQueueCapacity = 512;

struct State {
  bool sdlReady = false;
  WindowProc proc = nullptr;
  bool classRegistered = false;
  // The window exists for the program from CreatePopupWindow on; the X window itself is
  // made once, when the pixel format is chosen (X fixes the visual at creation).
  bool windowCreated = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool dcTaken = false;
  int chosenFormat = 0;
  Uint32 windowFlags = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string caption;
  // Display mode to use in full screen, set by a successful switch.
  bool modeSwitched = false;
  SDL_DisplayMode mode{};

  // The message queue (a ring).
  Message queue[kQueueCapacity];
  int queueHead = 0;
  int queueCount = 0;
  // The 500 ms timer.
  std::uintptr_t timerId = 0;
  Uint32 timerPeriod = 0;
  Uint32 timerDue = 0;
  // The cursor's show counter.
  int cursorCounter = 0;
  // Alt and Ctrl as the key events so far have left them, and whether Alt went down
  // with no other key after it (its release is then a system key, else a plain key-up).
  bool altDown = false;
  bool ctrlDown = false;
  bool altAlone = false;
  bool captured = false;
  // The client point the cursor was last put at, while X has yet to report that jump.
  bool warpEchoPending = false;
  int warpX = 0, warpY = 0;
};

State& Get();
// Starts SDL video on a real display (X11 or Wayland); false, with a line on standard
// error, when there is none.
bool EnsureSdl();
// Key and mouse events into window messages (events.cpp).
void ResetInputState();
void PushMessage(std::uint32_t message, WParam wParam, LParam lParam);

// Termination requests and the message box in front (signals.cpp).
void InstallSignalHandlers();
// True once a termination request (SIGTERM, SIGINT, SIGHUP) has come; clears it.
bool TakeTerminationRequest();
// While a message box is up, a termination request ends its helper process and the program.
void SetMessageBoxShowing(bool showing);

}  // namespace plat::sdl
