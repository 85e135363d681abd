// The heads-up display's font: 256 glyph display lists, and text drawn through them.
#pragma once

#include <cstdint>

void BuildFont(std::uint32_t& base);
// Draws a zero-terminated byte string at (x, y) in HUD pixels (origin bottom left).
void PrintText(std::int32_t x, std::int32_t y, const char* text);
