// The heads-up display's font: 256 bitmap glyph lists made once, and text drawn through
// them over the finished scene in the HUD space of the configured window size.
#include "assets/FontUnit.h"

#include <algorithm>
#include <cstring>

#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/platform.h"

namespace {

// Each list's advance and lit box, as the backend made the lists.
plat::GlyphMetrics glyphMetrics[256];

}  // namespace

void BuildFont(std::uint32_t& base) {
  base = glGenLists(256);
  plat::BuildFontGlyphLists(hDC, base, glyphMetrics);
}

void PrintText(std::int32_t x, std::int32_t y, const char* text) {
  if (text == nullptr) text = "";
  PrintTextIn(hudWidth, hudHeight, x, y, text, std::strlen(text));
}

void PrintTextIn(std::int32_t spaceWidth, std::int32_t spaceHeight, std::int32_t x, std::int32_t y, const char* text,
                 std::size_t length) {
  glDisable(GL_LIGHTING);
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);  // text lies over every piece of the scene
  glDisable(GL_TEXTURE_2D);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, spaceWidth, 0.0, spaceHeight, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glNormal3f(0.0f, 0.0f, 1.0f);
  // Lighting is off, so the raster colour is the caller's current colour.
  glRasterPos2i(x, y);

  glPushAttrib(GL_LIST_BIT);
  glListBase(fontBase);
  glCallLists(static_cast<GLsizei>(length), GL_UNSIGNED_BYTE, text);
  glPopAttrib();

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  glEnable(GL_TEXTURE_2D);
  glPopAttrib();
  glEnable(GL_LIGHTING);
}

TextExtent MeasureText(const char* text, std::size_t length) {
  TextExtent e;
  bool lit = false;
  for (std::size_t i = 0; i < length; ++i) {
    const plat::GlyphMetrics& g = glyphMetrics[static_cast<unsigned char>(text[i])];
    if (g.left < g.right && g.bottom < g.top) {
      const std::int32_t left = e.advance + g.left, right = e.advance + g.right;
      e.left = lit ? std::min(e.left, left) : left;
      e.right = lit ? std::max(e.right, right) : right;
      e.bottom = lit ? std::min(e.bottom, g.bottom) : g.bottom;
      e.top = lit ? std::max(e.top, g.top) : g.top;
      lit = true;
    }
    e.advance += g.advance;
  }
  return e;
}
