// Tmodel: loading the fixture files under tests/data/model (what loads, with which
// counts and values, and which error each broken file gives) and drawing through real
// GL (OSMesa) in feedback mode, which hands back every triangle Draw issued.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in tests/data, where "model\<name>" names a fixture as the program
// names its model files, and goes back afterwards.
class ModelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    fs::current_path(VITRELLE_TEST_DATA);
  }
  void TearDown() override { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

struct Counts {
  std::int32_t v, f, t, g;
};

void ExpectShape(const Tmodel& m, Counts c) {
  EXPECT_EQ(m.vertexCount, c.v);
  EXPECT_EQ(m.faceCount, c.f);
  EXPECT_EQ(m.texCoordCount, c.t);
  EXPECT_EQ(m.texFaceCount, c.g);
  EXPECT_EQ(m.vertices.size(), static_cast<std::size_t>(c.v + 1));
  EXPECT_EQ(m.normals.size(), static_cast<std::size_t>(c.v + 1));
  EXPECT_EQ(m.faces.size(), static_cast<std::size_t>(c.f + 1));
  EXPECT_EQ(m.texFaces.size(), static_cast<std::size_t>(c.f + 1));  // by the face count
  EXPECT_EQ(m.texCoords.size(), static_cast<std::size_t>(c.t + 1));
}

bool Same(const Tvec3& a, const Tvec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(const Tindex3& a, const Tindex3& b) { return a.a == b.a && a.b == b.b && a.c == b.c; }

TEST(ModelCreate, StartsEmptyWithScale30) {
  Tmodel m;
  EXPECT_EQ(m.vertexCount, 0);
  EXPECT_EQ(m.faceCount, 0);
  EXPECT_EQ(m.texCoordCount, 0);
  EXPECT_EQ(m.texFaceCount, 0);
  EXPECT_EQ(m.scale, 30.0f);
  EXPECT_TRUE(m.vertices.empty() && m.normals.empty() && m.faces.empty() && m.texFaces.empty() &&
              m.texCoords.empty());
}

TEST_F(ModelFiles, LoadsEveryRecordIntoItsPlace) {
  Tmodel m;
  m.scale = 7.0f;
  m.LoadFromFile("model\\tetra.txt");
  ExpectShape(m, {4, 4, 3, 4});
  EXPECT_EQ(m.scale, 7.0f);  // loading never touches it
  EXPECT_TRUE(Same(m.vertices[1], {30, 0, 0}));
  EXPECT_TRUE(Same(m.vertices[3], {0, 0, 30}));
  EXPECT_TRUE(Same(m.faces[0], {0, 2, 1}));
  EXPECT_TRUE(Same(m.faces[3], {1, 2, 3}));
  EXPECT_EQ(m.texCoords[2].u, 0.5f);
  EXPECT_EQ(m.texCoords[2].v, 1.0f);
  EXPECT_TRUE(Same(m.texFaces[1], {1, 2, 0}));
  EXPECT_TRUE(Same(m.texFaces[3], {0, 2, 1}));
  EXPECT_TRUE(Same(m.normals[0], {0, 0, -1}));
  EXPECT_TRUE(Same(m.normals[3], {0.5f, 0.5f, 0.5f}));
  // The spare entries belong to no record and are zero.
  EXPECT_TRUE(Same(m.vertices[4], {0, 0, 0}));
  EXPECT_TRUE(Same(m.faces[4], {0, 0, 0}));
}

// Lines mean nothing, and every byte 0..32 but 26 separates.
TEST_F(ModelFiles, SameNumbersOnAnyLinesLoadTheSameModel) {
  Tmodel ref;
  ref.LoadFromFile("model/tetra.txt");
  for (const char* name : {"model/tetra_one_line.txt", "model/tetra_spread.txt"}) {
    SCOPED_TRACE(name);
    Tmodel m;
    m.LoadFromFile(name);
    ExpectShape(m, {4, 4, 3, 4});
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(Same(m.vertices[i], ref.vertices[i]));
      EXPECT_TRUE(Same(m.normals[i], ref.normals[i]));
      EXPECT_TRUE(Same(m.faces[i], ref.faces[i]));
      EXPECT_TRUE(Same(m.texFaces[i], ref.texFaces[i]));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.texCoords[i].u, ref.texCoords[i].u);
  }
}

// Files that load: where the numbers run out, the rest reads as zeros.
TEST_F(ModelFiles, ShortAndOddFilesLoad) {
  struct Case {
    const char* file;
    Counts counts;
    std::vector<Tvec3> vertices;  // the first entries, as they must read
  };
  const Case cases[] = {
      {"ends_after_faces.txt", {4, 4, 0, 0}, {{0, 0, 0}, {30, 0, 0}}},
      {"ends_in_vertices.txt", {3, 0, 0, 0}, {{1, 2, 3}, {4, 5, 0}, {0, 0, 0}}},
      {"eof_marker.txt", {2, 0, 0, 0}, {{1, 2, 3}, {0, 0, 0}}},
      {"eof_marker_long.txt", {2, 0, 0, 0}, {{1.5f, 2.25f, 0}, {0, 0, 0}}},  // 26 right after a token
      {"counts_minus_one.txt", {-1, -1, -1, -2}, {}},
      {"tex_faces_zero.txt", {4, 4, 3, 0}, {}},
      {"tex_faces_minus_two.txt", {4, 4, 3, -2}, {}},
      {"tex_faces_two.txt", {4, 4, 3, 2}, {}},
      // 32 bytes "00..02" then "0": the run is cut and its rest is the face count
      {"cut_integer.txt", {2, 0, 0, 0}, {{7, 8, 9}, {10, 11, 12}}},
      // a real token is cut after 64 bytes ("+00..01"), its rest "25" is y
      {"cut_real.txt", {1, 0, 0, 0}, {{1, 25, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tmodel m;
    ASSERT_NO_THROW(m.LoadFromFile(std::string("model/") + c.file));
    ExpectShape(m, c.counts);
    for (std::size_t i = 0; i < c.vertices.size(); ++i) {
      EXPECT_TRUE(Same(m.vertices[i], c.vertices[i])) << "vertex " << i;
    }
    if (c.counts.t <= 0) {
      for (std::int32_t i = 0; i < c.counts.v; ++i) EXPECT_TRUE(Same(m.normals[i], {0, 0, 0}));
    }
  }
}

struct FailureCase {
  const char* file;
  const char* kind;
  const char* message;
  std::optional<long long> offset;  // byte offset of the bad token, for numeric input
};

const FailureCase kFailures[] = {
    {"no_such_file.txt", "FileIoError", "File not found", std::nullopt},
    {"no_such_dir/tetra.txt", "FileIoError", "Invalid filename", std::nullopt},
    {"", "FileIoError", "File access denied", std::nullopt},  // the directory model/ itself
    {"vertex_count_minus_two.txt", "RangeCheckError", "Range check error", std::nullopt},
    {"face_count_minus_two.txt", "RangeCheckError", "Range check error", std::nullopt},
    {"texcoord_count_minus_two.txt", "RangeCheckError", "Range check error", std::nullopt},
    {"vertex_count_too_big.txt", "RangeCheckError", "Range check error", std::nullopt},
    {"texcoord_count_too_big.txt", "RangeCheckError", "Range check error", std::nullopt},
    {"vertex_count_max.txt", "RangeCheckError", "Range check error", std::nullopt},
    {"integer_with_point.txt", "NumericInputError", "Invalid numeric input", 0},
    {"long_integer.txt", "NumericInputError", "Invalid numeric input", 0},
    {"exponent_without_digits.txt", "NumericInputError", "Invalid numeric input", 6},
    {"real_with_comma.txt", "NumericInputError", "Invalid numeric input", 4},
    {"face_index_too_big.txt", "ModelIndexError", "face 1, corner 2: vertex index 3, but there are 3 vertices",
     std::nullopt},
    {"face_index_negative.txt", "ModelIndexError", "face 0, corner 1: vertex index -1, but there are 3 vertices",
     std::nullopt},
    {"tex_index_too_big.txt", "ModelIndexError",
     "texture face 0, corner 2: texture-coordinate index 3, but there are 3 texture coordinates", std::nullopt},
    {"more_tex_faces_than_faces.txt", "ModelIndexError", "5 texture faces, but only 4 faces", std::nullopt},
};

TEST_F(ModelFiles, BrokenFilesFailWithTheirError) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.file);
    Tmodel m;
    try {
      m.LoadFromFile(std::string("model\\") + c.file);
      ADD_FAILURE() << "loaded without error";
    } catch (const VitrelleError& e) {
      EXPECT_STREQ(e.kind(), c.kind);
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_NE(e.address(), 0u);
      if (c.offset) {
        const auto* numeric = dynamic_cast<const NumericInputError*>(&e);
        ASSERT_NE(numeric, nullptr);
        EXPECT_EQ(numeric->offset(), *c.offset);
      }
      if (const auto* io = dynamic_cast<const FileIoError*>(&e)) {
        EXPECT_GE(io->code(), 2);
        EXPECT_LE(io->code(), 5);
      }
    }
  }
}

// Bytes above 127 are token bytes, not separators.
TEST(ModelText, HighBytesAreNoSeparators) {
  const std::string text = "1 0 1\xA0" "2 3";
  Tmodel m;
  try {
    m.LoadFromText(text.data(), text.size());
    ADD_FAILURE() << "loaded";
  } catch (const NumericInputError& e) {
    EXPECT_EQ(e.offset(), 4);
  }
}

// Loads the text with the address space narrowed to what the process has and room
// more: the kind of the error the load raised, "" when it loaded.
std::string LoadInNarrowAddressSpace(Tmodel& m, const std::string& text, std::size_t room) {
  rlimit saved{};
  if (getrlimit(RLIMIT_AS, &saved) != 0) return "getrlimit failed";
  long pages = 0;
  {
    std::ifstream statm("/proc/self/statm");
    statm >> pages;
  }
  if (pages <= 0) return "no /proc/self/statm";
  rlimit narrow = saved;
  narrow.rlim_cur = static_cast<rlim_t>(pages) * 4096 + room;
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < narrow.rlim_cur) narrow.rlim_cur = saved.rlim_cur;
  if (setrlimit(RLIMIT_AS, &narrow) != 0) return "setrlimit failed";
  std::string kind;
  try {
    m.LoadFromText(text.data(), text.size());
  } catch (const VitrelleError& e) {
    kind = e.kind();
  } catch (...) {
    kind = "other";
  }
  setrlimit(RLIMIT_AS, &saved);
  return kind;
}

#if defined(__SANITIZE_ADDRESS__)
#define VITRELLE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VITRELLE_UNDER_ASAN 1
#endif
#endif

// Counts that promise far more records than the bytes after them can hold: the file
// loads as before (its counts as read, the missing numbers zeros), but its arrays take
// only what the file could fill, so 20 bytes never reserve gigabytes.
TEST(ModelText, CountsBeyondTheFileReserveLittle) {
#ifdef VITRELLE_UNDER_ASAN
  GTEST_SKIP() << "address space limits do not mix with ASan";
#endif
  struct Case {
    std::string text;
    Counts counts;
    Tindex3 firstFace;
  };
  const Case cases[] = {
      // 178956970 entries of 12 bytes in each of four arrays
      {"178956969 178956969\n", {178956969, 178956969, 0, 0}, {0, 0, 0}},
      // the file ends inside its faces: the vertices it has are all the model's
      {"3 178956969\n0 0 0 1 0 0 0 1 0\n0 1 2\n", {3, 178956969, 0, 0}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Tmodel m;
    ASSERT_EQ(LoadInNarrowAddressSpace(m, c.text, 64u << 20), "");
    EXPECT_EQ(m.vertexCount, c.counts.v);
    EXPECT_EQ(m.faceCount, c.counts.f);
    EXPECT_EQ(m.texCoordCount, c.counts.t);
    EXPECT_EQ(m.texFaceCount, c.counts.g);
    EXPECT_LT(m.vertices.size(), 100000u);
    EXPECT_LT(m.faces.size(), 100000u);
    EXPECT_EQ(m.normals.size(), m.vertices.size());
    EXPECT_EQ(m.texFaces.size(), m.faces.size());
    ASSERT_FALSE(m.faces.empty());
    EXPECT_TRUE(Same(m.faces[0], c.firstFace));
    for (std::size_t i = 1; i < m.faces.size(); ++i) EXPECT_TRUE(Same(m.faces[i], {0, 0, 0})) << "face " << i;
  }
}

// A file whose numbers do fill an array too large for the memory there is: "Out of
// memory" while sizing, not a crash.
TEST(ModelText, OutOfMemoryWhileSizing) {
#ifdef VITRELLE_UNDER_ASAN
  GTEST_SKIP() << "address space limits do not mix with ASan";
#endif
  // 24 MB of single-digit numbers: 4 million vertices, 48 MB for their array.
  std::string text = "178956969 0\n";
  text.reserve(text.size() + (24u << 20));
  while (text.size() < (24u << 20)) text += "1 2 3\n";
  Tmodel m;
  EXPECT_EQ(LoadInNarrowAddressSpace(m, text, 16u << 20), "OutOfMemoryError");
}

// --- drawing ----------------------------------------------------------------------

struct DrawnVertex {
  float x, y, z;  // object coordinates (the projection below maps them one to one)
  float s, t;
};
using Triangle = std::vector<DrawnVertex>;

// Draws the model in feedback mode under a projection that maps object x, y, z in
// -50..50 to window x, y = coordinate + 50 and depth 0.5 - z / 100.
std::vector<Triangle> Drawn(const Tmodel& m) {
  glViewport(0, 0, 100, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-50, 50, -50, 50, -50, 50);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
  glRenderMode(GL_FEEDBACK);
  m.Draw();
  const GLint used = glRenderMode(GL_RENDER);
  EXPECT_GE(used, 0) << "feedback buffer overflow";
  std::vector<Triangle> triangles;
  // Each vertex: x, y, z, then RGBA, then STRQ.
  for (GLint i = 0; i < used;) {
    const GLint token = static_cast<GLint>(buffer[i++]);
    EXPECT_EQ(token, GL_POLYGON_TOKEN);
    if (token != GL_POLYGON_TOKEN) break;
    const int n = static_cast<int>(buffer[i++]);
    Triangle tri;
    for (int k = 0; k < n; ++k, i += 11)
      tri.push_back({buffer[i] - 50.0f, buffer[i + 1] - 50.0f, (0.5f - buffer[i + 2]) * 100.0f, buffer[i + 7],
                     buffer[i + 8]});
    triangles.push_back(tri);
  }
  return triangles;
}

class ModelDraw : public ModelFiles {
 protected:
  OsMesaContext gl_{100, 100};
};

TEST_F(ModelDraw, NeverLoadedModelDrawsNothing) {
  Tmodel m;
  EXPECT_TRUE(Drawn(m).empty());
}

TEST_F(ModelDraw, DividesPositionsByScaleAndPassesNormalsUnchanged) {
  const std::string text =
      "3 1\n"
      "10 20 30   -100 0 0   0 -100 0\n"
      "0 1 2\n"
      "2  0.25 0.75  1 0\n"
      "1  1 0 1\n"
      "0 0 1  0 2 0  3 0 0\n";
  Tmodel m;
  m.LoadFromText(text.data(), text.size());
  m.scale = 10.0f;
  const std::vector<Triangle> tris = Drawn(m);
  ASSERT_EQ(tris.size(), 1u);
  ASSERT_EQ(tris[0].size(), 3u);
  const float want[3][5] = {{1, 2, 3, 1, 0}, {-10, 0, 0, 0.25f, 0.75f}, {0, -10, 0, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(tris[0][k].x, want[k][0], 1e-3) << "corner " << k;
    EXPECT_NEAR(tris[0][k].y, want[k][1], 1e-3) << "corner " << k;
    EXPECT_NEAR(tris[0][k].z, want[k][2], 1e-3) << "corner " << k;
    EXPECT_FLOAT_EQ(tris[0][k].s, want[k][3]) << "corner " << k;
    EXPECT_FLOAT_EQ(tris[0][k].t, want[k][4]) << "corner " << k;
  }
  // The last corner's normal is left current: as stored, neither scaled nor normalised.
  GLfloat normal[3];
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  EXPECT_EQ(normal[0], 3.0f);
  EXPECT_EQ(normal[1], 0.0f);
  EXPECT_EQ(normal[2], 0.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelDraw, DrawsOnlyTheFirstTextureFaceCountFaces) {
  struct Case {
    const char* file;
    std::size_t triangles;
  };
  for (Case c : {Case{"tetra.txt", 4}, Case{"tex_faces_two.txt", 2}, Case{"tex_faces_zero.txt", 0},
                 Case{"tex_faces_minus_two.txt", 0}, Case{"ends_after_faces.txt", 0}}) {
    SCOPED_TRACE(c.file);
    Tmodel m;
    m.scale = 1.0f;
    m.LoadFromFile(std::string("model/") + c.file);
    const std::vector<Triangle> tris = Drawn(m);
    ASSERT_EQ(tris.size(), c.triangles);
    // Triangle i is face i: its first corner is vertex faces[i][0].
    for (std::size_t i = 0; i < tris.size(); ++i) {
      const Tvec3& v = m.vertices[m.faces[i][0]];
      EXPECT_NEAR(tris[i][0].x, v.x, 1e-3);
      EXPECT_NEAR(tris[i][0].y, v.y, 1e-3);
      EXPECT_NEAR(tris[i][0].z, v.z, 1e-3);
    }
  }
}

TEST_F(ModelDraw, SmallerModelLoadedOverALargerOneIsAllThatIsDrawn) {
  Tmodel m;
  m.scale = 1.0f;
  m.LoadFromFile("model/tetra.txt");
  ASSERT_EQ(Drawn(m).size(), 4u);
  const std::string text = "3 1  1 1 1  2 1 1  1 2 1  2 1 0  1 0 0  1  0 0 0  0 0 1 0 0 1 0 0 1";
  m.LoadFromText(text.data(), text.size());
  ExpectShape(m, {3, 1, 1, 1});
  const std::vector<Triangle> tris = Drawn(m);
  ASSERT_EQ(tris.size(), 1u);
  EXPECT_NEAR(tris[0][0].x, 1.0f, 1e-3);  // vertex 2 = (1, 2, 1)
  EXPECT_NEAR(tris[0][0].y, 2.0f, 1e-3);
}

// A load that fails half-way leaves counts that no longer match the arrays; Draw must
// still keep to the arrays.
TEST_F(ModelDraw, HalfLoadedModelStaysWithinItsArrays) {
  Tmodel m;
  m.scale = 1.0f;
  m.LoadFromFile("model/tetra.txt");
  const std::string text = "1 1  5 5 5  0 0 0  x";
  EXPECT_THROW(m.LoadFromText(text.data(), text.size()), NumericInputError);
  ASSERT_EQ(m.texFaceCount, 4);  // left from the old model
  ASSERT_EQ(m.vertices.size(), 2u);
  // Face 0 is now (0, 0, 0) with the old texture face 0: the only triangle that fits.
  EXPECT_EQ(Drawn(m).size(), 1u);
}

}  // namespace
