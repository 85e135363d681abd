// Web backend, input: the page's keyboard, pointer, resize and drop events become window
// messages with the Win32 numbers; the virtual cursor; the pointer lock that stands for
// mouse capture; a file dropped onto the page.
//
// The page's listeners (installed with the window) put events in a list; each look at
// the queue takes them in order. Keys follow the Linux backend's rules (shared/messages.cpp):
// the physical key (KeyboardEvent.code) gives the virtual key (keys.cpp), and Alt, F10 and
// keys under Alt give system-key messages.
//
// The mouse looks through the virtual cursor: while the pointer is locked to the canvas
// (a click locks it; the browser lets it go on Escape), each movement moves the cursor,
// which the program reads against the window's middle and puts back, as on the desktop.
//
// The page's on-screen controls (vitrelle-touch.js) come in through hooks on
// window.vitrelle: sendKey(code, down), a key by its KeyboardEvent.code, the same message
// as that key; walk(forward, right), the stick's walk vector, held until the next call;
// drag(dx, dy), a finger's move on the picture in CSS pixels, kept in widths of the view
// until the program takes the hand (pads.cpp). hooks.pageKey(event), when the page has it, names the
// keys that work one of its controls (Tab, Enter, Space on a button): those are the
// page's, not the program's.
#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "platform/web/state.h"

namespace plat {

using web::Get;

namespace {

enum EventType {
  kNone = 0,
  kKey = 1,
  kMove = 2,
  kButton = 3,
  kWheel = 4,
  kResize = 5,
  kDrop = 6,
  kLock = 7,
  kLetGo = 8,
  kWalk = 9
};

EM_JS(void, InstallPageListeners, (), {
  var events = Module.vitrelleEvents = [];
  var canvas = Module.canvas;
  var hooks = window.vitrelle || {};
  var locked = function() { return document.pointerLockElement === canvas; };
  // Keys the browser keeps for itself: reload, full screen, developer tools.
  var browserKeys = { F5: 1, F11: 1, F12: 1 };
  // The keys whose press the program took: a release of any other (one pressed before the
  // page had the keyboard, or the key that closed a dialog) is not the program's.
  var held = {};
  var ours = function() { return hooks.state === "running" && !(hooks.dialogOpen && hooks.dialogOpen()); };
  var key = function(e, down) {
    if (!ours()) return;
    if (down && hooks.pageKey && hooks.pageKey(e)) return;
    if (!down && !held[e.code]) return;
    if (down) held[e.code] = true; else delete held[e.code];
    if (!browserKeys[e.code] && !e.ctrlKey && !e.metaKey) e.preventDefault();
    var letter = e.key && e.key.length == 1 ? e.key.toUpperCase().charCodeAt(0) : 0;
    var numLock = e.getModifierState ? e.getModifierState("NumLock") : false;
    events.push({ type: 1, down: down, code: e.code || "", letter: letter, repeat: e.repeat, numLock: numLock });
  };
  window.addEventListener("keydown", function(e) { key(e, true); }, true);
  window.addEventListener("keyup", function(e) { key(e, false); }, true);
  // The page loses the keyboard (another window, another tab, a dialog): every key held
  // goes up for the program, as its releases will not come here.
  var letGo = function() {
    held = {};
    events.push({ type: 8 });
  };
  hooks.sendKey = function(code, down) {
    if (!ours()) return;
    var letter = /^Key[A-Z]$/.test(code) ? code.charCodeAt(3) : 0;
    events.push({ type: 1, down: down, code: code, letter: letter, repeat: false, numLock: false });
  };
  // The hand as pads.cpp takes it: the drags since it last took them, while the program
  // has the keyboard. The walk comes in order with the keys (an event), so that a walk
  // and a key set at one moment start and stop in the same frames.
  var hand = Module.vitrelleHand = { dragX: 0, dragY: 0, ours: ours };
  hooks.walk = function(forward, right) {
    events.push({ type: 9, forward: isFinite(forward) ? +forward : 0, right: isFinite(right) ? +right : 0 });
  };
  hooks.drag = function(dx, dy) {
    if (!ours() || !isFinite(dx) || !isFinite(dy)) return;
    var width = Math.max(1, canvas.clientWidth);
    hand.dragX += dx / width;
    hand.dragY += dy / width;
  };
  window.addEventListener("blur", letGo);
  document.addEventListener("visibilitychange", function() { if (document.hidden) letGo(); });
  hooks.onDialog = letGo;
  canvas.addEventListener("mousemove", function(e) {
    events.push({ type: 2, x: e.offsetX | 0, y: e.offsetY | 0, dx: e.movementX | 0, dy: e.movementY | 0, look: locked() ? 1 : 0 });
  });
  var button = function(e, down) {
    events.push({ type: 3, down: down, button: e.button, x: e.offsetX | 0, y: e.offsetY | 0 });
  };
  canvas.addEventListener("mousedown", function(e) {
    if (!locked() && canvas.requestPointerLock) canvas.requestPointerLock();
    button(e, true);
  });
  canvas.addEventListener("mouseup", function(e) { button(e, false); });
  canvas.addEventListener("contextmenu", function(e) { e.preventDefault(); });
  canvas.addEventListener("wheel", function(e) {
    e.preventDefault();
    events.push({ type: 4, delta: e.deltaY < 0 ? 1 : e.deltaY > 0 ? -1 : 0 });
  }, { passive: false });
  var resize = function() {
    var w = Math.max(1, canvas.clientWidth | 0), h = Math.max(1, canvas.clientHeight | 0);
    if (canvas.width != w || canvas.height != h) {
      canvas.width = w;
      canvas.height = h;
      events.push({ type: 5, x: w, y: h });
    }
  };
  window.addEventListener("resize", resize);
  // (The canvas's size changes with the page's layout too: the touch controls' band.)
  if (typeof ResizeObserver == "function") new ResizeObserver(resize).observe(canvas);
  resize();
  events.length = 0;  // the first size is told by the window's creation
  document.addEventListener("pointerlockchange", function() { events.push({ type: 7, locked: locked() }); });
  // Dropped files come from the page (vitrelle-page.js), written into the file system, as
  // events of type 6 naming the model file.
});

// The next page event: its type (0 when none), its numbers in ints or floats, its text
// in text.
EM_JS(int, NextPageEvent, (int* ints, float* floats, char* text, int textSize), {
  var events = Module.vitrelleEvents;
  if (!events || events.length == 0) return 0;
  var e = events.shift();
  var put = function(i, v) { HEAP32[(ints >> 2) + i] = v | 0; };
  for (var i = 0; i < 6; i++) put(i, 0);
  var s = "";
  switch (e.type) {
    case 1: put(0, e.down); put(1, e.letter); put(2, e.repeat); put(3, e.numLock); s = e.code; break;
    case 2: put(0, e.x); put(1, e.y); put(2, e.dx); put(3, e.dy); put(4, e.look); break;
    case 3: put(0, e.down); put(1, e.button); put(2, e.x); put(3, e.y); break;
    case 4: put(0, e.delta); break;
    case 5: put(0, e.x); put(1, e.y); break;
    case 6: s = e.text; break;
    case 7: put(0, e.locked); break;
    case 8: break;
    case 9: HEAPF32[floats >> 2] = e.forward; HEAPF32[(floats >> 2) + 1] = e.right; break;
  }
  stringToUTF8(s, text, textSize);
  return e.type;
});

EM_JS(void, SetPagePointerShown, (int shown), {
  if (Module.canvas) Module.canvas.style.cursor = shown ? "default" : "none";
});

}  // namespace

namespace web {

void InstallListeners() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InstallPageListeners();
}

void PumpEvents() {
  State& s = Get();
  int v[6];
  float f[2] = {};
  char text[4096];
  for (;;) {
    const int type = NextPageEvent(v, f, text, sizeof text);
    if (type == kNone) break;
    switch (type) {
      case kKey:
        shared::KeyMessage(VirtualKeyOfCode(text, v[1], v[3] != 0), v[0] != 0, v[2] != 0);
        break;
      case kMove:
        // Only a locked pointer moves the program's cursor: unlocked, the pointer is the
        // page's, as a mouse outside the window is not the program's. The cursor stops at
        // the edges of the window, the page's whole screen, as a desktop's stops at the
        // screen's.
        if (v[4] != 0) {
          s.cursorX = std::clamp(s.cursorX + v[2], s.x, s.x + std::max(s.width, 1) - 1);
          s.cursorY = std::clamp(s.cursorY + v[3], s.y, s.y + std::max(s.height, 1) - 1);
          shared::MouseMoved(s.cursorX - s.x, s.cursorY - s.y);
        }
        break;
      case kButton:
        // The page numbers the buttons left 0, middle 1, right 2; others are not the program's.
        if (v[1] >= 0 && v[1] <= 2) shared::ButtonMessage(static_cast<shared::Button>(v[1]), v[0] != 0, v[2], v[3]);
        break;
      case kWheel:
        shared::WheelMessage(v[0]);
        break;
      case kResize:
        PushMessage(kWmSize, 0, shared::Coordinates(v[0], v[1]));
        break;
      case kDrop:
        // Each page event is a whole drop (SDL's are one file each): a newer one replaces
        // a drop still waiting, so the last drop wins, and the replaced one's files go.
        if (s.dropPending) {
          if (s.droppedFile != text) ReleaseDroppedFile(s.droppedFile);
          s.droppedFile = text;
        }
        else if (s.windowCreated) shared::FileDropped(text);
        break;
      case kLock:
        s.pointerLocked = v[0] != 0;
        break;
      case kLetGo:
        shared::ReleaseHeldKeys();
        break;
      case kWalk:
        s.walkForward = f[0];
        s.walkRight = f[1];
        break;
      default:
        break;
    }
  }
}

}  // namespace web

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) {
  web::State& s = Get();
  x = s.cursorX;
  y = s.cursorY;
}

void SetCursorScreenPos(std::int32_t x, std::int32_t y) {
  web::State& s = Get();
  s.cursorX = x;
  s.cursorY = y;
  if (!s.windowCreated) return;
  // Putting the cursor somewhere sends the window a mouse move, as on Windows.
  const int cx = x - s.x, cy = y - s.y;
  if (cx < 0 || cy < 0 || cx >= s.width || cy >= s.height) return;
  shared::MouseMoved(cx, cy);
}

int ShowMouseCursor(bool show) {
  web::State& s = Get();
  s.cursorCounter += show ? 1 : -1;
  SetPagePointerShown(s.cursorCounter >= 0 ? 1 : 0);
  return s.cursorCounter;
}

// Capture as Windows means it (the window keeps the mouse's messages while a button is
// down) is what a page has anyway. The pointer lock is another thing: a click takes it,
// the browser lets it go (Escape), and the page when the program ends.
void CaptureMouse(Handle wnd) {
  if (wnd == web::kWindow) Get().captured = true;
}

void ReleaseMouse() { Get().captured = false; }

// The page's cursor moves only with the locked pointer or a finger on the canvas, which
// the page has only while it has the focus: its look never takes another window's pointer.
bool WindowHasFocus(Handle wnd) { return wnd == web::kWindow; }
bool PointerOverWindow(Handle wnd) { return wnd == web::kWindow; }

}  // namespace plat
