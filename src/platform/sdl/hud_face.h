// The HUD font as FreeType renders it: the face fontconfig picks for "Arial" bold, 14
// pixels character height, monochrome, one glyph per code page 1251 byte. The Linux
// backend's font.cpp compiles the glyphs into glBitmap lists at run time; hud-glyphs
// writes the same glyphs as a table for the web build. No GL here: plain bitmaps.
#pragma once

#include <string>
#include <vector>

namespace plat::hudface {

// glBitmap's meaning: the origin is the bitmap's offset from the raster position, the
// advance moves it on. bits holds the rows bottom row first, (width + 7) / 8 bytes a row,
// the leftmost pixel in the most significant bit. A byte without a character or without
// a glyph in the face is not defined (it draws nothing and does not advance); a blank
// such as the space is defined, with an empty bitmap and its advance.
struct Glyph {
  bool defined = false;
  int width = 0, height = 0, xorig = 0, yorig = 0, advance = 0;
  std::vector<unsigned char> bits;
};

struct Rendered {
  std::string fontPath;           // the face's file (empty when a failure is not about one)
  std::vector<Glyph> glyphs;      // the 256 glyphs, by byte; none when failure is set
  const char* failure = nullptr;  // why not: no font found, FreeType cannot start, read or size it
};

Rendered RenderHudGlyphs();

}  // namespace plat::hudface
