// Win32 backend, the hand: game controllers through XInput, its four slots read once a
// frame when the program takes the hand (a slot with no pad is asked again once a second
// only, as asking an empty slot is slow), so that a pad plugged in or pulled out mid-run
// is simply read or no more. Read while the program's window is in front. The sticks and
// buttons follow the shared rules (shared/pads.h), with XInput's own dead zones (7849 of
// 32767 for the left stick, 8689 for the right); XInput's up is positive already.
#include "platform/win32/pads.h"

#include "platform/shared/pads.h"
#include "platform/win32/state.h"

namespace plat {

namespace win32 {

namespace {

constexpr DWORD kSlots = XUSER_MAX_COUNT;
constexpr DWORD kEmptySlotPeriodMs = 1000;
constexpr shared::PadDeadZones kDeadZones{XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE / 32767.0f,
                                          XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE / 32767.0f};

bool readerChosen = false;
PadStateReader reader = nullptr;
shared::PadMemory memory[kSlots];
DWORD emptySince[kSlots] = {};
bool readBefore = false;
DWORD lastRead = 0;

PadStateReader SystemReader() {
  for (const char* name : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}) {
    if (HMODULE dll = LoadLibraryA(name)) {
      if (FARPROC f = GetProcAddress(dll, "XInputGetState")) return reinterpret_cast<PadStateReader>(reinterpret_cast<void*>(f));
    }
  }
  return nullptr;
}

float Stick(SHORT v) {
  const float f = static_cast<float>(v) / 32767.0f;
  return f < -1.0f ? -1.0f : f;
}

}  // namespace

void UsePadStateReader(PadStateReader r) {
  readerChosen = true;
  reader = r;
  for (DWORD i = 0; i < kSlots; ++i) {
    shared::ForgetPad(memory[i]);
    emptySince[i] = 0;
  }
  readBefore = false;
}

}  // namespace win32

void TakeAnalogInput(AnalogInput& input) {
  using namespace win32;
  input = AnalogInput{};
  if (!readerChosen) {
    readerChosen = true;
    reader = SystemReader();
  }
  const DWORD now = GetTickCount();
  const double seconds = readBefore ? shared::PadSeconds(lastRead, now) : 0.0;
  lastRead = now;
  readBefore = true;
  const HWND window = reinterpret_cast<HWND>(Get().window);
  if (reader == nullptr || window == nullptr || GetForegroundWindow() != window) {
    for (DWORD i = 0; i < kSlots; ++i) shared::ForgetPad(memory[i]);
    return;
  }
  for (DWORD i = 0; i < kSlots; ++i) {
    // An empty slot is asked again only after a while; a pad there is asked every frame.
    if (!memory[i].present && emptySince[i] != 0 && now - emptySince[i] < kEmptySlotPeriodMs) continue;
    XINPUT_STATE state{};
    if (reader(i, &state) != ERROR_SUCCESS) {
      shared::ForgetPad(memory[i]);
      emptySince[i] = now == 0 ? 1 : now;
      continue;
    }
    emptySince[i] = 0;
    const XINPUT_GAMEPAD& g = state.Gamepad;
    shared::PadReading reading;
    reading.leftX = Stick(g.sThumbLX);
    reading.leftY = Stick(g.sThumbLY);
    reading.rightX = Stick(g.sThumbRX);
    reading.rightY = Stick(g.sThumbRY);
    if (g.wButtons & XINPUT_GAMEPAD_A) reading.buttons |= shared::kPadSouth;
    if (g.wButtons & XINPUT_GAMEPAD_Y) reading.buttons |= shared::kPadNorth;
    if (g.wButtons & XINPUT_GAMEPAD_START) reading.buttons |= shared::kPadStart;
    if (g.wButtons & XINPUT_GAMEPAD_LEFT_SHOULDER) reading.buttons |= shared::kPadLeftShoulder;
    if (g.wButtons & XINPUT_GAMEPAD_RIGHT_SHOULDER) reading.buttons |= shared::kPadRightShoulder;
    int keys[8];
    int keyCount = 0;
    shared::AddPadReading(reading, kDeadZones, seconds, memory[i], input, keys, keyCount);
    // A press and its release, as a key pressed and let go: posted, so the program sees
    // them with its other messages.
    for (int k = 0; k < keyCount; ++k) {
      PostMessageA(window, WM_KEYDOWN, static_cast<WPARAM>(keys[k]), 1);
      PostMessageA(window, WM_KEYUP, static_cast<WPARAM>(keys[k]), static_cast<LPARAM>(0xC0000001u));
    }
  }
}

}  // namespace plat
