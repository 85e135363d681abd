// How large a display model may be: centred on the stand (its file's origin) and sized so
// that, drawn at the display divisor two units behind the plate, all of it is seen through
// the plate from where the walk starts. Shared by make-assets, which holds the shipped
// models to it, and vitrelle-model, which fits imported models and warns about others.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace plate_fit {

// The divisor the display model is drawn with (file units per world unit).
constexpr double kDisplayDivisor = 30;
// Farthest point of a fitted model from its centre, in file units.
constexpr double kFileRadius = 24;
// Largest reach a display model may have, as a fraction of the plate's half-size; above
// 1 part of it is cut off by the plate's edge.
constexpr double kMaxReach = 0.97;

// The starting eye, the plate's plane and the stand's z, in world units.
constexpr double kEyeX = 1.4, kEyeY = 1, kEyeZ = 7, kPlateZ = 0.01, kStandZ = -2;

// The starting eye in a display model's file units.
struct Point {
  double x, y, z;
};
inline Point EyeInFile(double divisor = kDisplayDivisor) {
  return {kEyeX * divisor, kEyeY * divisor, (kEyeZ - kStandZ) * divisor};
}

// Where a point of a display model (in file units) lands on the plate seen from the
// starting eye; |x| and |y| up to 1.25 are inside the plate. behind is true for a point
// at or behind the eye's plane, which is never seen through the plate.
struct PlateHit {
  double x, y;
  bool behind;
};
inline PlateHit ProjectToPlate(double x, double y, double z, double divisor = kDisplayDivisor) {
  const double eyeX = kEyeX, eyeY = kEyeY, eyeZ = kEyeZ, plateZ = kPlateZ, standZ = kStandZ;
  const double wx = x / divisor, wy = y / divisor, wz = z / divisor + standZ;
  if (!(wz < eyeZ - 1e-9)) return {0, 0, true};
  const double t = (eyeZ - plateZ) / (eyeZ - wz);
  return {eyeX + (wx - eyeX) * t, eyeY + (wy - eyeY) * t, false};
}

// Reach of one point as a fraction of the plate's half-size; infinite when it cannot be
// seen through the plate at all.
inline double PointReach(double x, double y, double z, double divisor = kDisplayDivisor) {
  const PlateHit hit = ProjectToPlate(x, y, z, divisor);
  if (hit.behind || !std::isfinite(hit.x) || !std::isfinite(hit.y)) return std::numeric_limits<double>::infinity();
  return std::max(std::fabs(hit.x), std::fabs(hit.y)) / 1.25;
}

// Farthest reach of a set of points (anything with x, y and z members).
template <class Points>
double Reach(const Points& points, double divisor = kDisplayDivisor) {
  double reach = 0;
  for (const auto& p : points) reach = std::max(reach, PointReach(p.x, p.y, p.z, divisor));
  return reach;
}

// The fit of a model: subtract the centre of its bounding box, then multiply by factor.
struct Placement {
  double cx = 0, cy = 0, cz = 0;
  double factor = 1;
};

// The placement that puts the bounding box's centre on the stand and the farthest point
// kFileRadius from it. A model of no extent keeps factor 1.
template <class Points>
Placement Fit(const Points& points) {
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-lo[0], -lo[0], -lo[0]};
  bool any = false;
  for (const auto& p : points) {
    const double v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    any = true;
  }
  Placement fit;
  if (!any) return fit;
  fit.cx = (lo[0] + hi[0]) / 2, fit.cy = (lo[1] + hi[1]) / 2, fit.cz = (lo[2] + hi[2]) / 2;
  double r2 = 0;
  for (const auto& p : points) {
    const double dx = p.x - fit.cx, dy = p.y - fit.cy, dz = p.z - fit.cz;
    r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
  }
  if (r2 > 0 && std::isfinite(r2)) fit.factor = kFileRadius / std::sqrt(r2);
  return fit;
}

}  // namespace plate_fit
