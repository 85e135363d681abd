// Texture loading: a BMP picture file becomes a mipmapped 2D texture, made while the
// rendering context is current. A missing or unreadable file leaves its slot alone.
#include "assets/BMP.h"

#include "base/glinc.h"
#include "platform/platform.h"

ImageRecord* LoadBitmapImage(const char* name) {
  if (name == nullptr) return nullptr;
  // A directory does not count as a file; the decoder is not asked about it.
  if (!plat::FileExists(name)) return nullptr;
  return DecodeImageFile(name);
}

bool LoadTexture(const std::string& name, std::uint32_t& slot) {
  ImageRecord* image = LoadBitmapImage(name.c_str());
  if (image == nullptr) return false;  // no GL call: no texture name is used up

  GLuint texture = 0;
  glGenTextures(1, &texture);
  slot = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  // The rows are padded for the default unpack alignment of 4, which nothing changes.
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image->width, image->height, GL_RGB, GL_UNSIGNED_BYTE, image->data);
  FreeImage(image);
  return true;
}
