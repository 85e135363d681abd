// The one main form: display settings from config.ini, the rendering window with its
// device and rendering contexts, its teardown, and the viewport set-up.
#pragma once

#include <cstdint>

class Tmainform;

// An optional method reference: an operation and the form it is called on.
struct MouseMoveSlot {
  Tmainform* object = nullptr;
  void (Tmainform::*op)(std::uint16_t x, std::uint16_t y) = nullptr;
  explicit operator bool() const { return object != nullptr && op != nullptr; }
  void operator()(std::uint16_t x, std::uint16_t y) const { (object->*op)(x, y); }
};
struct MouseButtonSlot {
  Tmainform* object = nullptr;
  void (Tmainform::*op)(std::uint16_t x, std::uint16_t y, int buttons) = nullptr;
  explicit operator bool() const { return object != nullptr && op != nullptr; }
  void operator()(std::uint16_t x, std::uint16_t y, int buttons) const { (object->*op)(x, y, buttons); }
};

class Tmainform {
 public:
  Tmainform();  // Create

  // Reads the settings, creates window, contexts and timer, sets the viewport and sets
  // up the scene. Returns false when a creation step failed: what existed has then been
  // torn down and the failure reported, and the program must end.
  bool CreateRenderWindow();
  void DestroyRenderWindow(bool fullScreen);

  std::int32_t Height = 0;
  std::int32_t Width = 0;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t PixelDepth = 0;
  std::int32_t Frequency = 0;
  const char* Caption = nullptr;
  MouseMoveSlot OnMouseMove;
  MouseButtonSlot OnMouseDown;
  MouseButtonSlot OnMouseUp;

 private:
  void FormMouseDown(std::uint16_t x, std::uint16_t y, int buttons);
  void FormMouseUp(std::uint16_t x, std::uint16_t y, int buttons);
};

// Viewport and perspective projection for a client area of that size.
void ResizeViewport(std::int32_t width, std::int32_t height);
// The fields of view, in degrees, of the projection ResizeViewport sets for a client area
// of that size: the vertical one is 45 degrees where the area is at least as wide as 4:3,
// and widens on a narrower one so that the horizontal one stays a 4:3 window's.
double VerticalFieldOfView(std::int32_t width, std::int32_t height);
double HorizontalFieldOfView(std::int32_t width, std::int32_t height);
