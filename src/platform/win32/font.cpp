// Win32 backend, screen font: Arial bold at a character height of 14 pixels, rendered by
// WGL into 256 bitmap display lists. The font asks for the Cyrillic character set, so GDI
// reads the byte values as code page 1251 and the HUD's Russian texts show as such.
// Blank glyphs such as the space get a list of their own that only advances: some GL
// implementations drop the empty bitmap WGL records for them, and its advance with it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "base/glinc.h"
#include "platform/platform.h"

namespace plat {

void BuildFontGlyphLists(Handle dc, std::uint32_t listBase, GlyphMetrics (&metrics)[256]) {
  HDC hdc = reinterpret_cast<HDC>(dc);
  // Neither the font nor the font it replaces in the DC is ever released: the lists and
  // the DC live until the process ends.
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, RUSSIAN_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, 0, "Arial");
  SelectObject(hdc, font);
  wglUseFontBitmapsA(hdc, 0, 256, listBase);

  static const GLubyte kNoBits = 0;
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  for (UINT c = 0; c < 256; ++c) {
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineA(hdc, c, GGO_BITMAP, &gm, 0, nullptr, &identity);
    metrics[c] = GlyphMetrics{};
    if (size == GDI_ERROR) continue;  // keep what WGL made
    metrics[c].advance = gm.gmCellIncX;
    if (size != 0) {  // a visible glyph: the black box hangs from the origin's top left
      metrics[c].left = gm.gmptGlyphOrigin.x;
      metrics[c].right = gm.gmptGlyphOrigin.x + static_cast<std::int32_t>(gm.gmBlackBoxX);
      metrics[c].top = gm.gmptGlyphOrigin.y;
      metrics[c].bottom = gm.gmptGlyphOrigin.y - static_cast<std::int32_t>(gm.gmBlackBoxY);
      continue;
    }
    glNewList(listBase + c, GL_COMPILE);
    glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(gm.gmCellIncX), 0.0f, &kNoBits);
    glEndList();
  }
}

}  // namespace plat
