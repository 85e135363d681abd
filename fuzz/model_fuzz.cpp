// Fuzzes the model loader: arbitrary bytes are loaded over a model that was loaded
// before (so half-finished reloads are covered), then drawn through OSMesa; a
// successful load must give arrays that fit their counts and indices that fit the
// arrays. The first token of each input is also checked against the C library's
// readers, which implement the same decimal rules.
#include <GL/osmesa.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "assets/numtoken.h"
#include "base/glinc.h"

namespace {

std::vector<unsigned char> pixels(8 * 8 * 4);

// Drawn into an 8 x 8 buffer; feedback mode would be cheaper, but Mesa's feedback path
// keeps memory it never gives back and the run would grow without bound.
void DrawTiny(const Tmodel& m) { m.Draw(); }

// An array holds its count + 1 entries, or, where the file ended before its records could
// fill them, fewer (the rest would be zeros) and then the model draws nothing.
void CheckLoaded(const Tmodel& m) {
  const bool draws = m.texFaceCount > 0;
  auto fits = [draws](std::size_t size, std::int32_t count) {
    if (count < -1) return false;
    const std::size_t full = static_cast<std::size_t>(count + 1);
    return size == full || (!draws && size >= (full > 0 ? 1u : 0u) && size < full);
  };
  if (!fits(m.vertices.size(), m.vertexCount) || !fits(m.normals.size(), m.vertexCount) ||
      !fits(m.faces.size(), m.faceCount) || !fits(m.texFaces.size(), m.faceCount) ||
      !fits(m.texCoords.size(), m.texCoordCount))
    __builtin_trap();
  if (m.normals.size() != m.vertices.size() || m.texFaces.size() != m.faces.size()) __builtin_trap();
  if (m.texFaceCount > 0 && m.texFaceCount > m.faceCount) __builtin_trap();
  for (std::int32_t i = 0; i < m.faceCount && static_cast<std::size_t>(i) < m.faces.size(); ++i)
    for (int j = 0; j < 3; ++j)
      if (m.faces[i][j] < 0 || m.faces[i][j] >= m.vertexCount) __builtin_trap();
  for (std::int32_t i = 0; i < m.texFaceCount; ++i)
    for (int j = 0; j < 3; ++j)
      if (m.texFaces[i][j] < 0 || m.texFaces[i][j] >= m.texCoordCount) __builtin_trap();
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The integer rules against strtoll/strtoull on the same token (token bytes are all
// above 32, so none is a NUL).
void CheckIntegerToken(std::string_view token) {
  std::int32_t value = 0;
  const bool ok = ParseIntegerToken(token, value);
  std::string_view body = token;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (AllDigits(body)) {
    const std::string text(token);
    errno = 0;
    const long long want = std::strtoll(text.c_str(), nullptr, 10);
    const bool inRange = errno == 0 && want >= INT32_MIN && want <= INT32_MAX;
    if (ok != inRange || (ok && value != want)) __builtin_trap();
    return;
  }
  std::string_view hex = body;
  if (!hex.empty() && (hex[0] == '$' || hex[0] == 'x' || hex[0] == 'X'))
    hex.remove_prefix(1);
  else if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X'))
    hex.remove_prefix(2);
  else {
    if (ok) __builtin_trap();  // neither decimal nor hexadecimal
    return;
  }
  bool hexDigits = !hex.empty();
  for (char c : hex) hexDigits = hexDigits && std::strchr("0123456789abcdefABCDEF", c) != nullptr;
  if (!hexDigits) {
    if (ok) __builtin_trap();
    return;
  }
  const std::string text(hex);
  errno = 0;
  const unsigned long long bits = std::strtoull(text.c_str(), nullptr, 16);
  const bool fits = errno == 0 && bits <= 0xFFFFFFFFull;
  if (ok != fits) __builtin_trap();
  if (ok) {
    const std::uint32_t u = negative ? 0u - static_cast<std::uint32_t>(bits) : static_cast<std::uint32_t>(bits);
    if (value != static_cast<std::int32_t>(u)) __builtin_trap();
  }
}

// The real rules against strtof, for tokens of the decimal grammar with a digit.
void CheckRealToken(std::string_view token) {
  float value = 0.0f;
  if (!ParseRealToken(token, value)) return;
  const std::size_t firstDigit = token.find_first_of("0123456789");
  const std::size_t exponent = token.find_first_of("eE");
  if (firstDigit == std::string_view::npos || (exponent != std::string_view::npos && firstDigit > exponent)) {
    if (value != 0.0f) __builtin_trap();  // no mantissa digit: a zero
    return;
  }
  for (char c : token)
    if (std::strchr("0123456789+-.eE", c) == nullptr) __builtin_trap();  // grammar leak
  const std::string text(token);
  char* end = nullptr;
  const float want = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) __builtin_trap();
  if (std::memcmp(&value, &want, sizeof value) != 0) __builtin_trap();
}

// The loader reads short plain numbers in a pass of its own; it must agree with the
// shared rules on every token, in value and in refusal.
void CheckLoaderAgrees(std::string_view integerToken, std::string_view realToken) {
  std::int32_t want = 0;
  const bool intOk = ParseIntegerToken(integerToken, want);
  if (!intOk || (want >= -1000 && want <= 65536)) {
    const std::string text = std::string(integerToken) + " -1";
    Tmodel m;
    std::string kind = "none";
    try {
      m.LoadFromText(text.data(), text.size());
    } catch (const VitrelleError& e) {
      kind = e.kind();
    }
    if (!intOk && kind != "NumericInputError") __builtin_trap();
    if (intOk && m.vertexCount != want) __builtin_trap();
    if (intOk && kind != (want < -1 ? "RangeCheckError" : "none")) __builtin_trap();
  }
  float wantReal = 0.0f;
  const bool realOk = ParseRealToken(realToken, wantReal);
  const std::string text = "1 0 " + std::string(realToken) + " 0 0";
  Tmodel m;
  bool refused = false;
  try {
    m.LoadFromText(text.data(), text.size());
  } catch (const NumericInputError&) {
    refused = true;
  }
  if (refused == realOk) __builtin_trap();
  if (realOk && std::memcmp(&m.vertices[0].x, &wantReal, sizeof wantReal) != 0) __builtin_trap();
}

const char kEarlierModel[] =
    "4 4  0 0 0  30 0 0  0 30 0  0 0 30  0 2 1  0 1 3  0 3 2  1 2 3\n"
    "3  0 0  1 0  0.5 1\n"
    "4  0 1 2  1 2 0  2 0 1  0 2 1\n"
    "0 0 -1  0 -1 0  -1 0 0  0.5 0.5 0.5\n";

}  // namespace

// Mesa keeps a few blocks of its context set-up where the leak checker cannot see
// them; they are made once, before the first input.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OSMesaContext c = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  if (c == nullptr || !OSMesaMakeCurrent(c, pixels.data(), GL_UNSIGNED_BYTE, 8, 8)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);

  std::size_t tokenEnd = 0;
  while (tokenEnd < size && tokenEnd < 64 && data[tokenEnd] > 32) ++tokenEnd;
  CheckIntegerToken(std::string_view(text, tokenEnd < 32 ? tokenEnd : 32));
  CheckRealToken(std::string_view(text, tokenEnd));
  if (tokenEnd > 0)
    CheckLoaderAgrees(std::string_view(text, tokenEnd < 32 ? tokenEnd : 32), std::string_view(text, tokenEnd));

  Tmodel m;
  m.LoadFromText(kEarlierModel, sizeof kEarlierModel - 1);
  bool loaded = true;
  try {
    m.LoadFromText(text, size);
  } catch (const VitrelleError&) {
    loaded = false;
  }
  if (loaded) CheckLoaded(m);
  DrawTiny(m);
  return 0;
}
