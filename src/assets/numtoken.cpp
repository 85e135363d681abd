// The number rules of the model text format and the settings file: one integer grammar
// and one real grammar, checked by hand, then converted without the locale.
#include "assets/numtoken.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Powers of ten that a double holds exactly (5^22 < 2^53).
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool ParseIntegerToken(std::string_view t, std::int32_t& value) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  if (i == n) return false;

  std::size_t hexStart = 0;
  if (t[i] == '$' || t[i] == 'x' || t[i] == 'X')
    hexStart = i + 1;
  else if (t[i] == '0' && i + 1 < n && (t[i + 1] == 'x' || t[i + 1] == 'X'))
    hexStart = i + 2;

  if (hexStart != 0) {
    if (hexStart == n) return false;
    std::uint32_t bits = 0;
    for (std::size_t j = hexStart; j < n; ++j) {
      const int d = HexValue(t[j]);
      if (d < 0) return false;
      if (bits >> 28) return false;  // a 33rd significant bit
      bits = (bits << 4) | static_cast<std::uint32_t>(d);
    }
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }

  if (n - i <= 9) {  // nine digits cannot leave the range: no check per digit
    std::uint32_t small = 0;
    for (std::size_t j = i; j < n; ++j) {
      const unsigned d = static_cast<unsigned char>(t[j]) - static_cast<unsigned>('0');
      if (d > 9) return false;
      small = small * 10 + d;
    }
    value = static_cast<std::int32_t>(negative ? 0u - small : small);
    return true;
  }
  std::uint32_t magnitude = 0;
  for (std::size_t j = i; j < n; ++j) {
    if (!IsDigit(t[j])) return false;
    const std::uint64_t next = std::uint64_t{magnitude} * 10 + static_cast<std::uint32_t>(t[j] - '0');
    if (next > 2147483648u) return false;
    magnitude = static_cast<std::uint32_t>(next);
  }
  if (!negative && magnitude > 2147483647u) return false;
  value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

bool ParseRealToken(std::string_view t, float& value) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  if (i == n) return false;
  const std::size_t body = i;

  // Grammar first, gathering what the conversion needs on the way: the significant
  // digits (leading zeros dropped), where the point stands and the exponent.
  std::uint64_t mantissa = 0;
  int significant = 0;  // significant digits seen
  bool anyDigit = false;
  int fractionDigits = 0;
  while (i < n && IsDigit(t[i])) {
    anyDigit = true;
    if (significant > 0 || t[i] != '0') {
      if (significant < 19) mantissa = mantissa * 10 + static_cast<unsigned>(t[i] - '0');
      ++significant;
    }
    ++i;
  }
  const int intSignificant = significant;
  int zerosAfterPoint = 0;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && IsDigit(t[i])) {
      anyDigit = true;
      if (significant > 0 || t[i] != '0') {
        if (significant < 19) mantissa = mantissa * 10 + static_cast<unsigned>(t[i] - '0');
        ++significant;
      } else {
        ++zerosAfterPoint;
      }
      ++fractionDigits;
      ++i;
    }
  }
  int exponent = 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
      expNegative = t[i] == '-';
      ++i;
    }
    if (i == n || !IsDigit(t[i])) return false;
    while (i < n && IsDigit(t[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return false;

  const float zero = negative ? -0.0f : 0.0f;
  if (!anyDigit || significant == 0) {  // "." , "e5", "0.000": a zero of the token's sign
    value = zero;
    return true;
  }

  // Up to 15 digits and a power of ten up to 22 are exact as doubles, so one division
  // or product gives the double nearest the token. Rounding that to a Single gives the
  // Single nearest the token unless the double lies exactly halfway between two
  // Singles (then the token may lie on either side): those go the long way.
  const int scale = exponent - fractionDigits;
  if (significant <= 15 && scale >= -22 && scale <= 22) {
    const double m = static_cast<double>(mantissa);
    const double d = scale < 0 ? m / kExactPow10[-scale] : m * kExactPow10[scale];
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const bool halfway = (bits & 0x1FFFFFFFu) == 0x10000000u;
    if (!halfway && d >= static_cast<double>(std::numeric_limits<float>::min()) &&
        d <= static_cast<double>(std::numeric_limits<float>::max())) {
      const float v = static_cast<float>(d);
      value = negative ? -v : v;
      return true;
    }
  }

  float v = 0.0f;
  const char* first = t.data() + body;
  const char* last = t.data() + n;
  const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives the infinity, too small the zero, each of the token's sign.
    const int firstDigitExponent = (intSignificant > 0 ? intSignificant - 1 : -(zerosAfterPoint + 1)) + exponent;
    v = firstDigitExponent >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (r.ec != std::errc() || r.ptr != last) {
    return false;  // cannot happen after the grammar check; kept as a guard
  }
  value = negative ? -v : v;
  return true;
}
