// Linux backend, window and messages: SDL video on a real display, the borderless window at its place and size, full-screen display
// modes, the end of the process when the display goes away (X11 here, Wayland in
// wayland.cpp), activation, and a look at the queue; the window class, the queue, the
// timer and the default procedure are shared with the web backend (shared/messages.cpp).
//
// Input events join the queue as they are pumped (input.cpp).
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The icon's PNG reader, compiled here with its functions kept inside this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "platform/sdl/state.h"

namespace plat {
namespace sdl {

namespace {

// SDL refuses windows wider or taller than this.
constexpr int kLargestWindow = 16384;

// Xlib calls this when the connection to the X server is lost. Its default handler calls
// exit(), whose clean-up would then wait on the dead connection for ever; the process
// ends here instead, at once.
int DisplayLost(Display*) { EndForLostDisplay(); }

}  // namespace

void EndForLostDisplay() {
  static const char line[] = "vitrelle: lost the connection to the display\n";
  ssize_t ignored = ::write(STDERR_FILENO, line, sizeof line - 1);
  (void)ignored;
  _exit(1);
}

State& Get() {
  static State state;
  return state;
}

void SetWindowIcon(SDL_Window* window) {
  if (window == nullptr) return;
  for (const std::string& file : {ProgramBesideThisOne("") + "vitrelle.png", std::string("vitrelle.png")}) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (pixels == nullptr) continue;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
    stbi_image_free(pixels);
    return;
  }
}

}  // namespace sdl

namespace shared {

WindowState& Window() { return sdl::Get(); }
std::uint32_t Ticks() { return sdl::Get().sdlReady ? SDL_GetTicks() : 0; }

}  // namespace shared

namespace sdl {

bool EnsureSdl() {
  State& s = Get();
  if (s.sdlReady) return true;
  InstallSignalHandlers();
  // Termination requests are ours to handle (signals.cpp), and only a real display
  // serves: without one SDL would fall back to an offscreen driver and run unseen.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "vitrelle: no display: %s\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    std::fprintf(stderr, "vitrelle: no display: the video driver \"%s\" shows no window\n",
                 driver ? driver : "");
    SDL_Quit();
    return false;
  }
  s.wayland = std::strcmp(driver, "wayland") == 0;
  if (!s.wayland) XSetIOErrorHandler(DisplayLost);
  // Display modes and the X connection are given back however the process ends.
  std::atexit(SDL_Quit);
  SDL_StopTextInput();
  s.sdlReady = true;
  return true;
}

void X11WindowMade() {
  State& s = Get();
  s.coveredWholly = false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(s.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // SDL asks X for no visibility events: add them to what it selects, and have SDL pass
  // the X events on.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return;
  XSelectInput(info.info.x11.display, info.info.x11.window, attributes.your_event_mask | VisibilityChangeMask);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11Event(const SDL_SysWMmsg& msg) {
  if (msg.subsystem != SDL_SYSWM_X11 || msg.msg.x11.event.type != VisibilityNotify) return;
  Get().coveredWholly = msg.msg.x11.event.xvisibility.state == VisibilityFullyObscured;
}

}  // namespace sdl

using sdl::Get;

std::int32_t SwitchDisplayMode(int width, int height, int bitsPerPixel, int frequency) {
  // Without a display there is no mode to ask about: the window creation that follows
  // fails and says so, as the only message.
  if (!sdl::EnsureSdl()) return kDispChangeSuccessful;
  if (frequency == kDisplayOwnRate) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) frequency = desktop.refresh_rate;
  }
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
  if (!s.classRegistered || s.windowCreated || !sdl::EnsureSdl()) return 0;
  if (width > sdl::kLargestWindow || height > sdl::kLargestWindow) {
    std::fprintf(stderr, "vitrelle: a window of %dx%d is larger than %d pixels on a side\n", width, height,
                 sdl::kLargestWindow);
    return 0;
  }
  s.windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (s.modeSwitched) s.windowFlags |= SDL_WINDOW_FULLSCREEN;
  s.x = x;
  s.y = y;
  s.width = width;
  s.height = height;
  s.caption = caption ? caption : "";
  s.windowCreated = true;
  sdl::ResetMessageState();
  // The window procedure sees the creation, as it does on Windows.
  if (s.proc) s.proc(sdl::kWindow, kWmCreate, 0, 0);
  return sdl::kWindow;
}

bool DestroyPopupWindow(Handle wnd) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || !s.windowCreated) return false;
  if (s.window != nullptr) SDL_DestroyWindow(s.window);
  s.window = nullptr;
  s.windowCreated = false;
  s.chosenFormat = 0;
  return true;
}

void ShowAndActivate(Handle wnd) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || s.window == nullptr) return;
  SDL_ShowWindow(s.window);
  SDL_RaiseWindow(s.window);
  SDL_SetWindowInputFocus(s.window);
}

bool WindowCanBeSeen(Handle wnd) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || s.window == nullptr) return false;
  const Uint32 flags = SDL_GetWindowFlags(s.window);
  return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0 && !s.coveredWholly;
}

void ReportShownState(std::int32_t, bool, bool, bool) {}  // a desktop window has nothing to show of it

// --- messages (the rest of the queue is shared/messages.cpp) ---------------------

bool WaitForMessage(std::uint32_t milliseconds) {
  sdl::State& s = Get();
  if (s.queueCount > 0) return true;
  if (!s.sdlReady) {
    SDL_Delay(milliseconds);
    return false;
  }
  // The timer's message is made when it is asked for: the wait ends when it falls due.
  if (s.timerId != 0 && s.windowCreated) {
    const std::uint32_t left = s.timerDue - SDL_GetTicks();
    if (static_cast<std::int32_t>(left) <= 0) return true;
    if (left < milliseconds) milliseconds = left;
  }
  return SDL_WaitEventTimeout(nullptr, static_cast<int>(milliseconds)) == 1;
}

bool PeekNextMessage(Message& msg) {
  sdl::State& s = Get();
  if (s.sdlReady) sdl::PumpEvents();
  // A termination request asks the window to close, as a session end does on Windows.
  if (sdl::TakeTerminationRequest() && s.windowCreated) sdl::PushMessage(kWmClose, 0, 0);
  return shared::TakeNextMessage(msg);
}

}  // namespace plat
