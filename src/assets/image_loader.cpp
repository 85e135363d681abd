// The image loader: BMP files decoded by stb_image into RGB rows laid out the way
// OpenGL unpacks them by default (bottom row first, each row padded to 4 bytes).
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "assets/BMP.h"
#include "platform/platform.h"

// Only BMP: the pictures are BMP files, and every other decoder would be more surface
// for a broken file to reach.
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

constexpr std::int64_t kMaxSide = STBI_MAX_DIMENSIONS;

std::uint32_t Le16(const unsigned char* p) { return p[0] | (std::uint32_t(p[1]) << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The decoder reads missing pixel bytes as zeros, so a cut-off file or a header that
// claims more than the file holds would still give a (black) picture. Refuse those here:
// the header must be whole, the sides sane and the pixel rows all inside the file.
bool HeaderFitsFile(const unsigned char* bytes, std::size_t size) {
  if (size < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint32_t dataOffset = Le32(bytes + 10);
  const std::uint32_t infoSize = Le32(bytes + 14);
  std::int64_t width, height;
  std::uint32_t bitsPerPixel;
  if (infoSize == 12) {  // OS/2 core header: 16-bit sides
    width = Le16(bytes + 18);
    height = Le16(bytes + 20);
    bitsPerPixel = Le16(bytes + 24);
  } else {
    if (infoSize < 40 || size < 14 + 40) return false;
    width = static_cast<std::int32_t>(Le32(bytes + 18));
    height = static_cast<std::int32_t>(Le32(bytes + 22));
    bitsPerPixel = Le16(bytes + 28);
  }
  if (height < 0) height = -height;  // top-down rows
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (bitsPerPixel == 0 || bitsPerPixel > 32) return false;
  if (dataOffset < 14 + infoSize) return false;
  const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
  const std::int64_t needed = std::int64_t{dataOffset} + rowBytes * height;
  return needed <= static_cast<std::int64_t>(size);
}

}  // namespace

ImageRecord* DecodeImageMemory(const unsigned char* bytes, std::size_t size) {
  if (bytes == nullptr || size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  if (!HeaderFitsFile(bytes, size)) return nullptr;
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgb = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 3);
  if (rgb == nullptr) return nullptr;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    stbi_image_free(rgb);
    return nullptr;
  }

  // stb delivers the top row first; OpenGL takes the first row as t = 0, the bottom.
  const std::size_t tight = static_cast<std::size_t>(width) * 3;
  const std::size_t padded = (tight + 3) & ~std::size_t{3};
  auto* image = new (std::nothrow) ImageRecord;
  auto* pixels = new (std::nothrow) unsigned char[padded * static_cast<std::size_t>(height)];
  if (image == nullptr || pixels == nullptr) {
    delete image;
    delete[] pixels;
    stbi_image_free(rgb);
    return nullptr;
  }
  for (int row = 0; row < height; ++row) {
    unsigned char* dst = pixels + padded * static_cast<std::size_t>(row);
    std::memcpy(dst, rgb + tight * static_cast<std::size_t>(height - 1 - row), tight);
    std::memset(dst + tight, 0, padded - tight);
  }
  stbi_image_free(rgb);
  image->width = width;
  image->height = height;
  image->data = pixels;
  return image;
}

ImageRecord* DecodeImageFile(const char* name) {
  if (name == nullptr) return nullptr;
  std::vector<char> contents;
  if (plat::ReadWholeFile(name, contents) != 0 || contents.empty()) return nullptr;
  return DecodeImageMemory(reinterpret_cast<const unsigned char*>(contents.data()), contents.size());
}

void FreeImage(ImageRecord* image) {
  if (image == nullptr) return;
  delete[] image->data;
  delete image;
}
