// The warnings of vitrelle-model check: a model that loads but shows nothing, is cut off
// by the plate's edge, is flat and edge-on to the starting view, or has more triangles
// than the import's budget.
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

// A triangle is edge-on when the eye sees it at less than 15 degrees (the cosine between
// its normal and the line to the eye below sin 15 degrees); a model is flat and edge-on
// when less than this share of its area is not.
const double kGrazing = std::sin(15 * 3.14159265358979323846 / 180);
constexpr double kFacingShare = 0.02;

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
  // Flat and edge-on: hardly any of the surface faces the eye at more than a grazing
  // angle (a sheet in the x = 0 plane, or lying flat, seen from the start).
  {
    const plate_fit::Point eye = plate_fit::EyeInFile(model.scale);
    double total = 0, facing = 0;
    for (long long i = 0; i < drawn; ++i) {
      const Tindex3& f = model.faces[static_cast<std::size_t>(i)];
      const Tvec3 &a = model.vertices[static_cast<std::size_t>(f.a)], &b = model.vertices[static_cast<std::size_t>(f.b)],
                  &c = model.vertices[static_cast<std::size_t>(f.c)];
      const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
      const double wx = double(c.x) - a.x, wy = double(c.y) - a.y, wz = double(c.z) - a.z;
      const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      const double area = std::sqrt(nx * nx + ny * ny + nz * nz);
      const double vx = eye.x - (double(a.x) + b.x + c.x) / 3, vy = eye.y - (double(a.y) + b.y + c.y) / 3,
                   vz = eye.z - (double(a.z) + b.z + c.z) / 3;
      const double dist = std::sqrt(vx * vx + vy * vy + vz * vz);
      if (!(area > 0) || !(dist > 0) || !std::isfinite(area * dist)) continue;
      total += area;
      if (std::fabs(nx * vx + ny * vy + nz * vz) >= kGrazing * area * dist) facing += area;
    }
    if (total > 0 && facing < kFacingShare * total)
      out.push_back("is flat and edge-on to the view from the starting point (" +
                    Number(100 * facing / total) +
                    "% of its surface faces the eye at more than 15 degrees); it shows as a thin line or not at all");
  }
  if (static_cast<std::size_t>(drawn) > kTriangleBudget)
    out.push_back("draws " + std::to_string(drawn) + " triangles, more than the budget of " +
                  std::to_string(kTriangleBudget) + "; frames slow down (vitrelle-model import simplifies)");
  return out;
}

}  // namespace vmodel
