// The cp1251 table against the C library's own converter, and the compile-time
// conversion of the HUD texts into their cp1251 bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "base/cp1251.h"

namespace {

// The bytes of a text as a string, without the terminating zero.
template <std::size_t N>
std::string Bytes(const Cp1251Text<N>& text) {
  return std::string(text.data(), text.size());
}

TEST(Cp1251, TableMatchesSystemConverter) {
  iconv_t cd = iconv_open("UTF-32LE", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no CP1251 converter";
  for (int byte = 1; byte < 256; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const char32_t expected = rc == static_cast<std::size_t>(-1)
                                  ? 0
                                  : char32_t(out[0] | (out[1] << 8) | (out[2] << 16) | (unsigned(out[3]) << 24));
    EXPECT_EQ(Cp1251ToUnicode(static_cast<unsigned char>(byte)), expected) << "byte 0x" << std::hex << byte;
  }
  iconv_close(cd);
}

TEST(Cp1251, EveryDefinedByteRoundTrips) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x98) continue;
    EXPECT_EQ(Cp1251FromUnicode(Cp1251ToUnicode(static_cast<unsigned char>(byte))), byte) << byte;
  }
  EXPECT_EQ(Cp1251ToUnicode(0x98), U'\0');
  EXPECT_EQ(Cp1251FromUnicode(U'\u00C6'), -1);  // Latin Æ has no byte here
  EXPECT_EQ(Cp1251FromUnicode(U'\u4E2D'), -1);
}

TEST(Cp1251, HudTextsBecomeCp1251Bytes) {
  static constexpr auto kScene = Cp1251(u8"(рисуется Сцена)");
  static constexpr auto kKeys = Cp1251(u8"\"ESC\" - выход, \"F1\" - помощь");
  static constexpr auto kForward = Cp1251(u8"\"W\" - движение вперёд");
  static constexpr auto kSigns = Cp1251(u8"«№ 1» — €");
  static constexpr auto kEmpty = Cp1251(u8"");

  EXPECT_EQ(Bytes(kScene), "(\xF0\xE8\xF1\xF3\xE5\xF2\xF1\xFF \xD1\xF6\xE5\xED\xE0)");
  EXPECT_EQ(Bytes(kKeys), "\"ESC\" - \xE2\xFB\xF5\xEE\xE4, \"F1\" - \xEF\xEE\xEC\xEE\xF9\xFC");
  EXPECT_EQ(Bytes(kForward), "\"W\" - \xE4\xE2\xE8\xE6\xE5\xED\xE8\xE5 \xE2\xEF\xE5\xF0\xB8\xE4");
  EXPECT_EQ(Bytes(kSigns), "\xAB\xB9 1\xBB \x97 \x88");
  EXPECT_EQ(Bytes(kEmpty), "");

  // Zero-terminated right after the last byte, for the text printer.
  EXPECT_EQ(std::strlen(kScene.c_str()), kScene.size());
  EXPECT_EQ(kScene.size(), 16u);
  EXPECT_EQ(kEmpty.c_str()[0], '\0');
}

// The conversion runs in the compiler: the bytes are usable in constant expressions.
static_assert(Cp1251(u8"Я").size() == 1 && Cp1251(u8"Я").bytes[0] == static_cast<char>(0xDF));
static_assert(Cp1251(u8"ё").bytes[0] == static_cast<char>(0xB8));
static_assert(Cp1251(u8"Aж").size() == 2 && Cp1251(u8"Aж").bytes[2] == 0);

}  // namespace
