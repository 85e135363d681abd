// Game controllers as the hand's input: dead zones, the sticks' walk and look, the
// buttons' presses (pads.h).
#include "platform/shared/pads.h"

#include <cmath>

namespace plat::shared {

namespace {

// A NaN fails both comparisons and comes back unchanged, so StickPastDeadZone tests for it before
// clamping.
float Within(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void StickPastDeadZone(float x, float y, float deadZone, float& outX, float& outY) {
  outX = outY = 0.0f;
  if (!(x == x) || !(y == y)) return;
  x = Within(x, -1.0f, 1.0f);
  y = Within(y, -1.0f, 1.0f);
  const double length = std::sqrt(double(x) * x + double(y) * y);
  // The cap at 0.99 keeps the divisor 1 - zone below above zero.
  const double zone = Within(deadZone, 0.0f, 0.99f);
  // With a zone of 0 this also catches a centred stick, whose length of 0 would otherwise be
  // divided by.
  if (length <= zone) return;
  // With a zone of 0.2, a stick at (0.6, 0) gives 0.4 / 0.8 = 0.5; a corner (1, 1) counts as
  // length 1 and gives about 0.707 on each axis.
  const double past = (std::fmin(length, 1.0) - zone) / (1.0 - zone);
  outX = static_cast<float>(x / length * past);
  outY = static_cast<float>(y / length * past);
}

void AddPadReading(const PadReading& reading, const PadDeadZones& zones, double seconds, PadMemory& memory,
                   AnalogInput& hand, int (&keys)[8], int& keyCount) {
  float walkX, walkY, lookX, lookY;
  StickPastDeadZone(reading.leftX, reading.leftY, zones.left, walkX, walkY);
  StickPastDeadZone(reading.rightX, reading.rightY, zones.right, lookX, lookY);
  // Clamped after each pad, so the order of pads can matter: 0.8, 0.7, then -0.5 ends at 0.5.
  hand.walkForward = Within(hand.walkForward + walkY, -1.0f, 1.0f);
  hand.walkRight = Within(hand.walkRight + walkX, -1.0f, 1.0f);
  const double turn = kPadLookRate * Within(static_cast<float>(seconds), 0.0f, static_cast<float>(kPadLongestGap));
  hand.turnLeft = static_cast<float>(hand.turnLeft - lookX * turn);
  hand.tiltDown = static_cast<float>(hand.tiltDown - lookY * turn);

  // A pad just come counts what it holds as already held.
  const std::uint32_t before = memory.present ? memory.buttons : reading.buttons;
  const std::uint32_t pressed = reading.buttons & ~before;
  memory.present = true;
  memory.buttons = reading.buttons;
  const auto key = [&](int vk) {
    // The count carries over from the caller; a press past the eighth is lost, as the memory
    // already holds it.
    if (keyCount < 8) keys[keyCount++] = vk;
  };
  if (pressed & kPadSouth) key(kVkH);
  if (pressed & kPadStart) key(kVkF1);
  if (pressed & kPadNorth) key(kVkF12);
  if (pressed & kPadRightShoulder) ++hand.modelStep;
  if (pressed & kPadLeftShoulder) --hand.modelStep;
}

void ForgetPad(PadMemory& memory) { memory = PadMemory{}; }

double PadSeconds(std::uint32_t earlier, std::uint32_t now) {
  // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const double seconds = static_cast<std::uint32_t>(now - earlier) / 1000.0;
  return seconds > kPadLongestGap ? kPadLongestGap : seconds;
}

}  // namespace plat::shared
