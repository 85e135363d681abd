// One-time scene set-up: OpenGL base state, light 0, font, textures, camera, models.
#pragma once

#include <cstdint>

struct TextureRow {
  const char* file;
  std::uint32_t* slot;
};
extern const TextureRow kTextureTable[18];

// The OpenGL state every frame starts from and light 0: the first steps of InitScene.
void SetupBaseGlState();

void InitScene();
// Once a frame, never waiting: a texture whose file was still on its way at start (the
// page's later data: the stand textures of models the start does not show) is loaded once
// its file is in.
void PollArrivingTextures();
