// Web backend, the pure part of gluBuild2DMipmaps (gl_layer.cpp does the GL part): the
// size GLU scales a picture to, its scaling, and the box filter from one level to the
// next. No GL here, so the host's tests hold it against the system's GLU.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/web/gl_layer.h"

namespace plat::web {

// GLU's nearest power of two: values from 2 * 2^k up to 3 * 2^k - 1 go down to 2 * 2^k,
// values from 3 * 2^k up to 4 * 2^k - 1 go up to 4 * 2^k.
int NearestPowerOfTwo(int value) {
  if (value <= 0) return -1;
  int result = 1;
  unsigned v = static_cast<unsigned>(value);
  for (;;) {
    if (v == 1) return result;
    if (v == 3) return result * 4;
    v >>= 1;
    result *= 2;
  }
}

// GLU's scaling: each output pixel averages the input box it covers (convx by convy
// input pixels, partial pixels by their share), the box edges stepped in floats from
// the top left, the result truncated. As GLU, the box's far row is clamped into the
// picture, which leaves the last output row black when the height stays the same, and
// the far column is read with weight 0 (here only when it lies inside the row).
void ScaleImage(int components, int widthIn, int heightIn, const unsigned char* in, int rowBytesIn, int widthOut,
                int heightOut, unsigned char* out) {
  const float convy = static_cast<float>(heightIn) / static_cast<float>(heightOut);
  const float convx = static_cast<float>(widthIn) / static_cast<float>(widthOut);
  const int convyInt = static_cast<int>(std::floor(convy));
  const float convyFloat = convy - static_cast<float>(convyInt);
  const int convxInt = static_cast<int>(std::floor(convx));
  const float convxFloat = convx - static_cast<float>(convxInt);
  const float area = convx * convy;
  const std::size_t group = static_cast<std::size_t>(components);
  const std::size_t rowBytes = static_cast<std::size_t>(rowBytesIn);
  const std::size_t inBytes = rowBytes * static_cast<std::size_t>(heightIn);
  // A pixel's component, weighted; reads past the picture count as 0 (GLU's weight there
  // is 0 anyway).
  auto at = [&](int x, int y, int k) -> float {
    const std::size_t i = static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * group + static_cast<std::size_t>(k);
    return i < inBytes && x >= 0 ? static_cast<float>(in[i]) : 0.0f;
  };
  int lowyInt = 0, highyInt = convyInt;
  float lowyFloat = 0, highyFloat = convyFloat;
  for (int i = 0; i < heightOut; ++i) {
    if (highyInt >= heightIn) highyInt = heightIn - 1;
    int lowxInt = 0, highxInt = convxInt;
    float lowxFloat = 0, highxFloat = convxFloat;
    for (int j = 0; j < widthOut; ++j) {
      float totals[4] = {0, 0, 0, 0};
      for (int k = 0; k < components; ++k) {
        float& t = totals[k];
        if (highyInt > lowyInt && highxInt > lowxInt) {
          // first row
          float yPercent = 1 - lowyFloat;
          t += at(lowxInt, lowyInt, k) * yPercent * (1 - lowxFloat);
          for (int l = lowxInt + 1; l < highxInt; ++l) t += at(l, lowyInt, k) * yPercent;
          t += at(highxInt, lowyInt, k) * yPercent * highxFloat;
          // last row
          yPercent = highyFloat;
          t += at(lowxInt, highyInt, k) * yPercent * (1 - lowxFloat);
          for (int l = lowxInt + 1; l < highxInt; ++l) t += at(l, highyInt, k) * yPercent;
          t += at(highxInt, highyInt, k) * yPercent * highxFloat;
          // first and last column
          for (int m = lowyInt + 1; m < highyInt; ++m)
            t += at(lowxInt, m, k) * (1 - lowxFloat) + at(highxInt, m, k) * highxFloat;
        } else if (highyInt > lowyInt) {
          const float xPercent = highxFloat - lowxFloat;
          t += at(lowxInt, lowyInt, k) * (1 - lowyFloat) * xPercent;
          for (int m = lowyInt + 1; m < highyInt; ++m) t += at(lowxInt, m, k) * xPercent;
          t += at(lowxInt, highyInt, k) * xPercent * highyFloat;
        } else if (highxInt > lowxInt) {
          const float yPercent = highyFloat - lowyFloat;
          t += at(lowxInt, lowyInt, k) * (1 - lowxFloat) * yPercent;
          for (int l = lowxInt + 1; l < highxInt; ++l) t += at(l, lowyInt, k) * yPercent;
          t += at(highxInt, lowyInt, k) * yPercent * highxFloat;
        } else {
          t += at(lowxInt, lowyInt, k) * (highyFloat - lowyFloat) * (highxFloat - lowxFloat);
        }
        // the body
        for (int m = lowyInt + 1; m < highyInt; ++m)
          for (int l = lowxInt + 1; l < highxInt; ++l) t += at(l, m, k);
      }
      unsigned char* o = out + (static_cast<std::size_t>(i) * static_cast<std::size_t>(widthOut) + static_cast<std::size_t>(j)) * group;
      for (int k = 0; k < components; ++k) {
        const float v = totals[k] / area;
        o[k] = static_cast<unsigned char>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
      }
      lowxInt = highxInt;
      lowxFloat = highxFloat;
      highxInt += convxInt;
      highxFloat += convxFloat;
      if (highxFloat > 1) {
        highxFloat -= 1.0f;
        ++highxInt;
      }
    }
    lowyInt = highyInt;
    lowyFloat = highyFloat;
    highyInt += convyInt;
    highyFloat += convyFloat;
    if (highyFloat > 1) {
      highyFloat -= 1.0f;
      ++highyInt;
    }
  }
}

// The next mipmap level: each 2x2 block averaged (rounded); a level one pixel wide or
// high averages pairs (rounded down), as GLU does.
void HalveImage(int components, int width, int height, const unsigned char* in, unsigned char* out) {
  const int w2 = width > 1 ? width / 2 : 1, h2 = height > 1 ? height / 2 : 1;
  const std::size_t row = static_cast<std::size_t>(width * components);
  for (int i = 0; i < h2; ++i)
    for (int j = 0; j < w2; ++j)
      for (int k = 0; k < components; ++k) {
        unsigned char* o = out + (static_cast<std::size_t>(i * w2 + j) * static_cast<std::size_t>(components)) + k;
        if (width > 1 && height > 1) {
          const unsigned char* s = in + static_cast<std::size_t>(2 * i) * row + static_cast<std::size_t>(2 * j * components + k);
          *o = static_cast<unsigned char>((s[0] + s[components] + s[row] + s[row + static_cast<std::size_t>(components)] + 2) / 4);
        } else if (width > 1) {
          const unsigned char* s = in + static_cast<std::size_t>(2 * j * components + k);
          *o = static_cast<unsigned char>((s[0] + s[components]) / 2);
        } else if (height > 1) {
          const unsigned char* s = in + static_cast<std::size_t>(2 * i) * row + static_cast<std::size_t>(k);
          *o = static_cast<unsigned char>((s[0] + s[row]) / 2);
        } else {
          *o = in[k];
        }
      }
}

std::vector<MipmapLevel> BuildMipmapLevels(int width, int height, const unsigned char* rgb, int largest) {
  constexpr int c = 3;
  std::vector<MipmapLevel> levels;
  if (width < 1 || height < 1 || rgb == nullptr) return levels;
  const int rowIn = (width * c + 3) / 4 * 4;  // rows padded for an unpack alignment of 4
  int w = NearestPowerOfTwo(width), h = NearestPowerOfTwo(height);
  while (largest > 0 && (w > largest || h > largest)) {
    if (w > 1) w /= 2;
    if (h > 1) h /= 2;
  }
  MipmapLevel level{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * c)};
  if (w == width && h == height) {
    for (int r = 0; r < h; ++r)
      std::memcpy(&level.rgb[static_cast<std::size_t>(r * w * c)], rgb + static_cast<std::size_t>(r) * rowIn,
                  static_cast<std::size_t>(w * c));
  } else if (w * 2 == width && h * 2 == height) {
    std::vector<unsigned char> packed(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * c);
    for (int r = 0; r < height; ++r)
      std::memcpy(&packed[static_cast<std::size_t>(r * width * c)], rgb + static_cast<std::size_t>(r) * rowIn,
                  static_cast<std::size_t>(width * c));
    HalveImage(c, width, height, packed.data(), level.rgb.data());
  } else {
    ScaleImage(c, width, height, rgb, rowIn, w, h, level.rgb.data());
  }
  levels.push_back(std::move(level));
  while (levels.back().width > 1 || levels.back().height > 1) {
    const MipmapLevel& last = levels.back();
    const int w2 = last.width > 1 ? last.width / 2 : 1, h2 = last.height > 1 ? last.height / 2 : 1;
    MipmapLevel next{w2, h2, std::vector<unsigned char>(static_cast<std::size_t>(w2) * static_cast<std::size_t>(h2) * c)};
    HalveImage(c, last.width, last.height, last.rgb.data(), next.rgb.data());
    levels.push_back(std::move(next));
  }
  return levels;
}

}  // namespace plat::web
