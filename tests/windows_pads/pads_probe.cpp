// The Win32 backend's game controllers with XInput scripted: a window in front, a pad in
// slot 2 plugged in mid-run, its sticks (XInput's dead zones, up positive) and each button
// (the key messages posted to the window, the model steps), then pulled out. Prints each
// failed check and "pads: ok" when all held; exit 0 when all held, 1 otherwise.
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/pads.h"

namespace {

XINPUT_STATE pad{};
bool plugged = false;
constexpr DWORD kSlot = 2;
int asked[XUSER_MAX_COUNT] = {};

DWORD WINAPI ScriptedState(DWORD user, XINPUT_STATE* state) {
  if (user < XUSER_MAX_COUNT) ++asked[user];
  if (user != kSlot || !plugged) return ERROR_DEVICE_NOT_CONNECTED;
  ++pad.dwPacketNumber;
  *state = pad;
  return ERROR_SUCCESS;
}

struct Key {
  std::uint32_t message;
  plat::WParam vk;
  bool operator==(const Key&) const = default;
};
std::vector<Key> keys;

plat::LResult Procedure(plat::Handle wnd, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  if (message == plat::kWmKeyDown || message == plat::kWmKeyUp) {
    keys.push_back({message, wParam});
    return 0;
  }
  return plat::DefaultWindowProc(wnd, message, wParam, lParam);
}

int failures = 0;
void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAIL: %s\n", what);
  ++failures;
}

plat::AnalogInput Take() {
  plat::AnalogInput hand;
  plat::TakeAnalogInput(hand);
  return hand;
}

// The key messages posted since the last call.
std::vector<Key> Posted() {
  keys.clear();
  plat::Message m;
  while (plat::PeekNextMessage(m)) plat::DispatchToWindow(m);
  return keys;
}

}  // namespace

int main() {
  const plat::Handle instance = plat::ModuleInstance();
  if (plat::RegisterWindowClass("PadsProbe", Procedure, instance) == 0) {
    std::printf("FAIL: no window class\n");
    return 1;
  }
  const plat::Handle window = plat::CreatePopupWindow(plat::kWsExAppWindowEdge, "PadsProbe", "pads probe",
                                                      plat::kWsPopupClip, 0, 0, 64, 64, instance);
  if (window == 0) {
    std::printf("FAIL: no window\n");
    return 1;
  }
  plat::ShowAndActivate(window);
  Posted();
  plat::win32::UsePadStateReader(ScriptedState);

  // No pad: nothing, and an empty slot is not asked again at once.
  Check(Take().walkForward == 0.0f, "a walk with no pad");
  const int askedOnce = asked[kSlot];
  Take();
  Check(askedOnce == 1 && asked[kSlot] == 1, "an empty slot asked again at once");

  // Plugged in mid-run, the pad is found within the slot's second (waited for, 5 s at most).
  plugged = true;
  pad.Gamepad.sThumbLY = 32767;  // up is positive on XInput: forward
  const DWORD start = GetTickCount();
  plat::AnalogInput hand;
  while ((hand = Take()).walkForward == 0.0f && GetTickCount() - start < 5000) Sleep(10);
  Check(hand.walkForward == 1.0f && hand.walkRight == 0.0f, "the pad plugged in mid-run does not walk forward");

  struct {
    SHORT lx, ly;
    float right, forward;
    const char* what;
  } const walks[] = {
      {0, -32768, 0.0f, -1.0f, "the left stick down walks back"},
      {32767, 0, 1.0f, 0.0f, "the left stick right steps right"},
      {0, 7800, 0.0f, 0.0f, "inside XInput's left dead zone (7849) walks"},
      {0, 20308, 0.0f, 0.5f, "half-way past the dead zone is not half"},
  };
  for (const auto& w : walks) {
    pad.Gamepad.sThumbLX = w.lx;
    pad.Gamepad.sThumbLY = w.ly;
    hand = Take();
    Check(std::fabs(hand.walkForward - w.forward) < 1e-3f && std::fabs(hand.walkRight - w.right) < 1e-3f, w.what);
  }
  pad.Gamepad.sThumbLX = pad.Gamepad.sThumbLY = 0;

  // The right stick right: the heading turns right (by at most the longest gap's turn);
  // a little up, inside the right dead zone (8689), nothing; fully up, the view tilts up.
  pad.Gamepad.sThumbRX = 32767;
  Take();
  Sleep(30);
  hand = Take();
  Check(hand.turnLeft < -1.0f && hand.turnLeft >= -15.0f && hand.tiltDown == 0.0f,
        "the right stick right does not turn right alone");
  pad.Gamepad.sThumbRX = 0;
  pad.Gamepad.sThumbRY = 8000;
  Take();
  Sleep(30);
  hand = Take();
  Check(hand.tiltDown == 0.0f && hand.turnLeft == 0.0f, "inside the right dead zone it looks");
  pad.Gamepad.sThumbRY = 32767;
  Take();
  Sleep(30);
  hand = Take();
  Check(hand.tiltDown < -1.0f, "the right stick up does not look up");
  pad.Gamepad.sThumbRY = 0;
  Take();
  Posted();

  struct {
    WORD button;
    int vk;  // 0: no key
    int step;
    const char* what;
  } const buttons[] = {
      {XINPUT_GAMEPAD_A, plat::kVkH, 0, "A: the hologram's H"},
      {XINPUT_GAMEPAD_START, plat::kVkF1, 0, "Start: the help's F1"},
      {XINPUT_GAMEPAD_Y, plat::kVkF12, 0, "Y: the picture's F12"},
      {XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 1, "the right shoulder: the next model"},
      {XINPUT_GAMEPAD_LEFT_SHOULDER, 0, -1, "the left shoulder: the previous model"},
      {XINPUT_GAMEPAD_B, 0, 0, "B: nothing"},
  };
  for (const auto& b : buttons) {
    pad.Gamepad.wButtons = b.button;
    hand = Take();
    std::vector<Key> want;
    if (b.vk != 0) want = {{plat::kWmKeyDown, static_cast<plat::WParam>(b.vk)}, {plat::kWmKeyUp, static_cast<plat::WParam>(b.vk)}};
    Check(hand.modelStep == b.step && Posted() == want, b.what);
    hand = Take();
    Check(hand.modelStep == 0 && Posted().empty(), "a button held presses again");
    pad.Gamepad.wButtons = 0;
    Take();
  }

  // Pulled out: it walks no more.
  pad.Gamepad.sThumbLY = 32767;
  Check(Take().walkForward == 1.0f, "walking before the pad is pulled out");
  plugged = false;
  Check(Take().walkForward == 0.0f, "the pad pulled out still walks");

  plat::DestroyPopupWindow(window);
  if (failures == 0) std::printf("pads: ok\n");
  return failures == 0 ? 0 : 1;
}
