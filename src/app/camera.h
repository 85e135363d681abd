// The walking camera: keys walk and turn it, scaled by the measured frame rate.
#pragma once

void UpdateMovement();
