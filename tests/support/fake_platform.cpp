/*
 * Stands in for the window system by keeping its whole state in plain globals that a test sets
 * before and inspects after the program runs. The functions in plat append their names to calls,
 * some with arguments, and those that go through Fails also report failure when failAt names them.
 * Messages travel from Post through queue and PeekNextMessage to DispatchToWindow, which runs the
 * procedure stored by RegisterWindowClass. Window creation has to come before
 * MakeGlContextCurrent, because the recorded window size becomes the size of the drawing buffer.
 * Reset clears the script and the records between tests.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <utility>

namespace fake {

std::vector<std::string> calls;
std::vector<Box> boxes;
std::string failAt;
std::vector<std::int32_t> displaySwitchResults;
std::vector<int> displaySwitchRates;
std::string droppedFile;
std::deque<plat::Message> queue;
std::int32_t cursorX = 0, cursorY = 0;
int cursorPuts = 0;
bool focused = true, pointerOver = true, canBeSeen = true;
std::vector<std::uint32_t> waits;
void (*waitScript)() = nullptr;
int cursorCount = 0;
plat::Handle capturedWindow = 0;
int quitCode = -1;
std::uint32_t lastExStyle = 0;
plat::PixelFormatRequest lastPixelFormat;
int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
std::unique_ptr<OsMesaContext> glContext;
plat::AnalogInput hand;
Clip clip;
bool clipStarts = true;
plat::ClipSaved clipResult;

namespace {
plat::WindowProc registeredProc = nullptr;
constexpr plat::Handle kWindow = 0x100, kDc = 0x200, kRc = 0x300, kInstance = 0x400;

// Records the call before comparing, so a call that is made to fail still shows up in calls.
// Functions that append to calls directly cannot be failed through failAt.
bool Fails(const char* name) {
  calls.emplace_back(name);
  return failAt == name;
}
}  // namespace

// Forgets the window procedure too, so dispatched messages return 0 until a class is registered
// again. glContext is not among the things reset.
void Reset() {
  calls.clear();
  boxes.clear();
  failAt.clear();
  displaySwitchResults.clear();
  displaySwitchRates.clear();
  droppedFile.clear();
  queue.clear();
  cursorX = cursorY = 0;
  cursorPuts = 0;
  focused = pointerOver = canBeSeen = true;
  waits.clear();
  waitScript = nullptr;
  cursorCount = 0;
  capturedWindow = 0;
  hand = plat::AnalogInput{};
  quitCode = -1;
  lastExStyle = 0;
  lastPixelFormat = {};
  windowX = windowY = windowWidth = windowHeight = 0;
  registeredProc = nullptr;
  clip = {};
  clipStarts = true;
  clipResult = {};
}

// Matches the whole entry, so a call logged with arguments has to be asked for with them, as in
// "StartClip 640x480".
bool Called(const std::string& name) { return std::find(calls.begin(), calls.end(), name) != calls.end(); }

void Post(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  plat::Message m;
  m.wnd = kWindow;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  queue.push_back(m);
}

}  // namespace fake

namespace plat {
using namespace fake;

Handle ModuleInstance() { return kInstance; }

std::uint16_t RegisterWindowClass(const char*, WindowProc proc, Handle) {
  if (Fails("RegisterWindowClass")) return 0;
  registeredProc = proc;
  return 0xC001;
}

bool UnregisterWindowClass(const char*, Handle) { return !Fails("UnregisterWindowClass"); }

std::int32_t SwitchDisplayMode(int, int, int, int frequency) {
  calls.emplace_back("SwitchDisplayMode");
  // The count before this call is the index of its result. With results {-2, 0} the first call
  // gives -2, the second 0, and the third 0 again because the index stops at 1. The empty case
  // returns first, since size() - 1 would wrap round there.
  const std::size_t n = displaySwitchRates.size();
  displaySwitchRates.push_back(frequency);
  if (displaySwitchResults.empty()) return 0;
  return displaySwitchResults[std::min(n, displaySwitchResults.size() - 1)];
}

void RestoreDisplayMode() { calls.emplace_back("RestoreDisplayMode"); }

Handle CreatePopupWindow(std::uint32_t exStyle, const char*, const char*, std::uint32_t, int x, int y, int width,
                         int height, Handle) {
  // A failed creation returns before the style and geometry are stored, so these keep describing
  // the last window that was created.
  if (Fails("CreatePopupWindow")) return 0;
  lastExStyle = exStyle;
  windowX = x;
  windowY = y;
  windowWidth = width;
  windowHeight = height;
  return kWindow;
}

bool DestroyPopupWindow(Handle) { return !Fails("DestroyPopupWindow"); }
Handle GetWindowDeviceContext(Handle) { return Fails("GetWindowDeviceContext") ? 0 : kDc; }
bool ReleaseWindowDeviceContext(Handle, Handle) { return !Fails("ReleaseWindowDeviceContext"); }

int ChoosePixelFormatFor(Handle, const PixelFormatRequest& request) {
  // Stored before the failure test, so the request can be inspected even when the choice is made
  // to fail.
  lastPixelFormat = request;
  return Fails("ChoosePixelFormatFor") ? 0 : 7;
}

bool SetPixelFormatOf(Handle, int, const PixelFormatRequest&) { return !Fails("SetPixelFormatOf"); }
Handle CreateGlContext(Handle) { return Fails("CreateGlContext") ? 0 : kRc; }

bool MakeGlContextCurrent(Handle, Handle rc) {
  // Making a context current and letting it go are logged under different names, so failAt can
  // fail either one alone.
  calls.emplace_back(rc ? "MakeGlContextCurrent" : "MakeGlContextCurrent(none)");
  if (failAt == calls.back()) return false;
  if (rc == 0) return true;
  // Each successful call with a context builds a new buffer. A width or height below 1 is raised
  // to 1.
  glContext = std::make_unique<OsMesaContext>(std::max(windowWidth, 1), std::max(windowHeight, 1));
  return true;
}

bool DeleteGlContext(Handle rc) {
  // Fails comes first so that the call is logged even when the handle is not the one
  // CreateGlContext gave out.
  if (Fails("DeleteGlContext") || rc != kRc) return false;
  glContext.reset();
  return true;
}

void SwapWindowBuffers(Handle) { calls.emplace_back("SwapWindowBuffers"); }
void StartTimer(Handle, std::uintptr_t, std::uint32_t) { calls.emplace_back("StartTimer"); }
void ShowAndActivate(Handle) { calls.emplace_back("ShowAndActivate"); }
void ReportShownState(std::int32_t, bool, bool, bool) {}

bool PeekNextMessage(Message& msg) {
  if (queue.empty()) return false;
  msg = queue.front();
  queue.pop_front();
  return true;
}

void TranslateKeyMessage(const Message&) {}

LResult DispatchToWindow(const Message& msg) {
  return registeredProc ? registeredProc(msg.wnd, msg.message, msg.wParam, msg.lParam) : 0;
}

void PostQuit(int exitCode) {
  calls.emplace_back("PostQuit");
  quitCode = exitCode;
  // The quit message joins the end of the queue, so messages already waiting are delivered before
  // it.
  Post(kWmQuit, static_cast<WParam>(exitCode));
}

LResult DefaultWindowProc(Handle, std::uint32_t, WParam, LParam) {
  calls.emplace_back("DefaultWindowProc");
  return 0;
}

void TakeAnalogInput(AnalogInput& input) {
  input = fake::hand;
  // These are one-time amounts: a turnLeft of 5 is handed over once and reads 0 on the next take.
  fake::hand.turnLeft = fake::hand.tiltDown = fake::hand.dragRight = fake::hand.dragDown = 0.0f;
  fake::hand.modelStep = 0;
}

void GetCursorScreenPos(std::int32_t& x, std::int32_t& y) {
  x = cursorX;
  y = cursorY;
}

void SetCursorScreenPos(std::int32_t x, std::int32_t y) {
  cursorX = x;
  cursorY = y;
  ++cursorPuts;
}

bool WindowHasFocus(Handle) { return focused; }
bool PointerOverWindow(Handle) { return pointerOver; }
bool WindowCanBeSeen(Handle) { return canBeSeen; }

bool WaitForMessage(std::uint32_t milliseconds) {
  // The time is noted but not slept, and it is logged before the script runs, so the script can
  // already see this wait.
  waits.push_back(milliseconds);
  calls.push_back("WaitForMessage " + std::to_string(milliseconds));
  if (waitScript != nullptr) waitScript();
  return !queue.empty();
}

int ShowMouseCursor(bool show) {
  calls.emplace_back(show ? "ShowCursor(true)" : "ShowCursor(false)");
  // Returns the count after the change: from 0, hiding gives -1 and showing again gives 0.
  return show ? ++cursorCount : --cursorCount;
}

void CaptureMouse(Handle wnd) {
  calls.emplace_back("CaptureMouse");
  capturedWindow = wnd;
}

void ReleaseMouse() {
  calls.emplace_back("ReleaseMouse");
  capturedWindow = 0;
}

void ShowMessageBox(const char* text, const char* title, std::uint32_t flags) {
  calls.emplace_back(std::string("ShowMessageBox:") + text);
  boxes.push_back({text, title, flags});
}

std::string DroppedFileName(WParam drop) {
  calls.emplace_back("DroppedFileName");
  if (drop != 1) return "";
  // Emptying the name as it is returned means a second query for the same drop gets an empty
  // string.
  return std::exchange(droppedFile, "");
}

bool StartClip(int width, int height) {
  calls.push_back("StartClip " + std::to_string(width) + "x" + std::to_string(height));
  // Refuses while a clip is still recording. One that is finished or abandoned may be replaced,
  // which discards its frames.
  if (!clipStarts || (clip.started && !clip.finished && !clip.abandoned)) return false;
  clip = {};
  clip.started = true;
  clip.width = width;
  clip.height = height;
  return true;
}

void AddClipFrame(std::vector<std::uint8_t>& rgba) {
  clip.frames.push_back(std::move(rgba));
  // A moved-from vector has unspecified contents, so clear() guarantees the caller gets an empty
  // one back.
  rgba.clear();
}

void FinishClip() {
  calls.emplace_back("FinishClip");
  clip.finished = true;
}

void AbandonClip() {
  calls.emplace_back("AbandonClip");
  clip.abandoned = true;
}

bool PollClipSave(ClipSaved& result) {
  if (!clip.finished) return false;
  // Clearing the flag makes each FinishClip report only once. The frames stay in clip for
  // inspection until the next successful StartClip or a Reset.
  clip.finished = false;
  clip.started = false;
  result = clipResult;
  return true;
}

}  // namespace plat
