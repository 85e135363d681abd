// The null window system: the window, context, message, cursor and dialog part of the
// seam for programs that draw offscreen (vitrelle-shot, the benchmarks). There is no
// window: every creation step fails, no message ever waits, the cursor stays at the
// origin, and a message box goes to standard error. Files, the font and the
// floating-point mask come from the Linux backend's window-system-free part; the GL
// context is an OsMesaContext (offscreen.h) that the program makes itself.
//
//  [X] the scene set-up's and the frame's calls (timer, buffer swap) do nothing.
//  [ ] no window, display mode, pixel format, context or message: a program that asks
//      for one is told it failed.
//  [ ] no clips: a clip never starts.
#include <cstdio>

#include "platform/platform.h"

namespace plat {

Handle ModuleInstance() { return 0; }
std::uint16_t RegisterWindowClass(const char*, WindowProc, Handle) { return 0; }
bool UnregisterWindowClass(const char*, Handle) { return false; }
std::int32_t SwitchDisplayMode(int, int, int, int) { return kDispChangeFailed; }
std::string DroppedFileName(WParam) { return ""; }
void RestoreDisplayMode() {}
Handle CreatePopupWindow(std::uint32_t, const char*, const char*, std::uint32_t, int, int, int, int, Handle) {
  return 0;
}
bool DestroyPopupWindow(Handle) { return false; }

Handle GetWindowDeviceContext(Handle) { return 0; }
bool ReleaseWindowDeviceContext(Handle, Handle) { return false; }
int ChoosePixelFormatFor(Handle, const PixelFormatRequest&) { return 0; }
bool SetPixelFormatOf(Handle, int, const PixelFormatRequest&) { return false; }
Handle CreateGlContext(Handle) { return 0; }
bool MakeGlContextCurrent(Handle, Handle) { return false; }
bool DeleteGlContext(Handle) { return false; }
void SwapWindowBuffers(Handle) {}

void StartTimer(Handle, std::uintptr_t, std::uint32_t) {}
void ShowAndActivate(Handle) {}
void ReportShownState(std::int32_t, bool, bool, bool) {}
bool PeekNextMessage(Message&) { return false; }
void TranslateKeyMessage(const Message&) {}
LResult DispatchToWindow(const Message&) { return 0; }
void PostQuit(int) {}
LResult DefaultWindowProc(Handle, std::uint32_t, WParam, LParam) { return 0; }

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) { x = y = 0; }
void TakeAnalogInput(AnalogInput& input) { input = AnalogInput{}; }
void SetCursorScreenPos(std::int32_t, std::int32_t) {}
int ShowMouseCursor(bool show) {
  static int counter = 0;
  return counter += show ? 1 : -1;
}
void CaptureMouse(Handle) {}
void ReleaseMouse() {}
bool WindowHasFocus(Handle) { return false; }
bool PointerOverWindow(Handle) { return false; }
bool WindowCanBeSeen(Handle) { return false; }
bool WaitForMessage(std::uint32_t) { return false; }

void ShowMessageBox(const char* text, const char* title, std::uint32_t) { std::fprintf(stderr, "%s: %s\n", title, text); }

// No clips: there is no window whose view they would hold.
bool StartClip(int, int) { return false; }
void AddClipFrame(std::vector<std::uint8_t>&) {}
void FinishClip() {}
void AbandonClip() {}
bool PollClipSave(ClipSaved&) { return false; }

}  // namespace plat
