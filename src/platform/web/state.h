// Web backend, shared between its files: the one window (the page's canvas), with its
// registered window procedure, the message queue, the timer, the virtual cursor, the
// keyboard state that decides between key and system-key messages, and a dropped file;
// all of it in one State.
//
// What this backend does of the seam, and what it knowingly leaves out:
//  [X] window class: keeps the window procedure; one class at a time. [ ] class name,
//      class styles, icon and cursor are ignored.
//  [X] window: the page's canvas (id "canvas"), which fills the browser window; the
//      program's window size stays what it asked for, and the canvas's own size comes as
//      WM_SIZE at the start and on every resize. [ ] caption, place and styles are
//      ignored. [ ] display modes: a switch is accepted and changes nothing (a page
//      cannot change the screen's mode).
//  [X] context: WebGL with depth, stencil, no alpha and a preserved drawing buffer,
//      under Emscripten's legacy GL emulation with our GL layer (gl_layer.cpp). A swap
//      draws what waits and gives the browser its turn.
//  [X] messages: WM_CREATE (inside CreatePopupWindow), WM_SIZE, WM_KEYDOWN/UP and
//      WM_SYSKEYDOWN/UP by the Windows rules (KeyboardEvent.code to virtual keys),
//      WM_MOUSEMOVE (merged), left, right and middle buttons, WM_MOUSEWHEEL, WM_TIMER
//      (one timer, low priority, never two pending), WM_DROPFILES (the model file of a
//      drop: the page writes every dropped file, a folder's with their places, into
//      /dropped/N; a newer drop replaces one still waiting), WM_QUIT. Every held key goes
//      up when the page loses the keyboard (blur, hidden, a dialog). A full queue (512) drops the newest message.
//      WM_CLOSE only from Alt+F4, when the browser lets the page have it (a page is
//      closed by the browser, which ends everything). [ ] no WM_CHAR, WM_ACTIVATE, focus
//      or paint messages.
//  [X] cursor: a virtual one. While the pointer is locked to the canvas its movements
//      move the cursor (and come as WM_MOUSEMOVE), and putting it somewhere is exact, so
//      mouse look works as on the desktop; a click on the canvas locks the pointer. It
//      stops at the window's edges, the page being its whole screen.
//      Unlocked, the pointer is the page's: the cursor stays where it was last put and
//      its moves are not the program's (as a mouse outside the window). The show counter
//      is kept; at or above 0 the page's pointer shows. Capture is kept as a flag: the
//      page has the mouse's messages while a button is down anyway.
//  [X] what the frame shows (the model, the hologram, the help lines, an import's line):
//      told to the page when it changes, for its buttons' current and pressed states.
//  [X] the hand (pads.cpp): the touch controls' stick as a walk vector and a finger's
//      drag on the canvas in widths of the view (the page's hooks walk and drag), and
//      the game controllers of the Gamepad API in its standard mapping, read each frame.
//  [X] message boxes: a dialog on the page, waited for until its OK is pressed.
//  [X] files: the data package in memory (Emscripten's MEMFS, the run folder at
//      /vitrelle, the current directory at the start), backslashes as separators, Win32
//      error numbers; temporary files in /tmp.
//  [X] helper programs: the model tool in a Web Worker (vitrelle-model-worker.js),
//      given the files its arguments name and giving back the files it writes.
//  [X] the HUD font: glyph bitmaps made at build time by hud-glyphs from the Linux
//      build's FreeType face. [X] floating point: WebAssembly raises no exceptions.
//  [X] pictures of the view: handed to the page, which encodes them and downloads or
//      shares them (pictures.cpp). [ ] no folder: the browser decides where a download
//      goes and whether a name is taken; the save is told as done once handed over.
//  [X] clips of the view: each frame handed to the page, which encodes it with WebCodecs
//      (H.264 in an MP4, else VP9 or VP8 in a WebM) and downloads or shares the clip
//      (clips.cpp). [ ] no MediaRecorder stand-in where the browser has no VideoEncoder:
//      the clip then fails with a line on the page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/shared/messages.h"

namespace plat::web {

// The handles, the queue and the key rules shared with the Linux backend (shared/messages.h),
// reached here as this backend's own.
using namespace shared;

// The window, queue, timer, cursor and keys as the Linux backend keeps them too
// (shared/messages.h), then what only the page has.
struct State : shared::WindowState {
  bool contextMade = false;
  int context = 0;  // the WebGL context's handle
  bool pointerLocked = false;
  // What the frames show as last told to the page (window.cpp); -2: nothing told yet.
  std::int32_t shownModel = -2;
  bool shownHologram = false, shownHelp = false, shownImport = false;
  // The touch stick's walk, as its last event left it (input.cpp; taken by pads.cpp).
  float walkForward = 0.0f, walkRight = 0.0f;
};

State& Get();

// The page's waiting events (keys, pointer, resize, drop) into window messages (input.cpp).
void PumpEvents();
// The page starts listening to the canvas and the keyboard (input.cpp).
void InstallListeners();

// The virtual key of a KeyboardEvent: its code, the Latin letter its key gave ('A'..'Z',
// else 0), whether NumLock was on; 0 for a key without one (keys.cpp).
int VirtualKeyOfCode(const char* code, int letter, bool numLock);

// Milliseconds since the page started.
double Now();

}  // namespace plat::web
