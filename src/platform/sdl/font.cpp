// Linux backend, screen font: the font fontconfig picks for "Arial" bold, rendered by
// FreeType in monochrome at a 14-pixel character height into 256 glBitmap lists, one
// per code page 1251 byte. Without a usable font the lists stay empty.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "base/cp1251.h"
#include "base/glinc.h"
#include "platform/platform.h"

namespace plat {

namespace {

struct FontFile {
  std::string path;
  int index = 0;
};

// Bold "Arial" as fontconfig resolves it (Liberation Sans Bold where that is installed:
// the same metrics, and Cyrillic letters). Russian coverage is asked for as well, so that
// of two equally good families the one that can show the HUD texts wins.
bool FindFont(FontFile& found) {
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
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
  if (ok) {
    found.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &found.index) != FcResultMatch) found.index = 0;
  }
  FcPatternDestroy(match);
  return ok;
}

// One list: the glyph's bitmap placed on the baseline at the raster position, then the
// raster position moved on by the advance. glBitmap wants the bottom row first, each row
// on a 4-byte boundary, most significant bit leftmost; FreeType gives the top row first.
void CompileGlyph(FT_Face face, char32_t ch, GLuint list, std::vector<GLubyte>& rows) {
  static const GLubyte kNoBits = 0;
  glNewList(list, GL_COMPILE);
  const FT_UInt glyph = ch == 0 ? 0 : FT_Get_Char_Index(face, ch);
  if (glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO) == 0 &&
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const GLfloat advance = static_cast<GLfloat>((slot->advance.x + 32) >> 6);
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    if (width > 0 && height > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_MONO && bitmap.buffer != nullptr) {
      const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
      const std::size_t used = (static_cast<std::size_t>(width) + 7) / 8;
      const std::size_t pitch = static_cast<std::size_t>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
      rows.assign(stride * static_cast<std::size_t>(height), 0);
      for (int r = 0; r < height; ++r) {
        // A negative pitch means FreeType already stores the bottom row first.
        const int source = bitmap.pitch < 0 ? r : height - 1 - r;
        const unsigned char* src = bitmap.buffer + pitch * static_cast<std::size_t>(source);
        for (std::size_t b = 0; b < used && b < pitch; ++b) rows[stride * static_cast<std::size_t>(r) + b] = src[b];
      }
      glBitmap(width, height, static_cast<GLfloat>(-slot->bitmap_left),
               static_cast<GLfloat>(height - slot->bitmap_top), advance, 0.0f, rows.data());
    } else {
      // A blank such as the space. The data pointer is not null on purpose: Mesa's display
      // lists drop a null-data glBitmap, advance and all.
      glBitmap(0, 0, 0.0f, 0.0f, advance, 0.0f, &kNoBits);
    }
  }
  // A byte without a character (0x98) or without a glyph in the font draws nothing.
  glEndList();
}

}  // namespace

void BuildFontGlyphLists(Handle, std::uint32_t listBase) {
  if (listBase == 0) return;
  FontFile font;
  if (!FindFont(font)) return;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  FT_Face face = nullptr;
  if (FT_New_Face(library, font.path.c_str(), font.index, &face) == 0) {
    // Character height 14 px: the em square, not the line cell, is 14 pixels high.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.width = 0;
    request.height = 14 * 64;
    if (FT_Request_Size(face, &request) == 0) {
      // The bitmaps are laid out for the default unpacking; whatever the caller set is
      // put aside while they are compiled and given back afterwards.
      glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
      glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
      glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      std::vector<GLubyte> rows;
      for (unsigned code = 0; code < 256; ++code)
        CompileGlyph(face, Cp1251ToUnicode(static_cast<unsigned char>(code)), listBase + code, rows);
      glPopClientAttrib();
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

}  // namespace plat
