// Fuzzes our side of the import, the mesh-to-text path: the bytes become a triangle soup
// (positions with NaN, infinities, huge and repeated values; indices out of range and
// repeated; normals and texture coordinates present or not), which is baked with a small
// budget. A bake that succeeds must give a file the program's loader reads, with the
// counts the bake reported, unit normals, no more triangles than the budget, and a
// model that fits the plate.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "assets/Alltypes.h"
#include "mesh_bake.h"
#include "plate_fit.h"

namespace {

struct Bytes {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  float Float() {
    // A few special values often, any bit pattern sometimes, small grid values mostly.
    const std::uint8_t kind = Byte();
    switch (kind % 16) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::numeric_limits<float>::infinity();
      case 2:
        return -std::numeric_limits<float>::infinity();
      case 3:
        return std::numeric_limits<float>::max();
      case 4:
        return std::numeric_limits<float>::denorm_min();
      case 5: {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
      }
      default:
        return static_cast<float>(static_cast<std::int8_t>(Byte())) / 8.0f;
    }
  }
};

void Fail(const char* what) {
  __builtin_printf("import_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  const std::uint8_t flags = in.Byte();
  const std::size_t vertices = in.Byte() % 48 + 1;
  vmodel::SourceMesh mesh;
  vmodel::BakeOptions options;
  options.budget = in.Byte() % 40 + 1;
  options.up = static_cast<vmodel::UpAxis>(((flags >> 6) * 2 + ((flags >> 2) & 1)) % 6);
  options.uv = flags & 8 ? vmodel::UvMode::kBox : flags & 16 ? vmodel::UvMode::kSphere : vmodel::UvMode::kKeep;
  for (std::size_t v = 0; v < vertices * 3; ++v) mesh.positions.push_back(in.Float());
  if (flags & 1)
    for (std::size_t v = 0; v < vertices * 3; ++v) mesh.normals.push_back(in.Float());
  if (flags & 2)
    for (std::size_t v = 0; v < vertices * 2; ++v) mesh.uvs.push_back(in.Float());
  // Index soup: the rest of the input, a few of them past the end of the vertices.
  while (in.left > 0) mesh.indices.push_back(in.Byte() % (vertices + 2));
  if (flags & 32) mesh.indices.push_back(0xFFFFFFFFu);

  const vmodel::BakeResult r = vmodel::Bake(mesh, options);
  if (!r.error.empty()) {
    if (!r.text.empty()) Fail("an error with a model");
    return 0;
  }
  if (r.trianglesOut == 0 || r.trianglesOut > options.budget) Fail("triangles outside 1..budget");
  if (r.trianglesOut + r.trianglesDropped > r.trianglesIn && !r.simplified) Fail("more triangles out than in");
  if (!(r.reach <= plate_fit::kMaxReach)) Fail("the model does not fit the plate");

  Tmodel model;
  model.LoadFromText(r.text.data(), r.text.size());  // throws (and so fails) on a bad file
  if (static_cast<std::size_t>(model.vertexCount) != r.vertices ||
      static_cast<std::size_t>(model.faceCount) != r.trianglesOut ||
      static_cast<std::size_t>(model.texFaceCount) != r.trianglesOut ||
      static_cast<std::size_t>(model.texCoordCount) != r.texCoords)
    Fail("the file's counts differ from the bake's");
  for (std::int32_t v = 0; v < model.vertexCount; ++v) {
    const Tvec3& n = model.normals[static_cast<std::size_t>(v)];
    const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    if (!(std::fabs(len - 1) < 1e-3)) Fail("a normal that is not a unit vector");
    const Tvec3& p = model.vertices[static_cast<std::size_t>(v)];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) Fail("a position that is no number");
  }
  for (std::int32_t t = 0; t < model.texCoordCount; ++t) {
    const Tvec2& uv = model.texCoords[static_cast<std::size_t>(t)];
    if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) Fail("a texture coordinate that is no number");
  }
  return 0;
}
