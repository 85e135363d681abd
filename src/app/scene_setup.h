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
