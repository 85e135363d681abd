// The walking camera: W/S/arrows walk and turn, A/D step sideways, all scaled by the
// measured frame rate so that a second of walking covers the same ground at any rate; the
// hand (a stick, a finger, a game controller) walks by a share of that step and looks by
// its own degrees.
#include "app/camera.h"

#include <cmath>
#include <numbers>

#include "app/mainform.h"
#include "assets/Alltypes.h"
#include "platform/platform.h"

namespace {

// The eye keeps 1.42 units from the walls at +-20.
constexpr float kBound = 18.58f;

void Clamp() {
  if (camX < -kBound) camX = -kBound;
  if (camX > kBound) camX = kBound;
  if (camZ < -kBound) camZ = -kBound;
  if (camZ > kBound) camZ = kBound;
}

// Sine and cosine of the heading as it stands when a rule runs: a turn earlier in the
// same call already steers the later steps.
double HeadingSin() { return std::sin(double(camYaw) * std::numbers::pi / 180.0); }
double HeadingCos() { return std::cos(double(camYaw) * std::numbers::pi / 180.0); }

// Each move is worked out in double and stored once as a Single.
void Move(double dx, double dz) {
  camX = static_cast<float>(camX + dx);
  camZ = static_cast<float>(camZ + dz);
  Clamp();
}

// While a clip records, every frame is a 30th of a second of the clip, whatever the
// measured rate.
bool clipClock = false;

// A share of a full deflection: -1..1, nothing for what is not a number.
double Deflection(float v) {
  if (!(v == v)) return 0.0;
  return v < -1.0f ? -1.0 : v > 1.0f ? 1.0 : double(v);
}

void ClampPitch() {
  if (camPitch > 60.0f)
    camPitch = 60.0f;
  else if (camPitch < -60.0f)
    camPitch = -60.0f;
}

// The hand's walk, after the keys': forward and back as W and S, sideways as D and A,
// each by its share of the step.
void WalkByHand(const plat::AnalogInput& hand, double step) {
  const double forward = Deflection(hand.walkForward) * step;
  const double right = Deflection(hand.walkRight) * step;
  if (forward != 0.0) {
    Move(-forward * HeadingSin(), -forward * HeadingCos());
    bobPhase = static_cast<float>(bobPhase + forward / 10.0);
  }
  if (right != 0.0) Move(right * HeadingCos(), -right * HeadingSin());
}

}  // namespace

void LookByHand(const plat::AnalogInput& hand) {
  // Moved by the drag, the scene follows the finger: a drag to the right turns the heading
  // left, a drag down tilts the view up. One angle per pixel for both ways, the width's.
  const double perWidth = HorizontalFieldOfView(viewWidth, viewHeight);
  const double turn = double(hand.turnLeft) + double(hand.dragRight) * perWidth;
  const double tilt = double(hand.tiltDown) - double(hand.dragDown) * perWidth;
  if (turn == turn && turn != 0.0) camYaw = static_cast<float>(camYaw + turn);
  if (tilt == tilt && tilt != 0.0) {
    camPitch = static_cast<float>(camPitch + tilt);
    ClampPitch();
  }
}

void UseClipClock(bool on) { clipClock = on; }

float SpeedFactor() {
  if (clipClock) return 15.0f / 30.0f;
  // Below 0.75 frames per second (and before the first sample) the rate is not trusted.
  float s = 1.0f;
  if (fps - 0.001 >= 0.0 && 15.0 / fps <= 20.0) s = static_cast<float>(15.0 / fps);
  return s;
}

void UpdateMovement(const plat::AnalogInput& hand) {
  const double step = SpeedFactor();

  if (keys[plat::kVkUp] || keys[plat::kVkW]) {
    Move(-step * HeadingSin(), -step * HeadingCos());
    bobPhase = static_cast<float>(bobPhase + step / 10.0);
  }
  if (keys[plat::kVkDown] || keys[plat::kVkS]) {
    camX = static_cast<float>(camX + step * HeadingSin());
    camZ = static_cast<float>(camZ + step * HeadingCos());
    bobPhase = static_cast<float>(bobPhase - step / 10.0);
    Clamp();
  }
  if (keys[plat::kVkLeft]) {
    if (keys[plat::kVkControl])
      Move(-step * HeadingCos(), -step * HeadingSin());
    else
      camYaw = static_cast<float>(camYaw + 10.0 * step);
  }
  if (keys[plat::kVkRight]) {
    if (keys[plat::kVkControl])
      Move(step * HeadingCos(), step * HeadingSin());
    else
      camYaw = static_cast<float>(camYaw - 10.0 * step);
  }
  if (keys[plat::kVkA]) Move(-step * HeadingCos(), step * HeadingSin());
  if (keys[plat::kVkD]) Move(step * HeadingCos(), -step * HeadingSin());
  WalkByHand(hand, step);

  // It also brings back a heading the mouse look pushed past 0 or 360.
  WrapHeading();

  if (std::fabs(bobPhase) > 10000.0f) bobPhase = 0.0f;
}

void WrapHeading() {
  if (camYaw > 360.0f)
    camYaw -= 360.0f;
  else if (camYaw < 0.0f)
    camYaw += 360.0f;
}
