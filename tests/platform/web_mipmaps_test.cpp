// The web backend's gluBuild2DMipmaps steps against the system's GLU: the same picture
// through both, every level read back from an OSMesa texture and compared byte for byte
// with ours. The sizes are those of the program's pictures (powers of two, sides that
// GLU scales down, up, or halves) and the small ends of the chain.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "platform/web/gl_layer.h"

namespace {

// A picture with detail at every scale: RGB bytes, rows padded to 4 bytes.
std::vector<unsigned char> Picture(int width, int height) {
  const int row = (width * 3 + 3) / 4 * 4;
  std::vector<unsigned char> data(static_cast<std::size_t>(row) * static_cast<std::size_t>(height), 0);
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 7919 + height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        state = state * 1664525u + 1013904223u;
        const int smooth = (x * 255 / width + y * 255 / height + c * 60) % 256;
        data[static_cast<std::size_t>(y * row + x * 3 + c)] = static_cast<unsigned char>((smooth + (state >> 28)) & 0xFF);
      }
  return data;
}

TEST(WebMipmaps, NearestPowerOfTwoAsGlu) {
  struct Case {
    int value, expected;
  } const cases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {160, 128}, {250, 256}, {256, 256},
                     {300, 256}, {320, 256}, {383, 256}, {384, 512}, {511, 512}, {512, 512}};
  for (const Case& c : cases) EXPECT_EQ(plat::web::NearestPowerOfTwo(c.value), c.expected) << c.value;
}

TEST(WebMipmaps, EveryLevelAsTheSystemGlu) {
  OsMesaContext context(4, 4);
  struct Size {
    int width, height;
  } const sizes[] = {{256, 256}, {512, 256}, {160, 256}, {300, 250}, {384, 512}, {320, 512},
                     {512, 1024}, {2, 1}, {3, 3}, {7, 2}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::vector<unsigned char> picture = Picture(size.width, size.height);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, picture.data()), 0);
    const std::vector<plat::web::MipmapLevel> levels =
        plat::web::BuildMipmapLevels(size.width, size.height, picture.data(), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    int systemLevels = 0;
    for (int lod = 0;; ++lod) {
      GLint w = 0, h = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, lod, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, lod, GL_TEXTURE_HEIGHT, &h);
      if (w == 0 || h == 0) break;
      ++systemLevels;
      if (static_cast<std::size_t>(lod) >= levels.size()) continue;
      const plat::web::MipmapLevel& ours = levels[static_cast<std::size_t>(lod)];
      ASSERT_EQ(ours.width, w) << "level " << lod;
      ASSERT_EQ(ours.height, h) << "level " << lod;
      std::vector<unsigned char> theirs(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
      glGetTexImage(GL_TEXTURE_2D, lod, GL_RGB, GL_UNSIGNED_BYTE, theirs.data());
      int differing = 0, largest = 0;
      for (std::size_t i = 0; i < theirs.size(); ++i) {
        const int d = theirs[i] > ours.rgb[i] ? theirs[i] - ours.rgb[i] : ours.rgb[i] - theirs[i];
        if (d != 0) ++differing;
        if (d > largest) largest = d;
      }
      EXPECT_EQ(differing, 0) << "level " << lod << " (" << w << "x" << h << "): " << differing
                              << " bytes differ, by up to " << largest;
    }
    EXPECT_EQ(static_cast<int>(levels.size()), systemLevels);
    glDeleteTextures(1, &texture);
  }
}

}  // namespace
