// Linux backend, shared between its files: the one window the program makes, with its
// registered window procedure, the GL attributes chosen for it, the message queue, the
// timer, the cursor and the keyboard state that decides between key and system-key
// messages; all of it in one State.
//
// What this backend does of the seam, and what it knowingly leaves out:
//  [X] window class: keeps the window procedure; one class at a time. [ ] class name,
//      class styles and cursor are ignored; the icon is vitrelle.png beside the program
//      (or in the current directory), whatever the class names.
//  [X] window: one borderless window at the given place and size, titled with the
//      caption; the X window itself is made when the pixel format is chosen (X fixes the
//      visual then). [ ] window styles and extended styles are ignored; on Wayland the
//      compositor places the window (the program is told the place it asked for).
//  [X] display mode: a mode of the asked size, rate and depth (32 bits also takes a
//      24-bit mode) is taken full screen when the window is made; the same size at
//      another rate or depth is rejected, no such size fails.
//  [X] pixel format: the nearest depth that exists (asked, then 32, 24, 16, 0), stencil
//      always; the format number is our own index. Contexts through SDL; creating one
//      does not make it current.
//  [X] messages: WM_CREATE (inside CreatePopupWindow, as on Windows), WM_SIZE, WM_CLOSE,
//      WM_KEYDOWN/UP and WM_SYSKEYDOWN/UP by the Windows rules, WM_MOUSEMOVE (merged,
//      the warp's echo and the clamped leave point dropped), left, right and middle
//      buttons, WM_MOUSEWHEEL, WM_TIMER (one timer, low priority, never two pending),
//      WM_DROPFILES (the first file of a drop), WM_QUIT. A full queue (512) drops the newest message.
//      [ ] no WM_CHAR: TranslateKeyMessage does nothing (text input is off).
//      [ ] no WM_MOVE, WM_ACTIVATE, WM_SETFOCUS/KILLFOCUS, WM_PAINT, WM_DISPLAYCHANGE,
//      WM_CAPTURECHANGED, double clicks or the X buttons; the wheel carries no position.
//  [X] default processing: Alt+F4 asks the window to close. [ ] nothing else (no
//      system menu on Alt or F10).
//  [X] cursor: screen position, putting it somewhere sends the mouse move Windows
//      sends; a show counter as ShowCursor keeps it. Capture through SDL. On native
//      Wayland the position is our own, kept from the puts and the motion events, and
//      a put locks the pointer in the window (wayland.cpp). [ ] Wayland: no capture,
//      and the pointer cannot be put outside the window.
//  [X] focus and pointer: SDL's keyboard focus (a loss since the last question, or a
//      message box, counts), the pointer over the window by SDL's mouse focus.
//  [X] a window that cannot be seen: hidden or minimised, or on X11 wholly covered
//      (VisibilityNotify; a compositor says unobscured always). A wait for the next
//      event, bounded by the timer. [ ] Wayland tells of neither minimising nor covering.
//  [X] message boxes: SDL's box, shown by a helper process, with the error or the
//      information icon; without a display the text goes to standard error.
//      [ ] task modality and the other icons are not told apart.
//  [X] files (backslashes are separators, Win32 error numbers), temporary files, helper
//      programs (process.cpp), the HUD font (fontconfig and FreeType) and the
//      floating-point mask: no window system needed.
//  [X] the hand (pads.cpp, with shared/pads.cpp): SDL's game controllers, as they come
//      and go; SDL reads them only while the window has the focus. [ ] no touch screen.
//  [X] pictures of the view (pictures.cpp, with shared/pictures.cpp): XDG_PICTURES_DIR or
//      ~/Pictures, encoded and written on a thread of their own, placed by a hard link
//      (a no-replace rename where links fail) so no file is replaced or left half written.
//  [X] beyond Windows: SIGTERM, SIGINT and SIGHUP ask the window to close (signals.cpp);
//      a lost X connection (window.cpp) or Wayland connection (wayland.cpp) ends the
//      process at once.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>
#include <string>

#include "platform/platform.h"
#include "platform/shared/messages.h"

namespace plat::sdl {

// The handles, the queue and the key rules shared with the web backend (shared/messages.h),
// reached here as this backend's own.
using namespace shared;

// The window, queue, timer, cursor and keys as the web backend keeps them too
// (shared/messages.h), then what only SDL has.
struct State : shared::WindowState {
  bool sdlReady = false;
  // SDL's video driver is Wayland (else X11, Xwayland included).
  bool wayland = false;
  // The X window is made once, when the pixel format is chosen (X fixes the visual at
  // creation); the window exists for the program from CreatePopupWindow on.
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool dcTaken = false;
  int chosenFormat = 0;
  Uint32 windowFlags = 0;
  std::string caption;
  // Display mode to use in full screen, set by a successful switch.
  bool modeSwitched = false;
  SDL_DisplayMode mode{};
  // (The cursor's position is, on Wayland, as last put or moved: wayland.cpp.)
  // The client point the cursor was last put at, while X has yet to report that jump.
  bool warpEchoPending = false;
  int warpX = 0, warpY = 0;
  // The keyboard focus went away (or a message box took it) since the program last asked.
  bool focusWent = false;
  // Wayland: the pointer has just entered the window; the motion that comes with the entry
  // is its new place, no move (wayland.cpp).
  bool waylandEntryPending = false;
  // X11 says nothing of the window can be seen (another window covers it wholly).
  bool coveredWholly = false;
  // The termination handlers are in place. The flags they set are not here: a signal
  // handler may touch only volatile sig_atomic_t objects of static storage, so those
  // stay file-level in signals.cpp.
  bool signalsInstalled = false;
};

State& Get();
// Starts SDL video on a real display (X11 or Wayland); false, with a line on standard
// error, when there is none (window.cpp).
bool EnsureSdl();
// Says the connection to the display is lost on standard error and ends the process with 1
// at once, without the clean-up that would wait on the dead connection (window.cpp).
[[noreturn]] void EndForLostDisplay();

// Gives the window the program's icon, vitrelle.png beside the program file (the package,
// the build tree) or else in the current directory; without one the window has none
// (window.cpp).
void SetWindowIcon(SDL_Window* window);

// Native Wayland (wayland.cpp): the window is made (the cursor is taken at its centre); a
// motion event's client point; the cursor put at a client point; SDL_QUIT came (a lost
// compositor ends the process, a close request goes on as before).
void WaylandWindowMade();
void WaylandPointerEntered();
// False for the motion that comes with an entry: the place is taken, no mouse move sent.
bool WaylandCursorMoved(Sint32 x, Sint32 y);
void WaylandPutCursor(Sint32 x, Sint32 y);
void WaylandQuitEvent();

// SDL's waiting events into window messages (input.cpp).
void PumpEvents();

// X11: the window is made (its visibility is asked for); an X event SDL passed on, which
// says whether the window is wholly covered (window.cpp).
void X11WindowMade();
void X11Event(const SDL_SysWMmsg& msg);

// Termination requests and the message box in front (signals.cpp).
void InstallSignalHandlers();
// True once a termination request (SIGTERM, SIGINT, SIGHUP) has come; clears it.
bool TakeTerminationRequest();
// While a message box is up, a termination request ends its helper process and the program.
void SetMessageBoxShowing(bool showing);

}  // namespace plat::sdl
