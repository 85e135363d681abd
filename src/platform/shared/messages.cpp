// Shared by the Linux and web backends (see messages.h): the message queue, the timer,
// the key rules, mouse and drop messages, and the seam's calls that do the same on both:
// the window class, the timer's start, dispatch, the quit message, the default procedure,
// the cursor's show counter and the dropped file's name.
//
// The timer message is low priority, as on Windows: it is handed out only when no other
// message waits, and never more than one is pending.
#include "platform/shared/messages.h"

#include <utility>

namespace plat {
namespace shared {

namespace {

// Signed distance on the wrapping clock: at or past due is >= 0.
bool Due(std::uint32_t now, std::uint32_t due) { return static_cast<std::int32_t>(now - due) >= 0; }

// The message of a key decided as a key or a system key; Alt and Ctrl change after it, so
// that the message itself is decided by the state before it.
void PushKey(WindowState& s, int vk, bool down, bool repeat, bool system) {
  LParam lParam = kKeyRepeatOne;
  if (system && (s.altDown || (vk == kVkAlt && down))) lParam |= kKeyContextAlt;
  if (repeat || !down) lParam |= kKeyWasDown;
  if (!down) lParam |= kKeyGoingUp;
  if (vk == kVkAlt) s.altDown = down;
  if (vk == kVkControl) s.ctrlDown = down;
  // A repeat keeps the kind of its first press (only the last key pressed repeats).
  if (down && !(repeat && s.keyHeld[vk])) s.keySystem[vk] = system;
  s.keyHeld[vk] = down;
  const std::uint32_t message = system ? (down ? kWmSysKeyDown : kWmSysKeyUp) : (down ? kWmKeyDown : kWmKeyUp);
  PushMessage(message, static_cast<WParam>(vk), lParam);
}

}  // namespace

LParam Coordinates(int x, int y) { return MakeLParam(static_cast<unsigned>(x), static_cast<unsigned>(y)); }

void PushMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  WindowState& s = Window();
  if (s.queueCount == kQueueCapacity) return;
  Message& m = s.queue[(s.queueHead + s.queueCount) % kQueueCapacity];
  m = Message{};
  m.wnd = message == kWmQuit ? 0 : kWindow;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = Ticks();
  ++s.queueCount;
}

void ResetMessageState() {
  WindowState& s = Window();
  s.queueHead = 0;
  s.queueCount = 0;
  s.timerId = 0;
  s.altDown = s.ctrlDown = s.altAlone = false;
  for (bool& held : s.keyHeld) held = false;
  for (bool& system : s.keySystem) system = false;
  s.dropPending = false;
}

Message* NewestMessage() {
  WindowState& s = Window();
  return s.queueCount > 0 ? &s.queue[(s.queueHead + s.queueCount - 1) % kQueueCapacity] : nullptr;
}

bool TakeNextMessage(Message& msg) {
  WindowState& s = Window();
  if (s.queueCount == 0 && s.timerId != 0 && s.windowCreated && Due(Ticks(), s.timerDue)) {
    const std::uint32_t now = Ticks();
    s.timerDue += s.timerPeriod;
    if (Due(now, s.timerDue)) s.timerDue = now + s.timerPeriod;
    PushMessage(kWmTimer, s.timerId, 0);
  }
  if (s.queueCount == 0) return false;
  msg = s.queue[s.queueHead];
  s.queueHead = (s.queueHead + 1) % kQueueCapacity;
  --s.queueCount;
  return true;
}

void KeyMessage(int vk, bool down, bool repeat) {
  WindowState& s = Window();
  if (vk <= 0 || vk > 255) return;
  bool system = false;
  if (vk == kVkAlt) {
    if (down) {
      system = !s.ctrlDown;
      if (system && !repeat) s.altAlone = true;
    } else {
      system = s.altDown && s.altAlone;
      s.altAlone = false;
    }
  } else if (vk == kVkF10 || (s.altDown && !s.ctrlDown)) {
    system = true;
    s.altAlone = false;
  }
  PushKey(s, vk, down, repeat, system);
}

void ReleaseHeldKeys() {
  WindowState& s = Window();
  // Each key goes up as the kind of key it went down as, whatever Alt does now: a key
  // pressed before Alt (W held through Alt+Tab) must reach the program as a plain release,
  // or the program would still hold it. Alt last, by the usual rule for its release.
  for (int vk = 1; vk < 256; ++vk)
    if (s.keyHeld[vk] && vk != kVkAlt) PushKey(s, vk, false, false, s.keySystem[vk]);
  if (s.keyHeld[kVkAlt]) KeyMessage(kVkAlt, false, false);
  s.altDown = s.ctrlDown = s.altAlone = false;
}

void MouseMoved(int x, int y) {
  if (Message* last = NewestMessage(); last != nullptr && last->message == kWmMouseMove) {
    last->lParam = Coordinates(x, y);
    last->time = Ticks();
    return;
  }
  PushMessage(kWmMouseMove, 0, Coordinates(x, y));
}

void ButtonMessage(Button button, bool down, int x, int y) {
  std::uint32_t message = 0;
  switch (button) {
    case Button::kLeft: message = down ? kWmLButtonDown : kWmLButtonUp; break;
    case Button::kRight: message = down ? kWmRButtonDown : kWmRButtonUp; break;
    case Button::kMiddle: message = down ? kWmMButtonDown : kWmMButtonUp; break;
  }
  PushMessage(message, 0, Coordinates(x, y));
}

void WheelMessage(int notches) {
  PushMessage(kWmMouseWheel, static_cast<WParam>(static_cast<std::uint32_t>(notches * 120) << 16), 0);
}

void FileDropped(const std::string& path) {
  WindowState& s = Window();
  if (s.dropPending) return;
  s.droppedFile = path;
  s.dropPending = true;
  PushMessage(kWmDropFiles, 1, 0);
}

}  // namespace shared

using shared::Window;

Handle ModuleInstance() { return shared::kInstance; }

std::uint16_t RegisterWindowClass(const char*, WindowProc proc, Handle) {
  if (proc == nullptr || Window().classRegistered) return 0;
  Window().proc = proc;
  Window().classRegistered = true;
  return 0xC000;
}

bool UnregisterWindowClass(const char*, Handle) {
  shared::WindowState& s = Window();
  if (!s.classRegistered || s.windowCreated) return false;
  s.classRegistered = false;
  s.proc = nullptr;
  return true;
}

void StartTimer(Handle wnd, std::uintptr_t id, std::uint32_t milliseconds) {
  shared::WindowState& s = Window();
  if (wnd != shared::kWindow || !s.windowCreated) return;
  // Starting the timer again with the same id restarts its period.
  s.timerId = id;
  s.timerPeriod = milliseconds;
  s.timerDue = shared::Ticks() + milliseconds;
}

void TranslateKeyMessage(const Message&) {}

LResult DispatchToWindow(const Message& msg) {
  WindowProc proc = Window().proc;
  if (proc == nullptr || msg.wnd != shared::kWindow) return 0;
  return proc(msg.wnd, msg.message, msg.wParam, msg.lParam);
}

void PostQuit(int exitCode) { shared::PushMessage(kWmQuit, static_cast<WParam>(exitCode), 0); }

LResult DefaultWindowProc(Handle wnd, std::uint32_t message, WParam wParam, LParam lParam) {
  // Alt+F4 asks the window to close; the request comes back through the queue.
  if (wnd == shared::kWindow && message == kWmSysKeyDown && wParam == kVkF4 && (lParam & shared::kKeyContextAlt) != 0)
    shared::PushMessage(kWmClose, 0, 0);
  return 0;
}

std::string DroppedFileName(WParam drop) {
  shared::WindowState& s = Window();
  if (drop != 1 || !s.dropPending) return "";
  s.dropPending = false;
  return std::move(s.droppedFile);
}

}  // namespace plat
