// Canvas, noise and shape painting for the generated pictures, written by the stb image
// writer.
#include "image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>

namespace assets {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// The edges must differ, since their distance is the divisor. They may be given in falling order
// for a falling ramp: with e0 = 2, e1 = 0 and x = 0.5, t is 0.75 and the result about 0.84.
float Smooth(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Stays in 0..1 for negative input too, because floor rounds down: -0.25 gives 0.75.
float Fract(float v) { return v - std::floor(v); }

// The coordinates are made unsigned first, so that negative ones are allowed and the products wrap
// in a defined way. The same three inputs give the same value on each run, which the repeatable
// pictures rest on.
float Hash2(int x, int y, int seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                    static_cast<std::uint32_t>(y) * 0xd8163841u ^
                    static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  // The low 24 bits fit a float exactly, so the result covers 0 to 1 with both ends included.
  return static_cast<float>(h & 0xffffffu) / 16777215.0f;
}

namespace {
// Brings a lattice index into 0..period-1; a period of zero or less means no wrapping. C++'s
// remainder takes the sign of the dividend, hence the correction: for v = -1 and period 8 it is
// -1, which becomes 7.
int Wrap(int v, int period) {
  if (period <= 0) return v;
  v %= period;
  return v < 0 ? v + period : v;
}
}  // namespace

// Blends the hashes of the four lattice points around (x, y). The fractions are eased with the
// smoothstep curve first, so the slope is zero at lattice lines and the cells join without visible
// creases.
float ValueNoise(float x, float y, int seed, int periodX, int periodY) {
  float fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // The neighbour is wrapped after adding 1. With period 4, x = 3.5 blends lattice columns 3 and
  // 0, which is what makes the right edge meet the left.
  int x0 = Wrap(ix, periodX), x1 = Wrap(ix + 1, periodX);
  int y0 = Wrap(iy, periodY), y1 = Wrap(iy + 1, periodY);
  float a = Hash2(x0, y0, seed), b = Hash2(x1, y0, seed);
  float c = Hash2(x0, y1, seed), d = Hash2(x1, y1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Needs at least one octave, as the sum is divided by the total weight. Three octaves weigh 0.5,
// 0.25 and 0.125, so norm is 0.875 and the result keeps its range whatever the count.
float Fbm(float x, float y, int seed, int octaves, int periodX, int periodY) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Another seed per octave keeps the layers from repeating one lattice at different sizes; the
    // noise is moved from 0..1 to -1..1 before weighting.
    sum += amp * (ValueNoise(x, y, seed + i * 101, periodX, periodY) * 2 - 1);
    norm += amp;
    x *= 2;
    y *= 2;
    // The periods must double together with the coordinates or the finer octaves would not tile. A
    // period of 0 stays 0, so unwrapped noise stays unwrapped.
    periodX *= 2;
    periodY *= 2;
    amp *= 0.5f;
  }
  return sum / norm;
}

float SdCircle(float px, float py, float cx, float cy, float r) {
  return std::hypot(px - cx, py - cy) - r;
}

// Measures to a box shrunk by round, then moves the edge back out by the same amount, so the outer
// size stays hw by hh. With hw = 10 and round = 2, a point 10 to the right of the centre has dx =
// 2 and distance 2 - 2 = 0.
float SdBox(float px, float py, float cx, float cy, float hw, float hh, float round) {
  float dx = std::fabs(px - cx) - (hw - round), dy = std::fabs(py - cy) - (hh - round);
  float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(dx, dy), 0.0f) - round;
}

float SdSegment(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
  float len2 = vx * vx + vy * vy;
  // The nearest point is held between the two ends; a segment of no length is treated as the point
  // a.
  float t = len2 > 0 ? Clamp01((wx * vx + wy * vy) / len2) : 0;
  return std::hypot(wx - vx * t, wy - vy * t);
}

// Takes the distance to the nearest edge and gets the sign from counting crossings, so the corners
// may run either way round. The edge from the last corner to the first is included; an empty list
// counts as far outside.
float SdPolygon(float px, float py, const std::vector<float>& xy) {
  std::size_t n = xy.size() / 2;
  float best = 1e30f;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    best = std::min(best, SdSegment(px, py, xj, yj, xi, yi));
    // A ray to the right flips inside at each edge it crosses. Comparing with > on both ends
    // counts a corner lying exactly on the ray for one side only, and also rules out level edges,
    // so yj - yi is not zero in the division.
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? -best : best;
}

Image::Image(int width, int height, Rgb fill)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height, fill) {}

// Pixel centres lie at half coordinates, hence the shift: Sample(0.5, 0.5) is exactly pixel (0,
// 0), while Sample(0, 0) mixes in equal parts the four pixels that meet at the wrapped corner.
Rgb Image::Sample(float x, float y) const {
  x -= 0.5f;
  y -= 0.5f;
  float fx = std::floor(x), fy = std::floor(y);
  int x0 = Wrap(static_cast<int>(fx), w_), y0 = Wrap(static_cast<int>(fy), h_);
  int x1 = Wrap(x0 + 1, w_), y1 = Wrap(y0 + 1, h_);
  float tx = x - fx, ty = y - fy;
  Rgb top = Mix(at(x0, y0), at(x1, y0), tx), bottom = Mix(at(x0, y1), at(x1, y1), tx);
  return Mix(top, bottom, ty);
}

void Image::Fill(const std::function<Rgb(float, float)>& f) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) at(x, y) = f(x + 0.5f, y + 0.5f);
}

// Positions off the canvas are ignored, so callers need not clip.
void Image::Blend(int x, int y, Rgb c, float alpha) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  Rgb& p = at(x, y);
  p = Mix(p, c, Clamp01(alpha));
}

void Image::Paint(const std::function<float(float, float)>& sd, Rgb c, float alpha, int x0,
                  int y0, int x1, int y1) {
  // A negative end stands for the full extent. A shape wholly left of or above the canvas gets
  // such an end from Around as well; the distance test then finds nothing to paint.
  if (x1 < 0) x1 = w_;
  if (y1 < 0) y1 = h_;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w_);
  y1 = std::min(y1, h_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Coverage falls from 1 to 0 as the distance goes from -0.5 to 0.5: a pixel centre right on
      // the outline gets half the colour, one 0.25 outside gets a quarter.
      float cover = Clamp01(0.5f - sd(x + 0.5f, y + 0.5f));
      if (cover > 0) Blend(x, y, c, cover * alpha);
    }
}

namespace {
struct Bounds {
  int x0, y0, x1, y1;
};
// Pixel box around a centre and two half extents. The margin of 2 leaves room for the soft edge,
// which reaches half a pixel beyond the outline.
Bounds Around(float cx, float cy, float rx, float ry) {
  return {static_cast<int>(std::floor(cx - rx - 2)), static_cast<int>(std::floor(cy - ry - 2)),
          static_cast<int>(std::ceil(cx + rx + 2)), static_cast<int>(std::ceil(cy + ry + 2))};
}
}  // namespace

void Image::PaintCircle(float cx, float cy, float r, Rgb c, float alpha) {
  Bounds b = Around(cx, cy, r, r);
  Paint([=](float x, float y) { return SdCircle(x, y, cx, cy, r); }, c, alpha, b.x0, b.y0, b.x1,
        b.y1);
}

void Image::PaintBox(float cx, float cy, float hw, float hh, Rgb c, float alpha, float round) {
  Bounds b = Around(cx, cy, hw, hh);
  Paint([=](float x, float y) { return SdBox(x, y, cx, cy, hw, hh, round); }, c, alpha, b.x0,
        b.y0, b.x1, b.y1);
}

void Image::PaintLine(float ax, float ay, float bx, float by, float width, Rgb c, float alpha) {
  float half = width / 2;
  Bounds b = Around((ax + bx) / 2, (ay + by) / 2, std::fabs(bx - ax) / 2 + half,
                    std::fabs(by - ay) / 2 + half);
  // Taking half the width off the distance to the segment gives a stroke with round ends, which is
  // why the box above grows by half in both directions.
  Paint([=](float x, float y) { return SdSegment(x, y, ax, ay, bx, by) - half; }, c, alpha, b.x0,
        b.y0, b.x1, b.y1);
}

// Needs at least one point, or the box would be built from the start values of the minimum and
// maximum.
void Image::PaintPolygon(const std::vector<float>& xy, Rgb c, float alpha) {
  float minx = 1e30f, miny = 1e30f, maxx = -1e30f, maxy = -1e30f;
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    minx = std::min(minx, xy[i]);
    maxx = std::max(maxx, xy[i]);
    miny = std::min(miny, xy[i + 1]);
    maxy = std::max(maxy, xy[i + 1]);
  }
  Bounds b = Around((minx + maxx) / 2, (miny + maxy) / 2, (maxx - minx) / 2, (maxy - miny) / 2);
  Paint([&xy](float x, float y) { return SdPolygon(x, y, xy); }, c, alpha, b.x0, b.y0, b.x1,
        b.y1);
}

// Replaces pixels without blending; the part of src that falls outside is cut off.
void Image::Blit(const Image& src, int x, int y) {
  for (int sy = 0; sy < src.height(); ++sy)
    for (int sx = 0; sx < src.width(); ++sx) {
      int dx = x + sx, dy = y + sy;
      if (dx >= 0 && dy >= 0 && dx < w_ && dy < h_) at(dx, dy) = src.at(sx, sy);
    }
}

bool Image::WriteBmp(const std::string& path) const {
  std::vector<unsigned char> bytes(px_.size() * 3);
  for (std::size_t i = 0; i < px_.size(); ++i) {
    // Colours may leave 0..1 while painting, so they are limited here, before the narrowing to a
    // byte could wrap them. Rounding takes 0.5 to 127.5 and so to 128.
    bytes[3 * i + 0] = static_cast<unsigned char>(std::lround(Clamp01(px_[i].r) * 255));
    bytes[3 * i + 1] = static_cast<unsigned char>(std::lround(Clamp01(px_[i].g) * 255));
    bytes[3 * i + 2] = static_cast<unsigned char>(std::lround(Clamp01(px_[i].b) * 255));
  }
  return stbi_write_bmp(path.c_str(), w_, h_, 3, bytes.data()) != 0;
}

void PaintFrame(Image& img, int border) {
  const Rgb gold = Hex(0xb8923c), dark = Hex(0x5a3e12), light = Hex(0xf2d98a);
  int w = img.width(), h = img.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rings from the outer edge, starting at 0. With a border of zero or less every pixel is
      // skipped here, so the division by border below is not reached.
      int d = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
      if (d >= border) continue;
      // A rounded moulding: the profile rises from the outer edge, peaks, then falls to a
      // thin dark lip against the canvas. The light comes from the top left.
      float t = (d + 0.5f) / border;
      float slope = std::cos(t * 3.14159f);  // +1 at the outer edge, -1 at the inner
      bool litSide = (d == x || d == y);     // left or top member faces the light
      // The sign flips between the two pairs of sides: left and top are light outside and dark
      // inside, right and bottom the reverse, which makes the moulding look raised.
      float shade = (litSide ? slope : -slope) * 0.35f;
      Rgb c = Mix(gold, shade > 0 ? light : dark, std::fabs(shade));
      float grain = Fbm(x * 0.35f, y * 0.35f, 71, 3) * 0.06f;
      c = c + Rgb{grain, grain, grain * 0.5f};
      // With a border of 10, d = 8 gives t = 0.85 and d = 7 gives 0.75, so the two innermost rings
      // form the lip.
      if (t > 0.82f) c = Mix(c, dark, 0.55f);  // inner lip
      img.at(x, y) = c;
    }
}

void PaintText(Image& img, const char* text, float cx, float top, float scale, Rgb c) {
  // One buffer serves all calls and is overwritten each time, so two threads must not draw text at
  // once.
  static char quads[60000];
  char buf[256];
  // Text beyond 255 characters is cut; strncpy leaves no terminator in that case, so the next line
  // sets it.
  std::strncpy(buf, text, sizeof buf - 1);
  buf[sizeof buf - 1] = 0;
  float width = static_cast<float>(stb_easy_font_width(buf)) * scale;
  int n = stb_easy_font_print(0, 0, buf, nullptr, quads, sizeof quads);
  // Each quad is four vertices of x, y, z (floats) and four colour bytes.
  for (int q = 0; q < n; ++q) {
    // Four vertices of 16 bytes make 64 bytes a quad. Vertex 2, at byte 32, is the corner opposite
    // vertex 0, so these two give the whole rectangle.
    const float* v0 = reinterpret_cast<const float*>(quads + q * 64);
    const float* v2 = reinterpret_cast<const float*>(quads + q * 64 + 32);
    float x0 = cx - width / 2 + v0[0] * scale, y0 = top + v0[1] * scale;
    float x1 = cx - width / 2 + v2[0] * scale, y1 = top + v2[1] * scale;
    img.PaintBox((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, c);
  }
}

}  // namespace assets
