// Linux backend, screen font: the HUD glyphs FreeType renders (hud_face.cpp: the font
// fontconfig picks for "Arial" bold, 14 pixels character height, monochrome) compiled
// into 256 glBitmap lists, one per code page 1251 byte. Without a usable font the lists
// stay empty.
#include "base/glinc.h"
#include "platform/platform.h"
#include "platform/shared/glyph_ink.h"
#include "platform/sdl/hud_face.h"

namespace plat {

void BuildFontGlyphLists(Handle, std::uint32_t listBase, GlyphMetrics (&metrics)[256]) {
  for (GlyphMetrics& m : metrics) m = GlyphMetrics{};
  if (listBase == 0) return;
  const hudface::Rendered font = hudface::RenderHudGlyphs();
  if (font.failure != nullptr) return;
  // The bitmaps' rows are whole bytes, most significant bit leftmost: whatever unpacking
  // the caller set is put aside while they are compiled and given back afterwards.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  static const GLubyte kNoBits = 0;
  for (std::uint32_t code = 0; code < font.glyphs.size(); ++code) {
    const hudface::Glyph& g = font.glyphs[code];
    glNewList(listBase + code, GL_COMPILE);
    // A byte without a character (0x98) or without a glyph in the font draws nothing. A
    // blank such as the space only advances; its data pointer is not null on purpose:
    // Mesa's display lists drop a null-data glBitmap, advance and all.
    if (g.defined) {
      if (code < 256)
        metrics[code] = shared::GlyphInk(g.width, g.height, g.xorig, g.yorig, g.advance,
                                         g.bits.empty() ? nullptr : g.bits.data());
      glBitmap(g.width, g.height, static_cast<GLfloat>(g.xorig), static_cast<GLfloat>(g.yorig),
               static_cast<GLfloat>(g.advance), 0.0f, g.bits.empty() ? &kNoBits : g.bits.data());
    }
    glEndList();
  }
  glPopClientAttrib();
}

}  // namespace plat
