// hud-glyphs --out FILE: renders the HUD font (the face fontconfig gives for "Arial" bold,
// 14 pixels character height, monochrome, as the Linux program draws it) for every code
// page 1251 byte and writes the glyphs as a C++ table. A build without FreeType at run
// time (the web page) compiles the table in and draws the same bitmaps.
//
// The table: kHudGlyphs[256] of {defined, width, height, xorig, yorig, advance, offset}
// with glBitmap's meaning (the origin is the bitmap's offset from the raster position,
// the advance moves it on), and kHudGlyphBits, each glyph's rows bottom row first,
// (width + 7) / 8 bytes a row, the leftmost pixel in the most significant bit. A byte
// without a character or glyph is not defined (it draws nothing and does not advance).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "tool_args.h"

namespace {

const tool::Info kInfo = {
    "hud-glyphs",
    "usage: hud-glyphs --out FILE\n",
    "Renders the HUD font (the face fontconfig picks for \"Arial\" bold, 14 pixels character\n"
    "height, monochrome) for the 256 bytes of code page 1251 and writes the glyph bitmaps\n"
    "as a C++ table to FILE.\n"
    "\n"
    "  --out FILE   the table to write\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Exits 0 when the table is written, 1 when no font is found or FILE cannot be written,\n"
    "2 on a usage error.\n",
};

struct Glyph {
  bool defined = false;
  int width = 0, height = 0, xorig = 0, yorig = 0, advance = 0;
  std::vector<unsigned char> bits;
};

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
  for (int r = 0; r < g.height; ++r) {
    // Bottom row first; a negative pitch means FreeType already stores it so.
    const int source = bitmap.pitch < 0 ? r : g.height - 1 - r;
    const unsigned char* src = bitmap.buffer + static_cast<std::size_t>(pitch) * static_cast<std::size_t>(source);
    for (int b = 0; b < used; ++b) g.bits.push_back(b < pitch ? src[b] : 0);
  }
  return g;
}

bool Write(const std::string& out, const std::string& fontPath, const std::vector<Glyph>& glyphs) {
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (f == nullptr) return false;
  std::string base = fontPath.substr(fontPath.find_last_of('/') + 1);
  std::fprintf(f, "// The HUD font's glyphs, written by hud-glyphs from %s.\n", base.c_str());
  std::fprintf(f, "inline constexpr HudGlyph kHudGlyphs[256] = {\n");
  std::size_t offset = 0;
  for (const Glyph& g : glyphs) {
    std::fprintf(f, "    {%d, %d, %d, %d, %d, %d, %zu},\n", g.defined ? 1 : 0, g.width, g.height, g.xorig, g.yorig,
                 g.advance, offset);
    offset += g.bits.size();
  }
  std::fprintf(f, "};\ninline constexpr unsigned char kHudGlyphBits[%zu] = {", offset > 0 ? offset : 1);
  std::size_t n = 0;
  for (const Glyph& g : glyphs)
    for (unsigned char b : g.bits) std::fprintf(f, "%s%u,", n++ % 20 == 0 ? "\n    " : " ", b);
  if (n == 0) std::fprintf(f, "0");
  std::fprintf(f, "\n};\n");
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr tool::Option kOptions[] = {{"--out", true}};
  tool::Args args;
  if (int code = tool::Parse(kInfo, argc, argv, kOptions, args); code >= 0) return code;
  if (!args.operands.empty()) return tool::UsageError(kInfo, "unexpected operand");
  std::string out;
  for (const auto& [name, value] : args.options)
    if (name == "--out") out = value;
  if (out.empty()) return tool::UsageError(kInfo, "--out FILE is needed");

  std::string path;
  int index = 0;
  if (!FindFont(path, index)) return tool::Fail(kInfo, "", "fontconfig finds no font for \"Arial\" bold");
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return tool::Fail(kInfo, "", "FreeType does not start");
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
    FT_Done_FreeType(library);
    return tool::Fail(kInfo, path, "FreeType cannot read this font");
  }
  // Character height 14 px: the em square, not the line cell, is 14 pixels high.
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.height = 14 * 64;
  std::vector<Glyph> glyphs;
  if (FT_Request_Size(face, &request) == 0)
    for (unsigned code = 0; code < 256; ++code) glyphs.push_back(Render(face, Cp1251ToUnicode(static_cast<unsigned char>(code))));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (glyphs.size() != 256) return tool::Fail(kInfo, path, "FreeType cannot size this font to 14 pixels");
  if (!Write(out, path, glyphs)) return tool::Fail(kInfo, out, "cannot write the table");
  return tool::kOk;
}
