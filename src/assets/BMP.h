// BMP pictures into mipmapped 2D textures.
#pragma once

#include <cstdint>
#include <string>

// Width, height and RGB rows (bottom row first, each row padded to 4 bytes, as
// OpenGL's default unpacking reads them).
struct ImageRecord {
  std::int32_t width = 0;
  std::int32_t height = 0;
  unsigned char* data = nullptr;
};

// The image loader: decodes a picture file; null when it cannot.
ImageRecord* DecodeImageFile(const char* name);
ImageRecord* DecodeImageMemory(const unsigned char* bytes, std::size_t size);
void FreeImage(ImageRecord* image);

// Null for a null name, a missing file or a directory; otherwise the decoded image.
ImageRecord* LoadBitmapImage(const char* name);
// Makes a texture of the file into slot; false (no GL call, slot unchanged) when there
// is no image.
bool LoadTexture(const std::string& name, std::uint32_t& slot);
