// Shared by the three backends: game controllers as the hand's input. Each backend reads
// its pads its own way (XInput, SDL's game controller API, the page's Gamepad API in its
// standard mapping) into PadReading, in one sense for all: sticks from -1 to 1 with right
// and up positive (XInput's up is positive already; SDL's and the page's up is negative,
// so those backends turn it). What follows is done here once:
//
// - a stick inside its dead zone (the platform's usual one, a share of full deflection)
//   counts as centred; past it, the deflection grows from 0 to 1 at the edge, in the
//   stick's own direction (a round zone, so a diagonal is as easy as a straight push);
// - the left stick walks (up forward, right sideways), the right stick looks at
//   kPadLookRate degrees a second at full deflection (right turns right, up looks up);
// - a button pressed is a key pressed and let go, as a tap on the page's buttons is:
//   A (bottom) the hologram (H), Start the help (F1), Y (top) a picture (F12); the
//   shoulders choose the next (right) and the previous (left) model.
//
// Several pads add up; a pad that comes or goes mid-run is simply read or not read.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::shared {

// The look's turn at full deflection, in degrees a second: the arrow keys' turn.
inline constexpr double kPadLookRate = 150.0;
// The longest gap between two reads that is turned into looking: a stalled frame does
// not spin the view.
inline constexpr double kPadLongestGap = 0.1;

enum PadButton : std::uint32_t {
  kPadSouth = 1u << 0,          // A on XInput and SDL, the bottom face button on the page
  kPadNorth = 1u << 1,          // Y, the top face button
  kPadStart = 1u << 2,          // Start (the right middle button)
  kPadLeftShoulder = 1u << 3,
  kPadRightShoulder = 1u << 4,
};

struct PadReading {
  float leftX = 0.0f, leftY = 0.0f;    // right and up positive, -1..1
  float rightX = 0.0f, rightY = 0.0f;
  std::uint32_t buttons = 0;           // PadButton bits held
};

// The dead zones: of each stick, as a share of its full deflection.
struct PadDeadZones {
  float left = 0.0f, right = 0.0f;
};

// One pad's buttons as last read, to find the presses.
struct PadMemory {
  bool present = false;
  std::uint32_t buttons = 0;
};

// A stick's deflection past the dead zone: (x, y) scaled so that the zone's edge is 0 and
// full deflection 1 (at most 1 in length).
void StickPastDeadZone(float x, float y, float deadZone, float& outX, float& outY);

// Adds one pad's reading to the hand: its walk (the sum of all pads, kept within -1..1)
// and its look over the seconds since the last read; its buttons' presses since the
// memory's last reading as key taps (the virtual keys, at most 8, in keys) and model
// steps. The memory then holds this reading.
void AddPadReading(const PadReading& reading, const PadDeadZones& zones, double seconds, PadMemory& memory,
                   AnalogInput& hand, int (&keys)[8], int& keyCount);

// A pad gone: its memory forgets it, so that the buttons held when it comes back count
// as presses only once they are let go and pressed again.
void ForgetPad(PadMemory& memory);

// The seconds between two reads of the clock in milliseconds (wrapping), kept within
// 0..kPadLongestGap.
double PadSeconds(std::uint32_t earlier, std::uint32_t now);

}  // namespace plat::shared
