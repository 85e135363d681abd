// The box of the pixels a glyph bitmap lights, as plat::GlyphMetrics gives it, for the
// backends that keep their glyphs as plain bitmaps (the Linux backend's lists and the web
// backend's table). A bitmap may carry blank rows and columns (a space's can be wholly
// blank), so the box is found from the set bits.
#pragma once

#include "platform/platform.h"

namespace plat::shared {

// glBitmap's terms: rows bottom first, (width + 7) / 8 bytes a row, the leftmost pixel in
// the most significant bit; the origin is the bitmap's offset from the raster position.
inline GlyphMetrics GlyphInk(int width, int height, int xorig, int yorig, int advance, const unsigned char* bits) {
  GlyphMetrics m;
  m.advance = advance;
  const int rowBytes = (width + 7) / 8;
  bool lit = false;
  for (int r = 0; bits != nullptr && r < height; ++r)
    for (int c = 0; c < width; ++c) {
      if (!(bits[r * rowBytes + c / 8] & (0x80 >> (c % 8)))) continue;
      const int x = c - xorig, y = r - yorig;
      if (!lit || x < m.left) m.left = x;
      if (!lit || x + 1 > m.right) m.right = x + 1;
      if (!lit || y < m.bottom) m.bottom = y;
      if (!lit || y + 1 > m.top) m.top = y + 1;
      lit = true;
    }
  return m;
}

}  // namespace plat::shared
