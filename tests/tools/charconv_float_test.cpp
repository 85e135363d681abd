// The web tool's floating-point <charconv> forms against the standard library's own (the
// Linux tool's): the model text must come out in the same characters on both.
#include "charconv_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Ours(float v) {
  char buf[64];
  const auto r = charconv_float::ToChars(buf, buf + sizeof buf, v);
  // The output has no terminating zero, so r.ptr marks its end.
  return std::string(buf, r.ptr);
}

std::string Standard(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(CharconvFloat, ShortestFormMatchesTheStandardLibrary) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.5f, 1e-7f, 1e7f, 1e10f, 123456.0f, 1234567.0f,
                               16777216.0f, 3.4028235e38f, 1e-45f, 1.17549435e-38f, 0.001f, 0.0001f, 100.0f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  // Every power of two (the uneven rounding gap) and its neighbours.
  for (int e = -149; e <= 127; ++e)
    for (const float d : {-1.0f, 0.0f, 1.0f}) {
      const float p = std::ldexp(1.0f, e);
      // A d of -1 or 1 picks the float just below or above p. Zero is handled apart because 0
      // times infinity is NaN.
      values.push_back(d == 0 ? p : std::nextafter(p, d * std::numeric_limits<float>::infinity()));
    }
  // A stride through every bit pattern, and densely through the model's own range [-16, 16].
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 16411) {
    // The counter has 64 bits because a 32-bit one would wrap before reaching the bound of 2^32.
    // The odd stride keeps the low mantissa bits changing.
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isnan(v)) values.push_back(v);
  }
  // Positive floats sort like their bit patterns, so stepping the integer walks upward from 0.001
  // to just under 16; each value is also added negated.
  for (std::uint32_t bits = std::bit_cast<std::uint32_t>(1e-3f); bits < std::bit_cast<std::uint32_t>(16.0f); bits += 997)
    values.push_back(std::bit_cast<float>(bits)), values.push_back(-std::bit_cast<float>(bits));
  int shown = 0;
  for (const float v : values) {
    const std::string want = Standard(v), got = Ours(v);
    // The count rises on every mismatch, but only the first ten are reported, by bit pattern, so a
    // broad failure stays readable.
    if (got != want && shown++ < 10) ADD_FAILURE() << std::bit_cast<std::uint32_t>(v) << ": " << got << " != " << want;
  }
  EXPECT_EQ(shown, 0) << "values written differently";
}

TEST(CharconvFloat, ShortBufferIsRefused) {
  char buf[4];
  // The shortest form, "0.123456", takes eight characters and the buffer holds four.
  const auto r = charconv_float::ToChars(buf, buf + sizeof buf, 0.123456f);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
}

TEST(CharconvFloat, ReadsAsTheStandardLibraryDoes) {
  for (const std::string text : {"1.5", "-2", ".5", "5.", "1e3", "1.5E-2", "2g", "1e", "1e+", "0x10", "+1", " 1", "",
                                 "-", ".", "e5", "512", "007", "1.5.5", "1e400", "-1e-400"}) {
    // Both start from the same value, which none of the texts spells.
    double want = -7, got = -7;
    const auto w = std::from_chars(text.data(), text.data() + text.size(), want);
    const auto g = charconv_float::FromChars(text.data(), text.data() + text.size(), got);
    EXPECT_EQ(g.ec, w.ec) << text;
    // Compares how much was consumed: "2g" stops after one character, and "1e" also ends after the
    // 1 because the exponent has no digits.
    EXPECT_EQ(g.ptr - text.data(), w.ptr - text.data()) << text;
    // Where the standard reader reports an error, as for "1e400", only the error code and end
    // position have to agree.
    if (w.ec == std::errc()) {
      EXPECT_EQ(got, want) << text;
    }
  }
}

}  // namespace
