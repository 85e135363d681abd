// STUB: replaced by the scene work.
#include "scene/oglunit.h"
void DrawPlate() {}
void DrawHologram() {}
std::uint32_t StandTexture(std::int32_t) { return 0; }
void DrawChromeOverlay() {}
