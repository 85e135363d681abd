// STUB
#include "platform/platform.h"
namespace plat {
Handle ModuleInstance() { return 1; }
std::uint16_t RegisterWindowClass(const char*, WindowProc, Handle) { return 0; }
bool UnregisterWindowClass(const char*, Handle) { return true; }
std::int32_t SwitchDisplayMode(int, int, int, int) { return -1; }
void RestoreDisplayMode() {}
Handle CreatePopupWindow(std::uint32_t, const char*, const char*, std::uint32_t, int, int, int, int, Handle) { return 0; }
bool DestroyPopupWindow(Handle) { return true; }
Handle GetWindowDeviceContext(Handle) { return 0; }
bool ReleaseWindowDeviceContext(Handle, Handle) { return true; }
int ChoosePixelFormatFor(Handle, const PixelFormatRequest&) { return 0; }
bool SetPixelFormatOf(Handle, int, const PixelFormatRequest&) { return false; }
Handle CreateGlContext(Handle) { return 0; }
bool MakeGlContextCurrent(Handle, Handle) { return false; }
bool DeleteGlContext(Handle) { return false; }
void SwapWindowBuffers(Handle) {}
void StartTimer(Handle, std::uintptr_t, std::uint32_t) {}
void ShowAndActivate(Handle) {}
bool PeekNextMessage(Message&) { return false; }
void TranslateKeyMessage(const Message&) {}
LResult DispatchToWindow(const Message&) { return 0; }
void PostQuit(int) {}
LResult DefaultWindowProc(Handle, std::uint32_t, WParam, LParam) { return 0; }
void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) { x = y = 0; }
void SetCursorScreenPos(std::int32_t, std::int32_t) {}
int ShowMouseCursor(bool) { return 0; }
void CaptureMouse(Handle) {}
void ReleaseMouse() {}
void ShowMessageBox(const char*, const char*, std::uint32_t) {}
}
