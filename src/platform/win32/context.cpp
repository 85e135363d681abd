// Win32 backend, device and rendering contexts: the window's DC, the pixel format
// (GDI), the OpenGL rendering context (WGL) and the buffer swap.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/platform.h"

namespace plat {

namespace {

HDC Dc(Handle h) { return reinterpret_cast<HDC>(h); }

// Every field is set: a double-buffered RGBA window format with the requested colour,
// depth and stencil bits, no alpha, no accumulation buffer, the main plane.
PIXELFORMATDESCRIPTOR Descriptor(const PixelFormatRequest& request) {
  static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the pixel-format descriptor is 40 bytes");
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (request.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = request.colorBits;
  pfd.cRedBits = pfd.cRedShift = pfd.cGreenBits = pfd.cGreenShift = pfd.cBlueBits = pfd.cBlueShift = 0;
  pfd.cAlphaBits = pfd.cAlphaShift = 0;
  pfd.cAccumBits = pfd.cAccumRedBits = pfd.cAccumGreenBits = pfd.cAccumBlueBits = pfd.cAccumAlphaBits = 0;
  pfd.cDepthBits = request.depthBits;
  pfd.cStencilBits = request.stencilBits;
  pfd.cAuxBuffers = 0;
  pfd.iLayerType = PFD_MAIN_PLANE;
  pfd.bReserved = 0;
  pfd.dwLayerMask = pfd.dwVisibleMask = pfd.dwDamageMask = 0;
  return pfd;
}

}  // namespace

Handle GetWindowDeviceContext(Handle wnd) { return reinterpret_cast<Handle>(GetDC(reinterpret_cast<HWND>(wnd))); }

bool ReleaseWindowDeviceContext(Handle wnd, Handle dc) {
  return ReleaseDC(reinterpret_cast<HWND>(wnd), Dc(dc)) != 0;
}

int ChoosePixelFormatFor(Handle dc, const PixelFormatRequest& request) {
  PIXELFORMATDESCRIPTOR pfd = Descriptor(request);
  return ChoosePixelFormat(Dc(dc), &pfd);
}

bool SetPixelFormatOf(Handle dc, int format, const PixelFormatRequest& request) {
  PIXELFORMATDESCRIPTOR pfd = Descriptor(request);
  return SetPixelFormat(Dc(dc), format, &pfd) != 0;
}

Handle CreateGlContext(Handle dc) { return reinterpret_cast<Handle>(wglCreateContext(Dc(dc))); }

bool MakeGlContextCurrent(Handle dc, Handle rc) {
  return wglMakeCurrent(Dc(dc), reinterpret_cast<HGLRC>(rc)) != 0;
}

bool DeleteGlContext(Handle rc) { return wglDeleteContext(reinterpret_cast<HGLRC>(rc)) != 0; }

void SwapWindowBuffers(Handle dc) { SwapBuffers(Dc(dc)); }

}  // namespace plat
