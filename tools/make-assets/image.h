// A small float RGB canvas for painting the shipped pictures: tileable noise, shapes
// drawn through signed distances (anti-aliased), and a 24-bit BMP writer.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace assets {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(float s, Rgb a) { return a * s; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
// Colour from 0..255 components, as painters' palettes are usually written.
inline Rgb Hex(int rgb) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f};
}

float Clamp01(float v);
float Smooth(float e0, float e1, float x);  // smoothstep
float Fract(float v);

// Deterministic value noise on an integer lattice. A period > 0 wraps the lattice so
// that a texture made from it tiles seamlessly.
float Hash2(int x, int y, int seed);
float ValueNoise(float x, float y, int seed, int periodX = 0, int periodY = 0);
// Fractal sum of octaves in -1..1 (roughly); each octave doubles frequency and period.
float Fbm(float x, float y, int seed, int octaves, int periodX = 0, int periodY = 0);

// Distance helpers (negative inside), in pixels.
float SdCircle(float px, float py, float cx, float cy, float r);
float SdBox(float px, float py, float cx, float cy, float hw, float hh, float round = 0);
float SdSegment(float px, float py, float ax, float ay, float bx, float by);
float SdPolygon(float px, float py, const std::vector<float>& xy);  // x0,y0,x1,y1,...

class Image {
 public:
  Image(int width, int height, Rgb fill = {});
  int width() const { return w_; }
  int height() const { return h_; }
  Rgb& at(int x, int y) { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  const Rgb& at(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  // Bilinear sample with wrap-around, coordinates in pixels.
  Rgb Sample(float x, float y) const;

  // Sets every pixel from f(x + 0.5, y + 0.5); y counts from the top row.
  void Fill(const std::function<Rgb(float x, float y)>& f);
  void Blend(int x, int y, Rgb c, float alpha);
  // Paints colour c where the signed distance is below zero, with a one-pixel soft edge,
  // inside the given pixel bounds only.
  void Paint(const std::function<float(float x, float y)>& sd, Rgb c, float alpha = 1,
             int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);
  void PaintCircle(float cx, float cy, float r, Rgb c, float alpha = 1);
  void PaintBox(float cx, float cy, float hw, float hh, Rgb c, float alpha = 1, float round = 0);
  void PaintLine(float ax, float ay, float bx, float by, float width, Rgb c, float alpha = 1);
  void PaintPolygon(const std::vector<float>& xy, Rgb c, float alpha = 1);
  // Copies another image in at (x, y).
  void Blit(const Image& src, int x, int y);

  // 24-bit BMP, top row given first as the writer expects.
  bool WriteBmp(const std::string& path) const;

 private:
  int w_, h_;
  std::vector<Rgb> px_;
};

// A gilded picture frame of the given width painted over the image's border.
void PaintFrame(Image& img, int border);
// Block capitals from the small built-in stroke font, scaled by `scale`, centred at cx.
void PaintText(Image& img, const char* text, float cx, float top, float scale, Rgb c);

}  // namespace assets
