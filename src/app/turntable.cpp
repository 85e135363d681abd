// The turntable's arc and its running state.
#include "app/turntable.h"

#include <cmath>
#include <numbers>

#include "assets/Alltypes.h"

namespace {

// The start view (scene set-up's camera) stands at (1.4, 7); the plate's centre is at
// (0, 0.01) in x and z.
constexpr double kCentreX = 0.0, kCentreZ = 0.01;
constexpr double kStartX = 1.4, kStartZ = 7.0;
constexpr double kSwing = 40.0;  // degrees either side of the plate's axis

bool running = false;
double seconds = 0.0;  // the turntable's own time

void Pose(double t) {
  const TurntablePose p = TurntablePoseAt(t);
  camX = p.x;
  camZ = p.z;
  camYaw = p.yaw;
  camPitch = 0.0f;
  bobPhase = 0.0f;
}

}  // namespace

TurntablePose TurntablePoseAt(double t) {
  const double distance = std::hypot(kStartX - kCentreX, kStartZ - kCentreZ);
  // A cosine eases in and out at both ends: 40 degrees left at 0, on the axis at 2,
  // 40 degrees right at 4, back on the axis at 6 and left again at 8.
  const double left = kSwing * std::cos(2.0 * std::numbers::pi * t / kTurntableCycle);
  const double a = left * std::numbers::pi / 180.0;
  // Left of the axis as one faces the plate is -x. Looking from there at the centre means
  // turning right, to a heading below 0 (kept within 0 to 360, on the axis exactly 0).
  TurntablePose p;
  p.x = static_cast<float>(kCentreX - distance * std::sin(a));
  p.z = static_cast<float>(kCentreZ + distance * std::cos(a));
  p.yaw = static_cast<float>(std::fmod(360.0 - left, 360.0));
  return p;
}

void StartTurntable() {
  running = true;
  seconds = 0.0;
  Pose(seconds);
}

void EndTurntable() { running = false; }

bool TurntableRunning() { return running; }

double TurntableTime() { return seconds; }

void AdvanceTurntable(double step) {
  if (!running) return;
  seconds += step;
  Pose(seconds);
}
