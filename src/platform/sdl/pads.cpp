// Linux backend, the hand: game controllers through SDL's game controller API (XInput-like
// pads and every pad SDL has a mapping for), looked for once a frame when the program takes
// the hand, so that a pad plugged in or pulled out mid-run is simply read or no more. The
// sticks and buttons follow the shared rules (shared/pads.h), with SDL's usual dead zone
// (8000 of 32767) and its Y axes turned (SDL's up is negative).
#include <SDL.h>

#include "platform/sdl/state.h"
#include "platform/shared/pads.h"

namespace plat {

namespace {

constexpr int kPadSlots = 4;
constexpr float kDeadZone = 8000.0f / 32767.0f;

struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  shared::PadMemory memory;
};

Pad pads[kPadSlots];
bool started = false;
bool readBefore = false;
std::uint32_t lastRead = 0;

float Axis(SDL_GameController* c, SDL_GameControllerAxis axis) {
  const float v = static_cast<float>(SDL_GameControllerGetAxis(c, axis)) / 32767.0f;
  return v < -1.0f ? -1.0f : v;
}

bool Held(SDL_GameController* c, SDL_GameControllerButton button) { return SDL_GameControllerGetButton(c, button) != 0; }

// Pads gone are let go; pads come are opened, in free slots.
void FindPads() {
  if (!started) {
    started = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  }
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
  for (Pad& p : pads) {
    if (p.controller != nullptr && !SDL_GameControllerGetAttached(p.controller)) {
      SDL_GameControllerClose(p.controller);
      p = Pad{};
    }
  }
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    bool open = false;
    Pad* free = nullptr;
    for (Pad& p : pads) {
      if (p.controller != nullptr && p.id == id) open = true;
      if (p.controller == nullptr && free == nullptr) free = &p;
    }
    if (open || free == nullptr) continue;
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
      *free = Pad{};
      free->controller = c;
      free->id = id;
    }
  }
}

}  // namespace

void TakeAnalogInput(AnalogInput& input) {
  input = AnalogInput{};
  FindPads();
  const std::uint32_t now = shared::Ticks();
  const double seconds = readBefore ? shared::PadSeconds(lastRead, now) : 0.0;
  lastRead = now;
  readBefore = true;
  for (Pad& p : pads) {
    if (p.controller == nullptr) continue;
    SDL_GameController* c = p.controller;
    shared::PadReading reading;
    reading.leftX = Axis(c, SDL_CONTROLLER_AXIS_LEFTX);
    reading.leftY = -Axis(c, SDL_CONTROLLER_AXIS_LEFTY);
    reading.rightX = Axis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    reading.rightY = -Axis(c, SDL_CONTROLLER_AXIS_RIGHTY);
    if (Held(c, SDL_CONTROLLER_BUTTON_A)) reading.buttons |= shared::kPadSouth;
    if (Held(c, SDL_CONTROLLER_BUTTON_Y)) reading.buttons |= shared::kPadNorth;
    if (Held(c, SDL_CONTROLLER_BUTTON_START)) reading.buttons |= shared::kPadStart;
    if (Held(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) reading.buttons |= shared::kPadLeftShoulder;
    if (Held(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) reading.buttons |= shared::kPadRightShoulder;
    int keys[8];
    int keyCount = 0;
    shared::AddPadReading(reading, {kDeadZone, kDeadZone}, seconds, p.memory, input, keys, keyCount);
    for (int k = 0; k < keyCount; ++k) {
      shared::KeyMessage(keys[k], true, false);
      shared::KeyMessage(keys[k], false, false);
    }
  }
}

}  // namespace plat
