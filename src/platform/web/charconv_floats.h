// The floating-point std::to_chars and std::from_chars that the program's number code
// uses and that the web toolchain's C++ library (libc++ of Emscripten 3.1.6) declares
// only for integers. The web build puts this header in front of every program source
// (-include); the forms are the ones the program calls, done with the C library, which
// formats and reads exactly (correctly rounded) as the standard functions do.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace std {

// Scientific notation with `precision` digits after the point: "d.ddde+XX".
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt, int precision) {
  char buf[64];
  const char* pattern = fmt == chars_format::scientific ? "%.*e" : fmt == chars_format::fixed ? "%.*f" : "%.*g";
  const int n = snprintf(buf, sizeof buf, pattern, precision, value);
  if (n < 0 || n >= static_cast<int>(sizeof buf) || n > last - first) return {last, errc::value_too_large};
  memcpy(first, buf, static_cast<size_t>(n));
  return {first + n, errc{}};
}

// A decimal number without leading space or '+' (what the general format takes); the
// nearest float, or result_out_of_range when it is too large or too small for one.
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  if (first == last || *first == ' ' || *first == '+' || *first == '\t' || *first == '\n') return {first, errc::invalid_argument};
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const float v = strtof(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* ptr = first + (end - text.c_str());
  if (errno == ERANGE && (std::isinf(v) || v == 0.0f)) return {ptr, errc::result_out_of_range};
  value = v;
  return {ptr, errc{}};
}

}  // namespace std
