// The image loader: BMP files decoded into RGB rows laid out the way OpenGL unpacks them
// by default (bottom row first, each row padded to 4 bytes). Pictures with a colour table
// are decoded here, the others by stb_image.
#include <algorithm>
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

constexpr std::uint32_t kRle8 = 1, kRle4 = 2;

struct BmpHeader {
  std::uint32_t dataOffset = 0, infoSize = 0, bitsPerPixel = 0, compression = 0, coloursUsed = 0;
  std::int64_t width = 0, height = 0;
  bool topDown = false;
};

// The decoders read missing pixel bytes as zeros, so a cut-off file or a header that
// claims more than the file holds would still give a (black) picture. Refuse those here:
// the header must be whole, the sides sane and, for uncompressed rows, the pixel rows all
// inside the file (a run-length stream is checked as it is decoded).
bool ReadHeader(const unsigned char* bytes, std::size_t size, BmpHeader& h) {
  if (size < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  h.dataOffset = Le32(bytes + 10);
  h.infoSize = Le32(bytes + 14);
  if (h.infoSize == 12) {  // OS/2 core header: 16-bit sides, no compression
    h.width = Le16(bytes + 18);
    h.height = Le16(bytes + 20);
    h.bitsPerPixel = Le16(bytes + 24);
  } else {
    if (h.infoSize < 40 || size < 14 + 40) return false;
    h.width = static_cast<std::int32_t>(Le32(bytes + 18));
    h.height = static_cast<std::int32_t>(Le32(bytes + 22));
    h.bitsPerPixel = Le16(bytes + 28);
    h.compression = Le32(bytes + 30);
    h.coloursUsed = Le32(bytes + 46);
  }
  if (h.height < 0) {
    h.height = -h.height;
    h.topDown = true;
  }
  if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide) return false;
  if (h.bitsPerPixel == 0 || h.bitsPerPixel > 32) return false;
  if (h.dataOffset < 14 + h.infoSize || h.dataOffset >= size) return false;
  if (h.compression == kRle8 || h.compression == kRle4) return true;
  const std::int64_t rowBytes = (h.width * h.bitsPerPixel + 31) / 32 * 4;
  return std::int64_t{h.dataOffset} + rowBytes * h.height <= static_cast<std::int64_t>(size);
}

// An image record with rows padded to 4 bytes, every pixel set to `fill`.
ImageRecord* NewImage(int width, int height, const unsigned char (&fill)[3]) {
  const std::size_t padded = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  auto* image = new (std::nothrow) ImageRecord;
  auto* pixels = new (std::nothrow) unsigned char[padded * static_cast<std::size_t>(height)];
  if (image == nullptr || pixels == nullptr) {
    delete image;
    delete[] pixels;
    return nullptr;
  }
  for (int row = 0; row < height; ++row) {
    unsigned char* dst = pixels + padded * static_cast<std::size_t>(row);
    for (int x = 0; x < width; ++x) std::memcpy(dst + 3 * x, fill, 3);
    std::memset(dst + 3 * static_cast<std::size_t>(width), 0, padded - 3 * static_cast<std::size_t>(width));
  }
  image->width = width;
  image->height = height;
  image->data = pixels;
  return image;
}

// Pictures with a colour table (1, 4 or 8 bits per pixel), uncompressed or run-length
// compressed. Decoded here rather than by stb_image: its reading of the old 12-byte
// header sizes the table four entries short and leaves those colours uninitialised, and
// it does not read run-length streams at all.
class IndexedBmp {
 public:
  IndexedBmp(const unsigned char* bytes, std::size_t size, const BmpHeader& h) : bytes_(bytes), size_(size), h_(h) {}

  ImageRecord* Decode() {
    const std::uint32_t bpp = h_.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8) return nullptr;
    // Header sizes the program reads for the other depths too (stb_image's list).
    if (h_.infoSize != 12 && h_.infoSize != 40 && h_.infoSize != 56 && h_.infoSize != 108 && h_.infoSize != 124)
      return nullptr;
    const bool rle = h_.compression == kRle8 || h_.compression == kRle4;
    if (h_.compression != 0 && !(h_.compression == kRle8 && bpp == 8) && !(h_.compression == kRle4 && bpp == 4))
      return nullptr;
    if (rle && h_.topDown) return nullptr;  // run-length pictures are stored bottom-up only
    if (!ReadPalette()) return nullptr;

    image_ = NewImage(static_cast<int>(h_.width), static_cast<int>(h_.height), palette_[0]);
    if (image_ == nullptr) return nullptr;
    const bool ok = rle ? DecodeRunLength(h_.compression == kRle4) : DecodeRows();
    if (!ok) {
      FreeImage(image_);
      return nullptr;
    }
    return image_;
  }

 private:
  // The table follows the header: 3-byte entries after the 12-byte header, 4-byte ones
  // otherwise; the old header has no count, so its table is what fits before the pixels.
  bool ReadPalette() {
    const std::size_t entry = h_.infoSize == 12 ? 3 : 4;
    const std::size_t start = 14 + h_.infoSize;
    const std::size_t full = std::size_t{1} << h_.bitsPerPixel;
    std::size_t count = full;
    if (h_.infoSize == 12) {
      count = std::min(full, (h_.dataOffset - start) / entry);
    } else if (h_.coloursUsed != 0) {
      count = std::min<std::size_t>(full, h_.coloursUsed);
    }
    if (count == 0 || start + count * entry > h_.dataOffset) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char* e = bytes_ + start + i * entry;  // blue, green, red
      palette_[i][0] = e[2];
      palette_[i][1] = e[1];
      palette_[i][2] = e[0];
    }
    // Indices past the table stay black (zero-initialised), as they would be with a
    // full table of unused entries.
    return true;
  }

  void Put(std::int64_t x, std::int64_t row, unsigned index) {
    const std::size_t padded = (static_cast<std::size_t>(h_.width) * 3 + 3) & ~std::size_t{3};
    std::memcpy(image_->data + padded * static_cast<std::size_t>(row) + 3 * static_cast<std::size_t>(x),
                palette_[index], 3);
  }

  bool DecodeRows() {
    const std::uint32_t bpp = h_.bitsPerPixel;
    const std::size_t rowBytes = static_cast<std::size_t>((h_.width * bpp + 31) / 32 * 4);
    const unsigned mask = (1u << bpp) - 1;
    for (std::int64_t r = 0; r < h_.height; ++r) {
      const unsigned char* src = bytes_ + h_.dataOffset + static_cast<std::size_t>(r) * rowBytes;
      const std::int64_t row = h_.topDown ? h_.height - 1 - r : r;
      for (std::int64_t x = 0; x < h_.width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * bpp;
        const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
        Put(x, row, (src[bit / 8] >> shift) & mask);
      }
    }
    return true;
  }

  // The run-length stream: pairs (count, index) paint count pixels; (0, 0) ends a row,
  // (0, 1) the picture, (0, 2, dx, dy) moves right and up, (0, n >= 3) is followed by n
  // literal pixels padded to an even byte count. In RLE4 a run alternates the two
  // nibbles of its byte. Pixels the stream skips keep colour 0. Anything that would
  // paint outside the picture, and a stream that ends before (0, 1), refuse the file.
  bool DecodeRunLength(bool nibbles) {
    std::size_t p = h_.dataOffset;
    std::int64_t x = 0, y = 0;
    while (true) {
      if (size_ - p < 2) return false;
      const unsigned count = bytes_[p], value = bytes_[p + 1];
      p += 2;
      if (count > 0) {
        if (y >= h_.height || x + count > h_.width) return false;
        for (unsigned i = 0; i < count; ++i)
          Put(x + i, y, nibbles ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value);
        x += count;
        continue;
      }
      switch (value) {
        case 0:  // end of row; after the last one only the end of the picture may follow
          x = 0;
          if (++y > h_.height) return false;
          break;
        case 1:
          return true;
        case 2: {
          if (size_ - p < 2) return false;
          x += bytes_[p];
          y += bytes_[p + 1];
          p += 2;
          if (x > h_.width || y >= h_.height) return false;
          break;
        }
        default: {
          const std::size_t used = nibbles ? (value + 1) / 2 : value;
          const std::size_t padded = (used + 1) & ~std::size_t{1};
          if (size_ - p < used || y >= h_.height || x + value > h_.width) return false;
          for (unsigned i = 0; i < value; ++i) {
            const unsigned byte = bytes_[p + (nibbles ? i / 2 : i)];
            Put(x + i, y, nibbles ? (i % 2 == 0 ? byte >> 4 : byte & 0xF) : byte);
          }
          x += value;
          p += std::min(padded, size_ - p);
          break;
        }
      }
    }
  }

  const unsigned char* bytes_;
  std::size_t size_;
  BmpHeader h_;
  unsigned char palette_[256][3] = {};
  ImageRecord* image_ = nullptr;
};

}  // namespace

ImageRecord* DecodeImageMemory(const unsigned char* bytes, std::size_t size) {
  if (bytes == nullptr || size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  BmpHeader header;
  if (!ReadHeader(bytes, size, header)) return nullptr;
  if (header.bitsPerPixel <= 8) return IndexedBmp(bytes, size, header).Decode();
  if (header.infoSize == 12 && header.bitsPerPixel != 24) return nullptr;
  if (header.compression == kRle8 || header.compression == kRle4) return nullptr;

  // 16, 24 and 32 bits per pixel (with or without colour masks): stb_image.
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgb = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 3);
  if (rgb == nullptr) return nullptr;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    stbi_image_free(rgb);
    return nullptr;
  }

  // stb delivers the top row first; OpenGL takes the first row as t = 0, the bottom.
  const unsigned char black[3] = {0, 0, 0};
  ImageRecord* image = NewImage(width, height, black);
  if (image == nullptr) {
    stbi_image_free(rgb);
    return nullptr;
  }
  const std::size_t tight = static_cast<std::size_t>(width) * 3;
  const std::size_t padded = (tight + 3) & ~std::size_t{3};
  for (int row = 0; row < height; ++row)
    std::memcpy(image->data + padded * static_cast<std::size_t>(row),
                rgb + tight * static_cast<std::size_t>(height - 1 - row), tight);
  stbi_image_free(rgb);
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
