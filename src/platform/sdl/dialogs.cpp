// Linux backend, dialogs: modal message boxes through SDL's message box (shown by a
// helper process of SDL's). A box that cannot be shown, for want of a display, puts its
// text on standard error, so that no failure goes unseen.
#include <cstdio>

#include "platform/sdl/state.h"

namespace plat {

void ShowMessageBox(const char* text, const char* title, std::uint32_t flags) {
  sdl::InstallSignalHandlers();
  const Uint32 kind = (flags & 0xF0) == 0x10 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  sdl::SetMessageBoxShowing(true);
  const int shown = SDL_ShowSimpleMessageBox(kind, title, text, nullptr);
  sdl::SetMessageBoxShowing(false);
  // The box had the focus while it was up (with no window manager to move it, too).
  sdl::Get().focusWent = true;
  if (shown != 0) std::fprintf(stderr, "%s: %s\n", title, text);
}

}  // namespace plat
