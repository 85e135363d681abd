// The walking camera: W/S/arrows walk and turn, A/D step sideways, all scaled by the
// measured frame rate so that a second of walking covers the same ground at any rate.
#include "app/camera.h"

#include <cmath>
#include <numbers>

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

}  // namespace

void UseClipClock(bool on) { clipClock = on; }

float SpeedFactor() {
  if (clipClock) return 15.0f / 30.0f;
  // Below 0.75 frames per second (and before the first sample) the rate is not trusted.
  float s = 1.0f;
  if (fps - 0.001 >= 0.0 && 15.0 / fps <= 20.0) s = static_cast<float>(15.0 / fps);
  return s;
}

void UpdateMovement() {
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
