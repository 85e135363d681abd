// The heads-up display's font: 256 glyph display lists, and text drawn through them.
#pragma once

#include <cstddef>
#include <cstdint>

void BuildFont(std::uint32_t& base);
// Draws a zero-terminated byte string at (x, y) in HUD pixels (origin bottom left).
void PrintText(std::int32_t x, std::int32_t y, const char* text);
// PrintText in a coordinate space of its own, spaceWidth x spaceHeight mapped onto the
// viewport, for `length` bytes of text (PrintText is this with the HUD space).
void PrintTextIn(std::int32_t spaceWidth, std::int32_t spaceHeight, std::int32_t x, std::int32_t y, const char* text,
                 std::size_t length);

// Where a text's glyphs fall, in pixels from the start of its baseline (x right, y up):
// how far the pen moves, and the box of every pixel the glyphs can light (none: left ==
// right). All zero before BuildFont, or for glyphs the font does not have.
struct TextExtent {
  std::int32_t advance = 0;
  std::int32_t left = 0, right = 0, bottom = 0, top = 0;
};
TextExtent MeasureText(const char* text, std::size_t length);
