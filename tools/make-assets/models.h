// The shipped models and the shared shapes that their pictures are painted to match.
#pragma once

#include <string>
#include <vector>

#include "mesh.h"

namespace assets {

struct ModelFile {
  std::string name;  // file name inside model/
  Mesh mesh;
  bool display;      // shown on the stand: scale 30 at (0, 0, -2), seen through the plate
};

// Every model file of the run directory, in a fixed order.
std::vector<ModelFile> MakeModels();

// The classic teapot in its own units (z up, about 6.5 wide), `steps` x `steps` quads per
// patch.
Mesh MakeTeapot(int steps);

// Outer edge of a butterfly wing: the distance from the wing root at the polar angle
// `deg` (0 = straight out from the body, 90 = towards the head), in wing units; 0 outside
// the wing's span. The fore wing spans the upper angles, the hind wing the lower ones.
double ForeWingRadius(double deg);
double HindWingRadius(double deg);
// Where the wings are joined to the body, in wing units from the body's axis.
constexpr double kWingRootX = 1.2;
// Wing units covered by the wing part of the butterfly picture (u 0..0.75 of it, v 0..1
// spanning -kWingSpanY..+kWingSpanY).
constexpr double kWingSpanX = 22;
constexpr double kWingSpanY = 20;

}  // namespace assets
