// The warnings of vitrelle-model check: a model that loads but shows nothing, is cut off
// by the plate's edge, or has more triangles than the import's budget.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/Alltypes.h"
#include "import.h"
#include "mesh_bake.h"
#include "plate_fit.h"

namespace vmodel {

namespace {

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

}  // namespace

std::vector<std::string> ModelWarnings(const Tmodel& model) {
  std::vector<std::string> out;
  const long long drawn = model.texFaceCount > 0 ? model.texFaceCount : 0;
  if (drawn == 0) {
    out.push_back("draws no triangles (its texture-face count is " + std::to_string(model.texFaceCount) + ")");
    return out;
  }
  double reach = 0;
  for (long long i = 0; i < drawn; ++i) {
    const Tindex3& f = model.faces[static_cast<std::size_t>(i)];
    for (const std::int32_t v : {f.a, f.b, f.c}) {
      const Tvec3& p = model.vertices[static_cast<std::size_t>(v)];
      reach = std::max(reach, plate_fit::PointReach(p.x, p.y, p.z, model.scale));
    }
  }
  if (reach > plate_fit::kMaxReach)
    out.push_back(std::isfinite(reach) ? "reaches " + Number(reach) +
                                             " of the plate from the starting point; the plate's edge cuts it off"
                                       : "does not fit the plate (part of it lies at or behind the starting point)");
  if (static_cast<std::size_t>(drawn) > kTriangleBudget)
    out.push_back("draws " + std::to_string(drawn) + " triangles, more than the budget of " +
                  std::to_string(kTriangleBudget) + "; frames slow down (vitrelle-model import simplifies)");
  return out;
}

}  // namespace vmodel
