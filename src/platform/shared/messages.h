// Shared by the Linux (sdl/) and web (web/) backends: the one window as the program sees it
// (its window procedure, place and size), the message queue, the timer, the keyboard state
// that decides between key and system-key messages, the cursor's counter and the dropped
// file. Each of the two backends keeps its State (its state.h) as a WindowState with its
// own fields after it, and defines Window() and Ticks() below; messages.cpp does the rest,
// the seam's window-class, queue and default-procedure calls included.
//
// Key and system-key messages follow the Windows rules, decided event by event from the
// order of the key events themselves: a key pressed while Alt is held (and Ctrl is not),
// and F10, give WM_SYSKEYDOWN/WM_SYSKEYUP; Alt itself goes down as a system key, and its
// release is a system key only when no other key went down after it, else a plain key-up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace plat::shared {

// Fixed handle values: the program makes one window, one device context, one context.
inline constexpr Handle kInstance = 0x1;
inline constexpr Handle kWindow = 0x10;
inline constexpr Handle kDeviceContext = 0x20;
inline constexpr Handle kRenderContext = 0x30;

// Posted and input messages waiting for the loop. Fixed, so that the frame path never
// allocates; a full queue drops the newest message, as a full Windows queue refuses a post.
inline constexpr int kQueueCapacity = 512;

// lParam bits of a key message: repeat count 1, Alt held (the context code), the key
// was down before, the key is going up.
inline constexpr LParam kKeyRepeatOne = 1;
inline constexpr LParam kKeyContextAlt = LParam{1} << 29;
inline constexpr LParam kKeyWasDown = LParam{1} << 30;
inline constexpr LParam kKeyGoingUp = LParam{1} << 31;

// Mouse buttons as both backends number them for ButtonMessage.
enum class Button { kLeft, kMiddle, kRight };

struct WindowState {
  WindowProc proc = nullptr;
  bool classRegistered = false;
  // The window exists for the program from CreatePopupWindow on.
  bool windowCreated = false;
  int x = 0, y = 0, width = 0, height = 0;

  // The message queue (a ring).
  Message queue[kQueueCapacity];
  int queueHead = 0;
  int queueCount = 0;
  // The one timer: its id (0: none), period and when it is next due, in Ticks().
  std::uintptr_t timerId = 0;
  std::uint32_t timerPeriod = 0;
  std::uint32_t timerDue = 0;

  // The cursor's show counter, and its screen position as last read or put.
  int cursorCounter = 0;
  int cursorX = 0, cursorY = 0;
  bool captured = false;

  // Alt and Ctrl as the key events so far have left them, and whether Alt went down
  // with no other key after it (its release is then a system key, else a plain key-up).
  // Virtual keys held down, and whether each went down as a system key, so that a loss
  // of focus can let them all go, each as the kind of key the program saw go down.
  bool altDown = false;
  bool ctrlDown = false;
  bool altAlone = false;
  bool keyHeld[256] = {};
  bool keySystem[256] = {};

  // A file dropped onto the window, until the program reads it (WM_DROPFILES, wParam 1).
  bool dropPending = false;
  std::string droppedFile;
};

// Defined by the backend: its state, and its clock in milliseconds (wrapping).
WindowState& Window();
std::uint32_t Ticks();

// A new window starts with an empty queue, no timer, no key held and no drop waiting.
void ResetMessageState();
// A post to a full queue is dropped.
void PushMessage(std::uint32_t message, WParam wParam, LParam lParam);
// The newest message waiting, null when none.
Message* NewestMessage();
// The next message for the loop: the timer's when it is due and nothing else waits.
bool TakeNextMessage(Message& msg);

// A key went down or up (vk 0 is no key): the key or system-key message by the rules above.
void KeyMessage(int vk, bool down, bool repeat);
// Every key still held goes up, Alt and Ctrl included, as when the window loses the
// keyboard: no key stays down for a release that will come elsewhere. Each goes up as the
// kind of message it went down as (a key pressed before Alt as a plain key-up).
void ReleaseHeldKeys();
// A client point the mouse moved to: merged into a move still waiting, as Windows does.
void MouseMoved(int x, int y);
void ButtonMessage(Button button, bool down, int x, int y);
// The wheel turned by whole notches (positive away from the user).
void WheelMessage(int notches);
// A file dropped: one drop waits at a time, as the program reads it at once; another that
// comes meanwhile is let go.
void FileDropped(const std::string& path);

LParam Coordinates(int x, int y);

}  // namespace plat::shared
