// The walking camera: keys and the hand walk and turn it, scaled by the measured frame rate.
#pragma once

#include "platform/platform.h"

// Walks and turns by the keys, and walks by the hand's walk vector (full deflection at the
// keys' speed, half at half).
void UpdateMovement(const plat::AnalogInput& hand = {});
// Turns and tilts by the hand's looks: its degrees exactly, a finger's drag by the view's
// field of view (so the point under the finger stays under it); the tilt kept within
// +-60 degrees as the mouse's is.
void LookByHand(const plat::AnalogInput& hand);
// The step of one frame, in fifteenths of a second (walking covers s units, turning 10 s
// degrees): 15 / fps from the measured frame rate, 1 while that rate is not trusted, and
// exactly one half (a 30th of a second) while the clip's clock runs.
float SpeedFactor();
// The clip's clock on or off: while on, every frame advances the scene by a 30th of a
// second.
void UseClipClock(bool on);
// Brings a heading that left 0..360 back by one turn (one wrap only: a heading more
// than a turn out stays out). Walking and the window procedure's mouse turn share it.
void WrapHeading();
