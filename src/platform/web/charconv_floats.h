// The floating-point std::to_chars and std::from_chars forms that the program and the
// model tool call, for the web build, whose C++ library (libc++ of Emscripten 3.1.6)
// declares them for integers only. The web build puts this header in front of the
// program's and the tool's sources (-include), where it adds the std:: names; elsewhere it
// only declares charconv_floats::, which the unit test (tests/platform/web_charconv_test.cpp)
// compares with the standard library's own.
//
// The model text is written with to_chars' shortest form, so that one has to give the very
// characters the Linux tool's library gives: the fewest significant digits that read back
// as the same float (of those, the nearest to it), then fixed or scientific notation,
// whichever is shorter (fixed on a tie; a whole number in fixed notation exactly). The
// digits come from double arithmetic where it is exact enough to decide, else from the C
// library's correctly rounded printf, checked with its strtof (both slow in WebAssembly,
// whose long double is done in software). The forms with a precision and the readers are
// the C library's own, which formats and reads exactly (correctly rounded) as the standard
// functions do.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace charconv_floats {

namespace detail {

// 10^0 .. 10^22, each exact in a double.
inline double Pow10(int k) {
  static const double kTable[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return kTable[k];
}

// r * 10^-j as the nearest float, or false when double arithmetic cannot tell for sure:
// the product or quotient is the decimal's nearest double (one rounding of exact
// operands), and its float is the decimal's own unless that double is a float midpoint.
inline bool DecimalToFloat(long long r, int j, float& out) {
  if (j > 22 || j < -22) return false;
  const double c = j >= 0 ? static_cast<double>(r) / Pow10(j) : static_cast<double>(r) * Pow10(-j);
  const float f = static_cast<float>(c);
  if (static_cast<double>(f) != c) {
    const float g = std::nextafter(f, static_cast<double>(f) < c ? HUGE_VALF : -HUGE_VALF);
    if ((static_cast<double>(f) + static_cast<double>(g)) / 2 == c) return false;
  }
  out = f;
  return true;
}

// The shortest digits of a (finite, > 0) in double arithmetic: false where a rounding
// there could mislead (the slow path, with the C library, decides those).
inline bool ShortestFast(float a, char* digits, int& count, int& exp10) {
  const double x = a;
  int e = static_cast<int>(std::floor(std::log10(x)));
  bool corrected = false;
  for (int p = 1; p <= 9; ++p) {
    const int j = p - 1 - e;  // x * 10^j has p digits before the point
    if (j > 22 || j < -22) return false;
    const double scaled = j >= 0 ? x * Pow10(j) : x / Pow10(-j);
    const double floor = std::floor(scaled);
    const double frac = scaled - floor;
    if (std::fabs(frac - 0.5) < 1e-6) return false;  // too near a tie to round here
    long long m = static_cast<long long>(floor) + (frac > 0.5 ? 1 : 0);
    long long limit = 1;
    for (int k = 0; k < p; ++k) limit *= 10;
    if (m >= limit || m < limit / 10) {
      // log10 was a digit off: take the exponent the digits show and start again.
      if (p > 1 || corrected) return false;
      corrected = true;
      e += m >= limit ? 1 : -1;
      p = 0;
      continue;
    }
    for (const long long candidate : {m, m + 1, m - 1}) {
      if (candidate < limit / 10 || candidate >= limit) continue;
      float back;
      if (!DecimalToFloat(candidate, j, back)) return false;
      if (back != a) continue;
      long long rest = candidate;
      for (int k = p - 1; k >= 0; --k, rest /= 10) digits[k] = static_cast<char>('0' + rest % 10);
      count = p;
      exp10 = e;
      return true;
    }
  }
  return false;
}

}  // namespace detail

// The shortest round-trip form of v, as std::to_chars(first, last, v) writes it.
inline std::to_chars_result ToChars(char* first, char* last, float v) {
  char out[64];
  std::size_t n = 0;
  if (std::signbit(v)) out[n++] = '-';
  const float a = std::fabs(v);
  if (std::isnan(v) || std::isinf(v) || a == 0.0f) {
    const char* word = std::isnan(v) ? "nan" : std::isinf(v) ? "inf" : "0";
    for (const char* c = word; *c; ++c) out[n++] = *c;
  } else {
    // digits: the significant digits, exp10: the power of ten of the first of them.
    char digits[16];
    int count = 0, exp10 = 0;
    if (!detail::ShortestFast(a, digits, count, exp10)) count = 0;
    for (int p = 1; p <= 9 && count == 0; ++p) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.*e", p - 1, static_cast<double>(a));
      // buf is "d.ddde+XX": take the digits as an integer m and the exponent.
      long long m = 0;
      const char* c = buf;
      for (; *c != 'e'; ++c)
        if (*c != '.') m = m * 10 + (*c - '0');
      const int e = std::atoi(c + 1);
      // The correctly rounded p digits are the nearest; where they miss the float (at a
      // power of two, whose lower gap is half the upper), a neighbour may still read back.
      long long limit = 1;
      for (int k = 0; k < p; ++k) limit *= 10;
      for (const long long candidate : {m, m + 1, m - 1}) {
        if (candidate < limit / 10 || candidate >= limit) continue;  // a different digit count
        char text[40];
        std::snprintf(text, sizeof text, "%lldE%d", candidate, e - (p - 1));
        if (std::strtof(text, nullptr) != a) continue;
        std::snprintf(digits, sizeof digits, "%lld", candidate);
        count = p;
        exp10 = e;
        break;
      }
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    // Scientific: d[.ddd]e+XX, at least two exponent digits.
    char sci[40];
    std::size_t s = 0;
    sci[s++] = digits[0];
    if (count > 1) {
      sci[s++] = '.';
      for (int k = 1; k < count; ++k) sci[s++] = digits[k];
    }
    s += static_cast<std::size_t>(std::snprintf(sci + s, sizeof sci - s, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10)));
    // Fixed: the digits with the point where the exponent puts it.
    char fixed[64];
    std::size_t f = 0;
    if (exp10 < 0) {
      fixed[f++] = '0';
      fixed[f++] = '.';
      for (int k = -1; k > exp10; --k) fixed[f++] = '0';
      for (int k = 0; k < count; ++k) fixed[f++] = digits[k];
    } else {
      for (int k = 0; k <= exp10 || k < count; ++k) {
        if (k == exp10 + 1) fixed[f++] = '.';
        fixed[f++] = k < count ? digits[k] : '0';
      }
    }
    // A whole number whose shortest digits end before its units is written exactly,
    // as the standard library does ("134217728", not "134217730"): same length.
    if (f <= s && exp10 >= count) f = static_cast<std::size_t>(std::snprintf(fixed, sizeof fixed, "%.0f", static_cast<double>(a)));
    const bool useFixed = f <= s;
    std::memcpy(out + n, useFixed ? fixed : sci, useFixed ? f : s);
    n += useFixed ? f : s;
  }
  if (n > static_cast<std::size_t>(last - first)) return {last, std::errc::value_too_large};
  std::memcpy(first, out, n);
  return {first + n, std::errc{}};
}

// value in the format and precision given, as std::to_chars(first, last, value, fmt,
// precision) writes it: printf's %.*e, %.*f or %.*g.
inline std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format fmt, int precision) {
  char buf[400];
  const char* pattern = fmt == std::chars_format::scientific ? "%.*e"
                        : fmt == std::chars_format::fixed    ? "%.*f"
                                                             : "%.*g";
  const int n = std::snprintf(buf, sizeof buf, pattern, precision, value);
  if (n < 0 || n >= static_cast<int>(sizeof buf) || n > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, buf, static_cast<std::size_t>(n));
  return {first + n, std::errc{}};
}

namespace detail {

// Where a decimal number as from_chars reads it in the general format ends: an optional
// '-', digits with an optional point, an optional exponent; no leading space or '+', no
// hexadecimal. nullptr when there is none. (Infinity and NaN spelled out are not taken:
// neither the program's numbers nor the tool's sizes have them.)
inline const char* DecimalEnd(const char* first, const char* last) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  const char* digitsStart = p;
  while (p < last && *p >= '0' && *p <= '9') ++p;
  bool any = p > digitsStart;
  if (p < last && *p == '.') {
    const char* fraction = ++p;
    while (p < last && *p >= '0' && *p <= '9') ++p;
    any = any || p > fraction;
  }
  if (!any) return nullptr;
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    const char* expDigits = q;
    while (q < last && *q >= '0' && *q <= '9') ++q;
    if (q > expDigits) p = q;
  }
  return p;
}

inline double Read(const std::string& text, double*) { return std::strtod(text.c_str(), nullptr); }
inline float Read(const std::string& text, float*) { return std::strtof(text.c_str(), nullptr); }

}  // namespace detail

// A decimal number as std::from_chars(first, last, value) reads it in the general format
// (see detail::DecimalEnd): the nearest T, or result_out_of_range when it is too large
// for one, or too small to be anything but zero while a digit is not.
template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
  const char* end = detail::DecimalEnd(first, last);
  if (end == nullptr) return {first, std::errc::invalid_argument};
  const std::string text(first, end);
  const T v = detail::Read(text, static_cast<T*>(nullptr));
  const bool nonzero = text.find_first_of("123456789") < text.find_first_of("eE");
  if (std::isinf(v) || (v == 0 && nonzero)) return {end, std::errc::result_out_of_range};
  value = v;
  return {end, std::errc{}};
}

}  // namespace charconv_floats

#if defined(__EMSCRIPTEN__)
namespace std {
inline to_chars_result to_chars(char* first, char* last, float v) { return charconv_floats::ToChars(first, last, v); }
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt, int precision) {
  return charconv_floats::ToChars(first, last, value, fmt, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return charconv_floats::FromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return charconv_floats::FromChars(first, last, value);
}
}  // namespace std
#endif
