// STUB: replaced by the scene work.
#include "scene/room.h"
void DrawRoom() {}
