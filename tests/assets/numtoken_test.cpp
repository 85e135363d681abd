// The integer and real token rules shared by model files and config.ini, as tables of
// tokens with what each must read as (or that it must be refused).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "assets/numtoken.h"

namespace {

struct IntegerCase {
  const char* token;
  std::optional<std::int32_t> value;  // nullopt: refused
};

const IntegerCase kIntegerCases[] = {
    {"0", 0},
    {"42", 42},
    {"+42", 42},
    {"-42", -42},
    {"-0", 0},
    {"000123", 123},
    {"2147483647", 2147483647},
    {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999", std::nullopt},
    {"$1F", 31},
    {"$1f", 31},
    {"x1F", 31},
    {"X1F", 31},
    {"0x1F", 31},
    {"0X1F", 31},
    {"+$10", 16},
    {"-$10", -16},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"$80000000", std::numeric_limits<std::int32_t>::min()},
    {"-$80000000", std::numeric_limits<std::int32_t>::min()},
    {"$000000000000FF", 255},  // leading zeros are not significant bits
    {"$100000000", std::nullopt},  // 33 significant bits
    {"$", std::nullopt},
    {"0x", std::nullopt},
    {"x", std::nullopt},
    {"$G", std::nullopt},
    {"0x-1", std::nullopt},
    {"00x1", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"1.0", std::nullopt},
    {"1e3", std::nullopt},
    {"12a", std::nullopt},
    {"a12", std::nullopt},
    {"1 2", std::nullopt},
};

TEST(NumTokenInteger, ReadsOrRefusesEachToken) {
  for (const IntegerCase& c : kIntegerCases) {
    std::int32_t value = 12345;
    const bool ok = ParseIntegerToken(c.token, value);
    EXPECT_EQ(ok, c.value.has_value()) << "token \"" << c.token << "\"";
    if (ok && c.value) {
      EXPECT_EQ(value, *c.value) << "token \"" << c.token << "\"";
    }
  }
}

struct RealCase {
  const char* token;
  std::optional<float> value;  // compared bit for bit, so the sign of a zero counts
};

constexpr float kInf = std::numeric_limits<float>::infinity();

const RealCase kRealCases[] = {
    {"0", 0.0f},
    {"1.5e2", 150.0f},
    {".5", 0.5f},
    {"5.", 5.0f},
    {".", 0.0f},
    {"-.", -0.0f},
    {"-.5", -0.5f},
    {"+.5", 0.5f},
    {"+7", 7.0f},
    {"-0", -0.0f},
    {"000.000", 0.0f},
    {"1E-2", 0.01f},
    {"1e+2", 100.0f},
    {"2.5E3", 2500.0f},
    {"5.e1", 50.0f},
    {"0.1", 0.1f},
    {"0.577", 0.577f},
    {"-123.456", -123.456f},
    {"0.000001", 0.000001f},
    {"3.14159265358979", 3.14159265358979f},
    {"16777217", 16777216.0f},  // halfway: ties to even
    {"16777219", 16777220.0f},
    {"123456789012345678901234567890", 123456789012345678901234567890.0f},
    {"3.4028235e38", 3.4028235e38f},
    {"1.17549435e-38", 1.17549435e-38f},
    {"1.4e-45", 1.4e-45f},  // smallest subnormal
    {"1e39", kInf},
    {"-1e39", -kInf},
    {"1e99999999999999", kInf},
    {"0.0000000000000000000000000000000000000000001e200", kInf},
    {"0.0000000000000000000000000000000000000000001e-10", 0.0f},
    {"100000000000000000000000000000000000000000", kInf},
    {"100000000000000000000000000000000000000000e-10", 1e31f},
    {"-0.00001e-40", -1e-45f},
    {"1e-50", 0.0f},
    {"-1e-50", -0.0f},
    {"0e99999", 0.0f},
    {"e5", 0.0f},  // no digits before or after the point: the mantissa is zero
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"1e-", std::nullopt},
    {"1,5", std::nullopt},
    {"1.2.3", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"1e2.5", std::nullopt},
    {"1e2e3", std::nullopt},
    {"inf", std::nullopt},
    {"-inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x1p3", std::nullopt},
    {"$10", std::nullopt},
    {"1f", std::nullopt},
    {"1d0", std::nullopt},
};

TEST(NumTokenReal, ReadsNearestSingleOrRefusesEachToken) {
  for (const RealCase& c : kRealCases) {
    float value = 12345.0f;
    const bool ok = ParseRealToken(c.token, value);
    EXPECT_EQ(ok, c.value.has_value()) << "token \"" << c.token << "\"";
    if (!ok || !c.value) continue;
    std::uint32_t got, want;
    std::memcpy(&got, &value, sizeof got);
    std::memcpy(&want, &*c.value, sizeof want);
    EXPECT_EQ(got, want) << "token \"" << c.token << "\" read as " << value << ", expected " << *c.value;
  }
}

// The tokens reach the parser as views into a larger buffer: nothing past the view's
// end may be looked at.
TEST(NumTokenView, StopsAtTheEndOfTheView) {
  const std::string text = "12345.5e1";
  std::int32_t i = 0;
  ASSERT_TRUE(ParseIntegerToken(std::string_view(text).substr(0, 3), i));
  EXPECT_EQ(i, 123);
  float f = 0.0f;
  ASSERT_TRUE(ParseRealToken(std::string_view(text).substr(0, 7), f));
  EXPECT_EQ(f, 12345.5f);
}

}  // namespace
