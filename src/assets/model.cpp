// Tmodel: reads a mesh from the model text format (a stream of numbers) and draws it in
// immediate mode, one begin/end pair per triangle, positions divided by scale.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "assets/glinc.h"
#include "assets/numtoken.h"
#include "platform/platform.h"

// Shared with the tools (vitrelle-model declares them too).
FileIoError FileIoErrorFor(int code);
long long LastModelFailureOffset();

namespace {

// Byte offset of the token that stopped the last failed load; -1 when no token was at
// fault (file errors) or nothing has failed yet.
long long lastFailureOffset = -1;

constexpr std::size_t kIntegerTokenLimit = 32;
constexpr std::size_t kRealTokenLimit = 64;

// The token stream of a model file: bytes 0..32 separate, byte 26 ends the file, a
// missing number reads as zero.
class NumberReader {
 public:
  NumberReader(const char* data, std::size_t size) : base_(data), p_(data), end_(data + size) {
    if (size > 0) {
      if (const void* eof = std::memchr(data, 26, size)) end_ = static_cast<const char*>(eof);
    }
  }

  std::int32_t Integer() {
    std::string_view token;
    if (!NextToken(kIntegerTokenLimit, token)) return 0;
    std::int32_t value;
    if (!ParseIntegerToken(token, value)) Fail(token);
    return value;
  }

  float Real() {
    std::string_view token;
    if (!NextToken(kRealTokenLimit, token)) return 0.0f;
    float value;
    if (!ParseRealToken(token, value)) Fail(token);
    return value;
  }

  // Offset of the token read last (or of the end when the file ran out).
  long long LastOffset() const { return last_; }

 private:
  bool NextToken(std::size_t limit, std::string_view& token) {
    const char* p = p_;
    while (p != end_ && static_cast<unsigned char>(*p) <= 32) ++p;
    if (p == end_) {
      p_ = p;
      last_ = p - base_;
      return false;
    }
    const char* start = p;
    const char* stop = static_cast<std::size_t>(end_ - p) > limit ? p + limit : end_;
    while (p != stop && static_cast<unsigned char>(*p) > 32) ++p;
    p_ = p;
    last_ = start - base_;
    token = std::string_view(start, static_cast<std::size_t>(p - start));
    return true;
  }

  [[noreturn]] void Fail(std::string_view token) {
    lastFailureOffset = token.data() - base_;
    Raise(NumericInputError(lastFailureOffset));
  }

  const char* base_;
  const char* p_;
  const char* end_;
  long long last_ = 0;
};

// Gives the array count + 1 entries, keeping those it has; a count below -1 or a size
// beyond 2 GiB is refused before anything is allocated.
template <class T>
void SizeArray(std::vector<T>& array, std::int32_t count, long long countOffset) {
  const long long entries = static_cast<long long>(count) + 1;
  if (entries < 0 || entries * static_cast<long long>(sizeof(T)) > 2147483647LL) {
    lastFailureOffset = countOffset;
    Raise(RangeCheckError());
  }
  try {
    array.resize(static_cast<std::size_t>(entries));
  } catch (const std::bad_alloc&) {
    lastFailureOffset = countOffset;
    Raise(OutOfMemoryError());
  }
}

// Reads count index triples into array, each index within 0 .. limit - 1. The three
// names word the refusal: "face 3, corner 1: vertex index 9, but there are 8 vertices".
void ReadIndexTriples(NumberReader& in, std::vector<Tindex3>& array, std::int32_t count, std::int32_t limit,
                      const char* record, const char* indexName, const char* limitName) {
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t corner[3];
    for (int j = 0; j < 3; ++j) {
      corner[j] = in.Integer();
      if (corner[j] < 0 || corner[j] >= limit) {
        lastFailureOffset = in.LastOffset();
        Raise(ModelIndexError(std::string(record) + " " + std::to_string(i) + ", corner " + std::to_string(j) +
                              ": " + indexName + " index " + std::to_string(corner[j]) + ", but there are " +
                              std::to_string(limit < 0 ? 0 : limit) + " " + limitName));
      }
    }
    array[static_cast<std::size_t>(i)] = Tindex3{corner[0], corner[1], corner[2]};
  }
}

}  // namespace

FileIoError FileIoErrorFor(int code) {
  switch (code) {
    case 2:
      return FileIoError(code, "File not found");
    case 3:
      return FileIoError(code, "Invalid filename");
    case 4:
      return FileIoError(code, "Too many open files");
    case 5:
      return FileIoError(code, "File access denied");
    default:
      return FileIoError(code, "I/O error " + std::to_string(code));
  }
}

long long LastModelFailureOffset() { return lastFailureOffset; }

Tmodel::Tmodel() = default;

void Tmodel::LoadFromFile(const std::string& name) {
  std::vector<char> bytes;
  int code;
  try {
    code = plat::ReadWholeFile(plat::CurrentDirectory() + "/" + name, bytes);
  } catch (const std::bad_alloc&) {
    lastFailureOffset = -1;
    Raise(OutOfMemoryError());
  }
  if (code != 0) {
    lastFailureOffset = -1;
    Raise(FileIoErrorFor(code));
  }
  LoadFromText(bytes.data(), bytes.size());
}

void Tmodel::LoadFromText(const char* data, std::size_t size) {
  lastFailureOffset = -1;
  NumberReader in(data, size);

  vertexCount = in.Integer();
  const long long vertexCountAt = in.LastOffset();
  faceCount = in.Integer();
  const long long faceCountAt = in.LastOffset();
  SizeArray(vertices, vertexCount, vertexCountAt);
  SizeArray(faces, faceCount, faceCountAt);

  for (std::int32_t i = 0; i < vertexCount; ++i) {
    Tvec3& v = vertices[static_cast<std::size_t>(i)];
    v.x = in.Real();
    v.y = in.Real();
    v.z = in.Real();
  }
  ReadIndexTriples(in, faces, faceCount, vertexCount, "face", "vertex", "vertices");

  texCoordCount = in.Integer();
  SizeArray(texCoords, texCoordCount, in.LastOffset());
  SizeArray(texFaces, faceCount, faceCountAt);
  for (std::int32_t i = 0; i < texCoordCount; ++i) {
    Tvec2& t = texCoords[static_cast<std::size_t>(i)];
    t.u = in.Real();
    t.v = in.Real();
  }

  texFaceCount = in.Integer();
  if (texFaceCount > 0 && texFaceCount > faceCount) {
    lastFailureOffset = in.LastOffset();
    Raise(ModelIndexError(std::to_string(texFaceCount) + " texture faces, but only " +
                          std::to_string(faceCount < 0 ? 0 : faceCount) + " faces"));
  }
  ReadIndexTriples(in, texFaces, texFaceCount, texCoordCount, "texture face", "texture-coordinate",
                   "texture coordinates");

  SizeArray(normals, vertexCount, vertexCountAt);
  for (std::int32_t i = 0; i < vertexCount; ++i) {
    Tvec3& n = normals[static_cast<std::size_t>(i)];
    n.x = in.Real();
    n.y = in.Real();
    n.z = in.Real();
  }
}

void Tmodel::Draw() const {
  const std::int32_t g = texFaceCount;
  if (g <= 0) return;
  // A model left half-loaded by a failed load may have counts that its arrays no
  // longer match: every triangle and index is checked against the arrays themselves.
  std::size_t n = static_cast<std::size_t>(g);
  if (n > faces.size()) n = faces.size();
  if (n > texFaces.size()) n = texFaces.size();
  const std::size_t vertexLimit = vertices.size() < normals.size() ? vertices.size() : normals.size();
  const std::size_t texLimit = texCoords.size();
  const float s = scale;
  for (std::size_t i = 0; i < n; ++i) {
    const Tindex3& f = faces[i];
    const Tindex3& tf = texFaces[i];
    bool fits = true;
    for (int j = 0; j < 3; ++j)
      fits = fits && static_cast<std::uint32_t>(f[j]) < vertexLimit && static_cast<std::uint32_t>(tf[j]) < texLimit;
    if (!fits) continue;
    glBegin(GL_TRIANGLES);
    for (int j = 0; j < 3; ++j) {
      const Tvec3& normal = normals[static_cast<std::size_t>(f[j])];
      const Tvec2& tc = texCoords[static_cast<std::size_t>(tf[j])];
      const Tvec3& v = vertices[static_cast<std::size_t>(f[j])];
      glNormal3f(normal.x, normal.y, normal.z);
      glTexCoord2f(tc.u, tc.v);
      glVertex3f(v.x / s, v.y / s, v.z / s);
    }
    glEnd();
  }
}
