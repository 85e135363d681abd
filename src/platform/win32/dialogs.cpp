// Win32 backend, dialogs: the modal message box with no owner window.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/platform.h"

namespace plat {

// The box runs its own message loop, which also delivers our window's timer ticks; the
// window procedure's timer path cannot fail, so nothing is rethrown here.
void ShowMessageBox(const char* text, const char* title, std::uint32_t flags) {
  MessageBoxA(nullptr, text, title, flags);
}

}  // namespace plat
