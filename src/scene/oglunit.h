// The hologram plate: the plate square, the stencil-masked model, its chrome overlay,
// the red glass and the plate's back.
#pragma once

#include <cstdint>

void DrawPlate();
void DrawHologram();
// The stand texture chosen by a model state.
std::uint32_t StandTexture(std::int32_t state);
// The additive sphere-mapped chrome drawing of displayModel under the current matrix.
void DrawChromeOverlay();
