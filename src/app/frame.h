// One frame: camera transform, the model plainly or as a hologram, the room, plants,
// glass case and the heads-up display.
#pragma once

#include <cstddef>

void RenderFrame();

// Writes "[<fps>] FPS" into buf (general number format, no heap); returns buf.
char* FormatFpsLine(double value, char* buf, std::size_t size);
// Writes the HUD line of an import that runs, 'Импорт модели "<name>": <percent>%' in
// code page 1251 bytes (name already in them), into buf (no heap); returns buf.
char* FormatImportLine(const char* name, int percent, char* buf, std::size_t size);
