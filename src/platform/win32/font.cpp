// Win32 backend, screen font: Arial bold at a character height of 14 pixels, rendered by
// WGL into 256 bitmap display lists. The font asks for the Cyrillic character set, so GDI
// reads the byte values as code page 1251 and the HUD's Russian texts show as such.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/platform.h"

namespace plat {

void BuildFontGlyphLists(Handle dc, std::uint32_t listBase) {
  HDC hdc = reinterpret_cast<HDC>(dc);
  // Neither the font nor the font it replaces in the DC is ever released: the lists and
  // the DC live until the process ends.
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, RUSSIAN_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, 0, "Arial");
  SelectObject(hdc, font);
  wglUseFontBitmapsA(hdc, 0, 256, listBase);
}

}  // namespace plat
