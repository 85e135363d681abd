// Web backend, dialogs: a message box is the page's dialog (vitrelle-page.js: a title, the
// text, an OK button with id "dialog-ok"; it takes its keys), and the program waits until
// it is closed, as a modal box makes it wait. An error box's text stays for the page as
// window.vitrelle.errorText; the open dialog's text is window.vitrelle.dialog.
#include <emscripten.h>

#include "platform/platform.h"

namespace plat {

namespace {

EM_ASYNC_JS(void, ShowPageDialog, (const char* textPtr, const char* titlePtr, int error), {
  var text = UTF8ToString(textPtr), title = UTF8ToString(titlePtr);
  var hooks = typeof window != "undefined" ? window.vitrelle : null;
  if (!hooks || !hooks.showDialog) {
    err(title + ": " + text);
    return;
  }
  await hooks.showDialog(title, text, !!error);
});

}  // namespace

void ShowMessageBox(const char* text, const char* title, std::uint32_t flags) {
  ShowPageDialog(text ? text : "", title ? title : "", (flags & 0xF0) == 0x10 ? 1 : 0);
}

}  // namespace plat
