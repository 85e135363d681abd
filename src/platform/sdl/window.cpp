// Linux backend, window and messages: SDL video on a real display, the window class (our
// window procedure), the borderless window at its place and size, full-screen display
// modes, the end of the process when the display goes away (X11 here, Wayland in
// wayland.cpp), the timer, activation, the message queue and the default procedure.
//
// Input events join the queue as they are pumped (input.cpp). The timer message is low
// priority, as on Windows: it is handed out only when no other message waits, and never
// more than one is pending.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace sdl

using sdl::Get;

Handle ModuleInstance() { return sdl::kInstance; }

std::uint16_t RegisterWindowClass(const char*, WindowProc proc, Handle) {
  if (proc == nullptr || Get().classRegistered) return 0;
  Get().proc = proc;
  Get().classRegistered = true;
  return 0xC000;
}

bool UnregisterWindowClass(const char*, Handle) {
  sdl::State& s = Get();
  if (!s.classRegistered || s.windowCreated) return false;
  s.classRegistered = false;
  s.proc = nullptr;
  return true;
}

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

// --- timer, messages ---------------------------------------------------------------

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
  if (s.sdlReady) sdl::PumpEvents();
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
  if (wnd == sdl::kWindow && message == kWmSysKeyDown && wParam == kVkF4 && (lParam & sdl::kKeyContextAlt) != 0)
    sdl::PushMessage(kWmClose, 0, 0);
  return 0;
}

}  // namespace plat
