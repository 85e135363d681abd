// STUB
#include "app/mainform.h"
Tmainform::Tmainform() {}
bool Tmainform::CreateRenderWindow() { return false; }
void Tmainform::DestroyRenderWindow(bool) {}
void Tmainform::FormMouseDown(std::uint16_t, std::uint16_t, int) {}
void Tmainform::FormMouseUp(std::uint16_t, std::uint16_t, int) {}
void ResizeViewport(std::int32_t, std::int32_t) {}
