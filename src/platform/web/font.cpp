// Web backend, screen font: the glyphs hud-glyphs rendered at build time with FreeType
// from the Linux build's face (Arial bold as fontconfig resolves it, 14 pixels character
// height, monochrome), one list each, drawn by the GL layer as glBitmap draws them.
#include "platform/platform.h"
#include "platform/shared/glyph_ink.h"
#include "platform/web/gl_layer.h"

namespace plat {

namespace {

struct HudGlyph {
  int defined, width, height, xorig, yorig, advance;
  unsigned offset;
};

// Written at build time by hud-glyphs (build-web/generated), hence no file of this tree.
#include <hud_glyphs.inc>

}  // namespace

void BuildFontGlyphLists(Handle, std::uint32_t listBase, GlyphMetrics (&metrics)[256]) {
  for (GlyphMetrics& m : metrics) m = GlyphMetrics{};
  if (listBase == 0) return;
  int last = -1;
  for (int code = 0; code < 256; ++code)
    if (kHudGlyphs[code].defined) last = code;
  for (int code = 0; code <= last; ++code) {
    const HudGlyph& g = kHudGlyphs[code];
    if (!g.defined) continue;
    metrics[code] = shared::GlyphInk(g.width, g.height, g.xorig, g.yorig, g.advance, kHudGlyphBits + g.offset);
    web::GlyphBitmap bitmap;
    bitmap.width = g.width;
    bitmap.height = g.height;
    bitmap.xorig = g.xorig;
    bitmap.yorig = g.yorig;
    bitmap.advance = g.advance;
    bitmap.bits = kHudGlyphBits + g.offset;
    web::DefineGlyphList(listBase + static_cast<std::uint32_t>(code), bitmap, code == last);
  }
}

}  // namespace plat
