// The HUD font on a real GL (OSMesa) with the real FreeType/fontconfig glyphs: what the
// 256 lists draw, where text lands in the HUD space, and the state PrintText leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "assets/Alltypes.h"
#include "assets/FontUnit.h"
#include "base/cp1251.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A GL context with the font built and the HUD space of its size.
class FontTest : public testing::Test {
 protected:
  static constexpr int kW = 200, kH = 100;
  FontTest() : gl_(kW, kH) {
    ResetSharedState();
    hudWidth = kW;
    hudHeight = kH;
    glViewport(0, 0, kW, kH);
    BuildFont(fontBase);
  }
  ~FontTest() override { ResetSharedState(); }

  // The lit pixels of a text drawn in white at (x, y) on black, relative to (dx, dy).
  Pixels Draw(int x, int y, const char* text, int dx = 0, int dy = 0) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    PrintText(x, y, text);
    glFinish();
    Pixels lit;
    const auto& buf = gl_.buffer();
    for (int py = 0; py < kH; ++py)
      for (int px = 0; px < kW; ++px)
        if (buf[(static_cast<std::size_t>(py) * kW + px) * 4] > 128) lit.insert({px - dx, py - dy});
    return lit;
  }
  Pixels Glyph(unsigned char byte) {
    const char text[2] = {static_cast<char>(byte), 0};
    return Draw(20, 40, text, 20, 40);
  }

  OsMesaContext gl_;
};

int Lowest(const Pixels& p) {
  int y = 1 << 30;
  for (auto [px, py] : p) y = std::min(y, py);
  return y;
}
int Highest(const Pixels& p) {
  int y = -(1 << 30);
  for (auto [px, py] : p) y = std::max(y, py);
  return y;
}
int Leftmost(const Pixels& p) {
  int x = 1 << 30;
  for (auto [px, py] : p) x = std::min(x, px);
  return x;
}

float RasterX() {
  GLfloat pos[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
  return pos[0];
}

TEST_F(FontTest, GlyphsSitOnTheBaselineAtFourteenPixels) {
  ASSERT_NE(fontBase, 0u);
  const Pixels h = Glyph('H');
  ASSERT_FALSE(h.empty()) << "no font glyphs (is fonts-liberation2 installed?)";
  EXPECT_EQ(Lowest(h), 0) << "'H' must stand on the baseline";
  // Capital height of a 14-pixel bold sans face is about 10 pixels.
  EXPECT_GE(Highest(h) + 1, 9);
  EXPECT_LE(Highest(h) + 1, 11);
  EXPECT_GE(Leftmost(h), 0);
  EXPECT_LE(Leftmost(h), 2);
  EXPECT_LT(Lowest(Glyph('p')), 0) << "'p' must reach below the baseline";
  EXPECT_TRUE(Glyph(' ').empty());
}

TEST_F(FontTest, BytesAreReadAsCodePage1251) {
  // Under Latin-1 these bytes would show accented letters; in cp1251 they are Cyrillic
  // letters drawn like their Latin look-alikes.
  for (auto [cyrillic, latin] : {std::pair{0xC0, 'A'}, {0xE0, 'a'}, {0xF0, 'p'}, {0xD1, 'C'}, {0xE5, 'e'}}) {
    const Pixels c = Glyph(static_cast<unsigned char>(cyrillic));
    EXPECT_FALSE(c.empty()) << std::hex << cyrillic;
    EXPECT_EQ(c, Glyph(static_cast<unsigned char>(latin))) << std::hex << cyrillic;
  }
  // Letters with no Latin twin: drawn, and unlike every ASCII glyph.
  std::array<Pixels, 128> ascii;
  for (int b = 0x21; b < 0x7F; ++b) ascii[b] = Glyph(static_cast<unsigned char>(b));
  for (int b : {0xC6 /* Ж */, 0xC4 /* Д */, 0xDF /* Я */, 0xFB /* ы */, 0xB8 /* ё */, 0xA8 /* Ё */}) {
    const Pixels c = Glyph(static_cast<unsigned char>(b));
    EXPECT_GT(c.size(), 10u) << std::hex << b;
    for (int a = 0x21; a < 0x7F; ++a) EXPECT_NE(c, ascii[a]) << std::hex << b << " looks like " << char(a);
  }
  // The undefined byte draws nothing and does not move the pen.
  EXPECT_TRUE(Glyph(0x98).empty());
}

TEST_F(FontTest, TextAdvancesGlyphByGlyph) {
  static constexpr auto kMode = Cp1251(u8"(рисуется Сцена)");
  const Pixels whole = Draw(5, 50, kMode.c_str());
  EXPECT_GT(whole.size(), 100u);
  const float end = RasterX();
  Draw(5, 50, "(");
  const float afterOne = RasterX();
  EXPECT_GT(afterOne, 5.0f);
  EXPECT_GT(end, afterOne + 60.0f);  // sixteen glyphs of a 14-pixel face
  EXPECT_LT(end, 5.0f + 16 * 14.0f);
}

TEST_F(FontTest, PositionsMapTheConfiguredSizeGlyphsKeepTheirPixels) {
  const Pixels reference = Glyph('H');
  // The window is twice the configured size: positions scale, glyphs do not.
  hudWidth = kW / 2;
  hudHeight = kH / 2;
  const Pixels scaled = Draw(30, 20, "H", 60, 40);
  EXPECT_EQ(scaled, reference);

  // A start outside the HUD space makes the raster position invalid: nothing is drawn.
  for (auto [x, y] : {std::pair{-1, 10}, {kW / 2 + 1, 10}, {10, -1}, {10, kH / 2 + 1}})
    EXPECT_TRUE(Draw(x, y, "HHH").empty()) << x << "," << y;
  // A text that starts inside and runs past the right edge is cut at the window's edge.
  const Pixels cut = Draw(kW / 2 - 2, 10, "HHHH");
  EXPECT_FALSE(cut.empty());
  for (auto [px, py] : cut) EXPECT_LT(px, kW);
}

TEST_F(FontTest, TextLiesOverAllGeometry) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(0.0);  // everything already nearer than any text
  glClear(GL_DEPTH_BUFFER_BIT);
  glColor3f(1, 1, 1);
  PrintText(20, 40, "H");
  glFinish();
  bool drawn = false;
  for (int y = 40; y < 52; ++y)
    for (int x = 20; x < 32; ++x) drawn = drawn || (gl_.Pixel(x, y) >> 24) > 128;
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  glClearDepth(1.0);
}

TEST_F(FontTest, EveryByteCallsTheListOfItsValue) {
  // Lists that do nothing but move the pen by their own byte value.
  static const GLubyte kNoBits = 0;
  const GLuint probe = glGenLists(256);
  for (int c = 0; c < 256; ++c) {
    glNewList(probe + c, GL_COMPILE);
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(c), 0, &kNoBits);
    glEndList();
  }
  fontBase = probe;
  std::string text;
  for (int c = 1; c < 256; ++c) text.push_back(static_cast<char>(c));
  glColor3f(1, 1, 1);
  PrintText(0, 10, text.c_str());
  EXPECT_FLOAT_EQ(RasterX(), 255.0f * 256.0f / 2.0f);
}

struct Start {
  bool lighting, texturing, depthTest;
  GLenum matrixMode;
  const char* text;
};

void ExpectMatrix(GLenum which, const GLfloat (&expected)[16]) {
  GLfloat m[16];
  glGetFloatv(which, m);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
}

TEST_F(FontTest, LeavesTheStateItPromises) {
  const Start starts[] = {
      {true, true, true, GL_MODELVIEW, "Ab"},
      {false, false, true, GL_MODELVIEW, "Ab"},
      {false, true, false, GL_PROJECTION, "Ab"},
      {true, false, false, GL_MODELVIEW, ""},
      {false, false, false, GL_PROJECTION, ""},
      {true, true, true, GL_TEXTURE, "\xC6\xE8"},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(testing::Message() << "lighting " << s.lighting << " texturing " << s.texturing << " depth "
                                    << s.depthTest << " mode " << s.matrixMode << " text '" << s.text << "'");
    GLfloat projection[16], modelview[16];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 50);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 0, 1, 0);
    glTranslatef(1, 2, 3);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glListBase(7);
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    glNormal3f(1, 0, 0);
    (s.lighting ? glEnable : glDisable)(GL_LIGHTING);
    (s.texturing ? glEnable : glDisable)(GL_TEXTURE_2D);
    (s.depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
    glMatrixMode(s.matrixMode);

    PrintText(10, 10, s.text);

    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), s.depthTest ? GL_TRUE : GL_FALSE);
    GLint mode = 0, listBase = 0, attribDepth = -1, projectionDepth = 0, modelviewDepth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_LIST_BASE, &listBase);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attribDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(listBase, 7);
    EXPECT_EQ(attribDepth, 0);
    EXPECT_EQ(projectionDepth, 1);
    EXPECT_EQ(modelviewDepth, 1);
    ExpectMatrix(GL_PROJECTION_MATRIX, projection);
    ExpectMatrix(GL_MODELVIEW_MATRIX, modelview);
    GLfloat colour[4], normal[3];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(colour[0], 0.2f);
    EXPECT_FLOAT_EQ(colour[1], 0.4f);
    EXPECT_FLOAT_EQ(colour[2], 0.6f);
    EXPECT_FLOAT_EQ(colour[3], 0.8f);
    EXPECT_FLOAT_EQ(normal[0], 0.0f);
    EXPECT_FLOAT_EQ(normal[1], 0.0f);
    EXPECT_FLOAT_EQ(normal[2], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(FontTest, EmptyTextDrawsNothing) {
  EXPECT_TRUE(Draw(20, 40, "").empty());
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  PrintText(20, 40, "");
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

}  // namespace

// The HUD's layout works from MeasureText: the box it gives must be the box the glyphs
// light, and the advance where the pen ends.
TEST_F(FontTest, MeasureTextIsWhatTheListsDraw) {
  static constexpr auto kMode = Cp1251(u8"(рисуется Сцена)");
  static constexpr auto kMixed = Cp1251(u8"Ёж, йцу - \"W\" {g}");
  for (const char* text : {"H", "p", " H ", "[60] FPS", kMode.c_str(), kMixed.c_str()}) {
    SCOPED_TRACE(text);
    const Pixels lit = Draw(20, 40, text, 20, 40);
    ASSERT_FALSE(lit.empty());
    const float pen = RasterX();
    int right = -(1 << 30);
    for (auto [px, py] : lit) right = std::max(right, px);
    const TextExtent e = MeasureText(text, std::strlen(text));
    EXPECT_EQ(e.left, Leftmost(lit));
    EXPECT_EQ(e.right, right + 1);
    EXPECT_EQ(e.bottom, Lowest(lit));
    EXPECT_EQ(e.top, Highest(lit) + 1);
    EXPECT_EQ(static_cast<float>(e.advance), pen - 20.0f);
  }
  const TextExtent blank = MeasureText("  ", 2);
  EXPECT_EQ(blank.left, blank.right);  // nothing lit
  EXPECT_GT(blank.advance, 4);
}
