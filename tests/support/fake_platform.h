// A scripted window system for tests: records every call in order, fails the call named
// in failAt, keeps a message queue, and backs the GL context with OSMesa so that the
// program's own creation and set-up can run headless. Files, fonts and the FPU come
// from the real Linux backend.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/null/offscreen.h"
#include "platform/platform.h"

namespace fake {

struct Box {
  std::string text;
  std::string title;
  std::uint32_t flags;
};

extern std::vector<std::string> calls;  // window-system calls in order, with key arguments
extern std::vector<Box> boxes;
extern std::string failAt;              // the call of this name fails (e.g. "CreatePopupWindow")
// The results of the display-mode switches in call order (the last one repeats); the
// refresh rates asked, in order.
extern std::vector<std::int32_t> displaySwitchResults;
extern std::vector<int> displaySwitchRates;
// The file of the next drop (WM_DROPFILES with wParam 1).
extern std::string droppedFile;
extern std::deque<plat::Message> queue;
extern std::int32_t cursorX, cursorY;
// Every SetCursorScreenPos since the reset.
extern int cursorPuts;
// What the focus, pointer and visibility questions answer (all true after a reset), and
// the time of every WaitForMessage in order. A wait runs waitScript first when it is set
// (it may post what "arrives" meanwhile) and answers whether a message then waits.
extern bool focused, pointerOver, canBeSeen;
extern std::vector<std::uint32_t> waits;
extern void (*waitScript)();
extern int cursorCount;
extern plat::Handle capturedWindow;
extern int quitCode;
extern std::uint32_t lastExStyle;
extern plat::PixelFormatRequest lastPixelFormat;
extern int windowX, windowY, windowWidth, windowHeight;
extern std::unique_ptr<OsMesaContext> glContext;
// What the next TakeAnalogInput hands over: the walk stays, the looks and steps go.
extern plat::AnalogInput hand;
// The clip: its size as started, each frame handed over, and how its save ends (the next
// PollClipSave after FinishClip hands clipResult over; clipStarts false refuses StartClip).
struct Clip {
  bool started = false, finished = false, abandoned = false;
  int width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
};
extern Clip clip;
extern bool clipStarts;
extern plat::ClipSaved clipResult;

void Reset();
bool Called(const std::string& name);
void Post(std::uint32_t message, plat::WParam wParam = 0, plat::LParam lParam = 0);

}  // namespace fake
