// Our side of the import: one triangle soup in, one model text file out. Drops what
// cannot be drawn, simplifies to the triangle budget, makes normals and texture
// coordinates where the file has none, and fits the model to the plate. Knows nothing
// of the file formats, so it can be tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vmodel {

// Triangles above which a model is simplified. A frame with an imported model at the
// budget costs at most about one and a half frames with the shipped teapot.
constexpr std::size_t kTriangleBudget = 25000;

// The file's axis that points up; the bake turns it to +y. kY leaves the model as it is.
enum class UpAxis { kY, kNegY, kZ, kNegZ, kX, kNegX };
// kKeep takes the file's coordinates and falls back to kSphere when it has none.
enum class UvMode { kKeep, kSphere, kBox };

// Every mesh of a file, baked into one coordinate system: per-vertex arrays and
// triangles as index triples. normals and uvs are either empty or one entry per vertex.
struct SourceMesh {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex, or empty
  std::vector<float> uvs;        // u, v per vertex, or empty
  std::vector<std::uint32_t> indices;
};

struct BakeOptions {
  std::size_t budget = kTriangleBudget;
  UpAxis up = UpAxis::kY;
  UvMode uv = UvMode::kKeep;
  // Told how far the bake is (0 to 1) between its steps; may be empty.
  std::function<void(double done)> progress;
};

struct BakeResult {
  std::string error;  // empty when text holds a model
  std::string text;   // the model file
  std::size_t trianglesIn = 0, trianglesDropped = 0, trianglesOut = 0;
  std::size_t vertices = 0, texCoords = 0;
  bool simplified = false, normalsGenerated = false;
  UvMode uvsMade = UvMode::kKeep;  // kKeep: the file's
  double extent[3] = {0, 0, 0};    // size before fitting, in the file's units (after --up)
  double reach = 0;                // of the written model on the plate
};

// The source mesh is consumed (its arrays are reused).
BakeResult Bake(SourceMesh& mesh, const BakeOptions& options);

}  // namespace vmodel
