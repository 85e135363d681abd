// Win32 backend, window and messages: window class, display mode, the popup window, its
// timer and activation, the message queue and the default procedure.
//
// The program's window procedure is reached through one WNDPROC thunk. An exception must
// never unwind through the system's frames between DispatchMessageA (or CreateWindowExA,
// ShowWindow, ...) and the procedure: on x64 Windows it can be swallowed there. The thunk
// catches it, keeps it and returns 0; every call below that can run the procedure
// synchronously throws it again once the system call has returned, on the program's side.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <utility>

#include "platform/win32/state.h"

namespace plat {

namespace win32 {

State& Get() {
  static State state;
  return state;
}

void RethrowPendingError() {
  State& s = Get();
  if (s.pendingError) std::rethrow_exception(std::exchange(s.pendingError, nullptr));
}

}  // namespace win32

using win32::RethrowPendingError;

namespace {

void KeepError(std::exception_ptr error) {
  win32::State& s = win32::Get();
  if (!s.pendingError) s.pendingError = std::move(error);
}

LRESULT CALLBACK WindowProcThunk(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowProc proc = win32::Get().programProc;
  if (proc == nullptr) return DefWindowProcA(wnd, message, wParam, lParam);
  try {
    return static_cast<LRESULT>(proc(reinterpret_cast<Handle>(wnd), message, wParam, lParam));
  } catch (...) {
    KeepError(std::current_exception());
    return 0;
  }
}

HWND Wnd(Handle h) { return reinterpret_cast<HWND>(h); }

}  // namespace

// --- module, window class, display mode, window -------------------------------------

Handle ModuleInstance() { return reinterpret_cast<Handle>(GetModuleHandleA(nullptr)); }

std::uint16_t RegisterWindowClass(const char* className, WindowProc proc, Handle instance) {
  win32::Get().programProc = proc;
  WNDCLASSA wc{};
  wc.style = kClassStyleOwnDcHRedrawVRedraw;  // CS_OWNDC | CS_HREDRAW | CS_VREDRAW
  wc.lpfnWndProc = WindowProcThunk;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = reinterpret_cast<HINSTANCE>(instance);
  wc.hIcon = nullptr;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = className;
  return static_cast<std::uint16_t>(RegisterClassA(&wc));
}

bool UnregisterWindowClass(const char* className, Handle instance) {
  return UnregisterClassA(className, reinterpret_cast<HINSTANCE>(instance)) != 0;
}

std::int32_t SwitchDisplayMode(int width, int height, int bitsPerPixel, int frequency) {
  static_assert(sizeof(DEVMODEA) == 156, "the display-mode record is 156 bytes");
  DEVMODEA mode{};
  mode.dmSize = sizeof(DEVMODEA);
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
  mode.dmDisplayFrequency = static_cast<DWORD>(frequency);
  if (frequency == kDisplayOwnRate) {
    // The rate the display runs at now; 0 and 1 stand for the hardware's default, which
    // the switch then keeps by leaving the rate out.
    DEVMODEA current{};
    current.dmSize = sizeof(DEVMODEA);
    mode.dmDisplayFrequency = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current)
                                  ? current.dmDisplayFrequency : 0;
    if (mode.dmDisplayFrequency <= 1) mode.dmFields &= ~static_cast<DWORD>(DM_DISPLAYFREQUENCY);
  }
  // The switch broadcasts WM_DISPLAYCHANGE to the top-level windows, ours included.
  LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
  RethrowPendingError();
  return static_cast<std::int32_t>(result);
}

void RestoreDisplayMode() {
  ChangeDisplaySettingsA(nullptr, 0);
  RethrowPendingError();
}

Handle CreatePopupWindow(std::uint32_t exStyle, const char* className, const char* caption,
                         std::uint32_t style, int x, int y, int width, int height, Handle instance) {
  HWND wnd = CreateWindowExA(exStyle, className, caption, style, x, y, width, height, nullptr, nullptr,
                             reinterpret_cast<HINSTANCE>(instance), nullptr);
  RethrowPendingError();
  // Files dragged from Explorer onto the window arrive as WM_DROPFILES.
  if (wnd != nullptr) DragAcceptFiles(wnd, TRUE);
  return reinterpret_cast<Handle>(wnd);
}

bool DestroyPopupWindow(Handle wnd) {
  BOOL ok = DestroyWindow(Wnd(wnd));
  RethrowPendingError();
  return ok != 0;
}

// --- timer, focus, messages ----------------------------------------------------------

void StartTimer(Handle wnd, std::uintptr_t id, std::uint32_t milliseconds) {
  SetTimer(Wnd(wnd), id, milliseconds, nullptr);
}

void ShowAndActivate(Handle wnd) {
  ShowWindow(Wnd(wnd), SW_SHOW);
  SetForegroundWindow(Wnd(wnd));
  SetFocus(Wnd(wnd));
  RethrowPendingError();
}

bool PeekNextMessage(Message& msg) {
  MSG m;
  // Sent (non-queued) messages are delivered to the procedure inside PeekMessageA.
  BOOL got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  RethrowPendingError();
  if (!got) return false;
  msg.wnd = reinterpret_cast<Handle>(m.hwnd);
  msg.message = m.message;
  msg.wParam = m.wParam;
  msg.lParam = m.lParam;
  msg.time = m.time;
  msg.ptX = m.pt.x;
  msg.ptY = m.pt.y;
  return true;
}

void WaitForMessage(std::uint32_t milliseconds) {
  // Returns when input or a posted message arrives; nothing is taken off the queue.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

namespace {
MSG ToMsg(const Message& msg) {
  MSG m{};
  m.hwnd = Wnd(msg.wnd);
  m.message = msg.message;
  m.wParam = msg.wParam;
  m.lParam = msg.lParam;
  m.time = msg.time;
  m.pt.x = msg.ptX;
  m.pt.y = msg.ptY;
  return m;
}
}  // namespace

void TranslateKeyMessage(const Message& msg) {
  MSG m = ToMsg(msg);
  TranslateMessage(&m);
}

LResult DispatchToWindow(const Message& msg) {
  MSG m = ToMsg(msg);
  LRESULT result = DispatchMessageA(&m);
  RethrowPendingError();
  return static_cast<LResult>(result);
}

void PostQuit(int exitCode) { PostQuitMessage(exitCode); }

LResult DefaultWindowProc(Handle wnd, std::uint32_t message, WParam wParam, LParam lParam) {
  // The default processing can send further messages (WM_SYSCOMMAND sends WM_CLOSE).
  LRESULT result = DefWindowProcA(Wnd(wnd), message, wParam, lParam);
  RethrowPendingError();
  return static_cast<LResult>(result);
}

}  // namespace plat
