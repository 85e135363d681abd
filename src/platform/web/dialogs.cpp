// Web backend, dialogs: a message box is a dialog on the page (a title, the text, an OK
// button with id "dialog-ok"), and the program waits until it is closed, as a modal box
// makes it wait. The pointer is let go first. An error box's text stays for the page as
// window.vitrelle.errorText; the open dialog's text is window.vitrelle.dialog.
#include <emscripten.h>

#include "platform/platform.h"

namespace plat {

namespace {

EM_ASYNC_JS(void, ShowPageDialog, (const char* textPtr, const char* titlePtr, int error), {
  var text = UTF8ToString(textPtr), title = UTF8ToString(titlePtr);
  if (typeof document == "undefined") {
    err(title + ": " + text);
    return;
  }
  if (document.pointerLockElement && document.exitPointerLock) document.exitPointerLock();
  var hooks = window.vitrelle;
  if (hooks) {
    hooks.dialog = text;
    if (error) hooks.errorText = text;
  }
  await new Promise(function(resolve) {
    var shade = document.createElement("div");
    shade.className = "dialog-shade";
    var box = document.createElement("div");
    box.className = "dialog" + (error ? " dialog-error" : "");
    box.setAttribute("role", "alertdialog");
    var head = document.createElement("h2");
    head.textContent = title;
    var body = document.createElement("pre");
    body.textContent = text;
    var ok = document.createElement("button");
    ok.id = "dialog-ok";
    ok.textContent = "OK";
    box.appendChild(head);
    box.appendChild(body);
    box.appendChild(ok);
    shade.appendChild(box);
    document.body.appendChild(shade);
    var close = function() {
      document.removeEventListener("keydown", onKey, true);
      shade.remove();
      resolve();
    };
    var onKey = function(e) {
      if (e.key == "Enter" || e.key == "Escape" || e.key == " ") {
        e.preventDefault();
        e.stopPropagation();
        close();
      }
    };
    ok.addEventListener("click", close);
    document.addEventListener("keydown", onKey, true);
    ok.focus();
  });
  if (hooks) hooks.dialog = null;
});

}  // namespace

void ShowMessageBox(const char* text, const char* title, std::uint32_t flags) {
  ShowPageDialog(text ? text : "", title ? title : "", (flags & 0xF0) == 0x10 ? 1 : 0);
}

}  // namespace plat
