// The walking camera: keys walk and turn it, scaled by the measured frame rate.
#pragma once

void UpdateMovement();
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
