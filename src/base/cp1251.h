// Code page 1251, the byte encoding of the HUD texts: the table from bytes to Unicode,
// and a compile-time conversion so the texts stay readable (UTF-8) in the source.
#pragma once

#include <cstddef>

namespace cp1251_detail {

// Unicode of the bytes 0x80..0xBF; 0 for 0x98, which the code page leaves undefined.
// 0xC0..0xFF are U+0410..U+044F in order and 0x00..0x7F are ASCII.
inline constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

// Never defined: reaching a call to one of these during the compile-time conversion
// stops the build, and the compiler's message names the reason.
void text_is_not_valid_utf8();
void character_has_no_cp1251_byte();

}  // namespace cp1251_detail

// The character a byte stands for; 0 for the undefined byte 0x98 (and for byte 0).
constexpr char32_t Cp1251ToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return char32_t{0x0410} + (byte - 0xC0u);
  return cp1251_detail::kHigh[byte - 0x80];
}

// The byte of a character, or -1 when the code page has none.
constexpr int Cp1251FromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(0xC0 + (c - 0x0410));
  for (int i = 0; i < 64; ++i)
    if (cp1251_detail::kHigh[i] != 0 && cp1251_detail::kHigh[i] == c) return 0x80 + i;
  return -1;
}

// A zero-terminated cp1251 byte string in a fixed array; N is the UTF-8 source size,
// which always leaves room, since no character takes fewer bytes in cp1251.
template <std::size_t N>
struct Cp1251Text {
  char bytes[N] = {};
  std::size_t length = 0;

  constexpr const char* c_str() const { return bytes; }
  constexpr const char* data() const { return bytes; }
  constexpr std::size_t size() const { return length; }
};

// static constexpr auto kMode = Cp1251(u8"(рисуется Сцена)");
// A character outside the code page or broken UTF-8 is a compile error.
template <std::size_t N>
consteval Cp1251Text<N> Cp1251(const char8_t (&utf8)[N]) {
  Cp1251Text<N> out{};
  std::size_t i = 0;
  const std::size_t end = N - 1;  // the literal's terminating zero
  while (i < end && utf8[i] != 0) {
    const unsigned lead = utf8[i];
    std::size_t extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      c = lead & 0x07u;
    } else {
      cp1251_detail::text_is_not_valid_utf8();
    }
    if (i + extra >= end) cp1251_detail::text_is_not_valid_utf8();  // cut off at the end
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned next = utf8[i + k];
      if ((next & 0xC0u) != 0x80u) cp1251_detail::text_is_not_valid_utf8();
      c = (c << 6) | (next & 0x3Fu);
    }
    i += extra + 1;
    const int byte = Cp1251FromUnicode(c);
    if (byte < 0) cp1251_detail::character_has_no_cp1251_byte();
    out.bytes[out.length++] = static_cast<char>(byte);
  }
  out.bytes[out.length] = 0;
  return out;
}
