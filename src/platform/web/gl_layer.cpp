// The web backend's GL layer: the OpenGL 1.1 calls the program makes, done over
// Emscripten's legacy GL emulation (which draws through WebGL) where that falls short.
//
// What the layer does itself, and why:
//  - Immediate mode. Vertices gather with the current normal, texture coordinate and
//    colour; polygons, quads and strips become triangles; and consecutive glBegin/glEnd
//    runs with no state change between them go to WebGL as one draw (the emulation sends
//    each run on its own, and drops the current attributes between vertices).
//  - Lighting, per vertex as GL 1.1 defines it for the default material (positional or
//    directional lights, their ambient and diffuse parts, the normal as transformed and
//    not renormalized). The emulation only knows directional lights and renormalizes.
//    The emulation's own lighting stays off; it receives the lit colours.
//  - Sphere-map texture coordinates, per vertex from the eye-space position and normal
//    (the emulation has no texture generation).
//  - The matrices: kept here (lighting and the raster position need them), handed to the
//    emulation whole before each draw; the texture matrix applied to each vertex's
//    coordinates here (a projective one is refused on standard error).
//  - Glyph lists (the only lists the program calls), the raster position, and glBitmap
//    drawn as textured quads on exact pixels from one glyph texture, the clear bits
//    dropped by the alpha test, blended only when GL_BLEND is on.
//  - glPushAttrib/glPopAttrib for the depth-buffer and list bits, gluBuild2DMipmaps with
//    GLU's scaling to powers of two and its box filter, and the calls WebGL refuses
//    (glHint's perspective hint, glShadeModel, glClearDepth's double) made harmless.
// Everything else passes straight through, after the waiting triangles are drawn.
#define VITRELLE_GL_LAYER
#include "platform/web/gl_layer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/glinc.h"

// WebGL's clear depth (a float); desktop gl.h declares only the double form.
extern "C" void glClearDepthf(GLclampf depth);

namespace plat::web {

namespace {

struct Mat {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
};

Mat Multiply(const Mat& a, const Mat& b) {
  Mat r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  return r;
}

struct Vertex {
  float x, y, z;
  float s, t;
  float r, g, b, a;
};

struct Light {
  bool on = false;
  float ambient[4] = {0, 0, 0, 1};
  float diffuse[4] = {0, 0, 0, 1};
  float position[4] = {0, 0, 1, 0};  // eye coordinates
};

struct Glyph {
  bool defined = false;
  int width = 0, height = 0, xorig = 0, yorig = 0, advance = 0;
  int atlasX = 0, atlasY = 0;
};

struct Saved {
  GLbitfield mask = 0;
  bool depthTest = false;
  GLenum depthFunc = GL_LESS;
  GLuint listBase = 0;
};

// The largest draw handed to the emulation at once (its temporary buffers hold 2 MB).
constexpr std::size_t kLargestDraw = 30000;

struct Layer {
  GLenum matrixMode = GL_MODELVIEW;
  std::vector<Mat> modelview{Mat{}}, projection{Mat{}}, texture{Mat{}};
  bool modelviewSent = false, projectionSent = false;
  bool normalMatrixReady = false;
  float normalMatrix[9] = {};
  int viewport[4] = {0, 0, 0, 0};

  float normal[3] = {0, 0, 1};
  float texCoord[2] = {0, 0};
  float color[4] = {1, 1, 1, 1};

  bool lighting = false;
  Light lights[8] = {Light{false, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}}};  // light 0 is white by default
  bool texGenS = false, texGenT = false;
  GLint genModeS = GL_EYE_LINEAR, genModeT = GL_EYE_LINEAR;

  bool depthTest = false;
  GLenum depthFunc = GL_LESS;
  bool blend = false;
  GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
  bool texture2d = false;
  GLuint boundTexture = 0;

  bool inside = false;
  GLenum primitive = GL_TRIANGLES;
  std::vector<Vertex> pending;  // the vertices of the glBegin in progress
  std::vector<Vertex> batch;    // triangles waiting to be drawn
  bool arraysReady = false;

  float rasterX = 0, rasterY = 0;
  float rasterColor[4] = {1, 1, 1, 1};
  bool rasterValid = true;

  GLuint nextList = 1;
  GLuint listBase = 0;
  GLuint firstGlyphList = 0;
  std::vector<Glyph> glyphs;  // from firstGlyphList on
  std::vector<std::vector<unsigned char>> glyphBits;
  GLuint atlas = 0;
  int atlasWidth = 0, atlasHeight = 0;

  std::vector<Saved> attribStack;
};

Layer& L() {
  static Layer layer;
  return layer;
}

// What the layer cannot do as GL 1.1 does it is said on standard error (the page's console),
// once for each kind, and the call does nothing else.
void Refuse(const char* what) {
  static std::vector<const char*> said;
  for (const char* s : said)
    if (s == what) return;
  said.push_back(what);
  std::fprintf(stderr, "vitrelle: the web GL layer does not do %s\n", what);
}

bool IsIdentity(const Mat& m) {
  const Mat one;
  return std::memcmp(m.m, one.m, sizeof m.m) == 0;
}

std::vector<Mat>& Stack() {
  Layer& l = L();
  return l.matrixMode == GL_PROJECTION ? l.projection : l.matrixMode == GL_TEXTURE ? l.texture : l.modelview;
}

void Changed() {
  Layer& l = L();
  if (l.matrixMode == GL_MODELVIEW) {
    l.modelviewSent = false;
    l.normalMatrixReady = false;
  } else if (l.matrixMode == GL_PROJECTION) {
    l.projectionSent = false;
  }
}

void MultiplyCurrent(const Mat& m) {
  Mat& top = Stack().back();
  top = Multiply(top, m);
  Changed();
}

// The inverse transpose of the modelview's upper 3x3, which carries normals to the eye.
const float* NormalMatrix() {
  Layer& l = L();
  if (!l.normalMatrixReady) {
    const float* m = l.modelview.back().m;
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const float k = det != 0.0f ? 1.0f / det : 0.0f;
    // Rows of the inverse transpose = columns of the inverse; stored row by row.
    float* n = l.normalMatrix;
    n[0] = (e * i - f * h) * k;
    n[1] = -(d * i - f * g) * k;
    n[2] = (d * h - e * g) * k;
    n[3] = -(b * i - c * h) * k;
    n[4] = (a * i - c * g) * k;
    n[5] = -(a * h - b * g) * k;
    n[6] = (b * f - c * e) * k;
    n[7] = -(a * f - c * d) * k;
    n[8] = (a * e - b * d) * k;
    l.normalMatrixReady = true;
  }
  return l.normalMatrix;
}

void EyePosition(float x, float y, float z, float out[3]) {
  const float* m = L().modelview.back().m;
  for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

void EyeNormal(const float n[3], float out[3]) {
  const float* k = NormalMatrix();
  for (int r = 0; r < 3; ++r) out[r] = k[r * 3] * n[0] + k[r * 3 + 1] * n[1] + k[r * 3 + 2] * n[2];
}

// GL 1.1 lighting for the default material: ambient (0.2), diffuse (0.8), no specular
// or emission, the light model's ambient (0.2); attenuation and spot left at defaults.
void LitColor(const float eye[3], const float n[3], float out[4]) {
  const Layer& l = L();
  float c[3] = {0.2f * 0.2f, 0.2f * 0.2f, 0.2f * 0.2f};
  for (const Light& light : l.lights) {
    if (!light.on) continue;
    float dir[3];
    if (light.position[3] != 0.0f) {
      for (int k = 0; k < 3; ++k) dir[k] = light.position[k] / light.position[3] - eye[k];
    } else {
      for (int k = 0; k < 3; ++k) dir[k] = light.position[k];
    }
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (len > 0.0f)
      for (float& v : dir) v /= len;
    float diffuse = n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2];
    if (diffuse < 0.0f) diffuse = 0.0f;
    for (int k = 0; k < 3; ++k) c[k] += light.ambient[k] * 0.2f + diffuse * light.diffuse[k] * 0.8f;
  }
  for (int k = 0; k < 3; ++k) out[k] = c[k] < 0.0f ? 0.0f : c[k] > 1.0f ? 1.0f : c[k];
  out[3] = 1.0f;
}

void SphereMap(const float eye[3], const float n[3], float& s, float& t) {
  float u[3] = {eye[0], eye[1], eye[2]};
  const float len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (len > 0.0f)
    for (float& v : u) v /= len;
  const float nu = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
  const float r[3] = {u[0] - 2.0f * n[0] * nu, u[1] - 2.0f * n[1] * nu, u[2] - 2.0f * n[2] * nu};
  const float m = 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
  s = m > 0.0f ? r[0] / m + 0.5f : 0.5f;
  t = m > 0.0f ? r[1] / m + 0.5f : 0.5f;
}

void SendMatrices() {
  Layer& l = L();
  if (!l.projectionSent) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(l.projection.back().m);
    l.projectionSent = true;
  }
  if (!l.modelviewSent) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(l.modelview.back().m);
    l.modelviewSent = true;
  }
}

void DrawTriangles(const std::vector<Vertex>& v) {
  Layer& l = L();
  if (!l.arraysReady) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    l.arraysReady = true;
  }
  for (std::size_t first = 0; first < v.size(); first += kLargestDraw) {
    const std::size_t count = v.size() - first < kLargestDraw ? v.size() - first : kLargestDraw;
    const Vertex* p = v.data() + first;
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &p->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &p->s);
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), &p->r);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  }
}

// The vertices of one glBegin/glEnd as triangles, in GL's own order for each primitive.
void Triangulate(GLenum mode, const std::vector<Vertex>& p, std::vector<Vertex>& out) {
  const std::size_t n = p.size();
  auto tri = [&](std::size_t a, std::size_t b, std::size_t c) {
    out.push_back(p[a]);
    out.push_back(p[b]);
    out.push_back(p[c]);
  };
  switch (mode) {
    case GL_TRIANGLES:
      for (std::size_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
      break;
    case GL_TRIANGLE_STRIP:
      for (std::size_t i = 0; i + 2 < n; ++i) {
        if (i % 2 == 0)
          tri(i, i + 1, i + 2);
        else
          tri(i + 1, i, i + 2);
      }
      break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
      for (std::size_t i = 1; i + 1 < n; ++i) tri(0, i, i + 1);
      break;
    case GL_QUADS:
      for (std::size_t i = 0; i + 3 < n; i += 4) {
        tri(i, i + 1, i + 2);
        tri(i, i + 2, i + 3);
      }
      break;
    case GL_QUAD_STRIP:
      for (std::size_t i = 0; i + 3 < n; i += 2) {
        tri(i, i + 1, i + 3);
        tri(i, i + 3, i + 2);
      }
      break;
    default:
      break;  // points and lines: the program draws none
  }
}

void BuildAtlas() {
  Layer& l = L();
  // Shelves of glyphs, one texel apart, in a texture 256 wide.
  const int width = 256;
  int x = 0, y = 0, shelf = 0;
  for (Glyph& g : l.glyphs) {
    if (!g.defined || g.width == 0 || g.height == 0) continue;
    if (x + g.width + 1 > width) {
      x = 0;
      y += shelf + 1;
      shelf = 0;
    }
    g.atlasX = x;
    g.atlasY = y;
    x += g.width + 1;
    if (g.height > shelf) shelf = g.height;
  }
  int height = 1;
  while (height < y + shelf + 1) height *= 2;
  std::vector<unsigned char> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
    const Glyph& g = l.glyphs[i];
    if (!g.defined || g.width == 0 || g.height == 0) continue;
    const std::vector<unsigned char>& bits = l.glyphBits[i];
    const int rowBytes = (g.width + 7) / 8;
    for (int r = 0; r < g.height; ++r)
      for (int c = 0; c < g.width; ++c) {
        const bool on = (bits[static_cast<std::size_t>(r * rowBytes + c / 8)] >> (7 - c % 8)) & 1;
        unsigned char* t = &texels[(static_cast<std::size_t>(g.atlasY + r) * width + static_cast<std::size_t>(g.atlasX + c)) * 4];
        t[0] = t[1] = t[2] = 255;
        t[3] = on ? 255 : 0;
      }
  }
  glGenTextures(1, &l.atlas);
  glBindTexture(GL_TEXTURE_2D, l.atlas);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, l.boundTexture);
  l.atlasWidth = width;
  l.atlasHeight = height;
}

// glBitmap for each glyph in turn: the bitmap's lower left corner on the pixel at the
// raster position less the origin (rounded down), drawn in the raster colour where its
// bits are set, the raster position advanced.
constexpr float kBitmapNudge = 0.0001f;

void DrawGlyphs(const std::vector<const Glyph*>& run) {
  Layer& l = L();
  if (l.atlas == 0 || !l.rasterValid) {
    for (const Glyph* g : run) l.rasterX += static_cast<float>(g->advance);
    return;
  }
  std::vector<Vertex> quads;
  const float* c = l.rasterColor;
  const float tw = static_cast<float>(l.atlasWidth), th = static_cast<float>(l.atlasHeight);
  for (const Glyph* g : run) {
    if (g->width > 0 && g->height > 0) {
      // Truncated after a small nudge up, as GL implementations do (a raster position a
      // hair below a whole pixel stays on it).
      const float x0 = std::floor(l.rasterX + kBitmapNudge - static_cast<float>(g->xorig)) -
                       static_cast<float>(l.viewport[0]);
      const float y0 = std::floor(l.rasterY + kBitmapNudge - static_cast<float>(g->yorig)) -
                       static_cast<float>(l.viewport[1]);
      const float x1 = x0 + static_cast<float>(g->width), y1 = y0 + static_cast<float>(g->height);
      const float s0 = static_cast<float>(g->atlasX) / tw, s1 = static_cast<float>(g->atlasX + g->width) / tw;
      const float t0 = static_cast<float>(g->atlasY) / th, t1 = static_cast<float>(g->atlasY + g->height) / th;
      const Vertex a{x0, y0, 0, s0, t0, c[0], c[1], c[2], c[3]}, b{x1, y0, 0, s1, t0, c[0], c[1], c[2], c[3]},
          d{x1, y1, 0, s1, t1, c[0], c[1], c[2], c[3]}, e{x0, y1, 0, s0, t1, c[0], c[1], c[2], c[3]};
      for (const Vertex& v : {a, b, d, a, d, e}) quads.push_back(v);
    }
    l.rasterX += static_cast<float>(g->advance);
  }
  if (quads.empty()) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, l.viewport[2], 0.0, l.viewport[3], -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  l.projectionSent = l.modelviewSent = false;
  if (!l.texture2d) glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, l.atlas);
  // A bitmap's clear bits make no fragment (the alpha test drops them); its set bits are
  // fragments of the raster colour, blended only if GL_BLEND is on, as any fragment.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  if (l.depthTest) glDisable(GL_DEPTH_TEST);
  DrawTriangles(quads);
  if (l.depthTest) glEnable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glBindTexture(GL_TEXTURE_2D, l.boundTexture);
  if (!l.texture2d) glDisable(GL_TEXTURE_2D);
}

}  // namespace

void FlushGeometry() {
  Layer& l = L();
  if (l.batch.empty()) return;
  SendMatrices();
  DrawTriangles(l.batch);
  l.batch.clear();
}

void DefineGlyphList(std::uint32_t list, const GlyphBitmap& glyph, bool last) {
  Layer& l = L();
  if (l.glyphs.empty()) l.firstGlyphList = list;
  if (list < l.firstGlyphList) return;
  const std::size_t i = list - l.firstGlyphList;
  if (i >= l.glyphs.size()) {
    l.glyphs.resize(i + 1);
    l.glyphBits.resize(i + 1);
  }
  Glyph& g = l.glyphs[i];
  g.defined = true;
  g.width = glyph.width;
  g.height = glyph.height;
  g.xorig = glyph.xorig;
  g.yorig = glyph.yorig;
  g.advance = glyph.advance;
  const std::size_t bytes = static_cast<std::size_t>((glyph.width + 7) / 8) * static_cast<std::size_t>(glyph.height);
  l.glyphBits[i].assign(glyph.bits, glyph.bits + (glyph.bits != nullptr ? bytes : 0));
  if (l.glyphBits[i].size() != bytes) g.width = g.height = 0;
  if (last) BuildAtlas();
}

}  // namespace plat::web

using plat::web::L;

extern "C" {

void vglEnable(GLenum cap) {
  auto& l = L();
  if (cap == GL_LIGHTING) {
    l.lighting = true;
  } else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) {
    l.lights[cap - GL_LIGHT0].on = true;
  } else if (cap == GL_TEXTURE_GEN_S) {
    l.texGenS = true;
  } else if (cap == GL_TEXTURE_GEN_T) {
    l.texGenT = true;
  } else {
    plat::web::FlushGeometry();
    if (cap == GL_DEPTH_TEST) l.depthTest = true;
    if (cap == GL_BLEND) l.blend = true;
    if (cap == GL_TEXTURE_2D) l.texture2d = true;
    glEnable(cap);
  }
}

void vglDisable(GLenum cap) {
  auto& l = L();
  if (cap == GL_LIGHTING) {
    l.lighting = false;
  } else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) {
    l.lights[cap - GL_LIGHT0].on = false;
  } else if (cap == GL_TEXTURE_GEN_S) {
    l.texGenS = false;
  } else if (cap == GL_TEXTURE_GEN_T) {
    l.texGenT = false;
  } else {
    plat::web::FlushGeometry();
    if (cap == GL_DEPTH_TEST) l.depthTest = false;
    if (cap == GL_BLEND) l.blend = false;
    if (cap == GL_TEXTURE_2D) l.texture2d = false;
    glDisable(cap);
  }
}

void vglBindTexture(GLenum target, GLuint texture) {
  plat::web::FlushGeometry();
  if (target == GL_TEXTURE_2D) L().boundTexture = texture;
  glBindTexture(target, texture);
}

void vglMatrixMode(GLenum mode) { L().matrixMode = mode; }

void vglPushMatrix() {
  auto& s = plat::web::Stack();
  s.push_back(s.back());
}

void vglPopMatrix() {
  auto& s = plat::web::Stack();
  if (s.size() < 2) return;  // GL_STACK_UNDERFLOW: nothing changes
  plat::web::FlushGeometry();
  s.pop_back();
  plat::web::Changed();
}

void vglLoadIdentity() {
  plat::web::FlushGeometry();
  plat::web::Stack().back() = plat::web::Mat{};
  plat::web::Changed();
}

void vglTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  plat::web::FlushGeometry();
  plat::web::Mat t;
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  plat::web::MultiplyCurrent(t);
}

void vglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  plat::web::FlushGeometry();
  const float len = std::sqrt(x * x + y * y + z * z);
  if (len == 0.0f) return;
  x /= len;
  y /= len;
  z /= len;
  const float a = angle * 3.14159265358979323846f / 180.0f;
  const float c = std::cos(a), s = std::sin(a), k = 1.0f - c;
  plat::web::Mat r;
  float* m = r.m;
  m[0] = x * x * k + c;
  m[1] = y * x * k + z * s;
  m[2] = x * z * k - y * s;
  m[4] = x * y * k - z * s;
  m[5] = y * y * k + c;
  m[6] = y * z * k + x * s;
  m[8] = x * z * k + y * s;
  m[9] = y * z * k - x * s;
  m[10] = z * z * k + c;
  plat::web::MultiplyCurrent(r);
}

void vglOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  if (left == right || bottom == top || zNear == zFar) return;  // GL_INVALID_VALUE
  plat::web::FlushGeometry();
  plat::web::Mat o;
  o.m[0] = static_cast<float>(2.0 / (right - left));
  o.m[5] = static_cast<float>(2.0 / (top - bottom));
  o.m[10] = static_cast<float>(-2.0 / (zFar - zNear));
  o.m[12] = static_cast<float>(-(right + left) / (right - left));
  o.m[13] = static_cast<float>(-(top + bottom) / (top - bottom));
  o.m[14] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
  plat::web::MultiplyCurrent(o);
}

void vgluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double radians = fovy / 2.0 * 3.14159265358979323846 / 180.0;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  if (deltaZ == 0.0 || sine == 0.0 || aspect == 0.0) return;  // as GLU: nothing changes
  plat::web::FlushGeometry();
  const double cotangent = std::cos(radians) / sine;
  plat::web::Mat p;
  p.m[0] = static_cast<float>(cotangent / aspect);
  p.m[5] = static_cast<float>(cotangent);
  p.m[10] = static_cast<float>(-(zFar + zNear) / deltaZ);
  p.m[11] = -1.0f;
  p.m[14] = static_cast<float>(-2.0 * zNear * zFar / deltaZ);
  p.m[15] = 0.0f;
  plat::web::MultiplyCurrent(p);
}

void vglViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  plat::web::FlushGeometry();
  auto& l = L();
  l.viewport[0] = x;
  l.viewport[1] = y;
  l.viewport[2] = width;
  l.viewport[3] = height;
  glViewport(x, y, width, height);
}

void vglBegin(GLenum mode) {
  auto& l = L();
  l.inside = true;
  l.primitive = mode;
  l.pending.clear();
}

void vglEnd() {
  auto& l = L();
  if (!l.inside) return;
  l.inside = false;
  plat::web::Triangulate(l.primitive, l.pending, l.batch);
  l.pending.clear();
}

void vglVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  auto& l = L();
  if (!l.inside) return;
  plat::web::Vertex v{x, y, z, l.texCoord[0], l.texCoord[1], l.color[0], l.color[1], l.color[2], l.color[3]};
  const bool sphere = (l.texGenS && l.genModeS == GL_SPHERE_MAP) || (l.texGenT && l.genModeT == GL_SPHERE_MAP);
  if (l.lighting || sphere) {
    float eye[3], n[3];
    plat::web::EyePosition(x, y, z, eye);
    plat::web::EyeNormal(l.normal, n);
    if (l.lighting) plat::web::LitColor(eye, n, &v.r);
    if (sphere) {
      float s = 0, t = 0;
      plat::web::SphereMap(eye, n, s, t);
      if (l.texGenS && l.genModeS == GL_SPHERE_MAP) v.s = s;
      if (l.texGenT && l.genModeT == GL_SPHERE_MAP) v.t = t;
    }
  }
  // The texture matrix, after generation as in GL; (s, t, 0, 1) in, a projective q refused.
  if (const plat::web::Mat& tm = l.texture.back(); !plat::web::IsIdentity(tm)) {
    const float* m = tm.m;
    if (m[3] != 0.0f || m[7] != 0.0f || m[15] != 1.0f) {
      plat::web::Refuse("a projective texture matrix (its last row is not 0, 0, 0, 1)");
    } else {
      const float s = v.s, t = v.t;
      v.s = m[0] * s + m[4] * t + m[12];
      v.t = m[1] * s + m[5] * t + m[13];
    }
  }
  l.pending.push_back(v);
}

void vglNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  auto& l = L();
  l.normal[0] = x;
  l.normal[1] = y;
  l.normal[2] = z;
}

void vglTexCoord2f(GLfloat s, GLfloat t) {
  auto& l = L();
  l.texCoord[0] = s;
  l.texCoord[1] = t;
}

void vglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  auto& l = L();
  l.color[0] = r;
  l.color[1] = g;
  l.color[2] = b;
  l.color[3] = a;
}

void vglColor3f(GLfloat r, GLfloat g, GLfloat b) { vglColor4f(r, g, b, 1.0f); }

void vglLightfv(GLenum light, GLenum pname, const GLfloat* params) {
  if (light < GL_LIGHT0 || light >= GL_LIGHT0 + 8 || params == nullptr) return;
  plat::web::FlushGeometry();
  plat::web::Light& li = L().lights[light - GL_LIGHT0];
  switch (pname) {
    case GL_AMBIENT: std::memcpy(li.ambient, params, sizeof li.ambient); break;
    case GL_DIFFUSE: std::memcpy(li.diffuse, params, sizeof li.diffuse); break;
    case GL_POSITION: {
      // Into eye coordinates with the modelview of the moment.
      const float* m = L().modelview.back().m;
      for (int r = 0; r < 4; ++r)
        li.position[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2] + m[12 + r] * params[3];
      break;
    }
    default: break;  // specular: the default material reflects none
  }
}

void vglTexGeni(GLenum coord, GLenum pname, GLint param) {
  if (pname != GL_TEXTURE_GEN_MODE) return;
  if (coord == GL_S) L().genModeS = param;
  if (coord == GL_T) L().genModeT = param;
}

void vglTexEnvi(GLenum target, GLenum pname, GLint param) {
  plat::web::FlushGeometry();
  glTexEnvi(target, pname, param);
}

void vglTexParameteri(GLenum target, GLenum pname, GLint param) {
  plat::web::FlushGeometry();
  glTexParameteri(target, pname, param);
}

void vglGenTextures(GLsizei n, GLuint* textures) { glGenTextures(n, textures); }

GLint vgluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                         const void* data) {
  // The program hands over RGB bytes, rows padded to 4 bytes.
  if (format != GL_RGB || type != GL_UNSIGNED_BYTE || (components != 3 && components != GL_RGB))
    return GLU_INVALID_ENUM;
  if (width < 1 || height < 1) return GLU_INVALID_VALUE;
  plat::web::FlushGeometry();
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const std::vector<plat::web::MipmapLevel> levels =
      plat::web::BuildMipmapLevels(width, height, static_cast<const unsigned char*>(data), largest);
  // The levels' rows are packed; the caller's unpack alignment is given back, as GLU does.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (std::size_t lod = 0; lod < levels.size(); ++lod)
    glTexImage2D(target, static_cast<GLint>(lod), GL_RGB, levels[lod].width, levels[lod].height, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, levels[lod].rgb.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return 0;
}

void vglBlendFunc(GLenum sfactor, GLenum dfactor) {
  plat::web::FlushGeometry();
  L().blendSrc = sfactor;
  L().blendDst = dfactor;
  glBlendFunc(sfactor, dfactor);
}

void vglStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  plat::web::FlushGeometry();
  glStencilOp(fail, zfail, zpass);
}

void vglStencilFunc(GLenum func, GLint ref, GLuint mask) {
  plat::web::FlushGeometry();
  glStencilFunc(func, ref, mask);
}

void vglColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  plat::web::FlushGeometry();
  glColorMask(r, g, b, a);
}

void vglDepthFunc(GLenum func) {
  plat::web::FlushGeometry();
  L().depthFunc = func;
  glDepthFunc(func);
}

void vglPushAttrib(GLbitfield mask) {
  auto& l = L();
  plat::web::Saved saved;
  saved.mask = mask;
  saved.depthTest = l.depthTest;
  saved.depthFunc = l.depthFunc;
  saved.listBase = l.listBase;
  l.attribStack.push_back(saved);
}

void vglPopAttrib() {
  auto& l = L();
  if (l.attribStack.empty()) return;
  const plat::web::Saved saved = l.attribStack.back();
  l.attribStack.pop_back();
  if (saved.mask & GL_DEPTH_BUFFER_BIT) {
    if (saved.depthTest != l.depthTest) (saved.depthTest ? vglEnable : vglDisable)(GL_DEPTH_TEST);
    if (saved.depthFunc != l.depthFunc) vglDepthFunc(saved.depthFunc);
  }
  if (saved.mask & GL_LIST_BIT) l.listBase = saved.listBase;
}

void vglShadeModel(GLenum) {}  // smooth shading is the only kind drawn

void vglHint(GLenum, GLenum) {}  // WebGL knows none of the program's hints

void vglClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { glClearColor(r, g, b, a); }

void vglClearDepth(GLclampd depth) { glClearDepthf(static_cast<GLclampf>(depth)); }

void vglClearStencil(GLint s) { glClearStencil(s); }

void vglClear(GLbitfield mask) {
  plat::web::FlushGeometry();
  glClear(mask);
}

void vglFlush() { plat::web::FlushGeometry(); }

void vglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
  plat::web::FlushGeometry();
  glReadPixels(x, y, width, height, format, type, pixels);
}

GLuint vglGenLists(GLsizei range) {
  auto& l = L();
  if (range <= 0) return 0;
  const GLuint first = l.nextList;
  l.nextList += static_cast<GLuint>(range);
  return first;
}

void vglListBase(GLuint base) { L().listBase = base; }

void vglCallLists(GLsizei n, GLenum type, const GLvoid* lists) {
  if (type != GL_UNSIGNED_BYTE || lists == nullptr || n <= 0) return;
  plat::web::FlushGeometry();
  auto& l = L();
  std::vector<const plat::web::Glyph*> run;
  const auto* bytes = static_cast<const unsigned char*>(lists);
  for (GLsizei i = 0; i < n; ++i) {
    const GLuint list = l.listBase + bytes[i];
    if (list < l.firstGlyphList || list - l.firstGlyphList >= l.glyphs.size()) continue;
    const plat::web::Glyph& g = l.glyphs[list - l.firstGlyphList];
    if (g.defined) run.push_back(&g);
  }
  plat::web::DrawGlyphs(run);
}

void vglRasterPos2i(GLint x, GLint y) {
  auto& l = L();
  plat::web::FlushGeometry();
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const plat::web::Mat mvp = plat::web::Multiply(l.projection.back(), l.modelview.back());
  const float* m = mvp.m;
  float clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = m[r] * fx + m[4 + r] * fy + m[12 + r];
  l.rasterValid = clip[3] != 0.0f && std::fabs(clip[0]) <= clip[3] && std::fabs(clip[1]) <= clip[3] &&
                  std::fabs(clip[2]) <= clip[3];
  if (!l.rasterValid) return;
  // The window coordinates as GL implementations take them, the normalised coordinate
  // times half the viewport plus its middle: a whole pixel of a space as large as the
  // viewport comes out within a hair of that pixel, where (ndc + 1) * half lost a digit.
  const float inverseW = 1.0f / clip[3];
  const float halfW = static_cast<float>(l.viewport[2]) / 2.0f, halfH = static_cast<float>(l.viewport[3]) / 2.0f;
  l.rasterX = clip[0] * inverseW * halfW + (static_cast<float>(l.viewport[0]) + halfW);
  l.rasterY = clip[1] * inverseW * halfH + (static_cast<float>(l.viewport[1]) + halfH);
  if (l.lighting) {
    float eye[3], n[3];
    plat::web::EyePosition(fx, fy, 0.0f, eye);
    plat::web::EyeNormal(l.normal, n);
    plat::web::LitColor(eye, n, l.rasterColor);
  } else {
    std::memcpy(l.rasterColor, l.color, sizeof l.rasterColor);
  }
}

}  // extern "C"
