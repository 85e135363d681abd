// STUB: replaced by the scene work.
#include "app/camera.h"
void UpdateMovement() {}
