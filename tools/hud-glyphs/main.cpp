// hud-glyphs --out FILE: renders the HUD font (the face fontconfig gives for "Arial" bold,
// 14 pixels character height, monochrome: the Linux program's own glyphs, from
// platform/sdl/hud_face.cpp) for every code page 1251 byte and writes them as a C++ table. A build without FreeType at run
// time (the web page) compiles the table in and draws the same bitmaps.
//
// The table: kHudGlyphs[256] of {defined, width, height, xorig, yorig, advance, offset}
// with glBitmap's meaning (the origin is the bitmap's offset from the raster position,
// the advance moves it on), and kHudGlyphBits, each glyph's rows bottom row first,
// (width + 7) / 8 bytes a row, the leftmost pixel in the most significant bit. A byte
// without a character or glyph is not defined (it draws nothing and does not advance).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdl/hud_face.h"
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
    nullptr,
};

using plat::hudface::Glyph;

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

  const plat::hudface::Rendered font = plat::hudface::RenderHudGlyphs();
  if (font.failure != nullptr) return tool::Fail(kInfo, font.fontPath, font.failure);
  if (!Write(out, font.fontPath, font.glyphs)) return tool::Fail(kInfo, out, "cannot write the table");
  return tool::kOk;
}
