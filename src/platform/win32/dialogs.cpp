// Win32 backend, dialogs: the modal message box with no owner window, its UTF-8 texts shown
// through the wide call.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace plat {

// The box runs its own message loop, which also delivers our window's timer ticks; the
// window procedure's timer path cannot fail, so nothing is rethrown here.
void ShowMessageBox(const char* text, const char* title, std::uint32_t flags) {
  MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(title).c_str(), flags);
}

}  // namespace plat
