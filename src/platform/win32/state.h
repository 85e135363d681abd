// Win32 backend, shared between its files: the program's window procedure behind the one
// WNDPROC thunk, and an exception the procedure raised inside a system call, kept until
// the call has returned; all of it in one State.
//
// What this backend does of the seam, and what it knowingly leaves out:
//  [X] every operation by the system's own call of the same job (RegisterClassA,
//      CreateWindowExA, ChangeDisplaySettingsA, ChoosePixelFormat, wglCreateContext,
//      PeekMessageA, SetTimer, SetCapture, MessageBoxW, CreateFileW, wglUseFontBitmapsA,
//      _controlfp, ...); messages, styles, key codes and error numbers are the system's.
//  [X] names in any script: paths, the command line, dropped files and box texts are
//      UTF-8 in the program and go through the wide calls (wide.h).
//  [X] an exception thrown by the window procedure never unwinds through the system's
//      frames: the thunk keeps it, and the seam call that ran the procedure throws it
//      again once the system has returned (window.cpp).
//  [X] the window class takes the exe's icon resource 1 (vitrelle.rc), so the window
//      shows the program's icon (window.cpp).
//  [X] blank glyphs get a list that only advances (font.cpp).
//  [X] files dropped from Explorer (DragAcceptFiles, WM_DROPFILES; the first file is
//      read); the model tool run as a helper process without a window, in a job object
//      that ends it with the program (process.cpp).
//  [X] the hand (pads.cpp, with shared/pads.cpp): XInput's four slots while the window is
//      in front, its buttons' keys posted to the window. [ ] no touch screen, no other
//      controllers than XInput's.
//  [X] pictures of the view (pictures.cpp, with shared/pictures.cpp): the Pictures known
//      folder, encoded and written on a thread of their own, placed by MoveFileExW
//      without replacing.
//  [X] focus (GetFocus, a WM_KILLFOCUS since the last question counting as a loss), the
//      pointer over the window (WindowFromPoint), a window that cannot be seen (minimised,
//      hidden, or an empty clip box: wholly covered), a bounded wait for a message
//      (MsgWaitForMultipleObjects).
//  [X] clips of the view (clips.cpp, with shared/clips.cpp): the Videos known folder,
//      made when missing, the MP4 placed as the pictures are (placement.h); openh264
//      built for Windows from Debian's source (its C code: no assembly).
//  [ ] an exception raised while a message box runs its own loop is not thrown by
//      ShowMessageBox: it waits for the next seam call that runs the procedure.
//  [ ] StartTimer does not report a timer the system refused.
#pragma once

#include <exception>

#include "platform/platform.h"

namespace plat::win32 {

struct State {
  WindowProc programProc = nullptr;
  // The first exception wins: a later one is usually a consequence of the first.
  std::exception_ptr pendingError;
  // The window lost the keyboard focus (WM_KILLFOCUS, seen by the thunk) since the
  // program last asked.
  bool focusWent = false;
  // The program's window, from its creation to its end: the game controllers' buttons
  // send their keys there, while it is in front (pads.cpp).
  Handle window = 0;
};

State& Get();
// Throws the exception the window procedure raised inside the last system call, if any.
void RethrowPendingError();

}  // namespace plat::win32
