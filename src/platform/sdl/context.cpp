// Linux backend, GL contexts: the window's device context, the pixel format (double
// buffered RGBA with depth and stencil), the rendering context, the buffer swap.
//
// Like ChoosePixelFormat, the choice gives the nearest format that exists, not an
// exact match: GLX may lack a visual of the requested depth (SDL then refuses the
// window before making anything), so lower depths are tried after it. The stencil bit
// is always asked for. X fixes the visual when a window is made, so the window is made
// here, once, with the chosen attributes set first.
#include "platform/sdl/state.h"

namespace plat {

using sdl::Get;

namespace {

void SetAttributes(const PixelFormatRequest& request, int depthBits) {
  const bool deep = request.colorBits >= 24 || request.colorBits == 0;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits > 0 ? request.stencilBits : 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffer ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
}

bool MakeWindow() {
  sdl::State& s = Get();
  s.window = SDL_CreateWindow(s.caption.c_str(), s.x, s.y, s.width, s.height, s.windowFlags);
  if (s.window && s.modeSwitched) SDL_SetWindowDisplayMode(s.window, &s.mode);
  sdl::SetWindowIcon(s.window);
  if (s.window && s.wayland) sdl::WaylandWindowMade();
  if (s.window && !s.wayland) sdl::X11WindowMade();
  return s.window != nullptr;
}

}  // namespace

Handle GetWindowDeviceContext(Handle wnd) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || !s.windowCreated) return 0;
  s.dcTaken = true;
  return sdl::kDeviceContext;
}

bool ReleaseWindowDeviceContext(Handle wnd, Handle dc) {
  sdl::State& s = Get();
  if (wnd != sdl::kWindow || dc != sdl::kDeviceContext || !s.dcTaken) return false;
  s.dcTaken = false;
  return true;
}

int ChoosePixelFormatFor(Handle dc, const PixelFormatRequest& request) {
  sdl::State& s = Get();
  if (dc != sdl::kDeviceContext || !s.windowCreated) return 0;
  if (s.window != nullptr) return s.chosenFormat;
  const int candidates[] = {request.depthBits, 32, 24, 16, 0};
  for (int i = 0; i < 5; ++i) {
    const int depth = candidates[i];
    if (i > 0 && depth >= request.depthBits) continue;
    SetAttributes(request, depth);
    if (MakeWindow()) {
      s.chosenFormat = 1 + i;
      return s.chosenFormat;
    }
  }
  return 0;
}

bool SetPixelFormatOf(Handle dc, int format, const PixelFormatRequest&) {
  sdl::State& s = Get();
  return dc == sdl::kDeviceContext && s.window != nullptr && format != 0 && format == s.chosenFormat;
}

Handle CreateGlContext(Handle dc) {
  sdl::State& s = Get();
  if (dc != sdl::kDeviceContext || s.window == nullptr || s.chosenFormat == 0) return 0;
  s.context = SDL_GL_CreateContext(s.window);
  if (s.context == nullptr) return 0;
  // Creating a context does not make it current; that is a step of its own.
  SDL_GL_MakeCurrent(s.window, nullptr);
  return sdl::kRenderContext;
}

bool MakeGlContextCurrent(Handle dc, Handle rc) {
  sdl::State& s = Get();
  if (rc == 0) return SDL_GL_MakeCurrent(s.window, nullptr) == 0;
  if (dc != sdl::kDeviceContext || rc != sdl::kRenderContext || s.context == nullptr || s.window == nullptr)
    return false;
  return SDL_GL_MakeCurrent(s.window, s.context) == 0;
}

bool DeleteGlContext(Handle rc) {
  sdl::State& s = Get();
  if (rc != sdl::kRenderContext || s.context == nullptr) return false;
  SDL_GL_DeleteContext(s.context);
  s.context = nullptr;
  return true;
}

void SwapWindowBuffers(Handle dc) {
  sdl::State& s = Get();
  if (dc == sdl::kDeviceContext && s.window != nullptr) SDL_GL_SwapWindow(s.window);
}

}  // namespace plat
