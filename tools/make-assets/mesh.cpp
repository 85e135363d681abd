// Mesh builders, normals, checks and the model text writer.
#include "mesh.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace assets {

namespace {
constexpr double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180; }
}  // namespace

// A positive angle turns +y towards +z; 90 degrees takes (0, 1, 0) to (0, 0, 1).
V3 RotX(V3 p, double deg) {
  double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
// A positive angle turns +z towards +x, so +x goes to -z at 90 degrees.
V3 RotY(V3 p, double deg) {
  double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
// A positive angle turns +x towards +y.
V3 RotZ(V3 p, double deg) {
  double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

// Positions and normals grow together here, so one index serves both. Code that adds to one list
// alone breaks that pairing.
int Mesh::AddVertex(V3 p, V3 n) {
  pos.push_back(p);
  nrm.push_back(n);
  return static_cast<int>(pos.size()) - 1;
}

int Mesh::AddUv(double u, double v) {
  uv.push_back({u, v});
  return static_cast<int>(uv.size()) - 1;
}

// Corners carry separate indices for position and texture, so a vertex can have different texture
// coordinates in different faces. faces[i] and tfaces[i] describe the same triangle and must be
// kept in step.
void Mesh::AddTriangle(int a, int b, int c, int ta, int tb, int tc) {
  faces.push_back({a, b, c});
  tfaces.push_back({ta, tb, tc});
}

// m must be another mesh, since its lists are read while these grow.
void Mesh::Append(const Mesh& m) {
  // The offsets have to be taken before the lists grow. With 8 vertices already here, m's face {0,
  // 1, 2} becomes {8, 9, 10}.
  int pv = static_cast<int>(pos.size()), pt = static_cast<int>(uv.size());
  pos.insert(pos.end(), m.pos.begin(), m.pos.end());
  nrm.insert(nrm.end(), m.nrm.begin(), m.nrm.end());
  uv.insert(uv.end(), m.uv.begin(), m.uv.end());
  for (std::size_t i = 0; i < m.faces.size(); ++i) {
    const auto& f = m.faces[i];
    const auto& t = m.tfaces[i];
    AddTriangle(f[0] + pv, f[1] + pv, f[2] + pv, t[0] + pt, t[1] + pt, t[2] + pt);
  }
}

// f moves the positions and g turns the normals. Without g the normals stay as they are, which
// suits a plain shift; an f that bends or rotates needs a matching g or a later SmoothNormals. The
// winding is left alone, so a mirroring f needs the faces turned as well.
void Mesh::Transform(const std::function<V3(V3)>& f, const std::function<V3(V3)>& g) {
  for (auto& p : pos) p = f(p);
  if (g)
    for (auto& n : nrm) n = Normalize(g(n));
}

void Mesh::Translate(V3 d) {
  for (auto& p : pos) p = p + d;
}

// Normals are kept, which is right for a positive factor, as it changes no direction.
void Mesh::Scale(double s) {
  for (auto& p : pos) p = p * s;
}

// Each face adds its unit normal to its corners, weighted by the angle it has there. A square's
// corner thus counts the same whether it is one 90 degree corner or split into two of 45. Vertices
// that share a place but not an index are not averaged, so seams and hard edges stay.
void Mesh::SmoothNormals() {
  std::vector<V3> acc(pos.size());
  for (const auto& f : faces) {
    V3 fn = Cross(pos[f[1]] - pos[f[0]], pos[f[2]] - pos[f[0]]);
    // A triangle without area has no direction to contribute.
    if (Length(fn) == 0) continue;
    fn = Normalize(fn);
    for (int j = 0; j < 3; ++j) {
      V3 e1 = pos[f[(j + 1) % 3]] - pos[f[j]], e2 = pos[f[(j + 2) % 3]] - pos[f[j]];
      double l1 = Length(e1), l2 = Length(e2);
      if (l1 == 0 || l2 == 0) continue;
      // Rounding can push the cosine just past 1, where acos would return NaN.
      double angle = std::acos(std::clamp(Dot(e1, e2) / (l1 * l2), -1.0, 1.0));
      acc[f[j]] = acc[f[j]] + fn * angle;
    }
  }
  // A vertex that no face uses, or whose contributions cancel out, keeps its earlier normal; if it
  // has none it gets straight up, so that each normal ends with length 1.
  for (std::size_t i = 0; i < pos.size(); ++i)
    if (Length(acc[i]) > 1e-12) nrm[i] = Normalize(acc[i]);
    else if (Length(nrm[i]) > 0) nrm[i] = Normalize(nrm[i]);
    else nrm[i] = {0, 1, 0};
}

// Makes the winding follow the normals, the reverse of SmoothNormals, so the normals must be right
// beforehand.
void Mesh::OrientFaces() {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    auto& f = faces[i];
    V3 fn = Cross(pos[f[1]] - pos[f[0]], pos[f[2]] - pos[f[0]]);
    V3 avg = nrm[f[0]] + nrm[f[1]] + nrm[f[2]];
    if (Dot(fn, avg) < 0) {
      std::swap(f[1], f[2]);
      // The texture corners swap along with the positions, or the picture would be mirrored within
      // the triangle.
      std::swap(tfaces[i][1], tfaces[i][2]);
    }
  }
}

// Merges vertices closer than eps whose normals agree. The first in x order leads a group and
// gives its position; the others are compared with it and not with each other, so groups do not
// creep. With eps = 1 and points at x = 0, 0.8 and 1.6, the first two merge and the third stays
// apart.
void Mesh::Weld(double eps, double cosLimit) {
  std::vector<int> remap(pos.size(), -1);
  std::vector<V3> npos, nacc;
  // Sorting by x keeps the search for partners to a narrow window.
  std::vector<int> order(pos.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [this](int a, int b) { return pos[a].x < pos[b].x; });
  for (std::size_t oi = 0; oi < order.size(); ++oi) {
    int i = order[oi];
    if (remap[i] >= 0) continue;
    int target = static_cast<int>(npos.size());
    npos.push_back(pos[i]);
    nacc.push_back(nrm[i]);
    remap[i] = target;
    for (std::size_t oj = oi + 1; oj < order.size(); ++oj) {
      int j = order[oj];
      // The order is by x, so all later vertices are too far away as well.
      if (pos[j].x - pos[i].x > eps) break;
      if (remap[j] >= 0 || Length(pos[j] - pos[i]) > eps) continue;
      // Keeps creases: a limit of 0.5 merges normals up to 60 degrees apart and leaves sharper
      // edges split.
      if (Dot(Normalize(nrm[j]), Normalize(nrm[i])) < cosLimit) continue;
      remap[j] = target;
      nacc[target] = nacc[target] + nrm[j];
    }
  }
  std::vector<std::array<int, 3>> nf, nt;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    std::array<int, 3> f = {remap[faces[k][0]], remap[faces[k][1]], remap[faces[k][2]]};
    // A triangle with two corners merged into one has collapsed and is dropped, together with its
    // texture face. The uv list is untouched, so some of its entries may end up unused.
    if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) continue;
    nf.push_back(f);
    nt.push_back(tfaces[k]);
  }
  pos = npos;
  nrm.clear();
  for (auto n : nacc) nrm.push_back(Normalize(n));
  faces = nf;
  tfaces = nt;
}

// An empty mesh returns the start values, with lo above hi.
void Mesh::Bounds(V3& lo, V3& hi) const {
  lo = {1e30, 1e30, 1e30};
  hi = {-1e30, -1e30, -1e30};
  for (auto p : pos) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
}

// Takes a vote over all vertices on whether normals point away from inside, then flips the whole
// mesh or nothing. It cannot mend a mesh whose parts disagree. Normals and winding are reversed
// together so that they still match.
void Mesh::EnsureOutward(V3 inside) {
  double score = 0;
  for (std::size_t i = 0; i < pos.size(); ++i) score += Dot(nrm[i], pos[i] - inside);
  if (score >= 0) return;
  for (auto& n : nrm) n = n * -1;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    std::swap(faces[i][1], faces[i][2]);
    std::swap(tfaces[i][1], tfaces[i][2]);
  }
}

// Sums the tetrahedra between the origin and each face. For a closed mesh the parts outside
// cancel, and the result is positive when faces wind counter-clockwise seen from outside. For the
// corner tetrahedron with unit edges on the axes, the slanted face gives 1/6 and the three through
// the origin give 0.
double Mesh::SignedVolume() const {
  double v = 0;
  for (const auto& f : faces) v += Dot(pos[f[0]], Cross(pos[f[1]], pos[f[2]])) / 6;
  return v;
}

// Samples f on nu by nv cells over 0..1 and joins the points into triangles. The normals point
// along the u direction crossed with the v direction, so the sense in which f runs decides which
// side is the front.
Mesh Grid(int nu, int nv, const std::function<V3(double, double)>& f,
          const std::function<V2(double, double)>& tex, bool wrapU, bool wrapV) {
  Mesh m;
  // A wrapped direction has one position fewer, as its last is its first. Texture coordinates keep
  // the full count: with nu = 4 and wrapU there are 4 positions a row but 5 texture points, so the
  // seam can hold both u = 0 and u = 1.
  int cols = wrapU ? nu : nu + 1, rows = wrapV ? nv : nv + 1;
  std::vector<int> index(static_cast<std::size_t>((nu + 1) * (nv + 1)));
  auto at = [&](int i, int j) -> int& { return index[static_cast<std::size_t>(j * (nu + 1) + i)]; };
  for (int j = 0; j < rows; ++j) {
    double v = static_cast<double>(j) / nv;
    // A row whose points all coincide is a pole: one vertex serves it.
    V3 first = f(0, v);
    bool pole = true;
    // Only the points between the ends are compared with the first, so nu must be at least 2 for a
    // row to be told from a pole.
    for (int i = 1; i < nu && pole; ++i)
      if (Length(f(static_cast<double>(i) / nu, v) - first) > 1e-9) pole = false;
    int poleIndex = pole ? m.AddVertex(first) : -1;
    for (int i = 0; i < cols; ++i) at(i, j) = pole ? poleIndex : m.AddVertex(f(static_cast<double>(i) / nu, v));
    // The extra column repeats the first column's indices, so the loop over the cells needs no
    // special case at the seam.
    if (wrapU) at(nu, j) = at(0, j);
  }
  if (wrapV)
    for (int i = 0; i <= nu; ++i) at(i, nv) = at(i, 0);
  std::vector<int> tindex(static_cast<std::size_t>((nu + 1) * (nv + 1)));
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      V2 t = tex(static_cast<double>(i) / nu, static_cast<double>(j) / nv);
      tindex[static_cast<std::size_t>(j * (nu + 1) + i)] = m.AddUv(t.u, t.v);
    }
  auto tat = [&](int i, int j) { return tindex[static_cast<std::size_t>(j * (nu + 1) + i)]; };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      int ta = tat(i, j), tb = tat(i + 1, j), tc = tat(i + 1, j + 1), td = tat(i, j + 1);
      // The cell is split along a-c. Beside a pole two corners share an index, so one of the two
      // triangles is dropped and the other closes the fan.
      if (a != b && b != c && a != c) m.AddTriangle(a, b, c, ta, tb, tc);
      if (a != c && c != d && a != d) m.AddTriangle(a, c, d, ta, tc, td);
    }
  m.SmoothNormals();
  return m;
}

// Turns a profile of {radius, y} pairs about the y axis; it needs at least two points. A profile
// that climbs in y gets normals facing the axis and one that descends gets them facing away, so
// EnsureOutward may be needed afterwards.
Mesh Revolve(const std::vector<std::array<double, 2>>& profile, int segments, double u0,
             double u1, double v0, double v1) {
  // Texture v follows the length along the profile and not the point number, which avoids
  // stretching: for pieces of length 1 and 3 the middle point lies at a quarter, not at half.
  std::vector<double> along(profile.size(), 0);
  for (std::size_t i = 1; i < profile.size(); ++i)
    along[i] = along[i - 1] + std::hypot(profile[i][0] - profile[i - 1][0],
                                         profile[i][1] - profile[i - 1][1]);
  double total = along.back() > 0 ? along.back() : 1;
  int n = static_cast<int>(profile.size()) - 1;
  auto point = [&](double u, double v) {
    // Grid passes v as j / n; rounding recovers j where the product falls just short of a whole
    // number and truncation would pick the point before.
    int k = std::min(static_cast<int>(std::lround(v * n)), n);
    double a = 2 * kPi * u, r = profile[static_cast<std::size_t>(k)][0];
    return V3{r * std::cos(a), profile[static_cast<std::size_t>(k)][1], r * std::sin(a)};
  };
  // u runs against the angle so that a texture reads left to right from outside.
  auto tex = [&](double u, double v) {
    int k = std::min(static_cast<int>(std::lround(v * n)), n);
    return V2{u0 + (u1 - u0) * (1 - u), v0 + (v1 - v0) * along[static_cast<std::size_t>(k)] / total};
  };
  return Grid(segments, n, point, tex, true);
}

// Sweeps a circle along c(t), t from 0 to 1. For a closed tube c must also answer slightly below 0
// and above 1, continuing the loop, because the tangent at the joint is taken across it.
Mesh Tube(const std::function<V3(double)>& c, double radius, int along, int around, bool closed,
          double uRepeat, double vRepeat, double v0, double v1) {
  // Frames by parallel transport; on a closed curve the leftover twist is spread evenly.
  int n = along;
  std::vector<V3> pts(static_cast<std::size_t>(n + 1)), tan(pts.size()), nor(pts.size());
  for (int i = 0; i <= n; ++i) pts[static_cast<std::size_t>(i)] = c(static_cast<double>(i) / n);
  for (int i = 0; i <= n; ++i) {
    double t = static_cast<double>(i) / n, h = 1e-4;
    double ta = closed ? t - h : std::max(0.0, t - h), tb = closed ? t + h : std::min(1.0, t + h);
    tan[static_cast<std::size_t>(i)] = Normalize(c(tb) - c(ta));
  }
  V3 t0 = tan[0];
  // The helper axis must not be nearly parallel to the tangent, or the cross product below would
  // vanish.
  V3 seed = std::fabs(t0.y) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
  nor[0] = Normalize(Cross(Cross(t0, seed), t0));
  for (int i = 1; i <= n; ++i) {
    V3 t = tan[static_cast<std::size_t>(i)];
    V3 prev = nor[static_cast<std::size_t>(i - 1)];
    // Carries the previous normal on by removing its part along the new tangent. The steps must be
    // short enough that the curve never turns by 90 degrees in one, where little or nothing of the
    // normal would be left.
    nor[static_cast<std::size_t>(i)] = Normalize(prev - t * Dot(prev, t));
  }
  double twist = 0;
  if (closed) {
    V3 a = nor[0], b = nor[static_cast<std::size_t>(n)];
    V3 bn = Cross(tan[0], a);
    // Signed angle from the first frame's normal to the last one's, measured about the first
    // tangent.
    twist = std::atan2(Dot(b, bn), Dot(b, a));
  }
  auto frame = [&](double u, double v, V3& centre, V3& dir) {
    int i = std::min(static_cast<int>(std::lround(u * n)), n);
    V3 t = tan[static_cast<std::size_t>(i)], nn = nor[static_cast<std::size_t>(i)];
    V3 bb = Cross(t, nn);
    // Subtracting twist * u brings the last ring round to meet the first exactly. The minus before
    // v makes the circle run so that Grid's faces look outward.
    double phi = -2 * kPi * v - twist * u;
    dir = nn * std::cos(phi) + bb * std::sin(phi);
    centre = pts[static_cast<std::size_t>(i)];
  };
  Mesh m = Grid(
      n, around,
      [&](double u, double v) {
        V3 centre, dir;
        frame(u, v, centre, dir);
        return centre + dir * radius;
      },
      [&](double u, double v) { return V2{u * uRepeat, v0 + (v1 - v0) * v * vRepeat}; }, closed,
      true);
  // Analytic normals are exact for a tube; the grid's would only approximate them.
  for (int j = 0; j < around; ++j)
    for (int i = 0; i < (closed ? n : n + 1); ++i) {
      V3 centre, dir;
      frame(static_cast<double>(i) / n, static_cast<double>(j) / around, centre, dir);
      // Grid numbers rows first when a row is not a pole; tubes never have poles.
      m.nrm[static_cast<std::size_t>(j * (closed ? n : n + 1) + i)] = dir;
    }
  m.OrientFaces();
  return m;
}

// The outline must run counter-clockwise seen from +z, since the wall normals are taken from the
// edge direction. The caps are fans around the mean of the corners, so that point has to see the
// whole outline. Caps and walls use separate vertices, which keeps the rim sharp.
Mesh ExtrudeFlat(const std::vector<std::array<double, 2>>& outline, double depth, double u0,
                 double v0, double u1, double v1) {
  Mesh m;
  double minx = 1e30, miny = 1e30, maxx = -1e30, maxy = -1e30, cx = 0, cy = 0;
  for (auto p : outline) {
    minx = std::min(minx, p[0]);
    maxx = std::max(maxx, p[0]);
    miny = std::min(miny, p[1]);
    maxy = std::max(maxy, p[1]);
    cx += p[0];
    cy += p[1];
  }
  cx /= static_cast<double>(outline.size());
  cy /= static_cast<double>(outline.size());
  auto planar = [&](double x, double y) {
    // The outline needs some width and some height, as both are divisors here.
    return m.AddUv(u0 + (u1 - u0) * (x - minx) / (maxx - minx),
                   v0 + (v1 - v0) * (y - miny) / (maxy - miny));
  };
  double h = depth / 2;
  std::size_t n = outline.size();
  for (int side = 0; side < 2; ++side) {
    double z = side == 0 ? h : -h;
    V3 nn = {0, 0, side == 0 ? 1.0 : -1.0};
    int c = m.AddVertex({cx, cy, z}, nn);
    int tc = planar(cx, cy);
    std::vector<int> ring, tring;
    for (auto p : outline) {
      ring.push_back(m.AddVertex({p[0], p[1], z}, nn));
      tring.push_back(planar(p[0], p[1]));
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t k = (i + 1) % n;
      if (side == 0) m.AddTriangle(c, ring[i], ring[k], tc, tring[i], tring[k]);
      else m.AddTriangle(c, ring[k], ring[i], tc, tring[k], tring[i]);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    auto a = outline[i], b = outline[(i + 1) % n];
    // The edge direction turned clockwise by 90 degrees: for the bottom edge (1, 0) this is (0,
    // -1), away from the shape.
    V3 nn = Normalize({b[1] - a[1], -(b[0] - a[0]), 0});
    int p0 = m.AddVertex({a[0], a[1], h}, nn), p1 = m.AddVertex({b[0], b[1], h}, nn);
    int p2 = m.AddVertex({b[0], b[1], -h}, nn), p3 = m.AddVertex({a[0], a[1], -h}, nn);
    int t0 = planar(a[0], a[1]), t1 = planar(b[0], b[1]);
    // Front and back corners share a texture point, so the picture's colour at the rim is drawn
    // straight across the depth.
    m.AddTriangle(p0, p3, p2, t0, t0, t1);
    m.AddTriangle(p0, p2, p1, t0, t1, t1);
  }
  m.OrientFaces();
  return m;
}

// lo must lie below hi on each axis, or normals and winding no longer agree. Each side has four
// vertices of its own, 24 in all, for hard edges, and shows the full texture rectangle.
Mesh Box(V3 lo, V3 hi, double u0, double v0, double u1, double v1) {
  Mesh m;
  // Each face: its normal and two in-plane axes (right, up) as seen from outside.
  struct Face {
    V3 n, right, up;
  };
  // In each row right crossed with up gives n, which makes the triangles below wind
  // counter-clockwise from outside. A changed row has to keep this.
  const Face faces[6] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  V3 c = (lo + hi) * 0.5, half = (hi - lo) * 0.5;
  auto scaleBy = [&](V3 d) { return V3{d.x * half.x, d.y * half.y, d.z * half.z}; };
  for (const Face& f : faces) {
    V3 centre = c + scaleBy(f.n);
    V3 r = scaleBy(f.right), u = scaleBy(f.up);
    int a = m.AddVertex(centre - r - u, f.n), b = m.AddVertex(centre + r - u, f.n);
    int cc = m.AddVertex(centre + r + u, f.n), d = m.AddVertex(centre - r + u, f.n);
    int ta = m.AddUv(u0, v0), tb = m.AddUv(u1, v0), tc = m.AddUv(u1, v1), td = m.AddUv(u0, v1);
    m.AddTriangle(a, b, cc, ta, tb, tc);
    m.AddTriangle(a, cc, d, ta, tc, td);
  }
  return m;
}

// Returns the first problem found, or an empty string when there is none. The list sizes are
// compared first because the loops below index nrm by vertex and tfaces by face.
std::string CheckMesh(const Mesh& m) {
  char msg[160];
  if (m.nrm.size() != m.pos.size()) return "normal count differs from vertex count";
  if (m.tfaces.size() != m.faces.size()) return "texture-face count differs from face count";
  if (m.faces.empty()) return "no faces";
  auto finite = [](V3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  for (std::size_t i = 0; i < m.pos.size(); ++i) {
    if (!finite(m.pos[i]) || !finite(m.nrm[i])) {
      std::snprintf(msg, sizeof msg, "vertex %zu is not finite", i);
      return msg;
    }
    double l = Length(m.nrm[i]);
    // SmoothNormals and Weld normalize what they write; this catches meshes whose normals were set
    // by hand or scaled.
    if (std::fabs(l - 1) > 1e-4) {
      std::snprintf(msg, sizeof msg, "normal %zu has length %g", i, l);
      return msg;
    }
  }
  for (const auto& t : m.uv)
    if (!std::isfinite(t.u) || !std::isfinite(t.v)) return "texture coordinate not finite";
  for (std::size_t i = 0; i < m.faces.size(); ++i)
    for (int j = 0; j < 3; ++j) {
      if (m.faces[i][j] < 0 || static_cast<std::size_t>(m.faces[i][j]) >= m.pos.size() ||
          m.tfaces[i][j] < 0 || static_cast<std::size_t>(m.tfaces[i][j]) >= m.uv.size()) {
        std::snprintf(msg, sizeof msg, "face %zu has an index out of range", i);
        return msg;
      }
    }
  return {};
}

// Writes the counts of vertices and faces, positions, faces, then texture points and texture
// faces, each after its own count. The normals come last without a count, one per vertex, so a
// reader takes the first number again. Indices start at 0.
bool WriteModel(const Mesh& m, const std::string& path) {
  // The pointer closes the file on each way out; when the open failed it is null and fclose is not
  // called.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  std::FILE* out = f.get();
  // Values are rounded to six significant digits; a tiny value is written as 0 rather
  // than in exponent form, which keeps the files short and easy to read.
  auto num = [](double v) { return std::fabs(v) < 5e-7 ? 0.0 : v; };
  std::fprintf(out, "%zu %zu\n", m.pos.size(), m.faces.size());
  for (auto p : m.pos) std::fprintf(out, "%.6g %.6g %.6g\n", num(p.x), num(p.y), num(p.z));
  for (auto t : m.faces) std::fprintf(out, "%d %d %d\n", t[0], t[1], t[2]);
  std::fprintf(out, "%zu\n", m.uv.size());
  for (auto t : m.uv) std::fprintf(out, "%.6g %.6g\n", num(t.u), num(t.v));
  std::fprintf(out, "%zu\n", m.tfaces.size());
  for (auto t : m.tfaces) std::fprintf(out, "%d %d %d\n", t[0], t[1], t[2]);
  for (auto n : m.nrm) std::fprintf(out, "%.6g %.6g %.6g\n", num(n.x), num(n.y), num(n.z));
  return std::ferror(out) == 0;
}

}  // namespace assets
