// A headless OpenGL context (OSMesa) with depth and stencil, for tests of drawing code.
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
  const std::vector<std::uint8_t>& buffer() const { return pixels_; }
  // Writes the buffer as a PNG (top row first).
  bool WritePng(const char* path) const;

 private:
  void* ctx_ = nullptr;
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};
