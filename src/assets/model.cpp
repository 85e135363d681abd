// Tmodel: reads a mesh from the model text format (a stream of numbers) and draws it in
// immediate mode, one begin/end pair per triangle, positions divided by scale.
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "assets/numtoken.h"
#include "base/glinc.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kIntegerTokenLimit = 32;
constexpr std::size_t kRealTokenLimit = 64;
// Records an array is given beyond what the rest of the file can hold: a short file whose
// counts run a little past its numbers gets arrays of its counts' sizes, a few bytes that
// promise millions of records get no more than this.
constexpr std::size_t kSpareRecords = 4096;

// Eight digits at a time, on little-endian machines: the bytes of a word, first byte
// lowest. LeadingDigits gives how many bytes before the first non-digit are digits
// (no borrow or carry crosses a digit byte, so the bytes after the first non-digit
// cannot disturb the count) and leaves the bytes minus '0' in t; DigitsValue turns the
// first n of them (1 to 8) into their decimal value with three multiplications.
constexpr bool kSwar = std::endian::native == std::endian::little;

inline int LeadingDigits(const char* p, std::uint64_t& t) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  t = w - 0x3030303030303030ull;
  const std::uint64_t nonDigit = (t | (t + 0x7676767676767676ull)) & 0x8080808080808080ull;
  return nonDigit != 0 ? __builtin_ctzll(nonDigit) >> 3 : 8;
}

inline std::uint32_t DigitsValue(std::uint64_t t, int n) {
  t <<= 8 * (8 - n);  // the digits to the top, zeros (leading zero digits) below
  t = t * 10 + (t >> 8);
  t = (((t & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((t >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<std::uint32_t>(t);
}

inline bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

constexpr double kPow10[16] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr std::uint64_t kPow10Int[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Up to 15 digits around a point: the digits as an integer and the power of ten are
// exact doubles, so one division rounds once; the Single nearest that double is the
// Single nearest the token unless the double sits exactly halfway between two Singles,
// or is too small for a normal Single. False for those: the shared rules decide them.
inline bool ExactSingle(std::uint64_t mantissa, int fraction, bool negative, float& value) {
  const double exact = static_cast<double>(mantissa) / kPow10[fraction];
  std::uint64_t bits;
  std::memcpy(&bits, &exact, sizeof bits);
  if (mantissa != 0 && ((bits & 0x1FFFFFFFu) == 0x10000000u || exact < 1.1754943508222875e-38)) return false;
  const float v = static_cast<float>(exact);
  value = negative ? -v : v;
  return true;
}

// The token stream of a model file: bytes 0..32 separate, byte 26 ends the file, a
// missing number reads as zero.
class NumberReader {
 public:
  NumberReader(const char* data, std::size_t size) : base_(data), p_(data), end_(data + size) {}

  // Most tokens of a real file are short plain numbers ("-12", "0.577350"): those are
  // read in the same pass that finds them, eight bytes at a time where eight bytes are
  // left. Everything else goes through the shared rules of numtoken.h, which also
  // decide every refusal.
  std::int32_t Integer() {
    const char* p = SkipSeparators();
    if (p == end_) return 0;
    const char* q = p;
    const bool negative = *q == '-';
    if (negative) ++q;
    if (kSwar && end_ - q >= 8) {
      std::uint64_t t;
      const int n = LeadingDigits(q, t);
      if (n >= 1 && n <= 7 && IsSeparator(q[n])) {
        Took(p, q + n);
        const std::uint32_t v = DigitsValue(t, n);
        return static_cast<std::int32_t>(negative ? 0u - v : v);
      }
    } else {
      const char* digits = q;
      const char* bound = end_ - q > 9 ? q + 9 : end_;
      std::uint32_t v = 0;
      unsigned d;
      while (q != bound && (d = static_cast<unsigned char>(*q) - 48u) <= 9) {
        v = v * 10 + d;
        ++q;
      }
      if (q != digits && (q == end_ || IsSeparator(*q))) {
        Took(p, q);
        return static_cast<std::int32_t>(negative ? 0u - v : v);
      }
    }
    const std::string_view token = Token(p, kIntegerTokenLimit);
    std::int32_t value;
    if (!ParseIntegerToken(token, value)) Fail(token);
    return value;
  }

  float Real() {
    const char* p = SkipSeparators();
    if (p == end_) return 0.0f;
    const char* q = p;
    const bool negative = *q == '-';
    if (negative) ++q;
    float value;
    if (kSwar && end_ - q >= 16) {
      // [digits][.digits], at most seven digits on each side
      std::uint64_t t;
      const int whole = LeadingDigits(q, t);
      std::uint64_t mantissa = whole > 0 && whole <= 7 ? DigitsValue(t, whole) : 0;
      if (whole <= 7 && q[whole] == '.') {
        const char* f = q + whole + 1;
        std::uint64_t u;
        const int fraction = LeadingDigits(f, u);
        if (whole + fraction > 0 && fraction <= 7 && IsSeparator(f[fraction])) {
          mantissa = mantissa * kPow10Int[fraction] + (fraction > 0 ? DigitsValue(u, fraction) : 0);
          if (ExactSingle(mantissa, fraction, negative, value)) {
            Took(p, f + fraction);
            return value;
          }
        }
      } else if (whole >= 1 && whole <= 7 && IsSeparator(q[whole]) && ExactSingle(mantissa, 0, negative, value)) {
        Took(p, q + whole);
        return value;
      }
    } else {
      std::uint64_t mantissa = 0;
      int count = 0, fraction = 0;
      unsigned d;
      while (q != end_ && count < 15 && (d = static_cast<unsigned char>(*q) - 48u) <= 9) {
        mantissa = mantissa * 10 + d;
        ++count;
        ++q;
      }
      if (q != end_ && *q == '.') {
        ++q;
        while (q != end_ && count < 15 && (d = static_cast<unsigned char>(*q) - 48u) <= 9) {
          mantissa = mantissa * 10 + d;
          ++count;
          ++fraction;
          ++q;
        }
      }
      if (count > 0 && (q == end_ || IsSeparator(*q)) && ExactSingle(mantissa, fraction, negative, value)) {
        Took(p, q);
        return value;
      }
    }
    const std::string_view token = Token(p, kRealTokenLimit);
    if (!ParseRealToken(token, value)) Fail(token);
    return value;
  }

  // Offset of the token read last (or of the end when the file ran out).
  long long LastOffset() const { return last_; }

  // The most records of that many numbers the bytes left can still hold, and the spare
  // records: a number takes one byte at least and is parted from the next by a separator,
  // or by the cut of a run of 32 bytes or more, so n bytes hold at most (n + 1) / 2.
  std::size_t RecordsLeft(std::size_t numbersPerRecord) const {
    return (static_cast<std::size_t>(end_ - p_) + 1) / 2 / numbersPerRecord + kSpareRecords;
  }

 private:
  // Skips the separators before a number; at the end of the file the number is missing.
  // Byte 26 is a separator too, so no token runs into it: it is enough to look for it
  // here, and the file ends where it is found.
  const char* SkipSeparators() {
    const char* p = p_;
    while (p != end_ && static_cast<unsigned char>(*p) <= 32) {
      if (*p == 26) end_ = p;
      else ++p;
    }
    if (p == end_) Took(p, p);
    return p;
  }

  void Took(const char* start, const char* next) {
    p_ = next;
    last_ = start - base_;
  }

  // The run of token bytes at start, cut after limit bytes; the rest is the next token.
  std::string_view Token(const char* start, std::size_t limit) {
    const char* stop = static_cast<std::size_t>(end_ - start) > limit ? start + limit : end_;
    const char* p = start;
    while (p != stop && static_cast<unsigned char>(*p) > 32) ++p;
    Took(start, p);
    return std::string_view(start, static_cast<std::size_t>(p - start));
  }

  [[noreturn]] void Fail(std::string_view token) {
    Raise(NumericInputError(token.data() - base_));
  }

  const char* base_;
  const char* p_;
  const char* end_;
  long long last_ = 0;
};

// A count below -1, or one whose array would pass 2 GiB, is refused before anything is
// allocated.
template <class T>
void CheckCount(std::int32_t count, long long countOffset) {
  const long long entries = static_cast<long long>(count) + 1;
  if (entries < 0 || entries * static_cast<long long>(sizeof(T)) > 2147483647LL) {
    Raise(RangeCheckError(), countOffset);
  }
}

// Gives the array count + 1 entries, keeping those it has, but never more than most:
// a count the rest of the file cannot fill gets only the records the file can still
// hold (and the spare ones), since every record after the file's end reads as zeros and
// nothing draws them (the file has ended before its texture-face count, which then reads
// as 0).
template <class T>
void SizeArray(std::vector<T>& array, std::int32_t count, long long countOffset, std::size_t most) {
  CheckCount<T>(count, countOffset);
  const std::size_t entries = static_cast<std::size_t>(static_cast<long long>(count) + 1);
  try {
    array.resize(entries > most ? most : entries);
  } catch (const std::bad_alloc&) {
    Raise(OutOfMemoryError(), countOffset);
  }
}

// How many of count records the array sized for them takes: all of them, or those the
// file could hold (the file has ended before the rest, which would all be zeros).
template <class T>
std::int32_t Stored(const std::vector<T>& array, std::int32_t count) {
  const std::size_t room = array.empty() ? 0 : array.size() - 1;
  return count > 0 && static_cast<std::size_t>(count) > room ? static_cast<std::int32_t>(room) : count;
}

// Reads count index triples into array, each index within 0 .. limit - 1. The three
// names word the refusal: "face 3, corner 1: vertex index 9, but there are 8 vertices".
// Triples past what the array holds come after the file's end: all zeros, checked once.
void ReadIndexTriples(NumberReader& in, std::vector<Tindex3>& array, std::int32_t count, std::int32_t limit,
                      const char* record, const char* indexName, const char* limitName) {
  const std::int32_t stored = Stored(array, count);
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > stored) break;
    std::int32_t corner[3];
    for (int j = 0; j < 3; ++j) {
      corner[j] = in.Integer();
      if (corner[j] < 0 || corner[j] >= limit) {
        Raise(ModelIndexError(std::string(record) + " " + std::to_string(i) + ", corner " + std::to_string(j) +
                              ": " + indexName + " index " + std::to_string(corner[j]) + ", but there are " +
                              std::to_string(limit < 0 ? 0 : limit) + " " + limitName),
              in.LastOffset());
      }
    }
    if (i < stored) array[static_cast<std::size_t>(i)] = Tindex3{corner[0], corner[1], corner[2]};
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

Tmodel::Tmodel() = default;

namespace {

// A full path ("/...", "\\server\...", "C:\..."): a file the user opened, read as it stands.
bool IsFullPath(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  const bool drive = name.size() > 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

}  // namespace

void Tmodel::LoadFromFile(const std::string& name) {
  // The read buffer is kept for the next load (a model switch), whatever its size: fresh
  // pages cost more than the parsing.
  thread_local std::vector<char> bytes;
  int code;
  try {
    // The program's own names are relative to the current directory.
    code = plat::ReadWholeFile(IsFullPath(name) ? name : plat::CurrentDirectory() + "/" + name, bytes);
  } catch (const std::bad_alloc&) {
    Raise(OutOfMemoryError());
  }
  if (code != 0) Raise(FileIoErrorFor(code));
  LoadFromText(bytes.data(), bytes.size());
}

void Tmodel::LoadFromText(const char* data, std::size_t size) {
  NumberReader in(data, size);

  vertexCount = in.Integer();
  const long long vertexCountAt = in.LastOffset();
  faceCount = in.Integer();
  const long long faceCountAt = in.LastOffset();
  CheckCount<Tvec3>(vertexCount, vertexCountAt);
  CheckCount<Tindex3>(faceCount, faceCountAt);
  SizeArray(vertices, vertexCount, vertexCountAt, in.RecordsLeft(3) + 1);

  for (std::int32_t i = 0; i < Stored(vertices, vertexCount); ++i) {
    Tvec3& v = vertices[static_cast<std::size_t>(i)];
    v.x = in.Real();
    v.y = in.Real();
    v.z = in.Real();
  }
  SizeArray(faces, faceCount, faceCountAt, in.RecordsLeft(3) + 1);
  ReadIndexTriples(in, faces, faceCount, vertexCount, "face", "vertex", "vertices");

  texCoordCount = in.Integer();
  SizeArray(texCoords, texCoordCount, in.LastOffset(), in.RecordsLeft(2) + 1);
  // Texture faces are sized by the face count: as many as the faces the file could hold.
  SizeArray(texFaces, faceCount, faceCountAt, faces.size());
  for (std::int32_t i = 0; i < Stored(texCoords, texCoordCount); ++i) {
    Tvec2& t = texCoords[static_cast<std::size_t>(i)];
    t.u = in.Real();
    t.v = in.Real();
  }

  texFaceCount = in.Integer();
  if (texFaceCount > 0 && texFaceCount > faceCount) {
    Raise(ModelIndexError(std::to_string(texFaceCount) + " texture faces, but only " +
                          std::to_string(faceCount < 0 ? 0 : faceCount) + " faces"),
          in.LastOffset());
  }
  ReadIndexTriples(in, texFaces, texFaceCount, texCoordCount, "texture face", "texture-coordinate",
                   "texture coordinates");

  // One normal per vertex the file could hold.
  SizeArray(normals, vertexCount, vertexCountAt, vertices.size());
  for (std::int32_t i = 0; i < Stored(normals, vertexCount); ++i) {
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
