// Linux backend, dialogs: modal message boxes through SDL's message box (its own X11
// box, or zenity where present). A box that cannot be shown puts its text on standard
// error, so that no failure goes unseen.
#include <cstdio>

#include "platform/sdl/sdl_state.h"

namespace plat {

void ShowMessageBox(const char* text, const char* title, std::uint32_t flags) {
  const Uint32 kind = (flags & 0xF0) == 0x10 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(kind, title, text, nullptr) != 0)
    std::fprintf(stderr, "%s: %s\n", title, text);
}

}  // namespace plat
