// The offscreen context: OSMesa renders into a buffer of our own.
#include "platform/null/offscreen.h"

#include <GL/osmesa.h>

#include <stdexcept>

OsMesaContext::OsMesaContext(int width, int height) : width_(width), height_(height) {
  // Sized before MakeCurrent hands its address to Mesa, which keeps drawing there, so the vector
  // must not be reallocated afterwards.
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
  if (!OSMesaMakeCurrent(static_cast<OSMesaContext>(ctx_), pixels_.data(), GL_UNSIGNED_BYTE, width_, height_))
    throw std::runtime_error("OSMesaMakeCurrent failed");
}

// Needs 0 <= x < width_ and 0 <= y < height_, and this context current, since glFinish acts on the
// current one.
std::uint32_t OsMesaContext::Pixel(int x, int y) {
  glFinish();
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  // Red lands in the top byte and alpha in the lowest, whatever the machine's byte order: opaque
  // red gives 0xFF0000FF.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
