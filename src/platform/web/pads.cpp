// Web backend, the hand: the touch controls' stick and a finger's drag (the hooks walk and
// drag, input.cpp), and the game controllers the Gamepad API gives in its standard
// mapping, read once a frame when the program takes the hand. A pad that comes or goes
// is read from the next frame on or no more; its sticks and buttons follow the shared
// rules (shared/pads.h), with the page's usual dead zone and its Y axes turned (the
// page's up is negative).
#include <emscripten.h>

#include "platform/shared/pads.h"
#include "platform/web/state.h"

namespace plat {

namespace {

constexpr int kPadSlots = 4;
// The Gamepad API gives the raw stick: a small round dead zone is the page's custom.
constexpr shared::PadDeadZones kDeadZones{0.15f, 0.15f};

// Whether the program has the keyboard (no dialog open), and the drags since the last
// call (in widths of the view, taken only then): out[0..1] right, down; 1 when it has.
EM_JS(int, TakePageDrag, (float* out), {
  HEAPF32[out >> 2] = 0;
  HEAPF32[(out >> 2) + 1] = 0;
  var hand = Module.vitrelleHand;
  if (!hand) return 0;
  var ours = hand.ours();
  if (ours) {
    HEAPF32[out >> 2] = hand.dragX;
    HEAPF32[(out >> 2) + 1] = hand.dragY;
  }
  hand.dragX = hand.dragY = 0;
  return ours ? 1 : 0;
});

// The pads in the standard mapping, by their index (below slots): present[i] 1 for a pad
// read, its sticks in axes[4 i ..] (left x, y, right x, y as the page gives them) and
// its buttons in buttons[i] (bit 0 bottom, 1 top, 2 start, 3 left shoulder, 4 right).
EM_JS(void, ReadPagePads, (int slots, int* present, float* axes, int* buttons), {
  for (var i = 0; i < slots; i++) HEAP32[(present >> 2) + i] = 0;
  var pads = navigator.getGamepads ? navigator.getGamepads() : [];
  for (var n = 0; pads && n < pads.length; n++) {
    var p = pads[n];
    if (!p || !p.connected || p.mapping !== "standard" || p.index >= slots) continue;
    var i = p.index;
    var axis = function(k) { var v = p.axes[k]; return typeof v == "number" && isFinite(v) ? v : 0; };
    var held = function(k) { var b = p.buttons[k]; return b && (b.pressed || b.value > 0.5) ? 1 : 0; };
    HEAP32[(present >> 2) + i] = 1;
    for (var k = 0; k < 4; k++) HEAPF32[(axes >> 2) + 4 * i + k] = axis(k);
    HEAP32[(buttons >> 2) + i] = held(0) | held(3) << 1 | held(9) << 2 | held(4) << 3 | held(5) << 4;
  }
});

shared::PadMemory padMemory[kPadSlots];
std::uint32_t lastRead = 0;
bool readBefore = false;

}  // namespace

void TakeAnalogInput(AnalogInput& input) {
  input = AnalogInput{};
  float drag[2];
  if (!TakePageDrag(drag)) {
    // A dialog has the keys: no walk, and a button held through it is no press after it.
    for (shared::PadMemory& m : padMemory) shared::ForgetPad(m);
    return;
  }
  const web::State& s = web::Get();
  input.walkForward = s.walkForward;
  input.walkRight = s.walkRight;
  input.dragRight = drag[0];
  input.dragDown = drag[1];

  int present[kPadSlots];
  float axes[4 * kPadSlots] = {};
  int buttons[kPadSlots] = {};
  ReadPagePads(kPadSlots, present, axes, buttons);
  const std::uint32_t now = shared::Ticks();
  const double seconds = readBefore ? shared::PadSeconds(lastRead, now) : 0.0;
  lastRead = now;
  readBefore = true;
  for (int i = 0; i < kPadSlots; ++i) {
    if (!present[i]) {
      shared::ForgetPad(padMemory[i]);
      continue;
    }
    shared::PadReading reading;
    reading.leftX = axes[4 * i];
    reading.leftY = -axes[4 * i + 1];
    reading.rightX = axes[4 * i + 2];
    reading.rightY = -axes[4 * i + 3];
    reading.buttons = static_cast<std::uint32_t>(buttons[i]);
    int keys[8];
    int keyCount = 0;
    shared::AddPadReading(reading, kDeadZones, seconds, padMemory[i], input, keys, keyCount);
    for (int k = 0; k < keyCount; ++k) {
      shared::KeyMessage(keys[k], true, false);
      shared::KeyMessage(keys[k], false, false);
    }
  }
}

}  // namespace plat
