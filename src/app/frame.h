// One frame: camera transform, the model plainly or as a hologram, the room, plants,
// glass case and the heads-up display.
#pragma once

#include <cstddef>

#include "app/hud_layout.h"

// The frame: DrawView, then the picture F12 asked for (app/picture.h) and the clip's frame
// (app/clip.h), then the HUD.
void RenderFrame();
// Everything of a frame but the HUD: the clear, the camera, the model, the room, the
// plants and the glass case.
void DrawView();

// The HUD lines a frame draws from the shared state now, in drawing order, with their
// colours, and where they stand on the client area (hud_layout.h). The texts of the
// frame rate and of an import are kept in the two buffers here, so a HudLines is never
// copied.
struct HudLines {
  int count = 0;
  HudItem items[kMaxHudItems];
  float colour[kMaxHudItems][3];
  HudLayout layout;
  char fpsText[512];  // room for any double in plain notation
  char importText[512];
};
void ComposeHud(HudLines& hud);

// Writes "[<fps>] FPS" into buf (general number format, no heap); returns buf.
char* FormatFpsLine(double value, char* buf, std::size_t size);
// Writes the HUD line of an import that runs, 'Импорт модели "<name>": <percent>%' in
// code page 1251 bytes (name already in them), into buf (no heap); returns buf.
char* FormatImportLine(const char* name, int percent, char* buf, std::size_t size);
