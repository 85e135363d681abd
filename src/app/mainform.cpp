// The main form: settings, the rendering window with its contexts, the teardown, and
// the viewport. Every creation failure tears down what exists before it is reported.
#include "app/mainform.h"

#include <cmath>
#include <numbers>

#include "app/scene_setup.h"
#include "app/settings.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/platform.h"

namespace {

constexpr const char* kClassName = "OpenGL";

// The module instance handle; the teardown clears it when the class cannot be
// unregistered.
plat::Handle hInstance = 0;

// Whether a rendering context was created in this run. Releasing and deleting a context
// that never existed would only report a failure that is none, so the teardown's
// context steps run only when there is one.
bool contextCreated = false;

void ErrorBox(const char* text) { plat::ShowMessageBox(text, "Error", plat::kMbOkIconError); }

}  // namespace

Tmainform::Tmainform() {
  OnMouseDown = {this, &Tmainform::FormMouseDown};
  OnMouseUp = {this, &Tmainform::FormMouseUp};
}

// The form's own button handlers: a click changes nothing in this program.
void Tmainform::FormMouseDown(std::uint16_t, std::uint16_t, int) {}
void Tmainform::FormMouseUp(std::uint16_t, std::uint16_t, int) {}

bool Tmainform::CreateRenderWindow() {
  const DisplaySettings settings = ReadDisplaySettings();
  bool fullScreen = settings.fullScreen;
  Width = settings.width;
  Height = settings.height;
  hudWidth = Width;
  hudHeight = Height;
  Top = settings.top;
  Left = settings.left;
  PixelDepth = settings.pixelDepth;
  Frequency = settings.frequency;
  const std::int32_t depthBits = settings.depthBits;

  Caption = "Project: Vitrelle";
  contextCreated = false;

  hInstance = plat::ModuleInstance();
  if (plat::RegisterWindowClass(kClassName, WindowProcedure, hInstance) == 0) {
    ErrorBox("Failed to register the window class!");
    return false;
  }

  // A display often lacks the asked rate (85 Hz by default) at a size it does have: the
  // same size and depth are asked once more at the display's own rate. Whatever the
  // display still refuses ends in the message and a window; a refused mode is never
  // taken as a switch (that left a borderless window in the corner of a larger desktop).
  if (fullScreen) {
    std::int32_t result = plat::SwitchDisplayMode(Width, Height, PixelDepth, Frequency);
    if (result != plat::kDispChangeSuccessful && Frequency != plat::kDisplayOwnRate) {
      result = plat::SwitchDisplayMode(Width, Height, PixelDepth, plat::kDisplayOwnRate);
    }
    if (result != plat::kDispChangeSuccessful) {
      ErrorBox("Unable to switch to fullscreen!");
      fullScreen = false;
    }
  }

  std::uint32_t exStyle;
  if (fullScreen) {
    exStyle = plat::kWsExAppWindow;
    plat::ShowMouseCursor(false);
  } else {
    exStyle = plat::kWsExAppWindowEdge;
  }

  hWnd = plat::CreatePopupWindow(exStyle, kClassName, Caption, plat::kWsPopupClip, Left, Top, Width, Height,
                                 hInstance);
  if (hWnd == 0) {
    DestroyRenderWindow(fullScreen);
    ErrorBox("Unable to create window!");
    return false;
  }

  hDC = plat::GetWindowDeviceContext(hWnd);
  if (hDC == 0) {
    DestroyRenderWindow(fullScreen);
    ErrorBox("Unable to get a device context!");
    return false;
  }

  plat::PixelFormatRequest pfd;
  pfd.colorBits = static_cast<std::uint8_t>(PixelDepth & 0xFF);
  pfd.depthBits = static_cast<std::uint8_t>(depthBits & 0xFF);
  pfd.stencilBits = 1;
  pfd.doubleBuffer = true;
  const int format = plat::ChoosePixelFormatFor(hDC, pfd);
  if (format == 0) {
    DestroyRenderWindow(fullScreen);
    ErrorBox("Unable to find a suitable pixel format");
    return false;
  }
  if (!plat::SetPixelFormatOf(hDC, format, pfd)) {
    DestroyRenderWindow(fullScreen);
    ErrorBox("Unable to set the pixel format");
    return false;
  }

  hRC = plat::CreateGlContext(hDC);
  if (hRC == 0) {
    DestroyRenderWindow(fullScreen);
    ErrorBox("Unable to create an OpenGL rendering context");
    return false;
  }
  contextCreated = true;
  if (!plat::MakeGlContextCurrent(hDC, hRC)) {
    DestroyRenderWindow(fullScreen);
    ErrorBox("Unable to activate OpenGL rendering context");
    return false;
  }

  plat::StartTimer(hWnd, 1, 500);
  plat::ShowAndActivate(hWnd);
  ResizeViewport(Width, Height);
  InitScene();
  return true;
}

void Tmainform::DestroyRenderWindow(bool fullScreen) {
  if (fullScreen) {
    plat::RestoreDisplayMode();
    plat::ShowMouseCursor(true);
  }
  if (contextCreated) {
    if (!plat::MakeGlContextCurrent(hDC, 0)) ErrorBox("Release of DC and RC failed!");
    if (!plat::DeleteGlContext(hRC)) {
      ErrorBox("Release of rendering context failed!");
      hRC = 0;
    }
    contextCreated = false;
  }
  if (hDC != 0 && !plat::ReleaseWindowDeviceContext(hWnd, hDC)) {
    ErrorBox("Release of device context failed!");
    hDC = 0;
  }
  if (hWnd != 0 && !plat::DestroyPopupWindow(hWnd)) {
    ErrorBox("Unable to destroy window!");
    hWnd = 0;
  }
  if (!plat::UnregisterWindowClass(kClassName, hInstance)) {
    ErrorBox("Unable to unregister window class!");
    hInstance = 0;
  }
}

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

double Aspect(std::int32_t width, std::int32_t height) {
  return static_cast<double>(width) / static_cast<double>(height == 0 ? 1 : height);
}

}  // namespace

double VerticalFieldOfView(std::int32_t width, std::int32_t height) {
  const double aspect = Aspect(width, height);
  constexpr double kWindowAspect = 4.0 / 3.0;
  // A 4:3 window and anything wider keep 45 degrees exactly; a portrait phone sees the
  // 4:3 window's width and more above and below.
  if (!(aspect < kWindowAspect) || aspect <= 0.0) return 45.0;
  return 2.0 * std::atan(std::tan(22.5 * kDegree) * kWindowAspect / aspect) / kDegree;
}

double HorizontalFieldOfView(std::int32_t width, std::int32_t height) {
  const double half = VerticalFieldOfView(width, height) / 2.0 * kDegree;
  return 2.0 * std::atan(std::tan(half) * Aspect(width, height)) / kDegree;
}

void ResizeViewport(std::int32_t width, std::int32_t height) {
  if (height == 0) height = 1;
  viewWidth = width;
  viewHeight = height;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(VerticalFieldOfView(width, height), static_cast<double>(width) / static_cast<double>(height), 1.0,
                 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
