// Small GL fixtures shared by the drawing tests and benchmarks: one-colour textures, a
// square test model, and the standing GL state the scene set-up establishes (without
// font, textures, timer or models).
#pragma once

#include <cstdint>
#include <string>

// A 1 x 1 texture of colour 0xRRGGBB with nearest filtering; returns its name.
std::uint32_t SolidTexture(std::uint32_t rgb);

// Model text of a square of 2 * half world units facing +z, centred on the origin
// (model units are world units times the model's scale of 30).
std::string SquareModelText(float half);

// Clear values, depth test, shading, blend function, light 0, lighting, 2D texturing
// and the sphere-map generation modes, as the scene set-up leaves them.
void SetStandingGlState();
