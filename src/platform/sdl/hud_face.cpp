// The HUD font through fontconfig and FreeType (see hud_face.h).
#include "platform/sdl/hud_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>

#include "base/cp1251.h"

namespace plat::hudface {

namespace {

// Bold "Arial" as fontconfig resolves it (Liberation Sans Bold where that is installed:
// the same metrics, and Cyrillic letters). Russian coverage is asked for as well, so that
// of two equally good families the one that can show the HUD texts wins.
bool FindFont(std::string& path, int& index) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ru"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* file = nullptr;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
  if (ok) {
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(match);
  return ok;
}

Glyph Render(FT_Face face, char32_t ch) {
  Glyph g;
  const FT_UInt index = ch == 0 ? 0 : FT_Get_Char_Index(face, ch);
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
    return g;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  g.defined = true;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.buffer == nullptr)
    return g;  // a blank such as the space: only the advance
  g.width = static_cast<int>(bitmap.width);
  g.height = static_cast<int>(bitmap.rows);
  g.xorig = -slot->bitmap_left;
  g.yorig = g.height - slot->bitmap_top;
  const int used = (g.width + 7) / 8;
  const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  g.bits.reserve(static_cast<std::size_t>(used) * static_cast<std::size_t>(g.height));
  for (int r = 0; r < g.height; ++r) {
    // Bottom row first; a negative pitch means FreeType already stores it so.
    const int source = bitmap.pitch < 0 ? r : g.height - 1 - r;
    const unsigned char* src = bitmap.buffer + static_cast<std::size_t>(pitch) * static_cast<std::size_t>(source);
    for (int b = 0; b < used; ++b) g.bits.push_back(b < pitch ? src[b] : 0);
  }
  return g;
}

}  // namespace

Rendered RenderHudGlyphs() {
  Rendered out;
  int index = 0;
  if (!FindFont(out.fontPath, index)) {
    out.failure = "fontconfig finds no font for \"Arial\" bold";
    return out;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    out.failure = "FreeType does not start";
    out.fontPath.clear();
    return out;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, out.fontPath.c_str(), index, &face) != 0) {
    out.failure = "FreeType cannot read this font";
  } else {
    // Character height 14 px: the em square, not the line cell, is 14 pixels high.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = 14 * 64;
    if (FT_Request_Size(face, &request) != 0) {
      out.failure = "FreeType cannot size this font to 14 pixels";
    } else {
      out.glyphs.reserve(256);
      for (unsigned code = 0; code < 256; ++code)
        out.glyphs.push_back(Render(face, Cp1251ToUnicode(static_cast<unsigned char>(code))));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

}  // namespace plat::hudface
