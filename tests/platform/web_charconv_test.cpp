// The web build's floating-point <charconv> forms against the standard library's own (the
// Linux build's): the model text and the program's numbers must come out, and be read, the
// same on both.
#include "platform/web/charconv_floats.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Ours(float v) {
  char buf[64];
  const auto r = charconv_floats::ToChars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Standard(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(WebCharconv, ShortestFormMatchesTheStandardLibrary) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.5f, 1e-7f, 1e7f, 1e10f, 123456.0f, 1234567.0f,
                               16777216.0f, 3.4028235e38f, 1e-45f, 1.17549435e-38f, 0.001f, 0.0001f, 100.0f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  // Every power of two (the uneven rounding gap) and its neighbours.
  for (int e = -149; e <= 127; ++e)
    for (const float d : {-1.0f, 0.0f, 1.0f}) {
      const float p = std::ldexp(1.0f, e);
      values.push_back(d == 0 ? p : std::nextafter(p, d * std::numeric_limits<float>::infinity()));
    }
  // A stride through every bit pattern, and densely through the model's own range [-16, 16].
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 16411) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isnan(v)) values.push_back(v);
  }
  for (std::uint32_t bits = std::bit_cast<std::uint32_t>(1e-3f); bits < std::bit_cast<std::uint32_t>(16.0f); bits += 997)
    values.push_back(std::bit_cast<float>(bits)), values.push_back(-std::bit_cast<float>(bits));
  int shown = 0;
  for (const float v : values) {
    const std::string want = Standard(v), got = Ours(v);
    if (got != want && shown++ < 10) ADD_FAILURE() << std::bit_cast<std::uint32_t>(v) << ": " << got << " != " << want;
  }
  EXPECT_EQ(shown, 0) << "values written differently";
}

TEST(WebCharconv, ShortBufferIsRefused) {
  char buf[4];
  const auto r = charconv_floats::ToChars(buf, buf + sizeof buf, 0.123456f);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
}

// Both widths: the tool reads doubles (sizes), the program floats (model and settings
// numbers, the float's own range edges among them).
template <class T>
void ExpectReadAlike(const std::string& text) {
  T want = -7, got = -7;
  const auto w = std::from_chars(text.data(), text.data() + text.size(), want);
  const auto g = charconv_floats::FromChars(text.data(), text.data() + text.size(), got);
  EXPECT_EQ(g.ec, w.ec) << text;
  EXPECT_EQ(g.ptr - text.data(), w.ptr - text.data()) << text;
  if (w.ec == std::errc()) {
    EXPECT_EQ(got, want) << text;
  }
}

TEST(WebCharconv, ReadsAsTheStandardLibraryDoes) {
  for (const std::string text : {"1.5", "-2", ".5", "5.", "1e3", "1.5E-2", "2g", "1e", "1e+", "0x10", "+1", " 1", "",
                                 "-", ".", "e5", "512", "007", "1.5.5", "1e400", "-1e-400", "0.1", "3.4028235e38",
                                 "3.5e38", "1e-40", "1e-46", "0e999", "16777217", "0.30000001192092896"}) {
    ExpectReadAlike<double>(text);
    ExpectReadAlike<float>(text);
  }
}

// The form with a precision (the HUD's numbers: scientific, 14 digits after the point).
TEST(WebCharconv, PrecisionFormsMatchTheStandardLibrary) {
  for (const double v : {0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 123456789.125, 6.02214076e23, 1e-300, 2.5, 0.125,
                         1e300, std::numeric_limits<double>::infinity()})
    for (const auto fmt : {std::chars_format::scientific, std::chars_format::fixed, std::chars_format::general})
      for (const int precision : {0, 3, 14}) {
        char want[512], got[512];
        const auto w = std::to_chars(want, want + sizeof want, v, fmt, precision);
        const auto g = charconv_floats::ToChars(got, got + sizeof got, v, fmt, precision);
        ASSERT_EQ(g.ec, w.ec) << v;
        EXPECT_EQ(std::string(got, g.ptr), std::string(want, w.ptr)) << v << " precision " << precision;
      }
  char small[8];
  EXPECT_EQ(charconv_floats::ToChars(small, small + sizeof small, 1.0 / 3.0, std::chars_format::scientific, 14).ec,
            std::errc::value_too_large);
}

}  // namespace
