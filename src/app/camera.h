// The walking camera: keys walk and turn it, scaled by the measured frame rate.
#pragma once

void UpdateMovement();
// Brings a heading that left 0..360 back by one turn (one wrap only: a heading more
// than a turn out stays out). Walking and the window procedure's mouse turn share it.
void WrapHeading();
