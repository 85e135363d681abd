/*
 * Renders into a byte vector owned by the object, so tests can read results without a window. The
 * constructor allocates the pixels and makes the context current; Pixel and WritePng then read
 * that memory directly, whose first row is the bottom of the image.
 */
#include "support/osmesa_context.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

OsMesaContext::OsMesaContext(int width, int height) : width_(width), height_(height) {
  pixels_.assign(static_cast<std::size_t>(width) * height * 4, 0);
  ctx_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!ctx_) throw std::runtime_error("OSMesaCreateContextExt failed");
  MakeCurrent();
}

OsMesaContext::~OsMesaContext() {
  // Mesa must not be destroyed with vertices still queued.
  if (OSMesaGetCurrentContext() == static_cast<OSMesaContext>(ctx_)) glFinish();
  OSMesaDestroyContext(static_cast<OSMesaContext>(ctx_));
}

void OsMesaContext::MakeCurrent() {
  // OSMesa keeps this raw pointer, so pixels_ must not be reallocated while the context is in use.
  if (!OSMesaMakeCurrent(static_cast<OSMesaContext>(ctx_), pixels_.data(), GL_UNSIGNED_BYTE, width_, height_))
    throw std::runtime_error("OSMesaMakeCurrent failed");
}

std::uint32_t OsMesaContext::Pixel(int x, int y) {
  // Finishes the current context, so this one must be current.
  glFinish();
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  // Red is the highest byte: opaque red reads as 0xFF0000FF.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool OsMesaContext::WritePng(const char* path) const {
  std::vector<std::uint8_t> flipped(pixels_.size());
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y)
    std::copy_n(&pixels_[(height_ - 1 - y) * row], row, &flipped[y * row]);
  return stbi_write_png(path, width_, height_, 4, flipped.data(), static_cast<int>(row)) != 0;
}
