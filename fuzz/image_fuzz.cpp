// Fuzzes the image loader with arbitrary bytes: it must either refuse them or hand back
// an image whose every padded row lies inside its pixel block.
#include <cstddef>
#include <cstdint>

#include "assets/BMP.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ImageRecord* image = DecodeImageMemory(data, size);
  if (image == nullptr) return 0;
  if (image->width <= 0 || image->height <= 0 || image->width > 16384 || image->height > 16384) __builtin_trap();
  // Touch the first and the last byte OpenGL would read, so ASan sees any short block.
  const std::size_t row = (static_cast<std::size_t>(image->width) * 3 + 3) & ~std::size_t{3};
  volatile unsigned char sink = image->data[0];
  sink = image->data[row * static_cast<std::size_t>(image->height) - 1];
  (void)sink;
  FreeImage(image);
  return 0;
}
