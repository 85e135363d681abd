/*
 * Builds minimal textures, model text and GL state for drawing tests; the GL functions need a
 * current context.
 */
#include "support/scene_support.h"

#include "app/scene_setup.h"
#include "assets/Alltypes.h"
#include "base/glinc.h"

std::uint32_t SolidTexture(std::uint32_t rgb) {
  // For 0x336699 the bytes are 33, 66, 99; the upload reads three and the fourth is padding.
  const std::uint8_t px[4] = {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 0};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, px);
  // The texture is still bound here, and deleting it is left to the caller.
  return name;
}

std::string SquareModelText(float half) {
  // A half of 1 gives "30.000000" and "-30.000000"; half must not be negative, since m only
  // prefixes a minus sign.
  const std::string h = std::to_string(half * 30.0f), m = "-" + h;
  return "4 2\n" + m + " " + m + " 0  " + h + " " + m + " 0  " + h + " " + h + " 0  " + m + " " + h +
         " 0\n"
         "0 1 2  0 2 3\n"
         "4  0 0  1 0  1 1  0 1\n"
         "2  0 1 2  0 2 3\n"
         "0 0 1  0 0 1  0 0 1  0 0 1\n";
}

void SetStandingGlState() {
  SetupBaseGlState();
  glEnable(GL_TEXTURE_2D);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}
