// The web backend's GL layer held to OpenGL 1.1 itself: the layer, built here for the desktop,
// draws through Mesa (OSMesa) as it draws through WebGL in the page, and each case draws the
// same scene once through the layer and once with Mesa's own GL 1.1, then compares the
// pixels (within 2 levels: the layer lights per vertex in floats of its own). The cases are
// where the layer once differed: light 0's default colour, a bitmap's fragments with and
// without blending, the texture matrix, and the unpack alignment after the mipmap builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "platform/web/gl_layer.h"

// The layer's names for the GL calls (base/glweb.h routes the program's calls to them in
// the web build; here both kinds are called by name).
extern "C" {
void vglEnable(GLenum cap);
void vglDisable(GLenum cap);
void vglBindTexture(GLenum target, GLuint texture);
void vglMatrixMode(GLenum mode);
void vglLoadIdentity();
void vglTranslatef(GLfloat x, GLfloat y, GLfloat z);
void vglOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar);
void vglViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void vglBegin(GLenum mode);
void vglEnd();
void vglVertex3f(GLfloat x, GLfloat y, GLfloat z);
void vglNormal3f(GLfloat x, GLfloat y, GLfloat z);
void vglTexCoord2f(GLfloat s, GLfloat t);
void vglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void vglLightfv(GLenum light, GLenum pname, const GLfloat* params);
void vglBlendFunc(GLenum sfactor, GLenum dfactor);
void vglClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void vglClear(GLbitfield mask);
void vglFlush();
void vglListBase(GLuint base);
void vglCallLists(GLsizei n, GLenum type, const GLvoid* lists);
void vglRasterPos2i(GLint x, GLint y);
GLint vgluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                         const void* data);
}

namespace {

constexpr int kSize = 32;

// One context for the whole run: the layer's state (its glyph texture) lives as long.
OsMesaContext& Context() {
  static OsMesaContext context(kSize, kSize);
  context.MakeCurrent();
  return context;
}

// The GL calls a case makes, either through the layer or straight to Mesa.
struct Gl {
  bool layer;
  void Enable(GLenum c) const { layer ? vglEnable(c) : glEnable(c); }
  void Disable(GLenum c) const { layer ? vglDisable(c) : glDisable(c); }
  void MatrixMode(GLenum m) const { layer ? vglMatrixMode(m) : glMatrixMode(m); }
  void LoadIdentity() const { layer ? vglLoadIdentity() : glLoadIdentity(); }
  void Translatef(float x, float y, float z) const { layer ? vglTranslatef(x, y, z) : glTranslatef(x, y, z); }
  void Ortho(double l, double r, double b, double t) const {
    layer ? vglOrtho(l, r, b, t, -1, 1) : glOrtho(l, r, b, t, -1, 1);
  }
  void Viewport(int w = kSize, int h = kSize) const { layer ? vglViewport(0, 0, w, h) : glViewport(0, 0, w, h); }
  void Begin(GLenum m) const { layer ? vglBegin(m) : glBegin(m); }
  void End() const { layer ? vglEnd() : glEnd(); }
  void Vertex(float x, float y) const { layer ? vglVertex3f(x, y, 0) : glVertex3f(x, y, 0); }
  void Normal(float x, float y, float z) const { layer ? vglNormal3f(x, y, z) : glNormal3f(x, y, z); }
  void TexCoord(float s, float t) const { layer ? vglTexCoord2f(s, t) : glTexCoord2f(s, t); }
  void Color(float r, float g, float b, float a) const { layer ? vglColor4f(r, g, b, a) : glColor4f(r, g, b, a); }
  void Lightfv(GLenum l, GLenum p, const float* v) const { layer ? vglLightfv(l, p, v) : glLightfv(l, p, v); }
  void BlendFunc(GLenum s, GLenum d) const { layer ? vglBlendFunc(s, d) : glBlendFunc(s, d); }
  void BindTexture(GLuint t) const { layer ? vglBindTexture(GL_TEXTURE_2D, t) : glBindTexture(GL_TEXTURE_2D, t); }
  void Clear(float r, float g, float b) const {
    layer ? vglClearColor(r, g, b, 1) : glClearColor(r, g, b, 1);
    layer ? vglClear(GL_COLOR_BUFFER_BIT) : glClear(GL_COLOR_BUFFER_BIT);
  }
  void ListBase(GLuint b) const { layer ? vglListBase(b) : glListBase(b); }
  void CallLists(const std::string& s) const {
    layer ? vglCallLists(static_cast<GLsizei>(s.size()), GL_UNSIGNED_BYTE, s.data())
          : glCallLists(static_cast<GLsizei>(s.size()), GL_UNSIGNED_BYTE, s.data());
  }
  void RasterPos(int x, int y) const { layer ? vglRasterPos2i(x, y) : glRasterPos2i(x, y); }
  void Quad() const {
    Begin(GL_QUADS);
    TexCoord(0, 0);
    Vertex(-1, -1);
    TexCoord(1, 0);
    Vertex(1, -1);
    TexCoord(1, 1);
    Vertex(1, 1);
    TexCoord(0, 1);
    Vertex(-1, 1);
    End();
  }
};

// Both kinds start from GL's initial state, as far as the cases touch it.
void Reset(const Gl& gl) {
  gl.Viewport();
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.MatrixMode(GL_TEXTURE);
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_BLEND, GL_TEXTURE_2D, GL_DEPTH_TEST}) gl.Disable(cap);
  gl.BlendFunc(GL_ONE, GL_ZERO);
  gl.Color(1, 1, 1, 1);
  gl.Normal(0, 0, 1);
  gl.ListBase(0);
}

std::vector<std::uint8_t> Draw(bool layer, void (*scene)(const Gl&)) {
  OsMesaContext& c = Context();
  const Gl gl{layer};
  // GL's own lighting and texture matrix are the reference's alone: the layer lights the
  // vertices itself and never sends a texture matrix, so for its draw they are GL's initial ones.
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  Reset(gl);
  scene(gl);
  if (layer) vglFlush();
  glFinish();
  return c.buffer();
}

// The largest channel difference between the two frames (alpha left out).
int Largest(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    largest = std::max(largest, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  }
  return largest;
}

constexpr int kTolerance = 2;

// A glyph of our own, an 8x8 ring (bits set on the edge only), as list 'A' of a font whose
// first list is 1000: through the layer's glyph lists and through Mesa's glBitmap.
constexpr GLuint kFontBase = 1000;
const unsigned char kRing[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};

void DefineGlyph() {
  static bool defined = false;
  if (defined) return;
  defined = true;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // the rows are one byte each
  for (int c = 0; c < 256; ++c) {
    const bool ring = c == 'A';
    plat::web::GlyphBitmap g;
    g.width = ring ? 8 : 0;
    g.height = ring ? 8 : 0;
    g.advance = 9;
    g.bits = ring ? kRing : nullptr;
    plat::web::DefineGlyphList(kFontBase + static_cast<GLuint>(c), g, c == 255);
    glNewList(kFontBase + static_cast<GLuint>(c), GL_COMPILE);
    glBitmap(g.width, g.height, 0, 0, 9, 0, ring ? kRing : nullptr);
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void GlyphScene(const Gl& gl, bool blend) {
  gl.Clear(0, 0, 1);
  gl.Ortho(0, kSize, 0, kSize);
  if (blend) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE);
  }
  gl.Color(1, 0, 0, 0.5f);
  gl.RasterPos(4, 4);
  gl.ListBase(kFontBase);
  gl.CallLists("AA");
}

TEST(WebGlLayer, DrawsAsOpenGl11) {
  Context();
  DefineGlyph();
  struct Case {
    const char* what;
    void (*scene)(const Gl&);
  } const cases[] = {
      {"light 0 with only its place set: white diffuse",
       [](const Gl& gl) {
         gl.Clear(0, 0, 0);
         const float place[4] = {0, 0, 1, 0};
         gl.Lightfv(GL_LIGHT0, GL_POSITION, place);
         gl.Enable(GL_LIGHTING);
         gl.Enable(GL_LIGHT0);
         gl.Normal(0, 0.6f, 0.8f);
         gl.Quad();
       }},
      {"a bitmap with blending off: its set bits in the raster colour, opaque",
       [](const Gl& gl) { GlyphScene(gl, false); }},
      {"a bitmap with blending on: the set bits blended by the program's function, the clear ones untouched",
       [](const Gl& gl) { GlyphScene(gl, true); }},
      {"the texture matrix moves the texture",
       [](const Gl& gl) {
         static GLuint texture = 0;
         if (texture == 0) {
           const unsigned char texels[4 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
           glGenTextures(1, &texture);
           glBindTexture(GL_TEXTURE_2D, texture);
           glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
           glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
           glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
           glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
           glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
           glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
           glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
         }
         gl.Clear(0, 0, 0);
         gl.BindTexture(texture);
         gl.Enable(GL_TEXTURE_2D);
         gl.MatrixMode(GL_TEXTURE);
         gl.Translatef(0.5f, 0.25f, 0);
         gl.MatrixMode(GL_MODELVIEW);
         gl.Quad();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> mesa = Draw(false, c.scene);
    const std::vector<std::uint8_t> layer = Draw(true, c.scene);
    EXPECT_LE(Largest(mesa, layer), kTolerance);
  }
}

// The HUD prints on a phone in the canvas's own pixels: a space as large as a viewport far
// larger than this buffer, each whole pixel of it where GL puts it (the raster position's
// rounding and the bitmap's truncation), at every place near the corner.
TEST(WebGlLayer, BitmapsLandWhereGlPutsThem) {
  Context();
  DefineGlyph();
  static int w, h, x, y;
  for (auto [sw, sh] : {std::pair{844, 390}, {390, 844}, {1280, 800}, {320, 480}, {1024, 768}, {360, 640}}) {
    for (int px = 0; px < 24; ++px) {
      w = sw;
      h = sh;
      x = px;
      y = (px * 7) % 24;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," +
                   std::to_string(y));
      const auto scene = [](const Gl& gl) {
        gl.Clear(0, 0, 0);
        gl.Viewport(w, h);
        gl.Ortho(0, w, 0, h);
        gl.RasterPos(x, y);
        gl.ListBase(kFontBase);
        gl.CallLists("A");
      };
      EXPECT_LE(Largest(Draw(false, scene), Draw(true, scene)), kTolerance);
    }
  }
}

TEST(WebGlLayer, TheMipmapBuilderGivesBackTheUnpackAlignment) {
  Context();
  const unsigned char texels[6 * 3 * 2] = {};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  for (GLint alignment : {1, 2, 8}) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    ASSERT_EQ(vgluBuild2DMipmaps(GL_TEXTURE_2D, 3, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, texels), 0);
    GLint now = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &now);
    EXPECT_EQ(now, alignment);
  }
  glDeleteTextures(1, &texture);
}

}  // namespace
