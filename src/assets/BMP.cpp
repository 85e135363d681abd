// STUB: replaced by the texture work.
#include "assets/BMP.h"
ImageRecord* DecodeImageFile(const char*) { return nullptr; }
ImageRecord* DecodeImageMemory(const unsigned char*, std::size_t) { return nullptr; }
void FreeImage(ImageRecord*) {}
ImageRecord* LoadBitmapImage(const char*) { return nullptr; }
bool LoadTexture(const std::string&, std::uint32_t&) { return false; }
