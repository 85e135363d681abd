// The heads-up display's font: 256 bitmap glyph lists made once, and text drawn through
// them over the finished scene in the HUD space of the configured window size.
#include "assets/FontUnit.h"

#include <cstring>

#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/platform.h"

void BuildFont(std::uint32_t& base) {
  base = glGenLists(256);
  plat::BuildFontGlyphLists(hDC, base);
}

void PrintText(std::int32_t x, std::int32_t y, const char* text) {
  if (text == nullptr) text = "";
  const GLsizei length = static_cast<GLsizei>(std::strlen(text));

  glDisable(GL_LIGHTING);
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);  // text lies over every piece of the scene
  glDisable(GL_TEXTURE_2D);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, hudWidth, 0.0, hudHeight, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glNormal3f(0.0f, 0.0f, 1.0f);
  // Lighting is off, so the raster colour is the caller's current colour.
  glRasterPos2i(x, y);

  glPushAttrib(GL_LIST_BIT);
  glListBase(fontBase);
  glCallLists(length, GL_UNSIGNED_BYTE, text);
  glPopAttrib();

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  glEnable(GL_TEXTURE_2D);
  glPopAttrib();
  glEnable(GL_LIGHTING);
}
