// An offscreen OpenGL context (OSMesa) with depth and stencil: the tests, the benchmarks
// and vitrelle-shot draw into its buffer with the program's own code, no window needed.
#pragma once

#include <cstdint>
#include <vector>

class OsMesaContext {
 public:
  // RGBA buffer of width x height, 24 depth bits, 8 stencil bits; made current.
  OsMesaContext(int width, int height);
  ~OsMesaContext();
  OsMesaContext(const OsMesaContext&) = delete;
  OsMesaContext& operator=(const OsMesaContext&) = delete;

  void MakeCurrent();
  int width() const { return width_; }
  int height() const { return height_; }
  // RGBA pixel at (x, y), origin bottom left, after glFinish.
  std::uint32_t Pixel(int x, int y);
  // RGBA rows, bottom row first.
  const std::vector<std::uint8_t>& buffer() const { return pixels_; }

 private:
  void* ctx_ = nullptr;
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};
