// The mesh-to-text path of the import: clean, simplify, make normals and texture
// coordinates, fit to the plate, write. Works on float arrays as the file gave them.
#include "mesh_bake.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "plate_fit.h"

namespace vmodel {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Faces meeting at a sharper angle than this keep their own normals (a cube stays a
// cube); flatter ones share a smooth normal (a sphere stays round).
const double kCreaseCos = std::cos(60 * kPi / 180);
// A mesh of more than this many times the budget is thinned by the fast simplifier first.
constexpr std::size_t kCarefulInputTimesBudget = 8;
// Corners with more faces around them than this get one smooth normal: the crease test
// costs the square of the count.
constexpr std::size_t kCreaseFanLimit = 64;

struct F3 {
  float x, y, z;
};
struct F2 {
  float u, v;
};
struct D3 {
  double x, y, z;
};
D3 Sub(const F3& a, const F3& b) { return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z}; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool Finite(const F3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Unit vector in single precision, or nothing when the direction is unknown.
bool Unit(const D3& d, F3& out) {
  const double len = std::sqrt(Dot(d, d));
  if (!(len > 0) || !std::isfinite(len)) return false;
  out = {float(d.x / len), float(d.y / len), float(d.z / len)};
  return Finite(out) && (out.x != 0 || out.y != 0 || out.z != 0);
}

// Twice the triangle's area as a vector along its normal (counter-clockwise front).
D3 FaceCross(const F3* pos, const std::uint32_t* t) { return Cross(Sub(pos[t[1]], pos[t[0]]), Sub(pos[t[2]], pos[t[0]])); }

// The turn that brings the up axis to +y. A z axis turns about x, so that a Z-up model's
// front (-y) faces the camera (+z); -y turns half round x, keeping x to the right; an x
// axis turns about z, keeping the side that faced the camera.
F3 TurnUpright(const F3& p, UpAxis up) {
  switch (up) {
    case UpAxis::kY: return p;
    case UpAxis::kNegY: return {p.x, -p.y, -p.z};
    case UpAxis::kZ: return {p.x, p.z, -p.y};
    case UpAxis::kNegZ: return {p.x, -p.z, p.y};
    case UpAxis::kX: return {-p.y, p.x, p.z};
    case UpAxis::kNegX: return {p.y, -p.x, p.z};
  }
  return p;
}

// Normals per corner from the surface: faces round a corner's position whose normals lie
// within the crease angle of the corner's own face are averaged, weighted by area.
std::vector<F3> CreaseNormals(const std::vector<F3>& pos, const std::vector<std::uint32_t>& idx) {
  const std::size_t tris = idx.size() / 3;
  // Corners at the same place are one point of the surface, whatever else differs.
  std::vector<unsigned> at(pos.size());
  const std::size_t points = meshopt_generateVertexRemap(at.data(), nullptr, pos.size(), pos.data(), pos.size(), sizeof(F3));
  std::vector<std::size_t> start(points + 1, 0);
  for (std::uint32_t v : idx) ++start[at[v] + 1];
  for (std::size_t p = 0; p < points; ++p) start[p + 1] += start[p];
  std::vector<std::uint32_t> around(idx.size());
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t c = 0; c < idx.size(); ++c) around[fill[at[idx[c]]]++] = static_cast<std::uint32_t>(c / 3);
  }
  std::vector<D3> area(tris);
  std::vector<F3> unit(tris);
  for (std::size_t t = 0; t < tris; ++t) {
    area[t] = FaceCross(pos.data(), &idx[t * 3]);
    if (!Unit(area[t], unit[t])) unit[t] = {0, 1, 0};
  }
  std::vector<F3> out(idx.size());
  for (std::size_t c = 0; c < idx.size(); ++c) {
    const std::size_t t = c / 3, p = at[idx[c]];
    const bool crease = start[p + 1] - start[p] <= kCreaseFanLimit;
    const D3 own = {unit[t].x, unit[t].y, unit[t].z};
    D3 sum = {0, 0, 0};
    for (std::size_t k = start[p]; k < start[p + 1]; ++k) {
      const std::uint32_t s = around[k];
      if (crease && Dot(own, {unit[s].x, unit[s].y, unit[s].z}) < kCreaseCos) continue;
      sum = {sum.x + area[s].x, sum.y + area[s].y, sum.z + area[s].z};
    }
    if (!Unit(sum, out[c])) out[c] = unit[t];
  }
  return out;
}

// Texture coordinates for a model without its own, from the fitted positions: round the
// vertical axis (sphere) or projected along each face's main axis (box). Per corner, so a
// face across the sphere's seam takes the coordinates on one side of it.
std::vector<F2> MakeUvs(const std::vector<F3>& corner, UvMode mode) {
  std::vector<F2> uv(corner.size());
  const double span = 2 * plate_fit::kFileRadius;
  for (std::size_t t = 0; t + 2 < corner.size(); t += 3) {
    if (mode == UvMode::kBox) {
      const D3 n = Cross(Sub(corner[t + 1], corner[t]), Sub(corner[t + 2], corner[t]));
      const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
      for (std::size_t k = t; k < t + 3; ++k) {
        const F3& p = corner[k];
        double a, b;
        if (ax >= ay && ax >= az)
          a = n.x > 0 ? -p.z : p.z, b = p.y;
        else if (ay >= az)
          a = p.x, b = n.y > 0 ? -p.z : p.z;
        else
          a = n.z > 0 ? p.x : -p.x, b = p.y;
        uv[k] = {float(a / span + 0.5), float(b / span + 0.5)};
      }
      continue;
    }
    for (std::size_t k = t; k < t + 3; ++k) {
      const F3& p = corner[k];
      const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
      const double u = 0.5 + std::atan2(double(p.x), double(p.z)) / (2 * kPi);
      const double v = r > 0 ? 0.5 + std::asin(std::clamp(p.y / r, -1.0, 1.0)) / kPi : 0.5;
      uv[k] = {float(u), float(v)};
    }
    const float lo = std::min({uv[t].u, uv[t + 1].u, uv[t + 2].u});
    const float hi = std::max({uv[t].u, uv[t + 1].u, uv[t + 2].u});
    if (hi - lo > 0.5f)
      for (std::size_t k = t; k < t + 3; ++k)
        if (uv[k].u < 0.5f) uv[k].u += 1;
  }
  return uv;
}

// Drops triangles that cannot be drawn: an index outside the vertices, a corner used
// twice, a position that is not a finite number, no area. Returns how many are kept.
std::size_t KeepDrawable(std::vector<std::uint32_t>& idx, const F3* pos, std::size_t vertices) {
  std::size_t kept = 0;
  for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
    const std::uint32_t a = idx[t], b = idx[t + 1], c = idx[t + 2];
    if (a >= vertices || b >= vertices || c >= vertices || a == b || b == c || a == c) continue;
    if (!Finite(pos[a]) || !Finite(pos[b]) || !Finite(pos[c])) continue;
    const D3 n = FaceCross(pos, &idx[t]);
    const double len2 = Dot(n, n);
    if (!(len2 > 0) || !std::isfinite(len2)) continue;
    idx[kept * 3] = a, idx[kept * 3 + 1] = b, idx[kept * 3 + 2] = c;
    ++kept;
  }
  idx.resize(kept * 3);
  return kept;
}

// Merges equal vertices of the given streams (all of vertices entries) and renumbers the
// triangles; returns the new vertex count.
std::size_t Weld(std::vector<std::uint32_t>& idx, std::size_t vertices, std::initializer_list<std::pair<void*, std::size_t>> streams) {
  std::vector<meshopt_Stream> desc;
  for (const auto& [data, size] : streams) desc.push_back({data, size, size});
  std::vector<unsigned> remap(vertices);
  const std::size_t unique =
      meshopt_generateVertexRemapMulti(remap.data(), idx.data(), idx.size(), vertices, desc.data(), desc.size());
  meshopt_remapIndexBuffer(idx.data(), idx.data(), idx.size(), remap.data());
  for (const auto& [data, size] : streams) meshopt_remapVertexBuffer(data, data, vertices, size, remap.data());
  return unique;
}

void AppendNumber(std::string& out, float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}
void AppendNumber(std::string& out, std::size_t v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <class... T>
void Line(std::string& out, T... values) {
  bool first = true;
  ((first ? void() : out.push_back(' '), AppendNumber(out, values), first = false), ...);
  out.push_back('\n');
}

}  // namespace

BakeResult Bake(SourceMesh& m, const BakeOptions& options) {
  BakeResult r;
  const auto step = [&options](double done) {
    if (options.progress) options.progress(done);
  };
  std::size_t n = m.positions.size() / 3;
  m.positions.resize(n * 3);
  if (m.normals.size() != n * 3) m.normals.clear();
  if (m.uvs.size() != n * 2 || options.uv != UvMode::kKeep) m.uvs.clear();
  m.indices.resize(m.indices.size() / 3 * 3);
  r.trianglesIn = m.indices.size() / 3;

  auto* pos = reinterpret_cast<F3*>(m.positions.data());
  auto* nrm = reinterpret_cast<F3*>(m.normals.data());
  if (options.up != UpAxis::kY) {
    for (std::size_t i = 0; i < n; ++i) pos[i] = TurnUpright(pos[i], options.up);
    if (!m.normals.empty())
      for (std::size_t i = 0; i < n; ++i) nrm[i] = TurnUpright(nrm[i], options.up);
  }

  const std::size_t kept = KeepDrawable(m.indices, pos, n);
  r.trianglesDropped = r.trianglesIn - kept;
  if (kept == 0) {
    r.error = r.trianglesIn == 0 ? "no triangles in the file (points or lines only, or empty)"
                                 : "no triangle with an area in the file";
    return r;
  }

  // The file's normals serve only when every one that is used is a direction.
  bool fileNormals = !m.normals.empty();
  for (std::size_t c = 0; fileNormals && c < m.indices.size(); ++c) {
    F3 unit;
    const F3& v = nrm[m.indices[c]];
    if (!Finite(v) || !Unit({v.x, v.y, v.z}, unit)) fileNormals = false;
  }
  for (float& v : m.uvs)
    if (!std::isfinite(v)) v = 0;

  // A simplified surface gets normals of its own: the file's belong to the faces it lost.
  const std::size_t target = std::max<std::size_t>(options.budget, 1);
  const bool simplify = kept > target;
  if (simplify) fileNormals = false;
  if (!fileNormals) m.normals.clear();

  // Vertices that differ in nothing are one vertex, so the simplifier sees the surface's
  // connectivity and the output no duplicates.
  if (!m.normals.empty() && !m.uvs.empty())
    n = Weld(m.indices, n, {{m.positions.data(), 12}, {m.normals.data(), 12}, {m.uvs.data(), 8}});
  else if (!m.normals.empty())
    n = Weld(m.indices, n, {{m.positions.data(), 12}, {m.normals.data(), 12}});
  else if (!m.uvs.empty())
    n = Weld(m.indices, n, {{m.positions.data(), 12}, {m.uvs.data(), 8}});
  else
    n = Weld(m.indices, n, {{m.positions.data(), 12}});
  pos = reinterpret_cast<F3*>(m.positions.data());
  nrm = reinterpret_cast<F3*>(m.normals.data());
  step(0.3);

  if (simplify) {
    // The careful simplifier's time grows with its input (about 0.75 s for a million
    // triangles, as long as the rest of the bake and the walk together): far above the
    // budget, the fast one takes the mesh down to a few times the budget first, a grid
    // far finer than what the careful one then removes.
    if (m.indices.size() / 3 > kCarefulInputTimesBudget * target) {
      std::vector<std::uint32_t> fewer(m.indices.size());
      const std::size_t got = meshopt_simplifySloppy(fewer.data(), m.indices.data(), m.indices.size(), m.positions.data(),
                                                     n, sizeof(F3), kCarefulInputTimesBudget * target * 3, 1.0f, nullptr);
      if (got / 3 > target) {
        fewer.resize(got);
        m.indices.swap(fewer);
      }
    }
    std::vector<std::uint32_t> out(m.indices.size());
    std::size_t got = meshopt_simplify(out.data(), m.indices.data(), m.indices.size(), m.positions.data(), n,
                                       sizeof(F3), target * 3, 1.0f, 0, nullptr);
    // Borders and seams may stop the careful simplifier short of the budget; the sloppy
    // one ignores them.
    if (got > target * 3) {
      std::vector<std::uint32_t> in(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
      got = meshopt_simplifySloppy(out.data(), in.data(), in.size(), m.positions.data(), n, sizeof(F3), target * 3,
                                   1.0f, nullptr);
    }
    out.resize(got);
    m.indices.swap(out);
    r.simplified = true;
    if (KeepDrawable(m.indices, pos, n) == 0) {
      r.error = "nothing left after simplifying to " + std::to_string(target) + " triangles";
      return r;
    }
  }
  const std::size_t tris = m.indices.size() / 3;
  step(0.6);

  // Per corner from here on; the writer welds again.
  std::vector<F3> cornerPos(tris * 3), cornerNrm;
  std::vector<F2> cornerUv;
  for (std::size_t c = 0; c < tris * 3; ++c) cornerPos[c] = pos[m.indices[c]];
  if (fileNormals) {
    cornerNrm.resize(tris * 3);
    for (std::size_t c = 0; c < tris * 3; ++c) {
      const F3& v = nrm[m.indices[c]];
      Unit({v.x, v.y, v.z}, cornerNrm[c]);
    }
  } else {
    std::vector<F3> compact(n);
    std::copy(pos, pos + n, compact.begin());
    cornerNrm = CreaseNormals(compact, m.indices);
    r.normalsGenerated = true;
  }
  if (!m.uvs.empty()) {
    cornerUv.resize(tris * 3);
    for (std::size_t c = 0; c < tris * 3; ++c)
      cornerUv[c] = {m.uvs[m.indices[c] * 2], m.uvs[m.indices[c] * 2 + 1]};
  }
  m = SourceMesh();

  // Fit to the plate: centred on the stand, sized by its rule; a model that still
  // reaches too far (a flat one close to the eye) is made smaller until it does not.
  plate_fit::Placement fit = plate_fit::Fit(cornerPos);
  {
    float lo[3] = {cornerPos[0].x, cornerPos[0].y, cornerPos[0].z}, hi[3] = {lo[0], lo[1], lo[2]};
    for (const F3& p : cornerPos) {
      lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y), lo[2] = std::min(lo[2], p.z);
      hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y), hi[2] = std::max(hi[2], p.z);
    }
    for (int k = 0; k < 3; ++k) r.extent[k] = double(hi[k]) - lo[k];
  }
  std::vector<F3> fitted(cornerPos.size());
  for (int attempt = 0; attempt < 40; ++attempt) {
    for (std::size_t c = 0; c < cornerPos.size(); ++c)
      fitted[c] = {float((cornerPos[c].x - fit.cx) * fit.factor), float((cornerPos[c].y - fit.cy) * fit.factor),
                   float((cornerPos[c].z - fit.cz) * fit.factor)};
    r.reach = plate_fit::Reach(fitted);
    if (r.reach <= plate_fit::kMaxReach) break;
    fit.factor *= 0.9;
  }
  cornerPos.swap(fitted);
  if (cornerUv.empty()) {
    r.uvsMade = options.uv == UvMode::kBox ? UvMode::kBox : UvMode::kSphere;
    cornerUv = MakeUvs(cornerPos, r.uvsMade);
  }

  // Vertices are (position, normal) pairs, texture coordinates a list of their own.
  struct PN {
    F3 p, n;
  };
  std::vector<PN> pn(cornerPos.size());
  for (std::size_t c = 0; c < pn.size(); ++c) pn[c] = {cornerPos[c], cornerNrm[c]};
  std::vector<std::uint32_t> faces(pn.size()), texFaces(pn.size());
  std::vector<unsigned> remap(pn.size());
  const std::size_t verts = meshopt_generateVertexRemap(remap.data(), nullptr, pn.size(), pn.data(), pn.size(), sizeof(PN));
  meshopt_remapIndexBuffer(faces.data(), nullptr, pn.size(), remap.data());
  meshopt_remapVertexBuffer(pn.data(), pn.data(), pn.size(), sizeof(PN), remap.data());
  const std::size_t uvCount =
      meshopt_generateVertexRemap(remap.data(), nullptr, cornerUv.size(), cornerUv.data(), cornerUv.size(), sizeof(F2));
  meshopt_remapIndexBuffer(texFaces.data(), nullptr, cornerUv.size(), remap.data());
  meshopt_remapVertexBuffer(cornerUv.data(), cornerUv.data(), cornerUv.size(), sizeof(F2), remap.data());

  step(0.8);
  std::string& t = r.text;
  t.reserve(verts * 80 + tris * 40);
  Line(t, verts, tris);
  for (std::size_t v = 0; v < verts; ++v) Line(t, pn[v].p.x, pn[v].p.y, pn[v].p.z);
  for (std::size_t f = 0; f < tris; ++f) Line(t, std::size_t{faces[f * 3]}, std::size_t{faces[f * 3 + 1]}, std::size_t{faces[f * 3 + 2]});
  Line(t, uvCount);
  for (std::size_t k = 0; k < uvCount; ++k) Line(t, cornerUv[k].u, cornerUv[k].v);
  Line(t, tris);
  for (std::size_t f = 0; f < tris; ++f)
    Line(t, std::size_t{texFaces[f * 3]}, std::size_t{texFaces[f * 3 + 1]}, std::size_t{texFaces[f * 3 + 2]});
  for (std::size_t v = 0; v < verts; ++v) Line(t, pn[v].n.x, pn[v].n.y, pn[v].n.z);

  r.trianglesOut = tris;
  r.vertices = verts;
  r.texCoords = uvCount;
  return r;
}

}  // namespace vmodel
