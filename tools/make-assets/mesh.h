// Triangle meshes for the model files: builders for the usual surfaces, smooth normals,
// checks and the text writer. Positions and texture coordinates are indexed separately,
// as the model format allows, so a texture seam never splits a smooth surface.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace assets {

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(double s, V3 a) { return a * s; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(V3 a) { return std::sqrt(Dot(a, a)); }
inline V3 Normalize(V3 a) {
  double l = Length(a);
  return l > 0 ? a * (1 / l) : V3{0, 1, 0};
}

struct V2 {
  double u = 0, v = 0;
};

// Rotations in degrees, right-handed, about the named axis.
V3 RotX(V3 p, double deg);
V3 RotY(V3 p, double deg);
V3 RotZ(V3 p, double deg);

struct Mesh {
  std::vector<V3> pos;
  std::vector<V3> nrm;  // one per position
  std::vector<V2> uv;
  std::vector<std::array<int, 3>> faces;   // into pos / nrm
  std::vector<std::array<int, 3>> tfaces;  // into uv, one per face

  int AddVertex(V3 p, V3 n = {});
  int AddUv(double u, double v);
  void AddTriangle(int a, int b, int c, int ta, int tb, int tc);
  // Appends another mesh, its indices moved past ours.
  void Append(const Mesh& m);
  // Applies f to every position and g (if given) to every normal.
  void Transform(const std::function<V3(V3)>& f, const std::function<V3(V3)>& g = nullptr);
  void Translate(V3 d);
  void Scale(double s);
  // Replaces the normals by the angle-weighted average of the faces around each vertex.
  void SmoothNormals();
  // Flips faces so that their winding agrees with the stored normals (counter-clockwise
  // seen from the side the normal points to).
  void OrientFaces();
  // Merges vertices at the same place whose normals agree within `cosLimit`.
  void Weld(double eps = 1e-6, double cosLimit = 0.9);
  void Bounds(V3& lo, V3& hi) const;
  // Turns every normal and winding round when most normals point towards `inside`.
  void EnsureOutward(V3 inside);
  // Volume enclosed, positive when the faces wind outward (only meaningful when closed).
  double SignedVolume() const;
};

// A grid of (nu + 1) x (nv + 1) points from f(u, v) with u, v in 0..1; texture
// coordinates from tex(u, v). wrapU joins the last column to the first (a closed
// surface of revolution), wrapV the last row to the first; a row whose points coincide
// (a pole) becomes one vertex. Normals are smooth over the grid and point along
// dP/du x dP/dv.
Mesh Grid(int nu, int nv, const std::function<V3(double u, double v)>& f,
          const std::function<V2(double u, double v)>& tex, bool wrapU, bool wrapV = false);

// A surface of revolution about the y axis from the profile (radius, height) points.
// Walking the profile from its first point, the surface's outside is on the walker's
// left in the (r, y) plane (down the outer wall, up an inner wall). The texture's u
// runs from u0 to u1 once round, increasing to the right as seen from outside; v runs
// from v0 at the first profile point to v1 at the last, by arc length.
Mesh Revolve(const std::vector<std::array<double, 2>>& profile, int segments, double u0,
             double u1, double v0, double v1);

// A tube of the given radius along a closed or open curve c(t), t in 0..1.
Mesh Tube(const std::function<V3(double)>& c, double radius, int along, int around, bool closed,
          double uRepeat, double vRepeat, double v0 = 0, double v1 = 1);

// A flat polygon (convex or star-shaped about its first point's centroid) extruded
// between z = -depth/2 and +depth/2, with flat faces. Texture by planar mapping into the
// rectangle u0..u1, v0..v1 over the polygon's bounds.
Mesh ExtrudeFlat(const std::vector<std::array<double, 2>>& outline, double depth, double u0,
                 double v0, double u1, double v1);

// An axis-aligned box with a flat normal per face and texture 0..1 on each face.
Mesh Box(V3 lo, V3 hi, double u0 = 0, double v0 = 0, double u1 = 1, double v1 = 1);

// Problems that would make the file unusable: index bounds, counts, non-unit or
// non-finite normals, non-finite numbers. Empty when the mesh is fine.
std::string CheckMesh(const Mesh& m);

// Writes the model text file; false when the file cannot be written.
bool WriteModel(const Mesh& m, const std::string& path);

}  // namespace assets
