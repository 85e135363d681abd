// The web backend's GL layer (gl_layer.cpp), as the rest of the backend sees it: the
// geometry waiting to be drawn is sent before a swap, and the font's glyphs become lists.
#pragma once

#include <cstdint>
#include <vector>

namespace plat::web {

// Sends the triangles gathered since the last state change.
void FlushGeometry();

// A glyph list: glBitmap's width, height, origin and advance, and its rows (bottom row
// first, (width + 7) / 8 bytes a row, leftmost pixel in the most significant bit).
struct GlyphBitmap {
  int width = 0, height = 0, xorig = 0, yorig = 0, advance = 0;
  const unsigned char* bits = nullptr;
};
// Makes list `list` draw this glyph at the raster position and advance it; the glyphs
// defined so far go into one texture when the last is defined (last = true).
void DefineGlyphList(std::uint32_t list, const GlyphBitmap& glyph, bool last);

// gluBuild2DMipmaps' own steps (mipmaps.cpp, no GL): the power of two a side is scaled
// to, the scaling (in: rows rowBytesIn apart; out: packed rows), and the next level.
int NearestPowerOfTwo(int value);
void ScaleImage(int components, int widthIn, int heightIn, const unsigned char* in, int rowBytesIn, int widthOut,
                int heightOut, unsigned char* out);
void HalveImage(int components, int width, int height, const unsigned char* in, unsigned char* out);
// Every level gluBuild2DMipmaps makes of an RGB picture (rows padded to 4 bytes), from
// the scaled base down to 1x1, each level's rows packed; largest caps a side (0: none).
struct MipmapLevel {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};
std::vector<MipmapLevel> BuildMipmapLevels(int width, int height, const unsigned char* rgb, int largest);

}  // namespace plat::web
